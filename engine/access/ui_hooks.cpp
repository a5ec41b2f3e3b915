/*
 * Gives each hook a do-nothing default and keeps one program-wide pointer to the installed
 * implementation; while that pointer is null, UiHooks answers with the static headless object, so
 * callers get a usable reference and need no null test.
 */
#include "engine/access/ui_hooks.h"

namespace sdb {

bool ISDBUiHooks::Confirm(std::string_view) { return false; }
void ISDBUiHooks::Inform(std::string_view) {}
void ISDBUiHooks::Warn(std::string_view) {}
bool ISDBUiHooks::AskPassword(TSDBDatabase&, std::string_view) { return false; }
void ISDBUiHooks::WaitStart(std::string_view) {}
bool ISDBUiHooks::WaitProgress(int) { return true; }
void ISDBUiHooks::WaitFinish() {}
void ISDBUiHooks::ShowException(const std::exception&) {}

namespace {
ISDBUiHooks g_headless;
ISDBUiHooks* g_hooks = nullptr;
}  // namespace

ISDBUiHooks& UiHooks() { return g_hooks != nullptr ? *g_hooks : g_headless; }

ISDBUiHooks* SetUiHooks(ISDBUiHooks* hooks) {
  ISDBUiHooks* previous = g_hooks;
  g_hooks = hooks;
  return previous;
}

}  // namespace sdb
