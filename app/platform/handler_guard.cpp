#include "app/platform/handler_guard.h"

#include <exception>
#include <stdexcept>

#include "app/platform/message_box_service.h"
#include "app/platform/save_retry.h"
#include "engine/access/database_error.h"
#include "engine/storage/core/sdb_exception.h"

namespace sdb::app {

bool RunHandler(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const ESDBAbort&) {
  } catch (const ESaveConflict&) {
    // A save another workstation was in the way of every try: said in the clerk's words, not
    // the engine's; the window keeps what was typed.
    ShowDefaultError(std::runtime_error(kMsgSaveConflict));
  } catch (const ESDBException& error) {
    ShowDefaultError(error);
  } catch (const ESDBDatabaseError& error) {  // ESDBEngineError among them
    ShowDefaultError(error);
  } catch (const std::exception& error) {
    ShowDefaultError(error);
  } catch (...) {
    ShowDefaultError(std::runtime_error("Unknown error"));
  }
  return false;
}

}  // namespace sdb::app
