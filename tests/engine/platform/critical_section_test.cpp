// Labels: platform
#include "engine/platform/critical_section.h"

#include <gtest/gtest.h>

#include <thread>

namespace sdb::platform {
namespace {

TEST(CriticalSectionTest, TheOwnerMayEnterAgainOthersWait) {
  CriticalSection section;
  section.Enter();
  {
    CriticalSectionGuard again(section);  // re-entered by the same thread
    bool other_got_in = true;
    std::thread([&] { other_got_in = section.TryEnter(); }).join();
    EXPECT_FALSE(other_got_in);
  }
  section.Leave();
  bool other_got_in = false;
  std::thread([&] {
    other_got_in = section.TryEnter();
    if (other_got_in) section.Leave();
  }).join();
  EXPECT_TRUE(other_got_in);
}

}  // namespace
}  // namespace sdb::platform
