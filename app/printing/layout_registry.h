// The printed documents' layouts found by their class name ("TPrnDO8", "tPos_Slip_Detail",
// "TPrnNOTE8_1_1", ...): one table says which layout a name makes and whether it is always
// previewed first.  The print commands open a layout through it, and nothing else keeps a list
// of the names.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "app/printing/document_layout.h"

namespace sdb::app {

struct TDocumentLayoutEntry {
  const char* name;
  std::unique_ptr<TDocumentLayout> (*make)();
  // Orders, quotations and purchases: previewed whatever VIEW1 says (the preview can print).
  bool always_previewed = false;
};

// Every named layout, in the order the settings and the windows know them.
const std::vector<TDocumentLayoutEntry>& DocumentLayouts();
// The entry of `name`; null when no layout has that name.
const TDocumentLayoutEntry* FindDocumentLayout(std::string_view name);
// A new layout of class `name`; null when no layout has that name.
std::unique_ptr<TDocumentLayout> MakeDocumentLayout(std::string_view name);

}  // namespace sdb::app
