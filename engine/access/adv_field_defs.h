// TSDBAdvFieldDef and TSDBAdvFieldDefs: a table's fields with everything the engine can keep
// about them (declared SQL type, NOT NULL, default, CHECK bounds, autoincrement settings,
// large-value compression), in a form the SQL processor and the table component edit before a
// table is created or restructured.  def_conversions.h turns them into the engine's field and
// constraint definitions and back.
//
// A list owns its definitions; pointers it hands out stay valid until the definition is
// deleted or the list cleared.  Plain data: used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/core/field_types.h"
#include "engine/storage/core/recycled_blocks.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/streams/compression.h"

namespace sdb {

class TSDBAdvFieldDef {
 public:
  // Made for every column of every working table: their blocks are kept for the next.
  static void* operator new(size_t size) {
    return TSDBRecycledBlocks<TSDBAdvFieldDef, 512>::Allocate(size);
  }
  static void operator delete(void* p, size_t size) noexcept {
    TSDBRecycledBlocks<TSDBAdvFieldDef, 512>::Release(p, size);
  }
  TSDBAdvFieldDef() = default;
  TSDBAdvFieldDef(const TSDBAdvFieldDef&) = delete;
  TSDBAdvFieldDef& operator=(const TSDBAdvFieldDef&) = delete;

  // Copies every field; the three values by value.
  void Assign(const TSDBAdvFieldDef& source);

  std::string Name;
  int32_t ObjectId = -1;  // the engine's field id; -1 for a field not created yet
  TSDBAdvancedFieldType DataType = TSDBAdvancedFieldType::kUnknown;
  bool Required = false;  // NOT NULL
  int32_t Size = 0;       // texts, GUID, BYTES and VARBYTES; 0 for the other types
  TSDBVariant DefaultValue;  // null: no default
  TSDBVariant MinValue;      // null: no lower bound (CHECK)
  TSDBVariant MaxValue;      // null: no upper bound (CHECK)
  int64_t AutoincIncrement = 1;
  int64_t AutoincInitialValue = 0;
  int64_t AutoincMinValue = 0;  // the value after wrapping
  int64_t AutoincMaxValue = INT64_MAX;
  bool AutoincCycled = false;   // wrap to AutoincMinValue instead of failing at the limit
  TSDBCompressionAlgorithm BlobCompressionAlgorithm = kCompAlgNone;
  uint8_t BlobCompressionMode = 0;       // 1 to 9 when an algorithm is set
  int32_t BlobBlockSize = 102400;        // block size of the field's large values
};

class TSDBAdvFieldDefs {
 public:
  TSDBAdvFieldDefs() = default;
  TSDBAdvFieldDefs(const TSDBAdvFieldDefs&) = delete;
  TSDBAdvFieldDefs& operator=(const TSDBAdvFieldDefs&) = delete;

  // A new definition with the initial values, appended.
  TSDBAdvFieldDef* Add();
  // Removes the first definition of that name (case-insensitive).  Raises
  // Err::kAdvFieldNotFound when there is none.
  void Delete(std::string_view name);
  // The first definition of that name (case-insensitive), or null.
  TSDBAdvFieldDef* Find(std::string_view name) const;
  void Clear() { defs_.clear(); }
  // REQUIRES: 0 <= index < Count() (EListError otherwise).
  TSDBAdvFieldDef* GetItem(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(defs_.size()); }
  // Clears, then appends a copy of each source definition.
  void Assign(const TSDBAdvFieldDefs& source);

 private:
  int32_t IndexOf(std::string_view name) const;

  std::vector<std::unique_ptr<TSDBAdvFieldDef>> defs_;
};

}  // namespace sdb
