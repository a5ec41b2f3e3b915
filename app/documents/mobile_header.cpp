// The sales window's header: the party shown, the totals, and the add, edit, save and delete
// of a document.
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "app/documents/core/account_balance.h"
#include "app/documents/core/credit_note.h"
#include "app/documents/core/document_mode.h"
#include "app/documents/core/document_numbering.h"
#include "app/documents/core/document_rows.h"
#include "app/documents/core/document_stock.h"
#include "app/documents/core/document_totals.h"
#include "app/documents/core/document_window_reads.h"
#include "app/documents/document_print.h"
#include "app/documents/instock.h"
#include "app/documents/mobile.h"
#include "app/documents/mobile_parts.h"
#include "app/documents/move_order.h"
#include "app/members/account_ledger.h"
#include "app/members/cash_drawer.h"
#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/db_navigator.h"
#include "app/platform/format.h"
#include "app/platform/message_box_service.h"
#include "app/platform/text_bridge.h"
#include "app/platform/window_parts.h"
#include "app/printing/sale_print.h"
#include "app/shell/app_state.h"
#include "app/shell/password_hash.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/window_registry.h"
#include "engine/access/data_source.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// Keeps the party, the header held in memory and the edit boxes in step while a document is shown,
// added or edited. Adding and editing unlock the boxes; the save checks them, builds a separate
// header from them and passes it to the core, and header_ is replaced only when the core accepts
// it. The party comes from a lookup by code or name, from a picked party, or as the walk-in
// customer. After a save, cancel or delete the document list must be reopened before
// MasterDataChange runs.
void Tmobile::SetWalkIn() {
  *party_ = TParty{};
  // ShowHeader treats this code like an empty one: no balance is looked up and the cash label is
  // shown.
  party_->Code = "0";
  // Party and header texts are held in the Thai code page 874 and converted with FromCp874 only
  // when a box shows them.
  party_->Name = ToCp874(kWalkInName);
  party_->Term = ToCp874(kWalkInName);
  // ShowHeader copies the level into price_level_, so products priced by level are sold to a
  // walk-in at level 5.
  party_->Level = 5;
}

// Looks the party up by exact code, or by name when like is set. When no row is found party_ stays
// as it was, so the caller still has the previous party.
bool Tmobile::ReadParty(const std::string& code_or_name, bool like) {
  const std::optional<TPartyRow> row =
      ReadPartyRow(*Database(), core_->Mode().Party, like ? TPartyKey::kNameLike : TPartyKey::kCode,
                   code_or_name);
  if (!row) return false;
  TParty p;
  static_cast<TPartyRow&>(p) = *row;  // suppliers have no member type: level 0
  // The discount is in ticks of four decimals, 10000 for 1. In VAT mode it is dropped unless the
  // policy allows it, the same rule TakeParty applies.
  p.Discount = VatMode() && !policy_.PartyDiscountInVat ? 0 : row->DiscountTicks;
  *party_ = std::move(p);
  return true;
}

// Fills the boxes from header_ and party_, so both must be loaded before the call. Anything typed
// and not yet taken into them is overwritten.
void Tmobile::ShowHeader() {
  const TDocumentHeader& h = header_;
  ShowPartyFields({Edit2, EditCustName, EditAdd1, EditAdd2, EditAdd4, EditZip, EditTel, EditFax},
                  *party_);
  EditInvNo->setText(FromCp874(h.InvNo));
  EditInvDate->setText(FromCp874(h.InvDate));
  EditBillDiscount->setText(BillDiscountText(h, state_));
  ComboTerm->setEditText(FromCp874(h.CustCre));
  ShowStaffName(ComboSale, h.SaleName);
  EditDueDate->setText(FromCp874(h.DueDate));
  EditRef->setText(FromCp874(h.RefOrder));
  // PickProduct prices by this copy, so a party picked with TakePartyFields changes the prices
  // only once the header is shown again.
  price_level_ = party_->Level;
  if (!policy_.Balance) return;
  if (party_->Code.empty() || party_->Code == "0") {
    LabelBalance->setText(QStringLiteral("0.00"));
    LabelMemberType->setText(QStringLiteral("เงินสด"));
  } else {
    LabelBalance->setText(Money(AccountBalance(party_->Code).ToSatang()));
    if (party_->Level >= 1 && party_->Level <= 5)
      LabelMemberType->setText(QStringLiteral("สมาชิกประเภท ") + MemberTypeName(party_->Level));
  }
}

// The amounts are in satang, hundredths of a baht: 12345 stands for 123.45.
void Tmobile::ShowTotals(int64_t total, int64_t discount, int64_t tax, int64_t sum_total) {
  LabelTotal->setText(Money(total));
  LabelDiscount->setText(Money(discount));
  LabelTax->setText(Money(tax));
  LabelSumTotal->setText(Money(sum_total));
  CaptionTax->setVisible(VatMode());
  LabelTax->setVisible(VatMode());
}

void Tmobile::InvDateLeft() {
  // In the normal state the boxes only show a saved document, so leaving the date must not alter
  // header_.
  if (state_ == TEditState::kNormal) return;
  // The date typed is the header's from now on: a party looked up next shows it again instead
  // of the date the header held before.
  header_.InvDate = Cp(EditInvDate);
  UpdateDueDate();
}

// Works the due date out from the two boxes, not from header_, and writes it to both header_ and
// its box so that they agree. A date still incomplete empties both.
void Tmobile::UpdateDueDate() {
  // A date not (yet) whole has no due date; the save says what is wrong with the date.
  const bool date_ok = IsWholeThaiDate(EditInvDate->text());
  const QString due =
      date_ok ? DueDateFromTerm(EditInvDate->text(), ComboTerm->currentText()) : QString();
  header_.DueDate = ToCp874(due);
  EditDueDate->setText(due);
}

void Tmobile::TakeParty(const TPickedParty& party) {
  int64_t discount = 0;
  // The same VAT rule as in ReadParty, so a picked party and a looked-up one get the same
  // discount.
  if (!VatMode() || policy_.PartyDiscountInVat) {
    try {
      // The picked discount is text: "5.25" becomes 52500 ticks.
      discount = RoundToScale(StrToFloat(party.Disc), 4);
    } catch (const std::exception&) {
      discount = 0;  // an unreadable discount gives none
    }
  }
  TakePartyFields(party, discount);
}

void Tmobile::TakePartyFields(const TPickedParty& party, int64_t discount) {
  // The price level, the balance and the type label wait for the next lookup of the code.
  party_->Code = party.CustNo;
  party_->Name = party.CustName;
  party_->Card = party.CustCard;
  party_->Birth = party.CustBirth;
  party_->Add1 = party.Add1;
  party_->Add2 = party.Add2;
  party_->Add4 = party.Add4;
  party_->Zip = party.Zip;
  party_->Tel = party.Tel;
  party_->Fax = party.Fax;
  party_->Term = party.Cre;
  party_->Discount = discount;
  ShowPartyFields({Edit2, EditCustName, EditAdd1, EditAdd2, EditAdd4, EditZip, EditTel, EditFax},
                  *party_);
  // Only the box takes the term; the save reads it from there.
  ComboTerm->setEditText(FromCp874(party.Cre));
  // Dividing by 100 turns ticks into satang: 52500 becomes 525, shown as 5.25.
  EditBillDiscount->setText(QString::fromStdString(FormatSatang("0.00", DivRound(discount, 100))));
}

// The result follows Qt's event filter convention: true ends the event here, false lets the widget
// handle it as well.
bool Tmobile::HeaderKey(QObject* watched, QEvent* event) {
  // An editable combo box has a line edit of its own that can receive the events, so both widgets
  // are checked.
  const bool term = watched == ComboTerm || watched == ComboTerm->lineEdit();
  // Outside add and edit the term cannot be changed: entering its box passes on to the due date.
  if (term && event->type() == QEvent::FocusIn && state_ == TEditState::kNormal) {
    EditDueDate->setFocus();
    return false;
  }
  if (watched == ComboSale && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Qt reports the main Enter key and the keypad's as two different keys.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      EditRef->setFocus();
      return true;
    }
  }
  return false;
}

void Tmobile::TermEnter() {
  if (state_ != TEditState::kNormal) {
    const QString name = ComboSale->currentText();
    // Name and number are set together, so the header never pairs one person's name with another's
    // number here. The save looks the number up again.
    header_.SaleName = ToCp874(name);
    header_.SaleNo = ToCp874(SaleNoOfName(name));
    UpdateDueDate();
  }
  EditDueDate->setFocus();
}

// ---------------------------------------------------------------------------------------------
// The header: add, edit, cancel, save, delete
// ---------------------------------------------------------------------------------------------

void Tmobile::SpeedButton1Click() {
  // Lines typed next must never go into the document shown: the line editor ends first, and a
  // header still being added or edited is saved or dropped by the user first.
  if (line_state_ != TLineState::kNormal || !LineEditor->isHidden()) CloseLineEditor();
  // The line editor is closed by now, so a line not yet saved is dropped even when the new
  // document is then refused.
  if (state_ != TEditState::kNormal) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgFinishDocumentFirst));
    return;
  }
  SetEditMode(TEditState::kAdd);
  ComboSale->setCurrentIndex(-1);
  UnlockHeaderEdits();
  SetToolbarState(1);
  LabelBalance->setText(QStringLiteral("0.00"));
  LabelMemberType->clear();
  for (QLineEdit* e : {EditInvNo, EditInvDate, EditRef, EditDueDate, EditBillDiscount, Edit2,
                       EditCustName, EditAdd1, EditAdd2, EditAdd4, EditZip, EditTel, EditFax})
    e->clear();
  *party_ = TParty{};
  party_->Level = 0;
  Edit2->setFocus();
  // The other header columns keep the values of the document shown before.
  header_.InvNo = TempDocumentNo(AppServices().Random->Next(999999));
  EditInvNo->setText(FromCp874(header_.InvNo));
  header_.CustDisc = 0;
  EditBillDiscount->setText(QStringLiteral("0.00"));
  header_.InvDate = ToCp874(DateToThaiText(ToDateTimeValue(AppServices().Clock->Now())));
  EditInvDate->setText(FromCp874(header_.InvDate));
  OpenLines(header_.InvNo);
  // The rate is in ticks too: 70000 stands for 7.
  header_.TaxRate = VatMode() ? 70000 : 0;
  for (QLabel* l : {LabelTotal, LabelDiscount, LabelTax, LabelSumTotal}) l->clear();
  EditInvDate->setReadOnly(false);
  EditInvNo->setReadOnly(true);
  header_.InvType = std::to_string(mode_);
  header_.FgOk = 0;
  // Stays off while the new document is unsaved; in mode 2 a save or a cancel turns it on again.
  PrintButtons[1]->setEnabled(false);
}

void Tmobile::SpeedButton4Click() {
  if (!list_->Active() || list_->IsEmpty()) return;
  SetToolbarState(1);
  SetEditMode(TEditState::kEdit);
  UnlockHeaderEdits();
  ComboSale->setFocus();
  EditInvDate->setReadOnly(false);
  EditInvNo->setReadOnly(true);
  // Comes after SetEditMode because the bill discount's text depends on the edit state.
  ShowHeader();
}

// Cancels an add or edit without writing anything: the boxes are locked and the window goes back
// to what the reopened list holds.
void Tmobile::SpeedButton6Click() {
  SetEditMode(TEditState::kNormal);
  LockHeaderEdits();
  if (mode_ == 2) PrintButtons[1]->setEnabled(true);
  Pages->setCurrentWidget(MainPage);
  Button10->setEnabled(false);
  for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3}) b->show();
  LineButtonsEnabled(true);
  SetToolbarState(4);
  OpenDocumentList();
  MasterDataChange();
  Edit2->setFocus();
}

// Checks the boxes in two rounds. The first round stops at the first fault; the second shows a
// message for each fault and gives up only afterwards. Nothing reaches the core until both have
// passed.
void Tmobile::Button88Click() {
  if (state_ == TEditState::kNormal) return;
  const bool date_ok = IsWholeThaiDate(EditInvDate->text());
  const auto& dialogs = AppServices().Dialogs;
  if (!date_ok) {
    dialogs.Info(QString::fromUtf8(kMsgBadDate));
    EditInvDate->setFocus();
    return;
  }
  const QString term = ComboTerm->currentText().trimmed();
  // With collected checks only a completely empty box stops here; a term of blanks goes on to the
  // second round, which reports it there.
  if (policy_.CollectedChecks ? ComboTerm->currentText().isEmpty() : term.isEmpty()) {
    dialogs.Info(QString::fromUtf8(kMsgBadTerm));
    return;
  }
  const QString staff = ComboSale->currentText();
  // The staff number saved is that of the name in the box now: a name no staff row has is
  // refused rather than saved with another's number.
  const QString sale_no = SaleNoOfName(staff);
  if (staff.trimmed().isEmpty() || sale_no.isEmpty()) {
    dialogs.Info(QString::fromUtf8(kMsgBadStaff));
    return;
  }
  if (policy_.TypedBillDiscount && !VatMode()) {
    // IsValidNumber tells the user; nothing is written.
    if (!IsValidNumber(EditBillDiscount->text())) return;
    // A typed discount replaces the party's own: "12.5" gives 125000 ticks.
    party_->Discount = TicksOf(EditBillDiscount->text());
  }
  Pages->setCurrentWidget(MainPage);
  bool refused = false;
  if (policy_.CollectedChecks && term.isEmpty()) {
    dialogs.Info(QString::fromUtf8(kMsgEmptyTerm));
    ComboTerm->setFocus();
    refused = true;
  }
  // The trimmed term must equal one of the known terms exactly; free text is not saved.
  if (std::none_of(kPaymentTerms.begin(), kPaymentTerms.end(),
                   [&](const char* t) { return term == QString::fromUtf8(t); })) {
    dialogs.Info(QString::fromUtf8(kMsgTermUnknown));
    if (policy_.CollectedChecks) ComboTerm->setFocus();
    refused = true;
  }
  // The walk-in customer passes, since its code is "0" and not empty.
  if (QString::fromStdString(party_->Code).trimmed().isEmpty()) {
    dialogs.Info(QString::fromUtf8(kMsgNoMember));
    refused = true;
  }
  if (policy_.CollectedChecks && !date_ok) {
    dialogs.Info(QString::fromUtf8(kMsgDateNotSaved));
    EditInvDate->setFocus();
    refused = true;
  }
  if (refused) return;
  // Ticks to satang, 125000 to 1250. It is set first so that it is in place when the totals are
  // worked out.
  header_.CustDisc = DivRound(party_->Discount, 100);
  RecalcTotals();

  // The save works on this copy, so a refusal leaves header_ without the values meant for the
  // file.
  TDocumentHeader header = HeaderToSave(
      header_, *party_,
      {ToCp874(sale_no), ComboSale, EditRef, term, DivRound(party_->Discount, 100), EditInvDate});
  header.InvType = std::to_string(mode_);
  // An edited document keeps the tax rate it was made with, whatever the VAT mode is now.
  if (state_ == TEditState::kAdd) header.TaxRate = VatMode() ? 70000 : 0;
  // The clock is read once, so the save context and its transaction date rest on the same moment.
  const QDateTime now = AppServices().Clock->Now();
  THeaderSaveContext context = SaveContextAt(state_, now);
  context.TranDate = ToDateTimeValue(now);
  context.TransKind = trans_kind_.toStdString();
  CompleteSaveContext(context);
  const TSaveOutcome outcome = core_->SaveHeader(header, context, Ui());
  // Refused, the header stays in its state for another try.
  SetToolbarState(ToolbarStateAfterSave(outcome));
  if (!outcome.ok()) return;
  header_ = header;
  if (mode_ == 2) PrintButtons[1]->setEnabled(true);
  Button10->setEnabled(false);
  for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3}) b->show();
  LineButtonsEnabled(true);
  LockHeaderEdits();
  EditInvNo->setFocus();
  SetEditMode(TEditState::kNormal);
  ShowSavedDocument(outcome.Number);
}

void Tmobile::ShowSavedDocument(const std::string& number) {
  OpenDocumentList();
  // Locate moves the list to the saved document, which MasterDataChange needs. The reopened list
  // may not contain it; the clerk is then told and the refresh is skipped.
  if (list_->Locate("INV_NO", {TSDBValue(number)}, {})) {
    MasterDataChange();
  } else {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgDocumentNotFound));
  }
}

void Tmobile::SpeedButton3Click() {
  if (state_ != TEditState::kNormal || !list_->Active() || list_->IsEmpty()) return;
  if (!AppServices().Dialogs.Confirm(QString::fromUtf8(kMsgConfirmDeleteFirst))) return;
  DeleteDocument();
}

// Asks nothing itself, so the caller must have confirmed. The list is read again whatever the core
// did, so the window shows what is on file.
void Tmobile::DeleteDocument() {
  core_->DeleteDocument(header_.InvNo, Ui());
  OpenDocumentList();
  MasterDataChange();
  SetToolbarState(4);
}

}  // namespace sdb::app
