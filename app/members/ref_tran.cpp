/*
 * Records deposits and withdrawals on customer accounts, one movement at a time, and prints or
 * reprints the slip for it. The editor, the navigator and the search panel share the cursor of
 * accounts_, and a row change there redraws the editor through ShowAccount. StartClick notes the
 * account and its balance, SaveClick checks the typed amount against them and hands a TMovement to
 * SaveMovement, and after a commit the accounts are read again, the drawer may open and PrintSlip
 * runs. The kind "0" means a deposit and is fixed at creation. When the window closes in pick
 * mode, HandBackAndLeave passes the current account to the window that asked for it.
 */
#include "app/members/ref_tran.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPixmap>
#include <QVBoxLayout>
#include <iterator>

#include "app/members/account_ledger.h"
#include "app/members/member_messages.h"
#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/db_navigator.h"
#include "app/platform/format.h"
#include "app/platform/message_box_service.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/save_retry.h"
#include "app/platform/search_panel.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_parts.h"
#include "app/registers/party_pick_target.h"
#include "app/registers/register_messages.h"
#include "app/shell/app_state.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/settings_row.h"
#include "app/shell/shell_messages.h"
#include "engine/access/data_source.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

// The amount entry's idle text. Left untouched it amounts to zero, which SaveClick refuses.
const QString kZero = QStringLiteral("0.00");

// A null date gives an empty cell instead of a converted zero date.
QString SlipDateText(const TSDBField& field) {
  return field.IsNull() ? QString() : DateToThaiText(field.AsDateTime());
}

// The float goes through TCurrency before formatting, so 1234.5 reads "1,234.50".
QString SlipAmountText(const TSDBField& field) {
  return QString::fromStdString(
      FormatCurrency("##,###,##0.00", TCurrency::FromDouble(field.AsFloat())));
}

}  // namespace

// The kind, pick mode, pick target, port and drawer setting are copied here, so a later change of
// AppState by another window does not alter this one. The queries are only prepared;
// FirstActivation opens the accounts.
TRef_Tran::TRef_Tran(const TDatabaseSettings& settings, QWidget* parent)
    : TMdiChildWindow(QStringLiteral("TRef_Tran"), parent) {
  const TAppState& state = AppState();
  kind_ = state.TransKind;
  pick_mode_ = state.MemberPickMode == QLatin1String("1");
  pick_target_ = MemberPickTarget();
  com_port_ = state.ComPort;
  open_cash_auto_ = state.OpenCashAuto;

  BeginSetup();
  MakeDatabase("d_tran", settings, "Database1");
  EndSetup();
  accounts_ = NamedQuery("Query1");
  accounts_->SQL().Add(" select * from customer ");
  accounts_->SQL().Add(" order by cust_no ");
  accounts_source_ = SourceOf(accounts_);
  // One slip by its number; PrintSlip fills pauto and opens it.
  slip_row_ = NamedQuery("Query_Slip");
  slip_row_->SQL().Add(" select * from bank ");
  slip_row_->SQL().Add(" where auto = :pauto ");
  settings_ = NamedQuery("Query_Sys");
  business_query_ = NamedQuery("Query_Business");
  business_query_->SetSQL(" select * from tovansys ");
  settings_->SetSQL(" select bill_in, bill_out, view1 from tovansys ");
  // The slips of one kind, oldest first. ReprintClick sets pfg_tran from kind_ before opening.
  reprint_ = NamedQuery("Query_Reprint");
  reprint_->SQL().Add(" select  auto , cust_no , inv_no , tran_date , amount  from  bank ");
  reprint_->SQL().Add(" where fg_tran = :pfg_tran ");
  reprint_->SQL().Add(" order by tran_date ");
  reprint_source_ = SourceOf(reprint_);

  auto* layout = new QVBoxLayout(this);
  Toolbar = new QWidget(this);
  auto* bar = new QHBoxLayout(Toolbar);
  RefreshButton = MakeButton(Toolbar, bar, "SpeedButton_Refresh", QStringLiteral("Refresh"));
  CancelButton = MakeButton(Toolbar, bar, "SpeedButton_Cancel", QStringLiteral("&ยกเลิก"));
  CloseButton = MakeButton(Toolbar, bar, "SpeedButton_Close", QStringLiteral("เ&ลิก"));
  ReprintButton = MakeButton(Toolbar, bar, "SpeedButton_Reprint", QString());
  Navigator = new TDbNavigator(nullptr, Toolbar);
  Navigator->setObjectName(QStringLiteral("DBNavigator1"));
  bar->addWidget(Navigator);
  SaveButton = MakeButton(Toolbar, bar, "SpeedButton_Save", QStringLiteral("บัน&ทึก"));
  StartButton = MakeButton(Toolbar, bar, "SpeedButton_Start", QString());
  layout->addWidget(Toolbar);

  auto* form = new QFormLayout;
  // Builds a captioned read-only field. The texts come from the current account row through
  // ShowAccount, so nothing typed here could reach the table.
  auto field = [this, form](const char* name, const QString& caption) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    if (!caption.isNull())
      form->addRow(caption, edit);
    else
      form->addRow(QString(), edit);
    return edit;
  };
  CustNoEdit = field("DBEdit_CustNo", QStringLiteral("เลขที่บัญชี"));
  // setText also obeys this limit: a code longer than 13 characters would be shown cut, and
  // CustNoReturn would look for the cut text.
  CustNoEdit->setMaxLength(13);
  CustNameEdit = field("DBEdit_CustName", QStringLiteral("ชื่อบัญชี"));
  Add1Edit = field("DBEdit_Add1", QStringLiteral("ที่อยู่"));
  Add2Edit = field("DBEdit_Add2", QString());
  Add4Edit = field("DBEdit_Add4", QStringLiteral("จังหวัด"));
  ZipEdit = field("DBEdit_Zip", QStringLiteral("รหัสไปรษณีย์"));
  TelEdit = field("DBEdit_Tel", QStringLiteral("โทร."));
  FaxEdit = field("DBEdit_Fax", QStringLiteral("FAX"));
  layout->addLayout(form);
  auto* side = new QHBoxLayout;
  Photo = MakeLabel(this, "Image1");
  side->addWidget(Photo);
  SearchButton = MakeButton(this, side, "SpeedButton_Search", QStringLiteral("?"));
  layout->addLayout(side);

  auto* strip = new QHBoxLayout;
  BalanceCaption = new QLabel(QStringLiteral("จำนวนเงินในบัญชี"), this);
  BalanceLabel = MakeLabel(this, "Label_Balance");
  AmountCaption = MakeLabel(this, "Label_Amount");
  AmountEdit = new QLineEdit(kZero, this);
  AmountEdit->setObjectName(QStringLiteral("Edit_Amount"));
  for (QWidget* w : {static_cast<QWidget*>(BalanceCaption), static_cast<QWidget*>(BalanceLabel),
                     static_cast<QWidget*>(AmountCaption), static_cast<QWidget*>(AmountEdit)})
    strip->addWidget(w);
  layout->addLayout(strip);
  DrawerButton = MakeButton(this, layout, "BitBtn_Drawer", QStringLiteral("เปิดลิ้นชักเก็บเงิน"));

  // The kinds and the columns must keep the same order, number then name: the row-click handler
  // uses 0 or 1 as the column for the chosen kind. The panel gets its data source at the first
  // activation, once the accounts are open.
  SearchPanel = new TSearchPanel(
      {.ByCaption = QStringLiteral(" ค้นหาโดย "),
       .Kinds = {QStringLiteral("เลขบัญชี"), QStringLiteral("ชื่อบัญชี")},
       .Shape = TSearchKindsShape::kRadioColumn,
       .PromptName = "",
       .Columns = {{"CUST_NO", QStringLiteral("เลขบัญชี")}, {"CUST_NAME", QStringLiteral("ชื่อบัญชี")}},
       .Buttons = {{"BitBtn_SearchOk", QStringLiteral("OK")}}},
      nullptr, this);
  // qobject_cast gives null for any other button class, and the code below uses both pointers
  // unchecked, so the panel's kinds must stay radio buttons.
  SearchByNo = qobject_cast<QRadioButton*>(SearchPanel->KindButton(0));
  SearchByName = qobject_cast<QRadioButton*>(SearchPanel->KindButton(1));
  SearchPrompt = SearchPanel->Prompt();
  SearchEdit = SearchPanel->Entry();
  SearchGrid = SearchPanel->Grid();
  SearchOkButton = SearchPanel->Button(0);
  SearchPanel->hide();
  layout->addWidget(SearchPanel);

  ReprintPanel = new QWidget(this);
  ReprintPanel->setObjectName(QStringLiteral("Panel_Reprint"));
  auto* reprint = new QVBoxLayout(ReprintPanel);
  ReprintGrid = new QTableView(ReprintPanel);
  // The slip number's header names the kind (set at activation).  Dates and amounts as the user
  // reads them everywhere: Buddhist-era dd/mm/yyyy, two decimals.
  reprint_model_ = new TDatasetTableModel(nullptr,
                                          {{"AUTO", QString()},
                                           {"CUST_NO", QStringLiteral("เลขที่บัญชี")},
                                           {"INV_NO", QStringLiteral("เลขใบสำคัญจำหน่าย")},
                                           {"TRAN_DATE", QStringLiteral("วันที่"), SlipDateText},
                                           {"AMOUNT", QStringLiteral("จำนวนเงิน"), SlipAmountText}},
                                          this);
  ShowGrid(*ReprintGrid, *reprint_model_);
  reprint->addWidget(ReprintGrid);
  auto* reprint_buttons = new QHBoxLayout;
  ReprintPrintButton =
      MakeButton(ReprintPanel, reprint_buttons, "BitBtn_ReprintPrint", QStringLiteral("พิมพ์"));
  ReprintBackButton =
      MakeButton(ReprintPanel, reprint_buttons, "BitBtn_ReprintBack", QStringLiteral("กลับ"));
  reprint->addLayout(reprint_buttons);
  ReprintPanel->hide();
  layout->addWidget(ReprintPanel);

  ConnectHandlers();
}

// The buttons, fields and panels answer through guarded handlers.
void TRef_Tran::ConnectHandlers() {
  // Each click runs through Guarded, so the handlers themselves hold no error reporting.
  connect(StartButton, &QPushButton::clicked, this, Guarded([this] { StartClick(); }));
  connect(SaveButton, &QPushButton::clicked, this, Guarded([this] { SaveClick(); }));
  connect(CancelButton, &QPushButton::clicked, this, Guarded([this] { CancelClick(); }));
  connect(RefreshButton, &QPushButton::clicked, this, Guarded([this] { RefreshClick(); }));
  connect(CloseButton, &QPushButton::clicked, this, Guarded([this] { CloseClick(); }));
  connect(DrawerButton, &QPushButton::clicked, this, Guarded([this] { DrawerClick(); }));
  connect(SearchButton, &QPushButton::clicked, this, Guarded([this] { SearchClick(); }));
  // The OK button and Enter in the entry run the same search.
  connect(SearchPanel, &TSearchPanel::buttonClicked, this, Guarded([this] { SearchOkClick(); }));
  connect(SearchPanel, &TSearchPanel::entered, this, Guarded([this] { SearchOkClick(); }));
  connect(ReprintButton, &QPushButton::clicked, this, Guarded([this] { ReprintClick(); }));
  connect(ReprintPrintButton, &QPushButton::clicked, this,
          Guarded([this] { ReprintPrintClick(); }));
  connect(ReprintBackButton, &QPushButton::clicked, this, Guarded([this] { ReprintBackClick(); }));
  connect(CustNoEdit, &QLineEdit::returnPressed, this, Guarded([this] { CustNoReturn(); }));
  // SaveButton is the context object, so the connection ends with either widget. Enter moves the
  // focus and does not save; the user still has to press the button.
  connect(AmountEdit, &QLineEdit::returnPressed, SaveButton, [this] { SaveButton->setFocus(); });
  // One signal covers both kinds, because choosing the name unchecks the number and so toggles it
  // too.
  connect(SearchByNo, &QRadioButton::toggled, this, [this](bool by_no) {
    SearchPrompt->setText(by_no ? QStringLiteral("เลขบัญชีที่ต้องการค้นหา")
                                : QStringLiteral("ชื่อบัญชีที่ต้องการค้นหา"));
  });
  // A click on a result copies its number or name into the entry, whichever the search is by.
  connect(SearchPanel, &TSearchPanel::rowClicked, this,
          [this](int row) { SearchPanel->CopyCellToEntry(row, SearchByNo->isChecked() ? 0 : 1); });
  // Enter moves down the read-only fields.
  QLineEdit* chain[] = {CustNameEdit, Add1Edit, Add2Edit, Add4Edit, ZipEdit, TelEdit, FaxEdit};
  // Links each field to the next, six links for seven fields. The last one, FaxEdit, leads
  // nowhere, and CustNoEdit is left out because its Enter runs CustNoReturn.
  for (size_t i = 0; i + 1 < std::size(chain); ++i) {
    QLineEdit* next = chain[i + 1];
    connect(chain[i], &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
  }
  // Moves made by the navigator or by a Locate in the handlers reach the editor through this link.
  row_moves_ = new TDataLinkSignals(accounts_source_, this);
  connect(row_moves_, &TDataLinkSignals::currentRowChanged, this,
          Guarded([this] { ShowAccount(); }));
}

// The row signals go first, so that detaching the rest cannot call ShowAccount on a
// half-dismantled window. The panel, the slip list and the navigator then let go of their sources
// before FreeComponents runs.
TRef_Tran::~TRef_Tran() {
  delete row_moves_;
  row_moves_ = nullptr;
  SearchPanel->SetDataSource(nullptr);
  reprint_model_->SetDataSource(nullptr);
  Navigator->SetDataSource(nullptr);
  FreeComponents();
}

void TRef_Tran::FirstActivation() {
  // Any kind other than "0" gets the withdrawal captions.
  const bool deposit = kind_ == QLatin1String("0");
  setWindowTitle(deposit ? QStringLiteral("การฝากเงิน") : QStringLiteral("การถอนเงิน"));
  AmountCaption->setText(deposit ? QStringLiteral("จำนวนเงินที่ฝาก") : QStringLiteral("จำนวนเงินที่ถอน"));
  StartButton->setText(deposit ? QStringLiteral("ฝาก") : QStringLiteral("ถอน"));
  ReprintButton->setText(deposit ? QStringLiteral("พิมพ์ใบฝากฉุกเฉิน")
                                 : QStringLiteral("พิมพ์ใบถอนฉุกเฉิน"));
  CloseButton->setText(pick_mode_ ? QStringLiteral("กลับใช้ข้อมูลนี้") : QStringLiteral("เลิก"));
  SetButtons(false);
  AmountEdit->setReadOnly(true);
  ReprintPanel->hide();
  // The accounts are opened and shown before the navigator and the search panel are attached, so
  // both start on an open query.
  accounts_->Open();
  ShowAccount();
  Toolbar->show();
  Navigator->SetDataSource(accounts_source_);
  SearchPanel->SetDataSource(accounts_source_);
  ReprintButton->setEnabled(true);
  CustNoEdit->setFocus();
}

// The guard for every read of the current account. Active is tested first, so a closed query is
// not asked whether it is empty.
bool TRef_Tran::HasAccount() const { return accounts_->Active() && !accounts_->IsEmpty(); }

// The code as stored, not converted to Unicode, because it goes back to the database as a key for
// Locate and the balance. Empty means no account, which SaveClick takes as nothing started.
std::string TRef_Tran::SlipAccountNo() const {
  return HasAccount() ? accounts_->FieldByName("CUST_NO").AsString() : std::string();
}

std::string TRef_Tran::SlipAccountName() const {
  return HasAccount() ? accounts_->FieldByName("CUST_NAME").AsString() : std::string();
}

// Open only after PrintSlip has set the slip number; the layouts read the slip from here.
TSDBDataSetBase& TRef_Tran::SlipRow() { return *slip_row_; }

// The app:: prefix is needed: without it the lookup would stop at this member and not reach the
// free function.
TCurrency TRef_Tran::AccountBalance(const std::string& cust_no) {
  return app::AccountBalance(*Database(), cust_no);
}

// Without a current account the lambda gives empty texts, so the fields are cleared rather than
// left showing the previous account.
void TRef_Tran::ShowAccount() {
  const bool row = HasAccount();
  auto text = [this, row](const char* column) {
    return row ? FromCp874(accounts_->FieldByName(column).AsString()) : QString();
  };
  CustNoEdit->setText(text("CUST_NO"));
  CustNameEdit->setText(text("CUST_NAME"));
  Add1Edit->setText(text("CUST_ADD1"));
  Add2Edit->setText(text("CUST_ADD2"));
  Add4Edit->setText(text("CUST_ADD4"));
  ZipEdit->setText(text("CUST_ZIP"));
  TelEdit->setText(text("CUST_TEL"));
  FaxEdit->setText(text("CUST_FAX"));
  ShowBalance();
  // A code that names another folder never reaches the file system: the placeholder instead.
  const QString code = text("CUST_NO");
  ShowImage(Photo, PictureOf(code).Image);
}

// Reads the balance from the database on each call, so every row change costs a query. Without an
// account a default amount is shown.
void TRef_Tran::ShowBalance() {
  ShowBalance(HasAccount() ? AccountBalance(SlipAccountNo()) : TCurrency());
}

// Satang are hundredths of a baht: 123456 is shown as 1,234.56.
void TRef_Tran::ShowBalance(const TCurrency& balance) {
  BalanceLabel->setText(QString::fromStdString(FormatSatang("###,###,##0.00", balance.ToSatang())));
}

// Picks up movements recorded elsewhere while the window was inactive. It changes the label alone:
// during an entry start_balance_ keeps the figure read by StartClick or SaveClick.
void TRef_Tran::EveryActivation() {
  if (accounts_->Active()) ShowBalance();
}

// Close, Start, Refresh, Search and Reprint are locked during an entry, leaving Save and Cancel as
// the ways on. Callers that begin or resume an entry disable the navigator themselves.
void TRef_Tran::SetButtons(bool editing) {
  for (QPushButton* b : {CloseButton, StartButton, RefreshButton, SearchButton, ReprintButton})
    b->setEnabled(!editing);
  if (!editing) Navigator->setEnabled(true);  // an edit leaves the navigator as it stands
  CancelButton->setEnabled(editing);
  SaveButton->setEnabled(editing);
}

// The common end of a saved, declined or cancelled entry. start_account_ keeps its value, but with
// state_ normal SaveClick does nothing.
void TRef_Tran::BackToNormal() {
  state_ = TEditState::kNormal;
  AmountEdit->setText(kZero);
  AmountEdit->setReadOnly(true);
  SetButtons(false);
  CustNoEdit->setFocus();
}

// Falls back to the first account when the code is gone, for instance deleted at another
// workstation, or when it is empty.
void TRef_Tran::LocateAccount(const std::string& cust_no) {
  if (!accounts_->Active()) return;
  if (!accounts_->Locate("CUST_NO", {TSDBValue(cust_no)}, {})) accounts_->First();
}

void TRef_Tran::StartClick() {
  if (!HasAccount()) return;  // no account to record a movement for
  Navigator->setEnabled(false);
  SetButtons(true);
  state_ = TEditState::kAdd;
  // The account is kept by its code, so the save does not depend on where the cursor stands later.
  start_account_ = SlipAccountNo();
  // The balance is read once and both kept and shown, so the first check in SaveClick uses the
  // figure the user sees.
  start_balance_ = AccountBalance(start_account_);
  ShowBalance(start_balance_);
  AmountEdit->setReadOnly(false);
  AmountEdit->setFocus();
}

void TRef_Tran::SaveClick() {
  if (state_ != TEditState::kAdd || start_account_.empty()) return;
  // Every movement names the employee who made it: nobody logged in makes none, and neither
  // does a user whose employee is not on file.
  if (AppState().UserLevel == 0) {
    AppServices().Dialogs.Warning(QString::fromUtf8(kMsgLoginFirst));
    return;
  }
  if (AppState().EmployeeNo.trimmed().isEmpty()) {
    AppServices().Dialogs.Warning(QString::fromUtf8(kMsgNoEmployee));
    return;
  }
  // The amount is in satang, so 150.25 is 15025 and compares exactly with ToSatang.
  const int64_t amount = ParseTypedAmount(AmountEdit->text().toStdString());
  if (amount <= 0) {
    AppServices().Dialogs.Warning(QString::fromUtf8(kMsgAmountNotPositive));
    AmountEdit->setFocus();
    return;
  }
  // With 50000 satang at the start and 60000 asked, a deposit of 20000 made elsewhere raises the
  // second reading to 70000 and the withdrawal goes on. The opposite case, a balance that has
  // since dropped, passes here and is answered by SaveMovement as kNotEnoughMoney.
  if (kind_ == QLatin1String("1") && amount > start_balance_.ToSatang()) {
    // The balance read at the start may be older than another workstation's movement: the
    // refusal rests on the balance read again, which the window shows with it.
    start_balance_ = AccountBalance(start_account_);
    ShowBalance(start_balance_);
    if (amount > start_balance_.ToSatang()) {
      AppServices().Dialogs.Warning(QString::fromUtf8(kMsgAmountShort));
      AmountEdit->setFocus();
      return;
    }
  }
  // Declining works as a cancel: the entry is dropped and pick mode ends, so closing the window
  // afterwards hands nothing back.
  if (!AppServices().Dialogs.Confirm(QString::fromUtf8(kMsgConfirmTransaction))) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgTransactionCancelled));
    Navigator->setEnabled(true);
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgCancelled));
    AppState().MemberPickMode = QStringLiteral("0");
    pick_mode_ = false;
    BackToNormal();
    return;
  }
  // Enabled ahead of the save. Each failing branch below disables it again, because there the
  // entry stays open: state_ remains kAdd and Save can be pressed again.
  Navigator->setEnabled(true);
  TMovement movement;
  movement.CustNo = start_account_;
  movement.AmountSatang = amount;
  movement.Kind = kind_.toStdString();
  // The employee number is converted to the database's encoding; start_account_ already has it.
  movement.UserNo = ToCp874(AppState().EmployeeNo);
  movement.TranDate = ToDateTimeValue(AppServices().Clock->Now());
  const TMovementOutcome outcome = SaveMovement(*Database(), movement);
  switch (outcome.Result) {
    case TMovementResult::kSaved:
      break;
    // Reached when the balance fell short after the check above. The new figure is shown before
    // the warning, so the user can see why and type a smaller amount.
    case TMovementResult::kNotEnoughMoney:
      start_balance_ = AccountBalance(start_account_);
      ShowBalance(start_balance_);
      AppServices().Dialogs.Warning(QString::fromUtf8(kMsgAmountShort));
      Navigator->setEnabled(false);
      AmountEdit->setFocus();
      return;
    case TMovementResult::kNoEmployee:
      AppServices().Dialogs.Warning(QString::fromUtf8(kMsgNoEmployee));
      Navigator->setEnabled(false);
      return;
    case TMovementResult::kInvalidAmount:
    case TMovementResult::kFailed:
    case TMovementResult::kConflict:
      AppServices().Dialogs.Error(QString::fromUtf8(
          outcome.Result == TMovementResult::kConflict ? kMsgSaveConflict : kMsgSaveFailed));
      Navigator->setEnabled(false);
      CustNoEdit->setFocus();
      return;
  }
  // The movement is committed: what follows reports its own failure and never invites the
  // user to record it a second time.
  state_ = TEditState::kNormal;
  // Each follow-up step has its own RunHandler, so a failed reload does not keep the drawer shut
  // or the slip unprinted. Reopening loses the position, hence the LocateAccount, which also puts
  // the right account under the slip.
  RunHandler([this] {
    accounts_->Close();
    accounts_->Open();
    LocateAccount(start_account_);
    ShowAccount();
  });
  if (open_cash_auto_ == QLatin1String("1"))
    RunHandler([this] { OpenCashDrawer(com_port_, TDrawerCall::kAutomatic); });
  slip_account_ = start_account_;
  slip_no_ = outcome.SlipNo;
  RunHandler([this] { PrintSlip(slip_account_, slip_no_, 0); });
  BackToNormal();
}

// Also ends pick mode, both here and in AppState, so a later close hands nothing back.
void TRef_Tran::CancelClick() {
  Navigator->setEnabled(true);
  AppServices().Dialogs.Info(QString::fromUtf8(kMsgCancelled));
  AppState().MemberPickMode = QStringLiteral("0");
  pick_mode_ = false;
  BackToNormal();
}

void TRef_Tran::RefreshClick() {
  // Taken before Close: on a closed query SlipAccountNo gives an empty code and the position would
  // be lost.
  const std::string current = SlipAccountNo();
  accounts_->Close();
  accounts_->Open();
  LocateAccount(current);
  ShowAccount();
}

// Read anew for each call, so changed business details appear on the next slip. The row is copied
// out before the query closes, and without a settings row the base class's answer is used. The
// values in the braces are matched by position, so their order must follow the fields of
// TSlipBusiness.
TSlipBusiness TRef_Tran::SlipBusiness() const {
  business_query_->Close();
  business_query_->Open();
  const std::optional<SettingsRow> row = ReadSettingsRow(*business_query_);
  business_query_->Close();
  if (!row) return IAccountSlipSource::SlipBusiness();
  return {row->OF_NAME, row->OF_TAXID, row->OF_ADD1, row->OF_ADD2, row->OF_ADD4,
          row->OF_ZIP,  row->OF_TEL,   row->OF_FAX,  row->OF_EMAIL};
}

void TRef_Tran::PrintSlip(const std::string& cust_no, int64_t slip_no, int extra_copies) {
  // cust_no may refer to slip_account_ itself, as it does from SaveClick; assigning a std::string
  // to itself leaves it unchanged.
  slip_account_ = cust_no;
  slip_no_ = slip_no;
  TAppState& state = AppState();
  settings_->Close();
  settings_->Open();
  const bool row = !settings_->IsEmpty();
  // The layout choices are read again for each call and stored in AppState, with "0" for both when
  // there is no settings row.
  state.DepositSlipLayout =
      row ? FromCp874(settings_->FieldByName("BILL_IN").AsString()) : QStringLiteral("0");
  state.WithdrawalSlipLayout =
      row ? FromCp874(settings_->FieldByName("BILL_OUT").AsString()) : QStringLiteral("0");
  settings_->Close();
  slip_row_->Close();
  // The parameter is 32 bits wide, so slip numbers must stay within 2147483647.
  slip_row_->ParamByName("pauto").SetAsInteger(static_cast<int32_t>(slip_no));
  slip_row_->Open();
  // extra_copies counts beyond the first: 0 gives one slip, 2 gives three.
  for (int copy = 0; copy <= extra_copies; ++copy) {
    const auto choice =
        ChooseSlipLayout(kind_, state.DepositSlipLayout, state.WithdrawalSlipLayout);
    // No layout for this kind and setting means no slip, without a message.
    if (!choice) continue;
    // A new layout for each copy, with this window as its source: it reads SlipRow and the current
    // account, so accounts_ must already stand on the slip's account.
    std::unique_ptr<TReportLayout> layout = MakeSlipLayout(*choice, *this);
    // "0" previews and "1" prints; with any other value the layout is built but goes nowhere.
    if (state.PrintView == QLatin1String("0"))
      InstalledReportSink().Preview(*layout);
    else if (state.PrintView == QLatin1String("1"))
      InstalledReportSink().Print(*layout);
  }
}

// The app:: prefix reaches the free function, which this member would otherwise hide.
void TRef_Tran::OpenCashDrawer(const QString& port_text, TDrawerCall call) {
  app::OpenCashDrawer(port_text, call);
}

void TRef_Tran::DrawerClick() { OpenCashDrawer(com_port_, TDrawerCall::kButton); }

// On a match the focus goes to Start, so a second key press can begin the movement; otherwise a
// message says nothing was found.
void TRef_Tran::CustNoReturn() {
  const std::string code = ToCp874(CustNoEdit->text());
  if (accounts_->Active() &&
      accounts_->Locate("CUST_NO", {TSDBValue(code)}, TLocateOptions{true, false})) {
    StartButton->setFocus();
    return;
  }
  AppServices().Dialogs.Info(QString::fromUtf8(kMsgSearchNotFound));
}

void TRef_Tran::SearchClick() {
  // Hidden while the panel is open, so no movement or close can be started from it; SearchOkClick
  // shows it again.
  Toolbar->hide();
  SearchByName->setChecked(true);
  // Set here as well, because checking a button that is already checked sends no toggled signal.
  SearchPrompt->setText(QStringLiteral("ชื่อบัญชีที่ต้องการค้นหา"));
  SearchEdit->clear();
  SearchPanel->show();
  SearchEdit->setFocus();
}

// Moves the shared cursor, which is how the result reaches the editor. The panel closes whether or
// not a match was found.
void TRef_Tran::SearchOkClick() {
  const std::string entry = ToCp874(SearchEdit->text());
  if (SearchByNo->isChecked())
    accounts_->Locate("CUST_NO", {TSDBValue(entry)}, TLocateOptions{true, false});
  else
    accounts_->Locate("CUST_NAME", {TSDBValue(entry)}, TLocateOptions{false, true});
  slip_account_ = SlipAccountNo();
  SetButtons(false);
  SearchPanel->hide();
  Toolbar->show();
  CustNoEdit->setFocus();
}

// Clears the movement controls away while the slip list is open. ReprintClick and ReprintBackClick
// must call it in pairs, or the toolbar stays hidden.
void TRef_Tran::ShowMovementParts(bool shown) {
  for (QWidget* w : {static_cast<QWidget*>(Toolbar), static_cast<QWidget*>(AmountEdit),
                     static_cast<QWidget*>(AmountCaption), static_cast<QWidget*>(BalanceCaption),
                     static_cast<QWidget*>(BalanceLabel)})
    w->setVisible(shown);
}

void TRef_Tran::ReprintClick() {
  ShowMovementParts(false);
  // The grid is detached while the query is closed and reopened, so it does not read a closed
  // query, and it is attached again to the new rows.
  reprint_model_->SetDataSource(nullptr);
  reprint_->Close();
  reprint_->ParamByName("pfg_tran").SetAsString(kind_ == QLatin1String("0") ? "0" : "1");
  reprint_->Open();
  reprint_model_->SetDataSource(reprint_source_);
  reprint_model_->SetHeader(
      0, kind_ == QLatin1String("0") ? QStringLiteral("เลขใบฝาก") : QStringLiteral("เลขใบถอน"));
  ReprintPanel->show();
}

void TRef_Tran::ReprintPrintClick() {
  if (reprint_->Active() && !reprint_->IsEmpty()) {
    const std::string cust_no = reprint_->FieldByName("CUST_NO").AsString();
    const int64_t slip_no = reprint_->FieldByName("AUTO").AsInteger();
    // The layout takes the account number and name from the current row of accounts_, so that row
    // is moved to the slip's account before printing. The layout itself follows kind_, which fits
    // because the list holds slips of that kind alone.
    accounts_->Locate("CUST_NO", {TSDBValue(cust_no)}, TLocateOptions{false, true});
    ShowAccount();
    PrintSlip(cust_no, slip_no, 0);
  }
  // Runs even with an empty list, so the button then simply closes the panel.
  ReprintBackClick();
}

void TRef_Tran::ReprintBackClick() {
  ReprintPanel->hide();
  ShowMovementParts(true);
}

void TRef_Tran::HandBackAndLeave() {
  // CloseClick comes here and its CloseWindow can lead to closeEvent, which comes here again; the
  // flag keeps the hand-back to one. It is set first, so a failing hand-back is not repeated
  // either.
  if (left_) return;
  left_ = true;
  // The installed target is compared before pick_target_ is used, since the window behind the
  // copied pointer may have closed meanwhile. What is handed over is the account current at
  // closing, whichever one the last movement was for.
  if (pick_mode_ && pick_target_ != nullptr && MemberPickTarget() == pick_target_ && HasAccount()) {
    const TPickedParty party = PickedPartyOf(*accounts_);
    pick_target_->TakeParty(party);
    pick_target_->UpdateDueDate();
  }
  // Reset even when nothing was handed back, so the next window does not start in pick mode by
  // mistake.
  AppState().MemberPickMode = QStringLiteral("0");
}

void TRef_Tran::CloseClick() {
  HandBackAndLeave();
  CloseWindow();
}

void TRef_Tran::closeEvent(QCloseEvent* event) {
  // Covers closing by other ways than the button. RunHandler keeps a failed hand-back from
  // stopping the base class's close handling.
  RunHandler([this] { HandBackAndLeave(); });
  TMdiChildWindow::closeEvent(event);
}

}  // namespace sdb::app
