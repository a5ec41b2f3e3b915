// The dataset framework's field and index definitions (`FieldDefs`, `IndexDefs` of a dataset):
// the plain description of a table that windows, the framework and a table's creation work
// with, beside the engine's own definitions (field_def.h, index_def.h) and the advanced ones in
// between (adv_field_defs.h, adv_index_defs.h).  def_conversions.h turns each form into the
// others; an open dataset fills its lists from its cursor.
//
// Lists own their definitions; pointers they hand out stay valid until the definition is
// removed or the list cleared.  Plain data: used by one thread at a time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/core/field_types.h"
#include "engine/storage/core/recycled_blocks.h"

namespace sdb {

// One field: name, framework type, size (characters of texts, bytes of byte strings, 0 for
// the other types) and NOT NULL.
struct TFieldDef {
  // Made for every column at every opening of a dataset: their blocks are kept for the next.
  static void* operator new(size_t size) {
    return TSDBRecycledBlocks<TFieldDef, 1024>::Allocate(size);
  }
  static void operator delete(void* p, size_t size) noexcept {
    TSDBRecycledBlocks<TFieldDef, 1024>::Release(p, size);
  }
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int32_t Size = 0;
  bool Required = false;
  // 1-based position of the column in an open cursor's visible fields; 0 for a definition
  // that was not read from a cursor (one a caller wrote to create a table).
  int32_t FieldNo = 0;
};

class TFieldDefs {
 public:
  TFieldDefs() = default;
  TFieldDefs(const TFieldDefs&) = delete;
  TFieldDefs& operator=(const TFieldDefs&) = delete;

  // A new definition with the given values, appended.
  TFieldDef* Add(std::string_view name, TFieldType data_type, int32_t size = 0,
                 bool required = false);
  void Clear() { defs_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(defs_.size()); }
  // REQUIRES: 0 <= index < Count() (EListError otherwise).
  TFieldDef& Items(int32_t index) const;
  // Position of the first definition of that name (case-insensitive), -1 when none.
  int32_t IndexOf(std::string_view name) const;
  // That definition, or null.
  TFieldDef* Find(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<TFieldDef>> defs_;
};

// Find of many names over one list that does not change meanwhile: the same answers, through
// a table of the names' hashes made once instead of a pass over the list per name (binding
// every field of a wide table compared every pair of names).
class TFieldDefLookup {
 public:
  explicit TFieldDefLookup(const TFieldDefs& defs);
  TFieldDef* Find(std::string_view name) const;

 private:
  const TFieldDefs& defs_;
  std::vector<int32_t> slots_;     // a definition's position + 1, 0 free; none: Find searches
  std::vector<uint32_t> hashes_;   // of each definition's name
};

// Index options, one bit each; the advanced index definitions store the same byte (primary 1,
// unique 2, every column descending 4, every column case-insensitive 8).
enum class TIndexOption : uint8_t {
  ixPrimary = 1,
  ixUnique = 2,
  ixDescending = 4,
  ixCaseInsensitive = 8,
  ixExpression = 16,
  ixNonMaintained = 32,
};

class TIndexOptions {
 public:
  constexpr TIndexOptions() = default;
  constexpr TIndexOptions(std::initializer_list<TIndexOption> options) {
    for (TIndexOption option : options) bits_ = static_cast<uint8_t>(bits_ | Bit(option));
  }
  static constexpr TIndexOptions FromByte(uint8_t bits) {
    TIndexOptions options;
    options.bits_ = bits;
    return options;
  }

  constexpr uint8_t Byte() const { return bits_; }
  constexpr bool Has(TIndexOption option) const { return (bits_ & Bit(option)) != 0; }
  constexpr void Include(TIndexOption option) { bits_ = static_cast<uint8_t>(bits_ | Bit(option)); }
  constexpr bool operator==(const TIndexOptions&) const = default;

 private:
  static constexpr uint8_t Bit(TIndexOption option) { return static_cast<uint8_t>(option); }
  uint8_t bits_ = 0;
};

// One index: name, key fields, the descending and the case-insensitive ones among them (each a
// list of field names separated by ";") and the options.
struct TIndexDef {
  std::string Name;
  std::string Fields;
  std::string DescFields;
  std::string CaseInsFields;
  TIndexOptions Options;
};

class TIndexDefs {
 public:
  TIndexDefs() = default;
  TIndexDefs(const TIndexDefs&) = delete;
  TIndexDefs& operator=(const TIndexDefs&) = delete;

  // A new definition with the given values, appended.
  TIndexDef* Add(std::string_view name, std::string_view fields, TIndexOptions options = {});
  void Clear() { defs_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(defs_.size()); }
  // REQUIRES: 0 <= index < Count() (EListError otherwise).
  TIndexDef& Items(int32_t index) const;
  // The first index whose key fields are `fields` ("A;B", letters in any case), else the first
  // whose key fields begin with them; only indexes without ixDescending and ixExpression, and
  // with `case_insensitive` only case-insensitive ones.  Null when none.
  TIndexDef* GetIndexForFields(std::string_view fields, bool case_insensitive) const;

 private:
  std::vector<std::unique_ptr<TIndexDef>> defs_;
};

}  // namespace sdb
