/*
 * Finds and creates document layouts by class name from one static table. MakeDocumentLayout looks
 * up the entry through FindDocumentLayout and calls its factory, so adding a layout takes an
 * include and a table row.
 */
#include "app/printing/layout_registry.h"

#include "app/printing/pos_slip.h"
#include "app/printing/prn_do2.h"
#include "app/printing/prn_do4s.h"
#include "app/printing/prn_do8.h"
#include "app/printing/prn_do9.h"
#include "app/printing/prn_note8_1_1.h"
#include "app/printing/prn_ord3.h"

namespace sdb::app {
namespace {

// Gives each class a function of the same type, so that its address fits the `make` pointer. The
// class needs a constructor callable without arguments.
template <typename T>
std::unique_ptr<TDocumentLayout> Make() {
  return std::make_unique<T>();
}

}  // namespace

const std::vector<TDocumentLayoutEntry>& DocumentLayouts() {
  // Built once, on the first call, so the entry pointers handed out by FindDocumentLayout stay
  // valid.
  static const std::vector<TDocumentLayoutEntry> entries = {
      {"TPrnDO8", &Make<TPrnDO8>},
      {"TPrnDO4s", &Make<TPrnDO4s>},
      {"tPos_Slip_Detail", &Make<tPos_Slip_Detail>},
      {"tPos_Slip_Detail25", &Make<tPos_Slip_Detail25>},
      {"TPrnDO9", &Make<TPrnDO9>},
      {"TPrnDO9s", &Make<TPrnDO9s>},
      {"TPrnDO2", &Make<TPrnDO2>},
      {"TPrnDO1", &Make<TPrnDO1>},
      // The credit note reads CreditPrintDocNo, CreditPrintDocKind and CreditPrintKind.
      {"TPrnNOTE8_1_1", &Make<TPrnNOTE8_1_1>},
      {"TPrnORD3", &Make<TPrnORD3>, true},
      {"TPrnQUO3", &Make<TPrnQUO3>, true},
      {"TPrn_TmpORD8", &Make<TPrn_TmpORD8>, true},
  };
  return entries;
}

const TDocumentLayoutEntry* FindDocumentLayout(std::string_view name) {
  // Compares whole names, upper and lower case being distinct.
  for (const TDocumentLayoutEntry& entry : DocumentLayouts())
    if (name == entry.name) return &entry;
  return nullptr;
}

std::unique_ptr<TDocumentLayout> MakeDocumentLayout(std::string_view name) {
  const TDocumentLayoutEntry* entry = FindDocumentLayout(name);
  return entry == nullptr ? nullptr : entry->make();
}

}  // namespace sdb::app
