// Tinstock: the purchase window.  Purchases (modes 3 flat-rate, 4 value-added tax) and purchase
// orders to suppliers (modes 5, 6) are entered in the sales window's screen with the purchase
// rules: the mode's row of the document core (tables, numbers, stock code, no account rows,
// lines without PRO_GROUP, the stock figure of every product and the lowering limit) and the
// differences below, all else exactly as Tmobile.
//
// - The party is a supplier (`supply`): "0" is a code like any other; the register button opens
//   the supplier register in pick mode, and the window is its pick target while it lives.
// - The payment term and the due date are shown; the due date follows the date, the term and
//   the party at once (UpdateDueDate).  The bill discount is typed in modes 3 and 5.
// - A saved purchase line may be lowered by at most the stock on hand ("จำนวนไม่พอ..."),
//   checked before and again inside the line save's transaction.
// - Editing a saved line first shows the document's SUM_TOTAL as a bare number.
// - Every user level sees the delete-document button; the edit button levels 1 to 3.
// - One print button: "TPrn_TmpORD8" (purchases) or "TPrnORD3" (orders), previewed.
// - PurchaseWindowOpen is true from the first activation until the window closes.
//
// User-interface thread only.
#pragma once

#include "app/documents/mobile.h"

namespace sdb::app {

class Tinstock : public Tmobile {
  Q_OBJECT

 public:
  explicit Tinstock(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~Tinstock() override;

  // Purchases less sales of `pro_no` whatever its CUT_STOCK.
  int64_t StockOnHand(const std::string& pro_no);
  void Button10Click() override;
  void PrintButtonClick(int button) override;

 protected:
  bool RunsMode(int mode) const override { return mode >= 3 && mode <= 6; }
  int DefaultKind() const override { return 3; }
  void SetWindowOpen(bool open) override;
  void ApplyCaptions() override;
  void AfterFirstActivation() override;
  void ApplyLineCaptions() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  IPartyPickTarget* previous_supplier_target_ = nullptr;
};

// Registers "Tinstock" for the main menu.
void RegisterPurchaseWindows();

}  // namespace sdb::app
