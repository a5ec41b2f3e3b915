// Tmove_order: receiving goods against a purchase order.  The purchase window's screen in the
// purchase modes 3 (flat-rate) and 4 (value-added tax) that browses the purchase orders of the
// mode ("TORD5" in 3, "TORD6" in 4) and saves the order shown as a new numbered purchase: the
// header in `order0` (the party, date, term, staff, reference and bill discount as shown, the
// totals recomputed from the lines, the other columns the order's) and a copy of every order
// line in `order1` with stock code 2, so the quantities count as received.  The order itself is
// never written: it can be received again.
//
// - Button11Click starts receiving the loaded order ("add", a temporary number); the save
//   (Button88Click) is the purchase window's, with four collected checks, and writes `que`, the
//   header and the copied lines in one transaction of the window's own connection, numbered by
//   the core's compare-and-set.  Only after the commit does the window say so; a refused save
//   rolls everything back, shows the lock message and leaves the window in "add" with save and
//   cancel enabled.
// - No document is entered freely, edited, deleted or printed here: those buttons are hidden,
//   the line buttons never enabled.
// - ReceiveWindowOpen is true from the first activation until the window closes.
//
// User-interface thread only.
#pragma once

#include <QPushButton>
#include <optional>
#include <string>

#include "app/documents/mobile.h"

namespace sdb::app {

class Tmove_order : public Tmobile {
  Q_OBJECT

 public:
  explicit Tmove_order(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~Tmove_order() override;

  // "ดำเนินการนำเข้าข้อมูลจากใบสั่งซื้อ": starts receiving the loaded order.
  void Button11Click();

  // The order shown: `Table3` its header; the list `q_master` is DocumentList(), its lines
  // `Table4` Lines(), its supplier `TBCust` PartyRow().
  TSDBQuery& Table3() const { return *table3_; }

  QPushButton* Button11;

 protected:
  bool RunsMode(int mode) const override { return mode == 3 || mode == 4; }
  int DefaultKind() const override { return 3; }
  void SetWindowOpen(bool open) override;
  void ApplyCaptions() override;
  void AfterFirstActivation() override;
  std::optional<TDocumentHeader> ReadDocumentHeader(const std::string& inv_no) override;
  void CompleteSaveContext(THeaderSaveContext& context) override;
  void ShowSavedDocument(const std::string& number) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  TSDBQuery* table3_ = nullptr;
};

// Registers "Tmove_order" for the main menu.
void RegisterReceiveWindows();

}  // namespace sdb::app
