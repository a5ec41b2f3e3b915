// Parameter values of a statement run again and again with new values (the kept-statement tests).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/sql/sql_params.h"

namespace sdb::sql_test {

// One parameter's value for a run: a number, a text, or NULL.
struct ParamValue {
  enum Kind { kInteger, kText, kFloat, kNull } kind = kInteger;
  int32_t number = 0;
  std::string text;
};

// `params` made afresh with `names` in order, each set from `values`; a NULL is typed `null_type`.
inline void SetParams(TSDBSQLParams& params, const std::vector<std::string>& names,
                      const std::map<std::string, ParamValue>& values,
                      TSDBBaseFieldType null_type) {
  params.Clear();
  for (const std::string& name : names) {
    const ParamValue& value = values.at(name);
    TSDBSQLParam& p = params.AddParam();
    p.SetName(name);
    switch (value.kind) {
      case ParamValue::kInteger:
        p.SetAsInteger(value.number);
        break;
      case ParamValue::kText:
        p.SetAsString(value.text);
        break;
      case ParamValue::kFloat:
        p.SetAsDouble(value.number + 0.5);
        break;
      case ParamValue::kNull:
        p.Clear(null_type);
        p.SetNull();
        break;
    }
  }
}

}  // namespace sdb::sql_test
