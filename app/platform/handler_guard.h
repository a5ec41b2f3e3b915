// Window handlers run through RunHandler: an error the handler does not deal with itself is shown
// as the program's default error box and goes no further, so nothing is ever thrown into Qt's
// event loop and the window stays usable.  ESDBAbort (a silent stop) shows nothing; ESaveConflict
// (a save another workstation was in the way of every try, save_retry.h) shows kMsgSaveConflict.
//
// Used on the user-interface thread.
#pragma once

#include <functional>
#include <utility>

namespace sdb::app {

// Runs `handler`; true when it returned normally.  Engine errors (ESDBException), record-change
// errors (ESDBEngineError) and component errors (ESDBDatabaseError), like any other
// std::exception, end as the default error; ESDBAbort ends silently.
bool RunHandler(const std::function<void()>& handler);

// A slot for QObject::connect that runs `handler` through RunHandler:
//   connect(button, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
template <class F>
auto Guarded(F handler) {
  return [handler = std::move(handler)]() { RunHandler(handler); };
}

}  // namespace sdb::app
