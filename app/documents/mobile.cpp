/*
 * Runs the life of the sales window and of the windows derived from it: creation, first
 * activation, captions, toolbar states, totals, printing, keys and closing. The constructor takes
 * the document kind from AppState, makes the queries and builds the screen. The first activation
 * then settles `mode_` and creates `core_`, so numbering, totals and stock work only after it.
 * Captions, toolbar and print choices follow `mode_`, while totals and printing use `header_`.
 * Print buttons pass number and kind through AppState to the printer callback registered at the
 * end. Closing gives up the open flag and the pick target and closes queries; the destructor
 * detaches views before the components go.
 */
#include "app/documents/mobile.h"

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
#include <tuple>

#include "app/documents/core/account_balance.h"
#include "app/documents/core/document_mode.h"
#include "app/documents/core/document_numbering.h"
#include "app/documents/core/document_rows.h"
#include "app/documents/core/document_stock.h"
#include "app/documents/core/document_totals.h"
#include "app/documents/core/document_window_reads.h"
#include "app/documents/document_print.h"
#include "app/documents/instock.h"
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

// ---------------------------------------------------------------------------------------------
// Creation and the screen
// ---------------------------------------------------------------------------------------------

Tmobile::Tmobile(const TDatabaseSettings& settings, QWidget* parent)
    : Tmobile(settings, TWindowPolicy{}, parent) {}

// `policy` is taken by value and stored first, so the setup below can ask `policy_` what a derived
// window does differently. `core_` stays null here, because the mode is not final until
// ReadSettings() has run.
Tmobile::Tmobile(const TDatabaseSettings& settings, TWindowPolicy policy, QWidget* parent)
    : TMdiChildWindow(QString::fromLatin1(policy.ClassName), parent),
      policy_(policy),
      party_(std::make_unique<TParty>()) {
  // This is still the raw kind from the menu. ReadSettings() turns it into the mode once HAVE_VAT
  // is known, so nothing in the constructor may treat it as the final mode.
  mode_ = AppState().DocKind;
  trans_kind_ = AppState().TransKind;
  BeginSetup();
  MakeDatabase("d_mobile", settings, "Database1");
  EndSetup();
  // The window's queries by the names its form gives them; those a grid shows with their source.
  const std::tuple<TSDBQuery**, const char*, TSDBDataSource**> queries[] = {
      {&settings_, "Query_Sys", nullptr},
      {&list_, "Query_Master", &list_source_},
      {&lines_, "Query_Detail", &lines_source_},
      {&staff_, "Query_Sale", nullptr},
      {&parties_, "Query_Cust", &parties_source_},
      {&party_row_, "Query_CustRow", nullptr},
      {&products_, "Query_Product", &products_source_},
      {&product_, "Query_ProductRow", nullptr},
      {&search_, "Query_Search", &search_source_},
      {&earlier_, "Query_Earlier", &earlier_source_},
      {&scratch_, "Query_Temp", nullptr}};
  // Each row holds the address of a member pointer, so the loop fills the members themselves. A
  // null third entry marks a query that gets no data source.
  for (const auto& [query, name, source] : queries) {
    *query = NamedQuery(name);
    if (source != nullptr) *source = SourceOf(*query);
  }
  BuildScreen();
  if (policy_.PurchaseHeader) SetUpPurchaseHeader();
  move(2, 1);
  Toolbar->hide();
  Pages->hide();
  // The former target is kept so that closing can put it back; with MemberTarget false the
  // register's target is not touched.
  if (policy_.MemberTarget) previous_target_ = SetMemberPickTarget(this);
}

// The order matters: the move signals go first, then models, pages and navigator let go of their
// sources, then the core built on this database, and last the components. Freeing the components
// earlier would leave views pointing at sources that no longer exist.
Tmobile::~Tmobile() {
  // The target is restored only while this window still holds it. If closeEvent() has already
  // handed it back, or another window has taken it since, this does nothing.
  if (MemberPickTarget() == this) SetMemberPickTarget(previous_target_);
  delete list_moves_;
  list_moves_ = nullptr;
  for (TDatasetTableModel* model : {list_model_, lines_model_, products_model_, earlier_model_})
    if (model != nullptr) model->SetDataSource(nullptr);
  SearchPage->SetDataSource(nullptr);
  PartyPage->SetDataSource(nullptr);
  Navigator->SetDataSource(nullptr);
  core_.reset();
  FreeComponents();
}

// ---------------------------------------------------------------------------------------------
// Activation, captions, toolbar
// ---------------------------------------------------------------------------------------------

void Tmobile::ReadSettings() {
  const TDocumentWindowSettings read = ReadDocumentWindowSettings(*Database());
  // For example, DocKind 3 forms mode 3 or 4. Tmobile runs neither, so the next check starts again
  // from kind 1 and ends in mode 1 or 2, while Tinstock keeps the mode as formed.
  mode_ = FormDocumentMode(mode_, read.Document.HaveVat);
  // A kind the window does not run opens it in its default kind.
  if (!RunsMode(mode_)) mode_ = FormDocumentMode(DefaultKind(), read.Document.HaveVat);
  AppState().DocKind = mode_;
  type_vat_ = FromCp874(read.Document.TypeVat);
  line5_ = FromCp874(read.Line5);
  view1_ = FromCp874(read.View1);
  com_port_text_ = FromCp874(read.ComPort);
  // The core is made with the final mode, so it must follow both mode checks. Head(),
  // NextDocumentNo(), RecalcTotals() and StockOnHand() use `core_` without testing for null.
  core_ = std::make_unique<TDocumentCore>(*Database(), mode_, read.Document);
}

void Tmobile::SetWindowOpen(bool open) { AppState().SaleWindowOpen = open; }

void Tmobile::ShowBusinessPicture() {
  // A missing or unreadable picture leaves the header picture empty.
  const QImage picture =
      AppServices().Images->Load(AppServices().DataFolder.File(QStringLiteral("business.jpg")));
  if (picture.isNull())
    HeaderPicture->clear();
  else
    HeaderPicture->setPixmap(QPixmap::fromImage(picture));
}

// ReadSettings() must come before ApplyCaptions() and EnableToolbar(), which both choose by
// `mode_`, and before the document list opens. `may_change_lines_` must be set before
// AfterFirstActivation(), which shows or hides the edit and delete buttons by it.
void Tmobile::FirstActivation() {
  SetWindowOpen(true);
  SupervisorPanel->hide();
  LineEditor->hide();
  LockHeaderEdits();
  SetEditMode(TEditState::kNormal);
  may_change_lines_ = UserLevelUpTo(3);
  ReadSettings();
  ShowBusinessPicture();
  Pages->setCurrentWidget(MainPage);
  Pages->show();
  ApplyCaptions();
  EnableToolbar();
  LineEditor->hide();
  ComboTerm->setEditText(QStringLiteral("    "));
  LineGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);

  OpenPartyList();

  FillStaffBox(*staff_, TStaffOrder::kStored, ComboSale);

  Navigator->SetDataSource(list_source_);
  OpenDocumentList();
  MasterDataChange();
  AfterFirstActivation();
  Toolbar->show();
  // EnableToolbar() has enabled this button whatever the list holds. With an empty list there is
  // no document to edit, so it is disabled again here.
  SpeedButton4->setEnabled(list_->Active() && !list_->IsEmpty());
  // As wide and as tall as the workspace lets it be, now that the toolbar shows: the header's
  // columns share the width, the lines grid takes the height the header leaves.
  FillWorkspace();
}

void Tmobile::AfterFirstActivation() {
  SpeedButton3->setVisible(may_change_lines_);
  SpeedButton4->setVisible(may_change_lines_);
}

void Tmobile::ApplyCaptions() {
  const TModeCaptions& c = CaptionsOf(mode_);
  setWindowTitle(QString::fromUtf8(c.Title));
  LabelCustNo->setText(QString::fromUtf8(c.CodeLabel));
  LabelCustName->setText(QString::fromUtf8(c.NameLabel));
  PrintButtons[0]->setText(QString::fromUtf8(c.FirstPrint));
  LabelRef->setText(QString::fromUtf8(c.RefLabel));
  LabelQty->setText(QString::fromUtf8(c.QtyLabel));
  LabelPrice->setText(QString::fromUtf8(c.PriceLabel));
  PrintButtons[1]->setText(QStringLiteral("ใบเสร็จ"));
  PrintButtons[2]->setText(mode_ == 2 ? QStringLiteral("เอกสารชุด") : QStringLiteral("------"));
  PrintButtons[0]->setVisible(mode_ != 3 && mode_ != 4);
  PrintButtons[1]->setVisible(SaleMode());
  PrintButtons[2]->setVisible(SaleMode());
  // Odd modes are flat-rate and even modes are VAT, as in VatMode(). The typed discount field
  // therefore shows in modes 3, 5 and 7. It starts read-only, and UnlockHeaderEdits() opens it
  // only where the policy allows typing.
  const bool flat = mode_ % 2 == 1;
  LabelBillDiscount->setVisible(flat);
  EditBillDiscount->setVisible(flat && mode_ != 1);
  EditBillDiscount->setReadOnly(true);
  // The discount row shows in mode 3 and from mode 5 up. In the VAT modes 6 and 8 RecalcTotals()
  // passes 0 for it.
  const bool discount_line = mode_ == 3 || mode_ >= 5;
  CaptionDiscount->setVisible(discount_line);
  LabelDiscount->setVisible(discount_line);
  CaptionTax->setVisible(VatMode());
  LabelTax->setVisible(VatMode());
}

void Tmobile::EnableToolbar() {
  for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton5, SpeedButton3, SpeedButton4})
    b->setEnabled(true);
  SpeedButton6->setEnabled(false);
  Button88->setEnabled(false);
  Button10->setEnabled(false);
  Navigator->show();
  PrintButtons[0]->setEnabled(true);
  PrintButtons[1]->setEnabled(true);
  PrintButtons[2]->setEnabled(mode_ == 2);
  toolbar_state_ = 0;
}

// State 1 means a header is being added or edited; other values count as idle. Going back to idle
// does not undo everything state 1 did: Button10 stays enabled and BitBtn1 to BitBtn3 stay hidden
// until other code changes them.
void Tmobile::SetToolbarState(int state) {
  toolbar_state_ = state;
  const bool idle = state != 1;
  for (QPushButton* b : {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton2, SpeedButton5})
    b->setEnabled(idle);
  SpeedButton6->setEnabled(!idle);
  Button88->setEnabled(!idle);
  Navigator->setEnabled(idle);
  if (!idle) {
    for (QPushButton* p : PrintButtons) p->setEnabled(false);
    Button10->setEnabled(true);
    LineButtonsEnabled(false);
    BitBtn1->hide();
    BitBtn2->hide();
    BitBtn3->hide();
    return;
  }
  // Mode 1 is tested first, so even state 5 leaves the third print button untouched there. State 5
  // enables the three buttons in the other modes, and mode 2 does so for every idle state.
  if (mode_ == 1) {
    PrintButtons[0]->setEnabled(true);
    PrintButtons[1]->setEnabled(true);
  } else if (mode_ == 2 || state == 5) {
    for (QPushButton* p : PrintButtons) p->setEnabled(true);
  }
  // State 4 in modes 7 and 8 leaves the print buttons as they are.
}

void Tmobile::SetEditMode(TEditState state) {
  state_ = state;
  SetLamp(HeaderLamp, state);
}

void Tmobile::LockHeaderEdits() {
  for (QLineEdit* e : {Edit2, EditCustName, EditAdd1, EditAdd2, EditAdd4, EditZip, EditTel, EditFax,
                       EditInvDate, EditInvNo, EditRef, EditDueDate, EditBillDiscount})
    e->setReadOnly(true);
}

// Opens fewer fields than LockHeaderEdits() closes: the document number, name, address, phone and
// due date stay read-only.
void Tmobile::UnlockHeaderEdits() {
  for (QLineEdit* e : {Edit2, EditInvDate, EditRef}) e->setReadOnly(false);
  // The sales window shows the party's bill discount (mode 7) but never lets it be typed.
  if (policy_.TypedBillDiscount && !VatMode()) EditBillDiscount->setReadOnly(false);
}

// Returns an empty text when the staff query is closed or the name is not found. Locate moves the
// query to the matching row and SALE_NO is read from there, so the call changes the current staff
// row.
QString Tmobile::SaleNoOfName(const QString& name) {
  if (!staff_->Active()) return QString();
  if (!staff_->Locate("SALE_NAME", {TSDBValue(ToCp874(name))}, TLocateOptions{true, false}))
    return QString();
  return FromCp874(staff_->FieldByName("SALE_NO").AsString());
}

std::string Tmobile::Head() const { return core_->Head(); }

// ---------------------------------------------------------------------------------------------
// What only sales do
// ---------------------------------------------------------------------------------------------

TCurrency Tmobile::AccountBalance(const std::string& cust_no) {
  // The `app::` prefix is needed: inside the class the bare name would find this member instead of
  // the free function.
  return app::AccountBalance(*Database(), cust_no);
}

QString Tmobile::MemberTypeName(int level) {
  return FromCp874(app::MemberTypeName(*Database(), level));
}

// Level 1 reads index 0 and level 5 index 4, so the range check must come before the lookup. The
// price comes from the product row now loaded in `product_`; with none loaded the result is zero.
TCurrency Tmobile::PriceForLevel(int level) {
  static const char* const kColumns[5] = {"PRO_SPRICE", "PRO_SP2", "PRO_SP3", "PRO_SP4", "PRO_SP5"};
  if (level < 1 || level > 5 || !product_->Active() || product_->IsEmpty()) return TCurrency{};
  return TCurrency::FromDouble(product_->FieldByName(kColumns[level - 1]).AsFloat());
}

void Tmobile::Button18Click() {
  // COM_PORT as read at activation; a text that is no whole number shows its conversion error.
  OpenCashDrawer(com_port_text_.trimmed().isEmpty() ? QStringLiteral("-1") : com_port_text_,
                 TDrawerCall::kButton);
}

void Tmobile::HandOverShownDocument() {
  // Another document window moving its own list (one with no documents yet on a new file)
  // writes its number, or none, into the shared value: the print buttons print what this
  // window shows.
  if (state_ == TEditState::kNormal) AppState().PrintDocNo = FromCp874(header_.InvNo);
}

// Modes 5 and up print only from button 1, with their own layout and always as a preview. The
// other modes take the layout from the settings. The print fields of AppState are set before those
// settings are checked, so they change even when nothing is printed.
void Tmobile::PrintButtonClick(int button) {
  HandOverShownDocument();
  TAppState& state = AppState();
  const bool quotation = mode_ >= 5;
  if (button == 1) {
    state.PrintDocKind = mode_;
    state.PrintKind = 1;
    if (quotation) {
      PrintDocument({mode_ >= 7 ? "TPrnQUO3" : "TPrnORD3", true, state.PrintDocNo,
                     state.PrintDocKind, state.PrintKind});
      return;
    }
  } else if (button == 2) {
    if (quotation) return;
    state.PrintDocKind = mode_;
    state.PrintKind = 2;
  } else {
    if (quotation) return;
    state.PrintKind = 0;
  }
  static const char* const kLayouts[4] = {"TPrnDO8", "TPrnDO4s", "tPos_Slip_Detail",
                                          "tPos_Slip_Detail25"};
  const QString line5 = line5_.trimmed();
  if (line5 == QLatin1String("4")) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgMadeToOrder));
    return;
  }
  // Exactly one character counts: "2" gives 2 and picks "tPos_Slip_Detail", while "12" or a blank
  // gives -1. Another character falls outside 0 to 3, as "A" gives 17, and nothing is printed.
  const int choice = line5.size() == 1 ? line5[0].unicode() - u'0' : -1;
  if (choice < 0 || choice > 3) return;
  // "0" asks for a preview and "1" prints without one; with another value the button does nothing.
  // This text is compared untrimmed, unlike `line5`.
  if (view1_ != QLatin1String("0") && view1_ != QLatin1String("1")) return;
  PrintDocument({kLayouts[choice], view1_ == QLatin1String("0"), state.PrintDocNo,
                 state.PrintDocKind, state.PrintKind});
}

// ---------------------------------------------------------------------------------------------
// Numbering, totals, stock
// ---------------------------------------------------------------------------------------------

TDocumentUi Tmobile::Ui() { return DialogsUi(); }

std::string Tmobile::NextDocumentNo() {
  const TNextNumber next = core_->NextDocumentNo(Ui());
  return next.Valid ? next.Number : std::string();
}

// The discount comes from `header_`, not from the edit field, so a typed value must reach
// `header_` first. The balance is read again on each call, and a balance of exactly 0 raises no
// notice.
void Tmobile::RecalcTotals() {
  const int64_t bill_discount = header_.CustDisc;
  // A window saving the document it shows (an order received) totals the lines shown, under
  // their own pricing as the save will.
  TDocumentTotals totals;
  if (policy_.ListsOrders) {
    const std::vector<TDocumentLine> shown = ShownLines();
    totals = TotalsOfLines(core_->Mode(), core_->VatModeOf(shown), bill_discount, shown);
  } else {
    totals = core_->RecalcTotals(header_.InvNo, bill_discount);
  }
  ShowTotals(totals.Total, VatMode() ? 0 : totals.BillDiscount, totals.Tax, totals.GrandTotal);
  if (!policy_.Balance) return;
  if (party_->Code.empty() || party_->Code == "0") {
    LabelBalance->setText(QStringLiteral("...เงินสด..."));
    return;
  }
  const TCurrency balance = AccountBalance(party_->Code);
  LabelBalance->setText(Money(balance.ToSatang()));
  // Not a refusal: what the clerk typed is on file, and the member now owes the club.
  if (balance.ToSatang() < 0)
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgSavedBelowBalance) +
                               Money(balance.ToSatang()) + QString::fromUtf8(kMsgBahtSuffix));
}

// CUT_STOCK comes from the row loaded in `product_`, not from a lookup of `pro_no`, so that
// product must be read first; with no row loaded "1" is passed. The method is not virtual: a call
// through Tmobile runs this version even on a Tinstock.
int64_t Tmobile::StockOnHand(const std::string& pro_no) {
  const std::string cut = product_->Active() && !product_->IsEmpty()
                              ? product_->FieldByName("CUT_STOCK").AsString()
                              : std::string("1");
  return core_->StockOnHand(pro_no, cut);
}

bool Tmobile::HasLines() const { return lines_->Active() && !lines_->IsEmpty(); }

// ---------------------------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------------------------

void Tmobile::PlaceLineEditor() {
  // Over the header, as tall as its fields, product list and buttons ask for within the window,
  // never below what shows them whole (a fixed height squeezed them to slivers on a real
  // display); the product list gives up its room first.
  constexpr int kTop = 134;
  // The part of the window the user sees: a window taller than the area ends below it.
  QWidget* page = LineEditor->parentWidget();
  int bottom = page->height();
  if (SubWindow() != nullptr && SubWindow()->mdiArea() != nullptr) {
    const QWidget* view = SubWindow()->mdiArea()->viewport();
    // Turns the lower edge of the visible workspace into the page's coordinates, so it can be
    // compared with the page's own height.
    bottom = std::min(bottom, page->mapFrom(view, QPoint(0, view->height())).y());
  }
  const int room = bottom - kTop - 4;
  // With bottom at 600 the room is 600 - 134 - 4 = 462. An editor that asks for 500 gets 462, but
  // if its minimum were 480 it would get 480 and reach past the visible edge.
  const int tall = std::max(LineEditor->minimumSizeHint().height(),
                            std::min(LineEditor->sizeHint().height(), room));
  LineEditor->setGeometry(44, kTop, std::max(LineEditor->sizeHint().width(), 600), tall);
}

void Tmobile::SpeedButton2Click() { CloseWindow(); }

void Tmobile::closeEvent(QCloseEvent* event) {
  // `left_` makes the clean-up run once even if a second close event arrives. SetWindowOpen() is
  // virtual and still reaches the derived window's flag here; called from ~Tmobile() it would run
  // the base version.
  if (!left_) {
    left_ = true;
    SetWindowOpen(false);
    // Stopped before the queries close, so the notice handler cannot fire on a window that has
    // been left.
    NoticeTimer->stop();
    if (MemberPickTarget() == this) SetMemberPickTarget(previous_target_);
    RunHandler([this] {
      for (TSDBQuery* q :
           {parties_, staff_, products_, product_, list_, lines_, search_, earlier_, scratch_})
        q->Close();
    });
  }
  TMdiChildWindow::closeEvent(event);
}

// Entering the product field runs its handler but the event passes on, so the field still gets its
// focus. Enter in the lines grid is consumed, which keeps the table from handling it as well.
bool Tmobile::eventFilter(QObject* watched, QEvent* event) {
  if (policy_.PurchaseHeader && HeaderKey(watched, event)) return true;
  if (watched == MaskEdit1 && event->type() == QEvent::FocusIn)
    RunHandler([this] { MaskEdit1Enter(); });
  if (watched == LineGrid && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      WalkFirstColumns(LineGrid, -1);
      return true;
    }
  }
  return TMdiChildWindow::eventFilter(watched, event);
}

void Tmobile::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // The keypad flag is removed so that Insert on the numeric pad counts as a plain key.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::NoModifier && key == Qt::Key_Escape && !LineEditor->isHidden()) {
    event->accept();
    RunHandler([this] { Button1Click(); });
    return;
  }
  // Insert goes through the button's click, so it works only while BitBtn1 is shown and enabled.
  // SetToolbarState(1) hides that button, so Insert adds no line during a header edit.
  if (modifiers == Qt::NoModifier && key == Qt::Key_Insert && LineEditor->isHidden() &&
      Pages->currentWidget() == MainPage && !BitBtn1->isHidden() && BitBtn1->isEnabled()) {
    event->accept();
    BitBtn1->click();
    return;
  }
  const QKeySequence pressed(event->keyCombination());
  // The accelerator of "เพิ่ม" while its button is disabled (the line editor or a header being
  // edited holds the toolbar): never dropped without a word.
  if (pressed == QKeySequence::mnemonic(SpeedButton1->text()) && !SpeedButton1->isEnabled() &&
      Pages->currentWidget() == MainPage) {
    event->accept();
    RunHandler([this] { SpeedButton1Click(); });
    return;
  }
  TMdiChildWindow::keyPressEvent(event);
}

std::string Tmobile::Cp(const QLineEdit* edit) const { return ToCp874(edit->text()); }

void RegisterDocumentWindows() {
  // The lambda runs when the window is opened, so the shared settings are fetched at that moment
  // and not at registration.
  RegisterWindowClass("Tmobile", [] { return new Tmobile(SharedDatabaseSettings()); });
  RegisterPurchaseWindows();
  RegisterReceiveWindows();
  // The print buttons hand the document over in AppState and name the layout; the printed
  // layouts open it by that name.
  SetDocumentPrinter([](const TDocumentPrintRequest& request) {
    OpenLayoutByName(request.Layout, request.Preview);
  });
}

}  // namespace sdb::app
