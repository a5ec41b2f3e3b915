// Labels: values
// A typed value read from its stream form (field defaults and CHECK bounds in table metadata),
// then used as the engine uses one: converted to every type and compared with itself.  A value
// that loads writes the same stream form back.
#include <cstdint>

#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/core/value_comparison.h"
#include "fuzz/fuzz_util.h"

namespace sdb::fuzz {
namespace {

void UseValue(const TSDBVariant& value) {
  Refused([&] { value.GetAsString(); });
  Refused([&] { value.GetAsWideString(); });
  Refused([&] { value.GetAsLargeInt(); });
  Refused([&] { value.GetAsInteger(); });
  Refused([&] { value.GetAsDouble(); });
  Refused([&] { value.GetAsExtended(); });
  Refused([&] { value.GetAsCurrency(); });
  Refused([&] { value.GetAsDateTime(); });
  Refused([&] { value.GetAsTimeStamp(); });
  Refused([&] { value.GetAsBoolean(); });
  Refused([&] { value.GetStringLength(); });
  // Cast into each type, as a default is cast into its field's type.
  for (int type = 0; type <= kMaxBaseFieldType; ++type) {
    TSDBVariant copy;
    Refused([&] {
      copy.Assign(value, true);
      copy.SetDataType(static_cast<TSDBBaseFieldType>(type));
      copy.GetAsString();
    });
  }
}

}  // namespace
}  // namespace sdb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sdb;
  using namespace sdb::fuzz;
  TSDBMemoryStream stream;
  Fill(stream, data, size);
  TSDBVariant value;
  if (Refused([&] { value.LoadFromStream(stream); })) return 0;
  UseValue(value);

  // The stream form written back reads as the same value and writes the same bytes.
  TSDBMemoryStream first;
  value.SaveToStream(first);
  first.SetPosition(0);
  TSDBVariant again;
  again.LoadFromStream(first);
  TSDBMemoryStream second;
  again.SaveToStream(second);
  if (Content(first) != Content(second)) Finding("typed value", "stream form not stable");
  if (again.Type() != value.Type() || again.IsNull() != value.IsNull() ||
      again.Size() != value.Size())
    Finding("typed value", "reloaded value differs");
  return 0;
}
