// TSDBAdvIndexDef and TSDBAdvIndexDefs: a table's indexes with everything the engine can keep
// about them (key fields with their directions and case rules, the options, the longest part
// of each field that goes into a key), edited by the SQL processor and the table component.
// def_conversions.h turns them into the engine's index definitions and back.
//
// Field lists are field names separated by ";" (a "," is read as ";" too); MaxIndexedSizes
// holds one number per key field in the same way, an empty entry meaning 20.
//
// A list owns its definitions; pointers it hands out stay valid until the list is cleared.
// Plain data: used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/framework_defs.h"

namespace sdb {

struct TSDBAdvIndexDef {
  // Copies every field.
  void Assign(const TSDBAdvIndexDef& source) { *this = source; }

  std::string Name;
  std::string Fields;           // key fields in key order
  std::string DescFields;       // the descending ones
  std::string CaseInsFields;    // the case-insensitive ones
  TIndexOptions Options;        // ixPrimary, ixUnique, ixDescending (all), ixCaseInsensitive (all)
  std::string MaxIndexedSizes;  // one number per key field; empty entries mean 20
  bool Temporary = false;
};

class TSDBAdvIndexDefs {
 public:
  TSDBAdvIndexDefs() = default;
  TSDBAdvIndexDefs(const TSDBAdvIndexDefs&) = delete;
  TSDBAdvIndexDefs& operator=(const TSDBAdvIndexDefs&) = delete;

  // A new empty definition, appended.
  TSDBAdvIndexDef* Add();
  // A new definition with all its values, appended.
  TSDBAdvIndexDef* Add(std::string_view name, std::string_view fields,
                       std::string_view max_indexed_sizes, std::string_view case_ins_fields,
                       std::string_view desc_fields, bool temporary, TIndexOptions options);
  void Clear() { defs_.clear(); }
  // REQUIRES: 0 <= index < Count() (EListError otherwise).
  TSDBAdvIndexDef* GetItem(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(defs_.size()); }
  // Clears, then appends a copy of each source definition.  With `skip_temporary` the
  // definitions marked Temporary and those whose name contains "TEMPORARY" (in any letter
  // case) are left out: the working indexes of queries never become part of a copied table.
  void Assign(const TSDBAdvIndexDefs& source, bool skip_temporary = false);

 private:
  std::vector<std::unique_ptr<TSDBAdvIndexDef>> defs_;
};

}  // namespace sdb
