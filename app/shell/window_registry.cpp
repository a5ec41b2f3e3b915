/*
 * Keeps one map from class name to window factory and one pointer to the installed menu, both
 * shared by the whole process and without locking.
 */
#include "app/shell/window_registry.h"

#include <map>

namespace sdb::app {

namespace {
std::map<std::string, TWindowFactory>& Factories() {
  // Built on first use, so a registration made during static initialisation already finds the map.
  static std::map<std::string, TWindowFactory> factories;
  return factories;
}
IMainMenu* g_menu = nullptr;
}  // namespace

void RegisterWindowClass(const std::string& class_name, TWindowFactory factory) {
  Factories()[class_name] = std::move(factory);
}

TWindowFactory FindWindowClass(const std::string& class_name) {
  // Uses find and not operator[], which would add an empty entry for an unknown name.
  auto it = Factories().find(class_name);
  return it == Factories().end() ? TWindowFactory() : it->second;
}

void UnregisterWindowClass(const std::string& class_name) { Factories().erase(class_name); }

IMainMenu* MainMenu() { return g_menu; }

IMainMenu* SetMainMenu(IMainMenu* menu) {
  IMainMenu* previous = g_menu;
  g_menu = menu;
  return previous;
}

}  // namespace sdb::app
