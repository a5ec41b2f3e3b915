// The parts of the record bitmap and the position cache that read key paths: bit positions of
// index entries and the cached path.
#include "engine/storage/table/record_bitmap.h"
#include "engine/storage/table/sdb_index.h"
#include "engine/storage/table/table_data.h"

#if __has_include("engine/storage/pages/key_path.h")
#include "engine/storage/pages/key_path.h"
#define SDB_HAVE_KEY_PATH 1
#else
#include "engine/storage/table/abstract_error.h"
namespace sdb {
// Key paths come with the B-tree pages; until they are part of the build no index hands one
// out, and a cache holds an empty stand-in.
class TSDBKeyPath {};
}  // namespace sdb
#endif

namespace sdb {

TSDBIndexPositionCache::TSDBIndexPositionCache() : KeyPath(std::make_unique<TSDBKeyPath>()) {}

TSDBIndexPositionCache::~TSDBIndexPositionCache() = default;

void TSDBIndexPositionCache::Store(int32_t index_id, const TSDBRecordID& record_id,
                                   int32_t stamp, const TSDBKeyPath& path) {
  IndexID = index_id;
  Stamp = stamp;
  PageNo = record_id.PageNo;
  RecordNo = record_id.RecordNo;
  *KeyPath = path;
}

void TSDBIndexPositionCache::Clear() {
  IndexID = -1;
  Stamp = -1;
  PageNo = 0;
  RecordNo = 0;
}

#ifdef SDB_HAVE_KEY_PATH
int64_t TSDBTableData::PathToNumber(int32_t index_id, const TSDBKeyPath* path) {
  return path->GetVirtualRecNo(GetIndex(index_id)->GetEntriesPerPage());
}

void TSDBTableData::NumberToPath(int32_t index_id, TSDBKeyPath* path, int64_t number) {
  path->SetFromVirtualRecNo(number, GetIndex(index_id)->GetEntriesPerPage());
}
#else
int64_t TSDBTableData::PathToNumber(int32_t, const TSDBKeyPath*) {
  RaiseAbstractError("TSDBKeyPath.GetVirtualRecNo");
}

void TSDBTableData::NumberToPath(int32_t, TSDBKeyPath*, int64_t) {
  RaiseAbstractError("TSDBKeyPath.SetFromVirtualRecNo");
}
#endif

}  // namespace sdb
