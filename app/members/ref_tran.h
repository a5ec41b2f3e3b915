// TRef_Tran: the prepaid account window.  It records one kind of movement (deposit "0" or
// withdrawal "1") for the member shown, shows the account's balance, opens the cash drawer and
// prints and reprints the slips.  The save itself is SaveMovement (account_ledger.h): one
// transaction that re-reads the balance, so two workstations cannot overdraw an account.
//
// Creation copies: the kind (TransKind), the pick mode (MemberPickMode), the pick target
// (MemberPickTarget()) and the drawer settings (ComPort, OpenCashAuto) are taken when the
// window is made; the main menu changing them later (the sales window sets TransKind "2")
// changes nothing here.  A pick hands back only to the target installed at creation and only
// while it is still installed.
//
// Everything outside the database goes through AppServices(): message boxes, the clock, the
// photos (Images), the report sink and the serial ports.  Handlers run through RunHandler.
// User-interface thread only.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <cstdint>
#include <memory>
#include <string>

#include "app/members/account_slips.h"
#include "app/members/cash_drawer.h"
#include "app/platform/edit_state.h"
#include "app/platform/mdi_child_window.h"
#include "app/platform/money.h"
#include "app/platform/search_panel.h"

class QCloseEvent;

namespace sdb {
class TSDBDataSource;
class TSDBQuery;
}  // namespace sdb

namespace sdb::app {

class IPartyPickTarget;
class TDataLinkSignals;
class TDatasetTableModel;
class TDbNavigator;

class TRef_Tran : public TMdiChildWindow, public IAccountSlipSource {
  Q_OBJECT

 public:
  // The slip window only adds: kNormal or kAdd.
  using TEditState = app::TEditState;

  explicit TRef_Tran(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~TRef_Tran() override;

  // The balance of an account now (through this window's connection).
  TCurrency AccountBalance(const std::string& cust_no);
  // Fills the fields, the balance and the photo from the current account.
  void ShowAccount();
  // The balance label: the current account's balance read now (0.00 without an account).
  void ShowBalance();
  void ShowBalance(const TCurrency& balance);
  // Prints the slip of row `slip_no` of `cust_no`, `extra_copies` + 1 times, by the settings'
  // slip layouts and PrintView ("0" preview, "1" print, else nothing).
  void PrintSlip(const std::string& cust_no, int64_t slip_no, int extra_copies);
  // The drawer on `port_text` (ComPort); StrToInt's error for a text that is no whole number.
  void OpenCashDrawer(const QString& port_text, TDrawerCall call);

  TEditState EditState() const { return state_; }
  const QString& Kind() const { return kind_; }
  int64_t LastSlipNo() const { return slip_no_; }

  // Handlers.
  void StartClick();
  void SaveClick();
  void CancelClick();
  void RefreshClick();
  void CloseClick();
  void DrawerClick();
  void CustNoReturn();
  void SearchClick();
  void SearchOkClick();
  void ReprintClick();
  void ReprintPrintClick();
  void ReprintBackClick();

  // IAccountSlipSource
  std::string SlipAccountNo() const override;
  std::string SlipAccountName() const override;
  TSDBDataSetBase& SlipRow() override;
  TCurrency SlipAccountBalance(const std::string& cust_no) override {
    return AccountBalance(cust_no);
  }
  QString SlipKind() const override { return kind_; }
  // The business as the settings row holds it now (the business-data window may have changed
  // it since the start).
  TSlipBusiness SlipBusiness() const override;

  TSDBQuery& Accounts() const { return *accounts_; }
  TSDBQuery& ReprintList() const { return *reprint_; }

  QLineEdit *CustNoEdit, *CustNameEdit, *Add1Edit, *Add2Edit, *Add4Edit, *ZipEdit, *TelEdit,
      *FaxEdit;
  QLabel* Photo;
  QLabel* BalanceCaption;
  QLabel* BalanceLabel;
  QLabel* AmountCaption;
  QLineEdit* AmountEdit;
  QPushButton* DrawerButton;
  QPushButton* SearchButton;
  QWidget* Toolbar;
  QPushButton *RefreshButton, *CancelButton, *CloseButton, *ReprintButton, *SaveButton,
      *StartButton;
  TDbNavigator* Navigator;
  TSearchPanel* SearchPanel;
  QRadioButton *SearchByNo, *SearchByName;
  QLabel* SearchPrompt;
  QLineEdit* SearchEdit;
  QTableView* SearchGrid;
  QPushButton* SearchOkButton;
  QWidget* ReprintPanel;
  QTableView* ReprintGrid;
  QPushButton *ReprintPrintButton, *ReprintBackButton;

 protected:
  void FirstActivation() override;
  // Back at the window, its balance is read again: another window or workstation may have
  // moved money meanwhile.
  void EveryActivation() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ConnectHandlers();
  // The toolbar outside (false) or during (true) an entry.
  void SetButtons(bool editing);
  void BackToNormal();
  void ShowMovementParts(bool shown);
  bool HasAccount() const;
  void LocateAccount(const std::string& cust_no);
  void HandBackAndLeave();

  // Creation copies.
  QString kind_;
  bool pick_mode_ = false;
  IPartyPickTarget* pick_target_ = nullptr;
  QString com_port_;
  QString open_cash_auto_;

  TSDBQuery* accounts_ = nullptr;
  TSDBDataSource* accounts_source_ = nullptr;
  TSDBQuery* slip_row_ = nullptr;
  TSDBQuery* settings_ = nullptr;
  TSDBQuery* business_query_ = nullptr;
  TSDBQuery* reprint_ = nullptr;
  TSDBDataSource* reprint_source_ = nullptr;
  TDataLinkSignals* row_moves_ = nullptr;
  TDatasetTableModel* reprint_model_ = nullptr;

  TEditState state_ = TEditState::kNormal;
  std::string start_account_;  // code page 874
  TCurrency start_balance_;
  std::string slip_account_;
  int64_t slip_no_ = 0;
  bool left_ = false;
};

}  // namespace sdb::app
