// Labels: streams
// The same transfers on the file and temporary streams give the bytes a plain vector holds
// (the memory stream has the same check in its own test).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "engine/storage/streams/file_stream.h"
#include "engine/storage/streams/temporary_stream.h"
#include "stream_test_util.h"

namespace sdb {
namespace {

struct Kind {
  std::string name;
  std::function<std::unique_ptr<TSDBStream>()> make;
  bool ends_in_file;  // a temporary stream that must have moved into its file on the way
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

class StreamKindsTest : public ::testing::TestWithParam<Kind> {
 protected:
  testing::PrivateTempFolder folder_;
};

TEST_P(StreamKindsTest, MatchesAReferenceUnderRandomOperations) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    auto s = GetParam().make();
    testing::CheckAgainstReference(*s, 20261212 + seed, 3000);
    if (GetParam().ends_in_file) {
      EXPECT_FALSE(dynamic_cast<TSDBTemporaryStream&>(*s).InMemory());
    }
  }
  EXPECT_TRUE(folder_.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    AllKinds, StreamKindsTest,
    ::testing::Values(
        Kind{"File",
             []() -> std::unique_ptr<TSDBStream> { return TSDBFileStream::CreateTemporary(); },
             false},
        Kind{"Temporary",
             [] {
               // A small limit, so that the stream moves into its file along the way.
               auto s = std::make_unique<TSDBTemporaryStream>();
               s->SetMemoryLimit(2000);
               return s;
             },
             true},
        Kind{"TemporaryInMemoryOnly",
             [] { return std::make_unique<TSDBTemporaryStream>(/*in_memory_only=*/true); }, false}),
    [](const ::testing::TestParamInfo<Kind>& info) { return info.param.name; });

}  // namespace
}  // namespace sdb
