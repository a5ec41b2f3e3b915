// DropFailure: runs a clean-up step whose failure is dropped, not raised.
//
// Destructors, and the paths that undo a failed step before the first failure is raised again,
// release locks, give back pages, cancel pending changes and close what they opened.  A
// failure there cannot be raised: from a destructor it would end the program, and on an unwind
// path it would replace the failure that caused the unwinding, which is the one the caller
// must see.  What such a step leaves behind is made good later: a lock or page still listed
// goes with the session's slot or the next cancel, a file still open with its owner.
// A site whose dropped failure needs a word of its own says it beside the call.
#pragma once

#include <utility>

namespace sdb {

// Runs `step`; any exception it throws is dropped.
template <typename Step>
void DropFailure(Step&& step) noexcept {
  try {
    std::forward<Step>(step)();
  } catch (...) {
  }
}

}  // namespace sdb
