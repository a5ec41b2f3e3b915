// TRef_Supply_Sql: the supplier register (table `supply`) and the supplier picker of the
// purchase window.
//
// Pick mode: the window copies AppState().SupplierPickMode and the installed
// SupplierPickTarget() when it is created.  Closing it in pick mode, whichever way, hands the
// list's current row, as stored, to that target and calls its UpdateDueDate, but only while
// that same target is still installed (a purchase window closed meanwhile is never written to);
// a cancel ends the pick first.  AppState's SupplierPickMode is "0" after every close.
// User-interface thread only.
#pragma once

#include "app/masterdata/party_register_window.h"

namespace sdb::app {

class TRef_Supply_Sql : public TPartyRegisterWindow {
  Q_OBJECT

 public:
  explicit TRef_Supply_Sql(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~TRef_Supply_Sql() override;

  QString PickMode() const { return pick_mode_; }

 protected:
  void SetNewRowDefaults() override;
  void Cancelled() override;
  void FirstActivation() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void HandBack();

  QString pick_mode_;                        // a copy taken at creation
  IPartyPickTarget* pick_target_ = nullptr;  // likewise
  bool handed_back_ = false;
};

}  // namespace sdb::app
