// TSDBIndexColumn, TSDBIndexDef and TSDBIndexDefs: index definitions and their lists.
//
// Stored form of an index definition (after the named part of meta_object_def.h):
//   1  IndexKind
//   1  Unique
//   1  Primary
//   4  column count
//   4  RootPageNo
//   per column:
//   1  name length L
//   L  field name
//   1  Descending
//   1  CaseInsensitive
//   4  MaxIndexedSize
// A short write or read raises the item's Err::kIndexDefWrite... / kIndexDefRead... code.
// Temporary, OwnerSessionID and Version are not stored.  An index list is a 4-byte count of
// its stored (non-temporary) definitions (Err::kIndexListWriteCount / kDefListReadCount) and
// those definitions in list order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/core/meta_object_def.h"
#include "engine/storage/core/recycled_blocks.h"

namespace sdb {

class TSDBFieldDefs;

struct TSDBIndexColumn {
  std::string FieldName;        // name of the indexed field (at most 255 characters stored)
  uint8_t Descending = 0;       // 0 or 255
  uint8_t CaseInsensitive = 0;  // 0 or 255
  int32_t MaxIndexedSize = 0;   // a field longer than this is cut in the key
};

class TSDBIndexDef : public TSDBMetaObjectDef {
 public:
  // Copied with every table's definitions at each opening: their blocks are kept for the next.
  static void* operator new(size_t size) {
    return TSDBRecycledBlocks<TSDBIndexDef, 256>::Allocate(size);
  }
  static void operator delete(void* p, size_t size) noexcept {
    TSDBRecycledBlocks<TSDBIndexDef, 256>::Release(p, size);
  }
  TSDBIndexDef() = default;

  // Copies every field and the columns.
  void Assign(const TSDBMetaObjectDef& source) override;
  // Loading clears Temporary; OwnerSessionID and Version keep their values.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  // REQUIRES: 0 <= index < GetColumnCount().  Valid until the column count changes.
  TSDBIndexColumn& GetColumn(int32_t index) { return Columns.at(static_cast<size_t>(index)); }
  const TSDBIndexColumn& GetColumn(int32_t index) const {
    return Columns.at(static_cast<size_t>(index));
  }
  int32_t GetColumnCount() const { return static_cast<int32_t>(Columns.size()); }
  // Growing adds default columns (empty name, ascending, case-sensitive, MaxIndexedSize 0);
  // shrinking drops columns at the end.
  void SetColumnCount(int32_t count);
  // One column per name: Descending when the direction text is exactly "DESC", CaseInsensitive when
  // the case text is exactly "NO_CASE", MaxIndexedSize 20.  Lists of another length than `names`
  // raise Err::kIndexDirsLength (directions) or kIndexCasesLength (cases).
  void SetColumns(const std::vector<std::string>& names, const std::vector<std::string>& directions,
                  const std::vector<std::string>& cases);

  uint8_t IndexKind = 0;                // 0 for every index the engine creates
  std::vector<TSDBIndexColumn> Columns;  // key columns in key order
  uint8_t Unique = 0;                   // 0 or 255
  uint8_t Primary = 0;                  // 0 or 255
  int32_t RootPageNo = -1;
  bool Temporary = false;               // temporary indexes are never stored
  int32_t OwnerSessionID = -1;          // session that made a temporary index
  int32_t Version = 0;                  // table change counter the index reflects
};

class TSDBIndexDefs : public TSDBMetaObjectDefs {
 public:
  TSDBIndexDef* InternalAddCreated() override { return AddIndexDef(); }
  void LoadFromStream(TStream& stream) override;
  // Writes the stored definitions only: temporary ones are left out.
  void SaveToStream(TStream& stream) const override;

  virtual TSDBIndexDef* GetItem(int32_t index) const {
    return static_cast<TSDBIndexDef*>(GetDef(index));
  }
  // Replaces (and frees) the definition at `index`.
  virtual void SetItem(int32_t index, std::unique_ptr<TSDBIndexDef> def) {
    SetDef(index, std::move(def));
  }
  TSDBIndexDef* AddIndexDef();
  TSDBIndexDef* GetDefByName(std::string_view name) const {
    return static_cast<TSDBIndexDef*>(TSDBMetaObjectDefs::GetDefByName(name));
  }

  // ObjectID of the first index that serves an ordering by `names` (fields of `fields`), or
  // -1.  An index serves when it has at least as many columns, is not a temporary index of
  // another session, and for each name k: column k is on that field (ASCII case-insensitive);
  // direction "ASC" / "DESC" requires that order (other texts nothing); case "NO_CASE" requires a
  // case-insensitive column, "CASE" a case-sensitive one when the field is a text.  Null lists
  // raise Err::kFindIndexNilNames, Err::kFindIndexNilDirections, Err::kFindIndexNilCases (names,
  // directions, cases); lengths that differ from names raise Err::kFindIndexDirsLength (directions)
  // or Err::kFindIndexCasesLength (cases).
  int32_t FindIndex(const std::vector<std::string>* names,
                    const std::vector<std::string>* directions, const TSDBFieldDefs* fields,
                    int32_t session_id, const std::vector<std::string>* cases) const;

 protected:
  const char* ClassName() const override { return "TSDBIndexDefs"; }
  bool Accepts(const TSDBMetaObjectDef& def) const override {
    return dynamic_cast<const TSDBIndexDef*>(&def) != nullptr;
  }
};

}  // namespace sdb
