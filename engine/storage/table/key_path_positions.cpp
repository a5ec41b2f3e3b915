// The parts of the record bitmap and the position cache that read key paths: bit positions of
// index entries and the cached path.
#include <cstdint>

#include "engine/storage/table/record_bitmap.h"
#include "engine/storage/table/sdb_index.h"
#include "engine/storage/table/table_data.h"

#include "engine/storage/pages/key_path.h"

namespace sdb {

TSDBIndexPositionCache::TSDBIndexPositionCache() : KeyPath(std::make_unique<TSDBKeyPath>()) {}

TSDBIndexPositionCache::~TSDBIndexPositionCache() = default;

bool TSDBIndexPositionCache::Matches(int32_t index_id, const TSDBRecordID& record_id,
                                     int32_t stamp, const TSDBIndex* index) const {
  if (!SamePlace(index_id, record_id, stamp)) return false;
  if (!Marked) return true;
  uint64_t version = 0, epoch = 0;
  return index != nullptr && index->GetChangeMarks(version, epoch) &&
         SameMarks(index->Serial, version, epoch);
}

void TSDBIndexPositionCache::Store(int32_t index_id, const TSDBRecordID& record_id,
                                   int32_t stamp, const TSDBKeyPath& path,
                                   const TSDBIndex* index) {
  Marked = index != nullptr && index->GetChangeMarks(MarkVersion, MarkEpoch);
  MarkSerial = index != nullptr ? index->Serial : 0;
  IndexID = index_id;
  Stamp = stamp;
  PageNo = record_id.PageNo;
  RecordNo = record_id.RecordNo;
  *KeyPath = path;
}

void TSDBIndexPositionCache::Clear() {
  IndexID = -1;
  Stamp = -1;
  Marked = false;
  PageNo = 0;
  RecordNo = 0;
  Leaf.PageNo = -1;
}

void TSDBIndexPositionCache::Renew() {
  Clear();
  MarkSerial = 0;
  MarkVersion = 0;
  MarkEpoch = 0;
  if (!KeyPath) {
    KeyPath = std::make_unique<TSDBKeyPath>();
    return;
  }
  // Every level as a new path has it (a copy would leave the levels past its depth).
  KeyPath->Entries.fill(TSDBKeyPath::Level{});
  KeyPath->Depth = 0;
  KeyPath->LevelNo = 0;
}

int64_t TSDBTableData::PathToNumber(int32_t index_id, const TSDBKeyPath* path) {
  // Saturates at INT64_MAX for positions past every bitmap: setting such a bit is refused and
  // reading it finds nothing, instead of wrapping onto another record's bit.
  return path->GetVirtualRecNo(GetIndex(index_id)->GetEntriesPerPage());
}

void TSDBTableData::NumberToPath(int32_t index_id, TSDBKeyPath* path, int64_t number) {
  path->SetFromVirtualRecNo(number, GetIndex(index_id)->GetEntriesPerPage());
}

}  // namespace sdb
