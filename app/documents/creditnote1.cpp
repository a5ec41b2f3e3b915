/*
 * Runs the credit note window: it lists the stored notes, shows the one the list stands on, and
 * lets the user add, edit, carry over, delete or print. Data comes in through MasterDataChange,
 * which rereads header, lines and member for the list's current row and refreshes the totals;
 * changes go out through the core object that ReadSettings builds. state_ decides which way is
 * open: while a header is added or edited the reread is blocked, so a handler that ends an edit
 * returns to kNormal before it refreshes. FirstActivation has to come before the other handlers,
 * since it creates core_.
 */
#include "app/documents/creditnote1.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "app/documents/core/document_window_reads.h"
#include "app/documents/creditnote1_parts.h"
#include "app/documents/document_pages.h"
#include "app/documents/document_print.h"
#include "app/members/account_ledger.h"
#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/db_navigator.h"
#include "app/platform/format.h"
#include "app/platform/handler_guard.h"
#include "app/platform/money.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_parts.h"
#include "app/shell/app_state.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/window_registry.h"
#include "engine/access/data_source.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// ---------------------------------------------------------------------------------------------
// Creation and the screen
// ---------------------------------------------------------------------------------------------

Tcreditnote1::Tcreditnote1(const TDatabaseSettings& settings, QWidget* parent)
    : TMdiChildWindow(QStringLiteral("Tcreditnote1"), parent) {
  mode_ = AppState().DocKind;
  BeginSetup();
  MakeDatabase("d_lod", settings, "Database1");
  EndSetup();
  query3_ = NamedQuery("Query3");
  q_master_ = NamedQuery("q_master");
  master_source_ = SourceOf(q_master_);
  table4_ = NamedQuery("Table4");
  lines_source_ = SourceOf(table4_);
  list_cust_ = NamedQuery("list_cust");
  cust_source_ = SourceOf(list_cust_);
  tb_cust_ = NamedQuery("TBCust");
  list_sale_ = NamedQuery("list_sale");
  tb_part_ = NamedQuery("TBPart");
  BuildScreen();
  move(2, 1);
  // As wide and as tall as the workspace: the header's columns share the width, the lines
  // grid takes the height the header leaves.
  FillWorkspace();
  // The panel and the pages stay hidden until FirstActivation has filled them and shows them.
  Panel2->hide();
  PageControl1->hide();
}

Tcreditnote1::~Tcreditnote1() {
  // The views let go of their data sources and the core is released before FreeComponents, so that
  // none of them is left pointing at a freed query or database.
  delete master_moves_;
  master_moves_ = nullptr;
  lines_model_->SetDataSource(nullptr);
  Inv_Seek->SetDataSource(nullptr);
  fine_cust_mobile->SetDataSource(nullptr);
  DBNavigator1->SetDataSource(nullptr);
  core_.reset();
  FreeComponents();
}

QAbstractItemModel* Tcreditnote1::LineModel() const { return lines_model_; }

// ---------------------------------------------------------------------------------------------
// Activation, toolbar
// ---------------------------------------------------------------------------------------------

void Tcreditnote1::ReadSettings() {
  const TDocumentWindowSettings read = ReadDocumentWindowSettings(*Database());
  view1_ = FromCp874(read.View1);
  // The core keeps the prefixes and tax kinds it is given here, so a change in the settings row
  // reaches this window only through another call of this method.
  core_ = std::make_unique<TCreditNoteCore>(*Database(), read.Document);
}

// The order matters: the user's rights and the settings are read first, because the button
// visibility below depends on may_change_ and the document list needs core_ for its head and
// kinds.
void Tcreditnote1::FirstActivation() {
  Panel8->hide();
  LockHeader(true);
  SetHeaderMode(TEditState::kNormal);
  SetLamp(Shape3, TEditState::kNormal);
  for (QLineEdit* e : {DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit6}) e->clear();
  may_change_ = UserLevelUpTo(3);
  ReadSettings();
  // Tells the rest of the program that the window is open; closeEvent takes it back.
  AppState().CreditNoteOpen = true;
  // A missing or unreadable picture leaves the header picture empty.
  const QImage business =
      AppServices().Images->Load(AppServices().DataFolder.File(QStringLiteral("business.jpg")));
  if (business.isNull())
    Image1->clear();
  else
    Image1->setPixmap(QPixmap::fromImage(business));
  PageControl1->setCurrentWidget(TabSheet1);
  PageControl1->show();
  setWindowTitle(QStringLiteral("ใบลดหนี้/ใบกำกับภาษี"));
  Label17->setText(QStringLiteral("รหัสลูกค้า"));
  Label2->setText(QStringLiteral("ชื่อลูกค้า"));
  Label8->setText(QStringLiteral("เหตุผลในการลดหนี้"));
  Label6->setText(QStringLiteral("พนักงานขาย"));
  SpeedButton10->hide();
  SpeedButton7->hide();
  EnableToolbar();
  ComboBox1->setEditText(QStringLiteral("    "));

  OpenMemberList();
  FillStaffBox(*list_sale_, TStaffOrder::kName, ComboBox3);

  DBNavigator1->SetDataSource(master_source_);
  OpenDocumentList();
  // Called by hand because the list suppresses its own change notices while it is reopened.
  MasterDataChange();
  SpeedButton3->setVisible(may_change_);
  SpeedButton4->setVisible(may_change_);
  SpeedButton4->setEnabled(!q_master_->IsEmpty());
  LineButtonsShown(true);
  Panel2->show();
  DBEdit2->setFocus();
}

void Tcreditnote1::EnableToolbar() {
  for (QPushButton* b :
       {SpeedButton1, SpeedButton4, SpeedButton3, SpeedButton5, SpeedButton9, SpeedButton2})
    b->setEnabled(true);
  SpeedButton8->setEnabled(false);
  SpeedButton6->setEnabled(false);
  DBNavigator1->show();
  toolbar_state_ = 0;
}

// State 1 means a header is being entered: save and cancel are enabled and the rest is locked. Any
// other number, such as the 4 and 5 passed by the handlers here, counts as idle.
void Tcreditnote1::SetToolbarState(int state) {
  toolbar_state_ = state;
  const bool idle = state != 1;
  for (QPushButton* b : {SpeedButton1, SpeedButton11, SpeedButton4, SpeedButton3, SpeedButton5,
                         SpeedButton9, SpeedButton2})
    b->setEnabled(idle);
  SpeedButton8->setEnabled(!idle);
  SpeedButton6->setEnabled(!idle);
  DBNavigator1->setEnabled(idle);
  // Going idle does not bring the line buttons back; the handlers that end an entry show them
  // themselves.
  if (!idle) LineButtonsShown(false);
}

void Tcreditnote1::LineButtonsShown(bool shown) {
  BitBtn1->setVisible(shown);
  Shape1->setVisible(shown);
  // These two need the right to change as well, so a user without it sees only BitBtn1 among the
  // line buttons.
  BitBtn2->setVisible(shown && may_change_);
  BitBtn3->setVisible(shown && may_change_);
}

void Tcreditnote1::SetHeaderMode(TEditState state) {
  state_ = state;
  SetLamp(Shape2, state);
}

void Tcreditnote1::LockHeader(bool locked) {
  // The member's details and the note's number are read-only in both states: the details come from
  // the member lookup and the number from the program. Only the fields of the second loop open for
  // entry.
  for (QLineEdit* e : {Edit3, Edit4, Edit9, Edit11, Edit12, Edit13, Edit14, DBEdit2})
    e->setReadOnly(true);
  for (QLineEdit* e : {Edit2, DBEdit1, DBEdit3, DBEdit4, DBEdit6}) e->setReadOnly(locked);
}

// ---------------------------------------------------------------------------------------------
// The document list and the header shown
// ---------------------------------------------------------------------------------------------

void Tcreditnote1::OpenDocumentList() {
  // The list's grid follows the reopen; the document is shown once, by the caller.
  listing_ = true;
  // Clears the flag when the method is left, also by an exception; a flag left set would stop
  // MasterDataChange from showing any note again.
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{listing_};
  OpenDocumentsOfHead(*q_master_, "invoice", core_->Document().Head(),
                      OwnedKinds(core_->Document().Mode()));
  // Runs while listing_ is still set, so the move to the highest number does not trigger a reread
  // of its own.
  q_master_->Last();
}

void Tcreditnote1::MasterDataChange() {
  // Leaves an entry in progress alone: a move in the list while adding or editing would otherwise
  // overwrite header_ and member_.
  if (state_ != TEditState::kNormal || listing_) return;
  const bool rows = q_master_->Active() && !q_master_->IsEmpty();
  SpeedButton11->setVisible(rows && may_change_);
  const std::string inv_no = rows ? q_master_->FieldByName("INV_NO").AsString() : std::string();
  // An empty list, or a note no longer stored, ends in an empty header, and the steps below then
  // blank the lines, the member and the totals.
  std::optional<TDocumentHeader> header =
      inv_no.empty() ? std::nullopt : core_->Document().ReadHeader(inv_no);
  header_ = header ? std::move(*header) : TDocumentHeader{};
  OpenLines(header_.InvNo);
  member_ = TMember{};
  if (!header_.CustNo.empty()) ReadMember(header_.CustNo);
  // The term and discount saved with the note replace those of the member's record, so an old note
  // keeps its own terms after the member's have changed.
  member_.Term = header_.CustCre;
  member_.Discount = header_.CustDisc;
  ShowHeader();
  // The print button takes its number from here, so it prints the note last shown.
  AppState().CreditPrintDocNo = FromCp874(header_.InvNo);
  SpeedButton4->setEnabled(rows && toolbar_state_ != 1);
}

void Tcreditnote1::OpenLines(const std::string& inv_no) {
  OpenDocumentLines(*table4_, "invoice1", inv_no, "inv_ref");
}

bool Tcreditnote1::ReadMember(const std::string& cust_no, bool by_name) {
  const std::optional<TPartyRow> row =
      ReadPartyRow(*Database(), TPartyTable::kCustomer,
                   by_name ? TPartyKey::kNameLike : TPartyKey::kCode, cust_no);
  // On a failed lookup member_ keeps its earlier value; it is replaced only once the row has been
  // read in full.
  if (!row) return false;
  TMember m;
  // Copies the party columns into the base part of the member. The discount is set separately, in
  // satang, the unit header_.CustDisc takes it in.
  static_cast<TPartyRow&>(m) = *row;
  m.Discount = row->DiscountSatang;
  member_ = std::move(m);
  return true;
}

void Tcreditnote1::ShowHeader() {
  const TDocumentHeader& h = header_;
  ShowPartyFields({Edit2, Edit3, Edit4, Edit9, Edit11, Edit12, Edit13, Edit14}, member_);
  DBEdit2->setText(FromCp874(h.InvNo));
  DBEdit1->setText(FromCp874(h.InvDate));
  ComboBox1->setEditText(FromCp874(h.CustCre));
  ShowStaffName(ComboBox3, h.SaleName);
  DBEdit4->setText(FromCp874(h.DueDate));
  DBEdit3->setText(FromCp874(h.RefOrder));
  DBEdit6->setText(BillDiscountText(h, state_));
  RecalcTotals();
}

void Tcreditnote1::RecalcTotals() {
  // Without a number the core is not asked and the figures are zero.
  totals_ = header_.InvNo.empty() ? TCreditNoteTotals{} : core_->Totals(header_.InvNo);
  ShowTotals();
}

void Tcreditnote1::ShowTotals() {
  EditOldValue->setText(Money(totals_.OldValue));
  EditCorrected->setText(Money(totals_.Corrected));
  EditCredit->setText(Money(totals_.Credit));
  EditVat->setText(Money(totals_.Vat));
  EditNet->setText(Money(totals_.Net));
}

void Tcreditnote1::UpdateDueDate() {
  try {
    // If the conversion throws, neither the header nor the field has been touched, so the two stay
    // in step.
    const QString due = DueDateFromTerm(DBEdit1->text(), ComboBox1->currentText());
    header_.DueDate = ToCp874(due);
    DBEdit4->setText(due);
  } catch (const std::exception&) {
    // A date that is no date keeps the due date; the save refuses the date.
  }
}

bool Tcreditnote1::ShownIsCreditNote() {
  // Checks the kind in the header as shown and then asks the core about the number, so both must
  // agree before a change is let through.
  return !header_.InvNo.empty() && header_.InvType == kCreditNoteType &&
         core_->IsCreditNote(header_.InvNo);
}

bool Tcreditnote1::ShownNoteChangeable(bool listed, const char* refusal) {
  // Missing rights, an entry in progress or an empty list end quietly; the message is kept for a
  // document that is not a credit note.
  if (!may_change_ || state_ != TEditState::kNormal || !listed) return false;
  if (ShownIsCreditNote()) return true;
  AppServices().Dialogs.Info(QString::fromUtf8(refusal));
  return false;
}

bool Tcreditnote1::LocateNumber(const std::string& inv_no) {
  return q_master_->Locate("INV_NO", {TSDBValue(inv_no)}, TLocateOptions{false, true});
}

TDocumentUi Tcreditnote1::Ui() { return DialogsUi(); }

std::string Tcreditnote1::Cp(const QLineEdit* edit) const { return ToCp874(edit->text()); }

// ---------------------------------------------------------------------------------------------
// The header: member, add, edit, cancel, save, delete
// ---------------------------------------------------------------------------------------------

void Tcreditnote1::MemberTaken() {
  // From here on the save passes this member's code to its checks; until a member is held it
  // passes an empty one.
  member_held_ = true;
  header_.CustCre = member_.Term;
  header_.CustDisc = member_.Discount;
  // An edited note goes back to the reference in RefBill; a new one starts without any, since a
  // reference chosen earlier belonged to another member.
  if (state_ == TEditState::kEdit)
    header_.RefOrder = header_.RefBill;
  else
    header_.RefOrder.clear();
  // Must come before UpdateDueDate, which reads the date and term from the screen: only after this
  // call does the term box hold the new member's term.
  ShowHeader();
  UpdateDueDate();
}

void Tcreditnote1::OpenMemberList() { OpenPartyList(*list_cust_, TPartyTable::kCustomer); }

void Tcreditnote1::Edit2KeyPress() {
  if (state_ == TEditState::kNormal) return;
  const QString code = Edit2->text();
  if (code.isEmpty()) {
    // Enter on an empty code opens the search page instead of reporting an unknown member.
    OpenPartySearch(frame_, fine_cust_mobile, *list_cust_, TPartyTable::kCustomer);
    return;
  }
  if (code == QLatin1String("+")) return;
  if (!ReadMember(ToCp874(code))) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgPartyNotFound));
    Edit2->clear();
    return;
  }
  MemberTaken();
}

void Tcreditnote1::MemberSearchEnter() { PartySearchEntered(fine_cust_mobile, *list_cust_); }

void Tcreditnote1::Button7Click() {
  const auto read = [this](const std::string& text, bool by_name) {
    return ReadMember(text, by_name);
  };
  if (!TakeSearchedParty(frame_, fine_cust_mobile, Edit2, read)) return;
  MemberTaken();
  // Overrides what MemberTaken set: a member picked from the search page leaves the reference
  // empty even in an edit.
  header_.RefOrder.clear();
  DBEdit3->clear();
  if (state_ == TEditState::kEdit) UpdateDueDate();
}

void Tcreditnote1::Button3Click() { LeavePartySearch(frame_, Edit2); }

void Tcreditnote1::ComboBox1Click() {
  if (state_ != TEditState::kNormal) {
    header_.SaleName = ToCp874(ComboBox3->currentText());
    // A name without an employee keeps the earlier code for now; the save looks the name up again
    // and refuses it if there is none.
    if (std::optional<std::string> no = core_->SaleNoOfName(header_.SaleName)) header_.SaleNo = *no;
    UpdateDueDate();
  }
  ComboBox3->setFocus();
}

void Tcreditnote1::DBEdit1Exit() {
  if (state_ == TEditState::kNormal) return;
  header_.InvDate = Cp(DBEdit1);
  UpdateDueDate();
}

// Prepares an empty note in memory and on the screen; the header is not written until
// SpeedButton8Click saves it.
void Tcreditnote1::SpeedButton1Click() {
  SetHeaderMode(TEditState::kAdd);
  ComboBox3->setCurrentIndex(-1);
  ComboBox3->setEditText(QString());
  LockHeader(false);
  SetToolbarState(1);
  for (QLineEdit* e : {DBEdit2, DBEdit1, DBEdit3, DBEdit4, DBEdit6, Edit2, Edit3, Edit4, Edit9,
                       Edit11, Edit12, Edit13, Edit14})
    e->clear();
  ComboBox1->setEditText(QString());
  member_ = TMember{};
  member_held_ = false;
  const std::string today = ToCp874(DateToThaiText(ToDateTimeValue(AppServices().Clock->Now())));
  // The number is built from a random draw and the rest of the header starts fresh, so nothing of
  // the note shown before is carried along.
  header_ = NewCreditNoteHeader(AppServices().Random->Next(999999), today);
  DBEdit2->setText(FromCp874(header_.InvNo));
  DBEdit1->setText(FromCp874(header_.InvDate));
  DBEdit6->setText(QStringLiteral("0"));
  // Moves the lines grid off the earlier note and onto the new number.
  OpenLines(header_.InvNo);
  totals_ = TCreditNoteTotals{};
  // A new note has credited nothing yet: no figure of the note shown before stays.
  for (QLabel* figure : {EditOldValue, EditCorrected, EditCredit, EditVat})
    figure->setText(QStringLiteral("0"));
  EditNet->clear();
  DBEdit2->setReadOnly(true);
  Edit2->setFocus();
}

void Tcreditnote1::SpeedButton4Click() {
  // Has to be tested before the mode changes, because the check itself requires kNormal.
  if (!ShownNoteChangeable(q_master_->Active() && !q_master_->IsEmpty(), kMsgCannotSave)) return;
  SetToolbarState(1);
  SetHeaderMode(TEditState::kEdit);
  // The note's own member counts as held: an edit without a new lookup saves.
  member_held_ = !member_.Code.empty();
  LockHeader(false);
  ShowHeader();
  ComboBox3->setFocus();
}

void Tcreditnote1::SpeedButton6Click() {
  // Back to normal first, as MasterDataChange does nothing in another state. The reread below then
  // replaces what was typed with the stored note.
  SetHeaderMode(TEditState::kNormal);
  LockHeader(true);
  ShowMainPage(frame_);
  LineButtonsShown(true);
  SetToolbarState(4);
  OpenDocumentList();
  MasterDataChange();
  SpeedButton4->setEnabled(!q_master_->IsEmpty());
  Edit2->setFocus();
}

// Saves in stages: entry checks, employee lookup, discount check, then the core's write. Each
// stage before the write can return with the entry still open, so the user can correct it and save
// again.
void Tcreditnote1::SpeedButton8Click() {
  if (state_ == TEditState::kNormal) return;
  const bool date_ok = IsWholeThaiDate(DBEdit1->text());
  THeaderEntry entry;
  entry.DateValid = date_ok;
  entry.Term = ComboBox1->currentText().trimmed().toStdString();
  entry.Staff = ComboBox3->currentText().toStdString();
  entry.CustNo = member_held_ ? FromCp874(member_.Code).toStdString() : std::string();
  const std::vector<std::string> refusals = HeaderSaveRefusals(entry);
  // The reasons are all shown, one dialog each, before the save gives up, so the user can mend
  // them in one go.
  for (const std::string& message : refusals)
    AppServices().Dialogs.Info(QString::fromStdString(message));
  if (!date_ok) DBEdit1->setFocus();
  if (!refusals.empty()) return;
  // The employee code saved is that of the name in the box now.
  const std::string sale_name = ToCp874(ComboBox3->currentText());
  const std::optional<std::string> sale_no = core_->SaleNoOfName(sale_name);
  if (!sale_no) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgBadStaff));
    return;
  }
  PageControl1->setCurrentWidget(TabSheet1);
  if (!IsValidNumber(DBEdit6->text())) return;  // told; nothing written
  const QString term = ComboBox1->currentText().trimmed();

  // Built as a separate copy; header_ takes it over only after the core reports success, so a
  // failed save does not alter the header in memory.
  TDocumentHeader header = HeaderToSave(
      header_, member_, {*sale_no, ComboBox3, DBEdit3, term, Scaled(DBEdit6, 2), DBEdit1});
  THeaderSaveContext context = SaveContextAt(state_, AppServices().Clock->Now());
  const TSaveOutcome outcome = core_->SaveHeader(header, context, Ui());
  // Set before the early return below, since a failed save also has to leave the toolbar in a
  // fitting state.
  SetToolbarState(ToolbarStateAfterSave(outcome));
  if (!outcome.ok()) return;
  header_ = header;
  LineButtonsShown(true);
  LockHeader(true);
  DBEdit2->setFocus();
  // Must precede the reload: in add or edit mode MasterDataChange would return at once and the
  // saved note would not be reread.
  SetHeaderMode(TEditState::kNormal);
  OpenDocumentList();
  // Searches for the number the core reports, not the one on the screen, and tells the user when
  // the reopened list does not hold it.
  if (LocateNumber(outcome.Number))
    MasterDataChange();
  else
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNotFound));
}

void Tcreditnote1::SpeedButton3Click() {
  if (!ShownNoteChangeable(q_master_->Active() && !q_master_->IsEmpty(), kMsgCannotDelete)) return;
  if (!AppServices().Dialogs.Confirm(QString::fromUtf8(kMsgConfirmDeleteFirst))) return;
  // The outcome is not examined: the list is read again either way and shows whatever is stored
  // now.
  core_->DeleteDocument(header_.InvNo, Ui());
  OpenDocumentList();
  MasterDataChange();
  SetToolbarState(4);
}

// ---------------------------------------------------------------------------------------------
// Search, print, carry-over, close
// ---------------------------------------------------------------------------------------------

int Tcreditnote1::SearchKind() const { return std::max(Inv_Seek->Kind(), 0); }

void Tcreditnote1::SpeedButton5Click() {
  ShowPage(frame_, Inv_Seek);
  Inv_Seek->Model().SetHeader(2, QStringLiteral("ลูกค้า"));
  Inv_Seek->ClearEntry();
}

void Tcreditnote1::RadioGroup3Click() { Inv_Seek->ClearEntry(); }

void Tcreditnote1::Edit19KeyPress() {
  // Stands in the order of the search kinds. SearchKind turns a negative kind, nothing chosen,
  // into 0, so the number is searched by default.
  static const char* const kColumns[3] = {"INV_NO", "INV_DATE", "CUST_NAME"};
  const char* column = kColumns[SearchKind()];
  QLineEdit* edit = Inv_Seek->Entry();
  if (q_master_->Active() &&
      q_master_->Locate(column, {TSDBValue(Cp(edit))}, TLocateOptions{false, true}))
    edit->setText(FromCp874(q_master_->FieldByName(column).AsString()));
  Inv_Seek->Button(0)->setFocus();
}

void Tcreditnote1::DBGrid4CellClick() {
  static const char* const kColumns[3] = {"INV_NO", "INV_DATE", "CUST_NAME"};
  const QModelIndex index = Inv_Seek->Grid()->currentIndex();
  if (!q_master_->Active() || q_master_->IsEmpty()) return;
  // Grid rows count from 0 and records from 1, so the row with index 4 is record 5.
  if (index.isValid()) q_master_->SetRecNo(index.row() + 1);
  Inv_Seek->Entry()->setText(FromCp874(q_master_->FieldByName(kColumns[SearchKind()]).AsString()));
}

void Tcreditnote1::Button6Click() { ShowMainPage(frame_); }

void Tcreditnote1::SpeedButton9Click() {
  TAppState& state = AppState();
  state.CreditPrintDocKind = 0;
  state.CreditPrintKind = 1;
  const QString view = view1_.trimmed();
  // VIEW1 must be "0" or "1" once trimmed; with any other text, an empty one included, nothing is
  // printed. "0" passes true as the second print argument and "1" passes false.
  if (view != QLatin1String("0") && view != QLatin1String("1")) return;
  PrintDocument({kLayout, view == QLatin1String("0"), state.CreditPrintDocNo,
                 state.CreditPrintDocKind, state.CreditPrintKind});
}

void Tcreditnote1::SpeedButton11Click() {
  if (!ShownNoteChangeable(q_master_->Active() && !q_master_->IsEmpty(), kMsgCannotSave)) return;
  if (!IsValidNumber(DBEdit6->text())) return;
  // Kept because the window returns to this note after the carry-over, not to the new one.
  const std::string old_no = header_.InvNo;
  // While the core works and may ask questions, the add state keeps a change in the list from
  // rereading the header.
  SetHeaderMode(TEditState::kAdd);
  TCarryOverContext context;
  const QDateTime now = AppServices().Clock->Now();
  const QString today = DateToThaiText(ToDateTimeValue(now));
  context.Random = AppServices().Random->Next(999999);
  context.InvDate = ToCp874(today);
  // The due date runs from today, not from the old note's date, but over the old note's own term.
  context.DueDate = ToCp874(DueDateFromTerm(today, FromCp874(header_.CustCre)));
  context.InvTime = StoredTime(now);
  const TSaveOutcome outcome = core_->CarryOver(old_no, context, Ui());
  SetHeaderMode(TEditState::kNormal);
  // When the user declines, the screen still shows the right note, so neither the list nor the
  // toolbar is touched.
  if (outcome.Result == TSaveResult::kDeclined) return;
  // Written whole or not at all: the window shows the old note again either way.
  OpenDocumentList();
  if (LocateNumber(old_no))
    MasterDataChange();
  else
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNotFound));
  SetToolbarState(outcome.ok() ? 5 : 4);
}

void Tcreditnote1::SpeedButton2Click() { CloseWindow(); }

bool Tcreditnote1::eventFilter(QObject* watched, QEvent* event) {
  // Enter in this grid walks through the columns; returning true consumes the key, so the grid
  // does not act on it as well.
  if (watched == DBGrid2 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      WalkFirstColumns(DBGrid2, 3);  // the hidden "ขาย/ฝาก" passed over
      return true;
    }
  }
  return TMdiChildWindow::eventFilter(watched, event);
}

void Tcreditnote1::closeEvent(QCloseEvent* event) {
  // A window can receive more than one close event; the flag makes the clean-up run once.
  if (!left_) {
    left_ = true;
    // Cleared before the queries are closed, so an error while closing one cannot leave the window
    // marked as open.
    AppState().CreditNoteOpen = false;
    RunHandler([this] {
      for (TSDBQuery* q : {list_cust_, tb_cust_, list_sale_, tb_part_, q_master_, table4_, query3_})
        q->Close();
    });
  }
  TMdiChildWindow::closeEvent(event);
}

void RegisterCreditNoteWindows() {
  // The connection settings are fetched when a window is made, not when the class is registered.
  RegisterWindowClass("Tcreditnote1", [] { return new Tcreditnote1(SharedDatabaseSettings()); });
}

}  // namespace sdb::app
