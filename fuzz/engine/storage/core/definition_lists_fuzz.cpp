// Labels: metadata
// Field, index and constraint definition lists read from table metadata.  The first byte
// picks the list; the rest is its stored form.  A field list is read as a table reads it
// (through its field manager, offsets and counters computed) and its defaults are written into
// a record buffer; every list that loads writes the same stored form again after a reload.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/core/constraint_def.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/table/base_field_manager.h"
#include "fuzz/fuzz_util.h"

namespace sdb::fuzz {
namespace {

// Records larger than this are legal but not worth a buffer in a fuzz run.
constexpr int32_t kLargestRecordTried = 1 << 20;

template <class List>
void CheckStable(const List& loaded) {
  TSDBMemoryStream first;
  loaded.SaveToStream(first);
  first.SetPosition(0);
  List again;
  again.LoadFromStream(first);
  TSDBMemoryStream second;
  again.SaveToStream(second);
  if (Content(first) != Content(second)) Finding("definition list", "stored form not stable");
  if (again.GetCount() != loaded.GetCount()) Finding("definition list", "count changed");
}

void Fields(TSDBMemoryStream& stream) {
  TSDBBaseFieldManager manager(nullptr);
  if (Refused([&] { manager.LoadFromStream(stream); })) return;
  CheckStable(manager.FieldDefs);
  const int32_t size = manager.FieldDefs.GetRecordSize();
  const int32_t stored_size = manager.FieldDefs.GetStoredRecordSize();
  if (size <= 0 || size > kLargestRecordTried || stored_size <= 0 || stored_size > size) return;
  std::vector<uint8_t> buffer(static_cast<size_t>(size), 0xFF);
  std::vector<uint8_t> stored(static_cast<size_t>(stored_size), 0);
  Refused([&] { manager.SetDefaultValues(nullptr, buffer.data()); });
  manager.BufferToStored(buffer.data(), stored.data());
  std::vector<uint8_t> back(buffer.size());
  manager.StoredToBuffer(stored.data(), back.data());
  Refused([&] { manager.RecordBuffersEqual(back.data(), back.data()); });
  Refused([&] { manager.HasBlobFields(); });
}

}  // namespace
}  // namespace sdb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sdb;
  using namespace sdb::fuzz;
  if (size < 1) return 0;
  TSDBMemoryStream stream;
  Fill(stream, data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      Fields(stream);
      break;
    case 1: {
      TSDBIndexDefs indexes;
      if (!Refused([&] { indexes.LoadFromStream(stream); })) CheckStable(indexes);
      break;
    }
    case 2: {
      TSDBConstraintDefs constraints;
      if (!Refused([&] { constraints.LoadFromStream(stream); })) {
        CheckStable(constraints);
        TSDBConstraintDefs copy;
        Refused([&] { copy.Assign(constraints); });
      }
      break;
    }
  }
  return 0;
}
