// What the component tests compare between a kept and a fresh component: an open dataset's
// fields and rows as text, and the error an open raises.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "engine/access/dataset.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb::sql_test {

// The error `open` raises ("" for none).
inline std::string ErrorOf(const std::function<void()>& open) {
  try {
    open();
  } catch (const ESDBException& e) {
    return "error " + std::to_string(e.NativeError()) + " " + e.Message();
  } catch (const std::exception& e) {
    return std::string("error ") + e.what();
  }
  return {};
}

// What an open dataset shows: each field's name, type, size and whether it is required, then
// each row's values ("<null>" for NULL).
inline std::string Shown(TSDBDataSet& ds) {
  std::string text;
  for (int32_t i = 0; i < ds.FieldCount(); ++i) {
    const TSDBField& f = ds.Fields(i);
    text += f.FieldName() + ":" + std::to_string(static_cast<int>(f.DataType())) + ":" +
            std::to_string(f.Size()) + (f.Required ? "!" : "") + " ";
  }
  for (ds.First(); !ds.Eof(); ds.Next()) {
    text += "\n";
    for (int32_t i = 0; i < ds.FieldCount(); ++i) {
      const TSDBField& f = ds.Fields(i);
      text += (f.IsNull() ? std::string("<null>") : f.AsString()) + "|";
    }
  }
  return text;
}

}  // namespace sdb::sql_test
