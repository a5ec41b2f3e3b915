/*
 * A purchase window built on Tmobile, which does the shared document work under the policy given
 * here, while the overrides adjust captions, buttons, stock lookup and printing. From construction
 * the window is also the target for supplier picks, and it gives the place back to the earlier
 * target when closed or destroyed. Modes 5 and 6 count as orders, which decides the line editor's
 * extra labels and the printed layout.
 */
#include "app/documents/instock.h"

#include <QCloseEvent>
#include <utility>

#include "app/documents/document_print.h"
#include "app/platform/handler_guard.h"
#include "app/platform/message_box_service.h"
#include "app/registers/party_pick_target.h"
#include "app/shell/app_state.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/window_registry.h"

namespace sdb::app {

namespace {

Tmobile::TWindowPolicy PurchasePolicy() {
  Tmobile::TWindowPolicy policy;
  policy.ClassName = "Tinstock";
  policy.WalkIn = false;
  policy.Balance = false;
  policy.PartyDiscountInVat = true;
  policy.TypedBillDiscount = true;
  policy.SumBeforeLineEdit = true;
  policy.MemberTarget = false;
  policy.PurchaseHeader = true;
  return policy;
}

bool OrderMode(int mode) { return mode == 5 || mode == 6; }

}  // namespace

Tinstock::Tinstock(const TDatabaseSettings& settings, QWidget* parent)
    : Tmobile(settings, PurchasePolicy(), parent) {
  previous_supplier_target_ = SetSupplierPickTarget(this);
}

Tinstock::~Tinstock() {
  // Restores only while this window is still the target, so one that took the place later keeps
  // it.
  if (SupplierPickTarget() == this) SetSupplierPickTarget(previous_supplier_target_);
}

void Tinstock::SetWindowOpen(bool open) { AppState().PurchaseWindowOpen = open; }

int64_t Tinstock::StockOnHand(const std::string& pro_no) { return Core().StockOnHand(pro_no, "1"); }

void Tinstock::ApplyCaptions() {
  // The base runs first, so the visibility set below has the last word.
  Tmobile::ApplyCaptions();
  PrintButtons[0]->setVisible(true);
  for (QPushButton* unused : {PrintButtons[1], PrintButtons[2]}) {
    unused->setText(QStringLiteral("------"));
    unused->setVisible(false);
  }
  // The bill discount is typed in the flat-rate modes.
  LabelBillDiscount->setVisible(!VatMode());
  EditBillDiscount->setVisible(!VatMode());
  Button18->hide();
  LabelBalance->hide();
  LabelMemberType->hide();
}

void Tinstock::AfterFirstActivation() {
  SpeedButton3->setVisible(true);
  SpeedButton4->setVisible(UserLevelUpTo(3));
  PrintButtons[0]->setEnabled(true);
}

void Tinstock::ApplyLineCaptions() {
  Tmobile::ApplyLineCaptions();
  const bool order = OrderMode(Mode());
  LabelAttrib->setVisible(order);
  LabelAttrib2->setVisible(order);
  LineEditor->move(3, 133);
}

void Tinstock::Button10Click() {
  ComboSale->setFocus();
  AppState().SupplierPickMode = QStringLiteral("1");
  // Another window may have become the target since construction. The returned target is dropped,
  // so previous_supplier_target_ keeps the one to restore.
  SetSupplierPickTarget(this);
  OpenRegister("TRef_Supply_Sql");
}

void Tinstock::PrintButtonClick(int button) {
  if (button != 1) return;
  HandOverShownDocument();
  TAppState& state = AppState();
  state.PrintDocKind = Mode();
  state.PrintKind = 1;
  // The request copies the values from AppState, so they must be set before this. Mode 5, for
  // example, previews "TPrnORD3" with DocKind 5 and PrintKind 1.
  PrintDocument({OrderMode(Mode()) ? "TPrnORD3" : "TPrn_TmpORD8", true, state.PrintDocNo,
                 state.PrintDocKind, state.PrintKind});
}

void Tinstock::closeEvent(QCloseEvent* event) {
  if (SupplierPickTarget() == this) SetSupplierPickTarget(previous_supplier_target_);
  Tmobile::closeEvent(event);
}

void RegisterPurchaseWindows() {
  RegisterWindowClass("Tinstock", [] { return new Tinstock(SharedDatabaseSettings()); });
}

}  // namespace sdb::app
