/*
 * Saves and loads index definitions and finds an index that can serve a given list of columns. A
 * definition writes its fixed fields and then its columns, and the list writes a count and then
 * its definitions; the bytes carry no tags, so each save and its load must keep the same order and
 * widths. Temporary indexes share the list with the others, but are left out of the stream and are
 * found only by their owning session.
 */
#include "engine/storage/core/index_def.h"

#include <algorithm>

#include "engine/storage/core/field_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/stream.h"

namespace sdb {

namespace {

// L1 is the number of names and L2 the length of the list that disagrees: 3 names with 2
// directions print L1 = 3, L2 = 2.
constexpr const char* kListsLength = "Error - different lists length. L1 = %d, L2 = %d";

}  // namespace

void TSDBIndexDef::Assign(const TSDBMetaObjectDef& source) {
  TSDBMetaObjectDef::Assign(source);
  const auto* index = AsDefOf<TSDBIndexDef>(source);
  // When the source yields no index definition, only the base part has been copied and the index
  // fields keep their values.
  if (index == nullptr || index == this) return;
  IndexKind = index->IndexKind;
  Columns = index->Columns;
  Unique = index->Unique;
  Primary = index->Primary;
  // Only the page number is copied, so both definitions then refer to the same root page.
  RootPageNo = index->RootPageNo;
  Temporary = index->Temporary;
  OwnerSessionID = index->OwnerSessionID;
  Version = index->Version;
}

void TSDBIndexDef::LoadFromStream(TStream& stream) {
  TSDBMetaObjectDef::LoadFromStream(stream);
  // The flag is not in the stream. The list's save skips temporary definitions, so one that is
  // read back is permanent.
  Temporary = false;
  Columns.clear();
  ReadStreamChecked(&IndexKind, 1, stream, Err::kIndexDefReadKind);
  ReadStreamChecked(&Unique, 1, stream, Err::kIndexDefReadUnique);
  ReadStreamChecked(&Primary, 1, stream, Err::kIndexDefReadPrimary);
  int32_t count = 0;
  // A negative count reads no columns, because the loop below ends at once.
  ReadLEChecked(stream, count, Err::kIndexDefReadColumnCount);
  ReadLEChecked(stream, RootPageNo, Err::kIndexDefReadRootPageNo);
  // Columns are read one by one: a damaged count cannot make us allocate ahead of the data.
  for (int32_t i = 0; i < count; ++i) {
    TSDBIndexColumn column;
    uint8_t length = 0;
    ReadStreamChecked(&length, 1, stream, Err::kIndexDefReadNameLength);
    // The length is a single byte, so it cannot exceed the 255 bytes here. The name has no zero at
    // its end, which is why assign is given the length.
    char name[255];
    ReadStreamChecked(name, length, stream, Err::kIndexDefReadName);
    column.FieldName.assign(name, length);
    ReadStreamChecked(&column.Descending, 1, stream, Err::kIndexDefReadDescending);
    ReadStreamChecked(&column.CaseInsensitive, 1, stream, Err::kIndexDefReadCaseInsensitive);
    ReadLEChecked(stream, column.MaxIndexedSize, Err::kIndexDefReadMaxIndexedSize);
    Columns.push_back(std::move(column));
  }
}

void TSDBIndexDef::SaveToStream(TStream& stream) const {
  TSDBMetaObjectDef::SaveToStream(stream);
  WriteStreamChecked(&IndexKind, 1, stream, Err::kIndexDefWriteKind);
  WriteStreamChecked(&Unique, 1, stream, Err::kIndexDefWriteUnique);
  WriteStreamChecked(&Primary, 1, stream, Err::kIndexDefWritePrimary);
  const int32_t count = GetColumnCount();
  WriteLEChecked(stream, count, Err::kIndexDefWriteColumnCount);
  WriteLEChecked(stream, RootPageNo, Err::kIndexDefWriteRootPageNo);
  for (const TSDBIndexColumn& column : Columns) {
    // Longer names are cut so that the length byte matches the bytes that follow: 300 becomes 255,
    // where the cast alone would give 44 and the name would lose far more.
    const uint8_t length = static_cast<uint8_t>(std::min<size_t>(column.FieldName.size(), 255));
    WriteStreamChecked(&length, 1, stream, Err::kIndexDefWriteNameLength);
    WriteStreamChecked(column.FieldName.data(), length, stream, Err::kIndexDefWriteName);
    WriteStreamChecked(&column.Descending, 1, stream, Err::kIndexDefWriteDescending);
    WriteStreamChecked(&column.CaseInsensitive, 1, stream, Err::kIndexDefWriteCaseInsensitive);
    WriteLEChecked(stream, column.MaxIndexedSize, Err::kIndexDefWriteMaxIndexedSize);
  }
}

void TSDBIndexDef::SetColumnCount(int32_t count) {
  // A negative count empties the list. Growing appends default columns, and shrinking drops them
  // from the end.
  Columns.resize(static_cast<size_t>(std::max(count, 0)));
}

void TSDBIndexDef::SetColumns(const std::vector<std::string>& names,
                              const std::vector<std::string>& directions,
                              const std::vector<std::string>& cases) {
  const int32_t n = static_cast<int32_t>(names.size());
  // Both lengths are checked before Columns is cleared, so mismatched lists raise with the old
  // columns still in place.
  if (directions.size() != names.size())
    SdbRaiseFmt(Err::kIndexDirsLength, kListsLength, {n, static_cast<int32_t>(directions.size())});
  if (cases.size() != names.size())
    SdbRaiseFmt(Err::kIndexCasesLength, kListsLength, {n, static_cast<int32_t>(cases.size())});
  Columns.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    TSDBIndexColumn column;
    column.FieldName = names[i];
    // The comparison is exact: any text other than "DESC", including "desc", means ascending. The
    // case rule on the next line works the same way with "NO_CASE".
    column.Descending = directions[i] == "DESC" ? 255 : 0;
    column.CaseInsensitive = cases[i] == "NO_CASE" ? 255 : 0;
    column.MaxIndexedSize = 20;
    Columns.push_back(std::move(column));
  }
}

void TSDBIndexDefs::LoadFromStream(TStream& stream) {
  TSDBMetaObjectDefs::LoadFromStream(stream);
  // Each definition joins the list before it is loaded, so the list already owns it if a read
  // raises.
  for (int32_t i = 0; i < Count; ++i) AddIndexDef()->LoadFromStream(stream);
}

void TSDBIndexDefs::SaveToStream(TStream& stream) const {
  // The count must equal the number of definitions that follow, so both loops need the same test:
  // with 5 definitions, 2 of them temporary, 3 is written and then 3 definitions.
  int32_t stored = 0;
  for (const auto& def : defs_)
    if (!static_cast<const TSDBIndexDef&>(*def).Temporary) ++stored;
  WriteLEChecked(stream, stored, Err::kIndexListWriteCount);
  for (const auto& def : defs_)
    if (!static_cast<const TSDBIndexDef&>(*def).Temporary) def->SaveToStream(stream);
}

TSDBIndexDef* TSDBIndexDefs::AddIndexDef() {
  auto def = std::make_unique<TSDBIndexDef>();
  // Taken before the move empties def. The list keeps ownership, so the caller must not delete the
  // pointer.
  TSDBIndexDef* raw = def.get();
  AppendOwn(std::move(def));
  return raw;
}

// Returns the ObjectID of the first index in list order whose leading columns fit the request, or
// -1. An index on A, B, C serves A, B but not B alone. Empty lists fit the first index visible to
// the session.
int32_t TSDBIndexDefs::FindIndex(const std::vector<std::string>* names,
                                 const std::vector<std::string>* directions,
                                 const TSDBFieldDefs* fields, int32_t session_id,
                                 const std::vector<std::string>* cases) const {
  if (names == nullptr) SdbRaise(Err::kFindIndexNilNames);
  if (directions == nullptr) SdbRaise(Err::kFindIndexNilDirections);
  if (cases == nullptr) SdbRaise(Err::kFindIndexNilCases);
  const int32_t n = static_cast<int32_t>(names->size());
  if (directions->size() != names->size())
    SdbRaiseFmt(Err::kFindIndexDirsLength, kListsLength,
                {n, static_cast<int32_t>(directions->size())});
  if (cases->size() != names->size())
    SdbRaiseFmt(Err::kFindIndexCasesLength, kListsLength, {n, static_cast<int32_t>(cases->size())});
  for (const auto& def : defs_) {
    const auto& index = static_cast<const TSDBIndexDef&>(*def);
    if (index.GetColumnCount() < n) continue;
    if (index.Temporary && index.OwnerSessionID != session_id) continue;
    bool serves = true;
    for (int32_t k = 0; k < n && serves; ++k) {
      const TSDBIndexColumn& column = index.Columns[static_cast<size_t>(k)];
      const std::string& name = (*names)[static_cast<size_t>(k)];
      const std::string& direction = (*directions)[static_cast<size_t>(k)];
      const std::string& case_rule = (*cases)[static_cast<size_t>(k)];
      // A direction or case rule other than the words tested here sets no condition, so the column
      // may then be of either kind.
      if (!SameNameIgnoreCase(column.FieldName, name)) serves = false;
      else if (direction == "ASC" && column.Descending != 0) serves = false;
      else if (direction == "DESC" && column.Descending == 0) serves = false;
      else if (case_rule == "NO_CASE" && column.CaseInsensitive == 0) serves = false;
      else if (case_rule == "CASE" && column.CaseInsensitive != 0) {
        // Case matters only for text: a case-insensitive column still serves "CASE" on an INTEGER
        // field (base 7) but not on a STRING one (base 3). Without field definitions, or with an
        // unknown field, the column is accepted.
        const TSDBFieldDef* field = fields ? fields->GetDefByName(name) : nullptr;
        if (field != nullptr && IsStringType(field->BaseType)) serves = false;
      }
    }
    if (serves) return index.ObjectID;
  }
  return -1;
}

}  // namespace sdb
