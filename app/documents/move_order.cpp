/*
 * Turns a stored purchase order into a new purchase by filling in the hooks of the base window's
 * browse, edit and save flow. ReadDocumentHeader loads the header of an order into table3_ and
 * leaves the query open there. Button11Click then switches the loaded document to add mode under a
 * temporary number, CompleteSaveContext supplies the lines and tax rate for the save, and
 * ShowSavedDocument puts the final number on screen. The open row in table3_ is what ties these
 * steps together, so they test it before use, and closeEvent closes it.
 */
#include "app/documents/move_order.h"

#include <QCloseEvent>
#include <QLayout>
#include <utility>

#include "app/documents/core/document_rows.h"
#include "app/documents/document_window_messages.h"
#include "app/members/account_ledger.h"
#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/handler_guard.h"
#include "app/platform/text_bridge.h"
#include "app/shell/app_state.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

// A free function and not a member, because the result is an argument of the base constructor and
// is needed before any part of Tmove_order exists.
Tmobile::TWindowPolicy ReceivePolicy() {
  Tmobile::TWindowPolicy policy;
  policy.ClassName = "Tmove_order";
  policy.WalkIn = false;
  policy.Balance = false;
  policy.TypedBillDiscount = true;
  policy.MemberTarget = false;
  policy.PurchaseHeader = true;
  policy.CollectedChecks = true;
  policy.LinesFixed = true;
  policy.ListsOrders = true;
  return policy;
}

}  // namespace

Tmove_order::Tmove_order(const TDatabaseSettings& settings, QWidget* parent)
    : Tmobile(settings, ReceivePolicy(), parent) {
  DocumentList().SetName("q_master");
  Lines().SetName("Table4");
  PartyRow().SetName("TBCust");
  // The names the receive form gives its controls.
  const std::pair<QObject*, const char*> names[] = {{Toolbar, "Panel2"},
                                                    {MainPage, "TabSheet1"},
                                                    {SearchPage, "Inv_Seek"},
                                                    {PartyPage, "fine_cust_mobile"},
                                                    {LineGrid, "DBGrid2"},
                                                    {PartyPage->Grid(), "DBGrid1"},
                                                    {SearchPage->Grid(), "DBGrid4"},
                                                    {SearchPage->Entry(), "Edit15"},
                                                    {PartyPage->Entry(), "Edit26"},
                                                    {HeaderLamp, "Shape2"},
                                                    {LineLamp, "Shape3"},
                                                    {HeaderPicture, "Image1"},
                                                    {LabelTotal, "Label55"},
                                                    {LabelDiscount, "Label19"},
                                                    {LabelTax, "Label16"},
                                                    {LabelSumTotal, "Panel3"},
                                                    {LabelBillDiscount, "Label24"}};
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));
  // The window keeps only a plain pointer to the query and its destructor deletes nothing. One
  // query object serves for each order header read.
  table3_ = &Create<TSDBQuery>();
  table3_->SetName("Table3");
  table3_->SetDatabaseName(Alias());
  // MainPage is the parent, so Qt deletes the button together with the page.
  Button11 = new QPushButton(QStringLiteral("ดำเนินการนำเข้าข้อมูลจากใบสั่งซื้อ"), MainPage);
  Button11->setObjectName(QStringLiteral("Button11"));
  MainPage->layout()->addWidget(Button11);
  connect(Button11, &QPushButton::clicked, this, Guarded([this] { Button11Click(); }));
}

Tmove_order::~Tmove_order() = default;

void Tmove_order::SetWindowOpen(bool open) { AppState().ReceiveWindowOpen = open; }

void Tmove_order::ApplyCaptions() {
  // The base runs first, so the title and the visibility set below have the last word over
  // whatever it set.
  Tmobile::ApplyCaptions();
  setWindowTitle(QStringLiteral("  นำเข้าข้อมูลจากใบสั่งซื้อ"));
  // The window prints nothing and picks no party from the register.
  for (QPushButton* print : PrintButtons) print->hide();
  Button10->hide();
  Button18->hide();
  LabelBalance->hide();
  LabelMemberType->hide();
  // The bill discount label and its box follow the same test and must stay paired: both show only
  // when VatMode() is false.
  LabelBillDiscount->setVisible(!VatMode());
  EditBillDiscount->setVisible(!VatMode());
}

void Tmove_order::AfterFirstActivation() {
  // Purchases are neither entered freely, edited nor deleted here.
  SpeedButton1->hide();
  SpeedButton3->hide();
  SpeedButton4->hide();
  LineButtonsEnabled(false);
  // Without a loaded order there is no row to read CUST_CRE from, and the box keeps the text it
  // has.
  if (table3_->Active() && !table3_->IsEmpty())
    ComboTerm->setEditText(FromCp874(table3_->FieldByName("CUST_CRE").AsString()));
}

std::optional<TDocumentHeader> Tmove_order::ReadDocumentHeader(const std::string& inv_no) {
  // The query still holds the previous order. It is closed before its SQL changes, and the SQL is
  // cleared because Add appends to the lines already there.
  table3_->Close();
  table3_->SQL().Clear();
  // A table name cannot be bound as a parameter, so it is joined into the text, while the document
  // number goes in through p_inv_no.
  table3_->SQL().Add(std::string(" select * from ") + ListedMode().HeaderTable);
  table3_->SQL().Add(" where inv_no =:p_inv_no ");
  table3_->ParamByName("p_inv_no").SetAsString(inv_no);
  table3_->Open();
  // An unknown number leaves table3_ open but empty, which is why its users check IsEmpty() as
  // well as Active(). When a row is found the query stays open on it after the return, since
  // receiving and saving read it later.
  if (table3_->IsEmpty()) return std::nullopt;
  return HeaderOf(*table3_);
}

void Tmove_order::Button11Click() {
  // Both sources must hold a row: the list gives the order to return to after the save, and
  // table3_ gives the header being received.
  const bool order = DocumentList().Active() && !DocumentList().IsEmpty() && table3_->Active() &&
                     !table3_->IsEmpty();
  if (!order) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNoOrder));
    return;
  }
  SetEditMode(TEditState::kAdd);
  UnlockHeaderEdits();
  SetToolbarState(1);
  TDocumentHeader& header = HeaderRecord();
  // A placeholder only, as ShowSavedDocument replaces it with the number the save assigned.
  header.InvNo = TempDocumentNo(AppServices().Random->Next(999999));
  EditInvNo->setText(FromCp874(header.InvNo));
  // The date box keeps the order's date; the date held is today's.
  header.InvDate = ToCp874(DateToThaiText(ToDateTimeValue(AppServices().Clock->Now())));
  // The mode is kept as decimal text, so mode 3 becomes "3" and mode 4 becomes "4".
  header.InvType = std::to_string(Mode());
  header.FgOk = 0;
  PrintButtons[1]->setEnabled(false);
  AppServices().Dialogs.Info(QString::fromUtf8(kMsgPressSave));
}

void Tmove_order::CompleteSaveContext(THeaderSaveContext& context) {
  // The lines come from what the window shows, so the save copies the order on screen. If no order
  // header is loaded, TaxRate keeps the value the context came with.
  context.CopiedLines = ShownLines();
  // The purchase is taxed at the rate the order was.
  if (table3_->Active() && !table3_->IsEmpty())
    context.TaxRate = TicksOf(table3_->FieldByName("TAX_RATE"));
}

void Tmove_order::ShowSavedDocument(const std::string& number) {
  // The purchase saved stays in sight under the number it was saved under, with the order's lines
  // it copied and its totals; the list of orders is read again and kept on the order received,
  // so that the next receiving starts from the order shown.
  const std::string order_no = DocumentList().Active() && !DocumentList().IsEmpty()
                                   ? DocumentList().FieldByName("INV_NO").AsString()
                                   : std::string();
  HeaderRecord().InvNo = number;
  EditInvNo->setText(FromCp874(number));
  // Told only once the purchase is committed.
  const QString kind = VatMode() ? QStringLiteral("ใบซื้อ-นำเข้า โดยภาษีมูลค่าเพิ่ม")
                                 : QStringLiteral("ใบซื้อ-นำเข้า โดยภาษีเหมาจ่าย");
  AppServices().Dialogs.Info(QString::fromUtf8(kMsgReceivedStart) + kind +
                             QString::fromUtf8(kMsgReceivedNumber) + FromCp874(number) +
                             QString::fromUtf8(kMsgReceivedEnd));
  // Reading the list again loses the current row, so the order's number had to be taken
  // beforehand, at the top of the function.
  OpenDocumentList();
  // Opened after the list is read again and alive until the closing brace, so it spans the Locate.
  // With an empty list order_no is empty and no search is made.
  TQuietDataSetScope quiet(&DocumentList());
  if (!order_no.empty()) DocumentList().Locate("INV_NO", {TSDBValue(order_no)}, {});
}

void Tmove_order::closeEvent(QCloseEvent* event) {
  RunHandler([this] { table3_->Close(); });
  Tmobile::closeEvent(event);
}

void RegisterReceiveWindows() {
  // The shared settings are read each time a window is made, not at registration. The new window
  // has no parent, so its lifetime is up to whoever calls the factory.
  RegisterWindowClass("Tmove_order", [] { return new Tmove_order(SharedDatabaseSettings()); });
}

}  // namespace sdb::app
