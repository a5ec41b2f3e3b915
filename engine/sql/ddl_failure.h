// How a table statement reports a failure of its execution: as the statement's own code,
// quoting the failure's message (and so its code).
#pragma once

#include <exception>
#include <string>

#include "engine/storage/core/sdb_exception.h"

namespace sdb {

// Runs `step`; any failure becomes `code` with `format` quoting its message.
template <class Step>
void Wrapped(Err code, const char* format, Step step) {
  try {
    step();
  } catch (const std::exception& e) {
    SdbRaiseFmt(code, format, {std::string(e.what())});
  }
}

}  // namespace sdb
