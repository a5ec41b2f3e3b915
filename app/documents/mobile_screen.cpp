// The sales window's screen, built page by page, and the purchase form's header fields.
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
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
#include "app/documents/document_pages.h"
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

// Builds the window in an order the steps depend on: the frame gives MainPage, the parent of the
// fields; BuildHeaderFields gives header_columns_, which BuildTotals fills; the grid and the
// editor create the models that get their data sources at the end. Handlers are connected once the
// widgets exist, since QObject::connect refuses a null sender and the control would then do
// nothing.
void Tmobile::BuildScreen() {
  auto* layout = new QVBoxLayout(this);
  const TDocumentToolbar bar = AddDocumentToolbar(this, layout, TDocumentWindow::kSales);
  Toolbar = bar.Bar;
  Button88 = bar.Save;
  Navigator = bar.Navigator;
  HeaderLamp = bar.Lamp;
  // PrintButtons is a plain array and std::copy does not check its size: it must hold as many
  // buttons as the toolbar returns. ConnectHandlers and SetUpPurchaseHeader use indexes 0 to 2.
  std::copy(bar.Print.begin(), bar.Print.end(), PrintButtons);
  frame_ = AddPageFrame(this, layout, Toolbar, "TabSheet_Main", Pages, MainPage);
  BuildHeaderFields();
  BuildTotals();
  BuildLineGrid();
  BuildLineEditor();
  BuildSupervisorPanel();
  // Both search pages are children of Pages, beside the main page, and take their rows from data
  // sources of their own, so searching does not move the document list.
  SearchPage = AddDocumentSearchPage(
      Pages, {"TabSheet_Search", "Label_SearchHeading", "Edit_Search", "DBGrid_Search", "ชื่อ"},
      search_source_);
  PartyPage = AddPartySearchPage(
      Pages, {"TabSheet_Party", "Edit_PartySearch", "DBGrid_Party", true, true, false},
      parties_source_);
  ConnectHandlers();
  ConnectEnterMoves();
  // Events of the line grid and the product code field pass through this window's eventFilter
  // before the widgets themselves get them.
  LineGrid->installEventFilter(this);
  MaskEdit1->installEventFilter(this);
  // From here on a move in the document list refreshes header, lines, party and totals through
  // MasterDataChange.
  list_moves_ = FollowListMoves(this, list_source_, [this] { MasterDataChange(); });
  // The models were created by BuildLineGrid and BuildLineEditor without data, so both must have
  // run before this.
  lines_model_->SetDataSource(lines_source_);
  products_model_->SetDataSource(products_source_);
}

// Fills the party column and then the side column. The helpers advance row as they place fields,
// so the order of the calls is the order on the screen.
void Tmobile::BuildHeaderFields() {
  // The number, the date and the party on the left; the staff, reference, discount, balance,
  // term and due date beside them; the totals on the right (BuildTotals).
  header_columns_ = AddHeaderColumns(frame_.Main);
  QGridLayout* grid = header_columns_.Party;
  int row = 0;
  EditInvNo = MakeEdit(MainPage, "Edit_InvNo");
  EditInvDate = MakeEdit(MainPage, "Edit_InvDate");
  AddNumberAndDate(MainPage, grid, row, EditInvNo, EditInvDate);
  // Names and pointers are matched by position: eight fields, then the two labels. The row of the
  // party code is returned, so that the add button can be put beside it once it has been created.
  const int code_row = AddPartyFields(
      MainPage, grid, row,
      {"Edit2", "Edit_CustName", "Edit_Add1", "Edit_Add2", "Edit_Add4", "Edit_Zip", "Edit_Tel",
       "Edit_Fax", "Label_CustNo", "Label_CustName"},
      {&Edit2, &EditCustName, &EditAdd1, &EditAdd2, &EditAdd4, &EditZip, &EditTel, &EditFax},
      {&LabelCustNo, &LabelCustName});
  EditRef = MakeEdit(MainPage, "Edit_Ref");
  EditDueDate = MakeEdit(MainPage, "Edit_DueDate");
  EditBillDiscount = MakeEdit(MainPage, "Edit_BillDiscount");
  LabelRef = MakeLabel(MainPage, "Label_Ref");
  LabelBillDiscount = MakeLabel(MainPage, "Label_BillDiscount", QStringLiteral("ส่วนลดรวม (บาท)"));
  ComboSale = new QComboBox(MainPage);
  ComboSale->setObjectName(QStringLiteral("ComboBox_Sale"));
  ComboTerm = new QComboBox(MainPage);
  ComboTerm->setObjectName(QStringLiteral("ComboBox_Term"));
  // Must be editable: stored terms and the walk-in name are put in with setEditText, which has no
  // effect on a fixed list, and SetUpPurchaseHeader connects to lineEdit(), which is null without
  // this.
  ComboTerm->setEditable(true);
  for (const char* term : kPaymentTerms) ComboTerm->addItem(QString::fromUtf8(term));
  // Term and due date stay hidden, with their captions further down, until SetUpPurchaseHeader
  // shows them. They are placed in the grid all the same; a hidden widget takes no room in a
  // layout.
  ComboTerm->hide();
  EditDueDate->hide();
  LabelBalance = MakeLabel(MainPage, "Label_Balance", QStringLiteral("0.00"));
  LabelMemberType = MakeLabel(MainPage, "Label_MemberType");
  // Given no layout, MakeButton leaves the placing to this method; both buttons are added to a
  // grid below.
  Button10 = MakeButton(MainPage, nullptr, "Button10", QStringLiteral("เพิ่ม"));
  Button18 = MakeButton(MainPage, nullptr, "Button18", QStringLiteral("เปิดลิ้นชักเก็บเงิน"));
  HeaderPicture = MakeLabel(MainPage, "Image_Business");
  grid->addWidget(Button10, code_row, 2, 1, 2);
  // The same two variables now serve the side column, so the row count starts again at 0.
  grid = header_columns_.Side;
  row = 0;
  AddSideField(MainPage, grid, row, QStringLiteral("พนักงาน"), ComboSale, THeld::kStaffName);
  AddSideField(grid, row, LabelRef, EditRef, THeld::kReference);
  AddSideField(grid, row, LabelBillDiscount, EditBillDiscount, THeld::kAmount);
  QLabel* balance = MakeLabel(MainPage, "Caption_Balance", QStringLiteral("เงินที่มี"));
  // A window that shows no balance shows no caption of one either.
  balance->setVisible(policy_.Balance);
  AddSideField(grid, row, balance, LabelBalance, THeld::kAmount);
  // The member's type under the balance, at a width of its own: a member chosen leaves the
  // columns as they were.
  HoldRoomFor(LabelMemberType, THeld::kMemberType);
  grid->addWidget(LabelMemberType, row++, 0, 1, 2);
  // Button and picture share one row, so row advances with the picture and not before.
  grid->addWidget(Button18, row, 0);
  grid->addWidget(HeaderPicture, row++, 1);
  // The payment term and the due date, each under its caption (shown by the purchase windows).
  LabelTerm = MakeLabel(MainPage, "Label_Term", QStringLiteral("การชำระเงิน"));
  LabelDueDate = MakeLabel(MainPage, "Label_DueDate", QStringLiteral("วันครบชำระ"));
  LabelTerm->hide();
  LabelDueDate->hide();
  AddSideField(grid, row, LabelTerm, ComboTerm, THeld::kTerm);
  AddSideField(grid, row, LabelDueDate, EditDueDate, THeld::kDate);
  // The empty row after the last field takes the spare height, which keeps the fields together at
  // the top.
  grid->setRowStretch(row, 1);
}

// Fills the totals column of header_columns_, so BuildHeaderFields must have run first. The labels
// stay empty here; MasterDataChange fills in the amounts through ShowTotals.
void Tmobile::BuildTotals() {
  QGridLayout* totals = header_columns_.Totals;
  LabelTotal = MakeLabel(MainPage, "Label_Total");
  LabelDiscount = MakeLabel(MainPage, "Label_Discount");
  LabelTax = MakeLabel(MainPage, "Label_Tax");
  LabelSumTotal = MakeLabel(MainPage, "Label_SumTotal");
  CaptionDiscount = MakeLabel(MainPage, "Caption_Discount", QStringLiteral("ส่วนลดรวม"));
  CaptionTax = MakeLabel(MainPage, "Caption_Tax", QStringLiteral("ภาษี"));
  // Captions and values are paired by index, so both arrays must keep the same order. Discount and
  // tax captions are members; the other two are reachable just as children of MainPage.
  QLabel* captions[4] = {new QLabel(QStringLiteral("รวม"), MainPage), CaptionDiscount, CaptionTax,
                         new QLabel(QStringLiteral("รวมสุทธิ"), MainPage)};
  QLabel* values[4] = {LabelTotal, LabelDiscount, LabelTax, LabelSumTotal};
  for (int i = 0; i < 4; ++i) {
    // Room for an amount is held from the start, so the columns do not shift when the figures
    // change from one document to the next.
    HoldRoomFor(values[i], THeld::kAmount);
    totals->addWidget(captions[i], i, 0);
    totals->addWidget(values[i], i, 1);
    totals->addWidget(new QLabel(QStringLiteral("บาท"), MainPage), i, 2);
  }
  // Rows 0 to 3 are taken, so row 4 is the empty one that takes the spare height.
  totals->setRowStretch(4, 1);
}

// Builds the table of document lines and the three buttons under it. Columns are bound by field
// name, so the names must match the fields of the line table that OpenLines reads.
void Tmobile::BuildLineGrid() {
  LineGrid = new QTableView(MainPage);
  LineGrid->setObjectName(QStringLiteral("DBGrid1"));
  // The receive window shows what the order lines carry beyond the amounts: the warranty, the
  // second detail and the serial number.
  TGridColumns columns = {
      HeldColumn("PRO_NO", QStringLiteral("รหัสสินค้า"), THeld::kProductCode),
      HeldColumn("PRO_NAME", QStringLiteral("ชื่อสินค้า"), THeld::kProductName),
      HeldColumn("PRO_QTY", QStringLiteral("จำนวน"), THeld::kQuantity),
      HeldColumn("PRO_UNIT", QStringLiteral("หน่วยนับ"), THeld::kUnit),
      HeldColumn("UNIT_PRICE", QStringLiteral("ราคา/หน่วย"), THeld::kAmount),
      HeldColumn("DISCOUNT", QStringLiteral("ลด%"), THeld::kPercent),
      HeldColumn("PRICE", QStringLiteral("เป็นเงิน"), THeld::kAmount, AmountText)};
  if (policy_.ListsOrders)
    columns.insert(columns.end(),
                   {HeldColumn("WARN_DATE", QStringLiteral("ระยะประกัน"), THeld::kDate),
                    HeldColumn("ATTRIB2", QStringLiteral("รายละเอียด 2"), THeld::kDetail),
                    HeldColumn("ATTRIB", QStringLiteral("รายละเอียด / SN"), THeld::kDetail)});
  // Called once the column list is complete, because the model takes its columns here. Its rows
  // arrive when BuildScreen sets the data source.
  lines_model_ = ShowColumns(LineGrid, columns, this);
  // The grid is for display: without edit triggers, neither a double click nor a key opens a cell
  // for typing.
  LineGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The grid takes the height the window has beyond the header and the buttons.
  frame_.Main->addWidget(LineGrid, 1);
  auto* line_buttons = new QHBoxLayout;
  BitBtn1 = MakeButton(MainPage, line_buttons, "BitBtn1", QStringLiteral("เพิ่ม"));
  BitBtn2 = MakeButton(MainPage, line_buttons, "BitBtn2", QStringLiteral("ลบ"));
  BitBtn3 = MakeButton(MainPage, line_buttons, "BitBtn3", QStringLiteral("แก้ไข"));
  frame_.Main->addLayout(line_buttons);
}

// Builds the panel in which one line is entered: product code, search kind and product list on
// top, then the line's fields, the picture, the buttons and the earlier prices. It lies over the
// main page and is built once, hidden.
void Tmobile::BuildLineEditor() {
  QGridLayout* editor = AddOverlayPanel(MainPage, "Panel_LineEditor", LineEditor);
  LineLamp = MakeLabel(LineEditor, "Shape_Line");
  LabelProduct = MakeLabel(LineEditor, "Label_Product", QStringLiteral("รหัสสินค้า "));
  MaskEdit1 = MakeEdit(LineEditor, "MaskEdit1");
  MaskEdit1->setToolTip(QStringLiteral("( กด Enter  'ว่าง' ใส่สินค้าที่ไม่ต้องการตัด Stock )"));
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(new QLabel(QStringLiteral("ค้นหาโดย"), LineEditor));
  const QString kind_captions[3] = {QStringLiteral("รหัสสินค้า"), QStringLiteral("ชื่อสินค้า"),
                                    QStringLiteral("กลุ่มสินค้า")};
  // The three buttons share the parent LineEditor, and Qt lets one radio button per parent be
  // checked at a time, so no button group is needed.
  for (int i = 0; i < 3; ++i) {
    ProductKinds[i] = new QRadioButton(kind_captions[i], LineEditor);
    kinds->addWidget(ProductKinds[i]);
  }
  // Checked before ConnectHandlers runs, and the handlers listen to clicked, which setChecked does
  // not emit; so no product search starts while the screen is built.
  ProductKinds[0]->setChecked(true);
  DBGrid3 = new QTableView(LineEditor);
  DBGrid3->setObjectName(QStringLiteral("DBGrid3"));
  products_model_ = ShowColumns(DBGrid3,
                                {HeldColumn("PRO_NO", QString(), THeld::kProductCode),
                                 HeldColumn("PRO_NAME", QString(), THeld::kProductName),
                                 HeldColumn("PRO_GROUP", QString(), THeld::kProductGroup)},
                                this);
  DBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LabelQty = MakeLabel(LineEditor, "Label_Qty");
  LabelPrice = MakeLabel(LineEditor, "Label_Price");
  EditQty = MakeEdit(LineEditor, "Edit_Qty");
  EditUnit = MakeEdit(LineEditor, "Edit_Unit");
  EditPrice = MakeEdit(LineEditor, "Edit_Price");
  EditDiscount = MakeEdit(LineEditor, "Edit_Discount");
  EditAttrib = MakeEdit(LineEditor, "Edit_Attrib");
  EditAttrib2 = MakeEdit(LineEditor, "Edit_Attrib2");
  EditWarn = MakeEdit(LineEditor, "Edit_Warn");
  // Read only stops typing, not setText, so the window can still fill in the warranty here and the
  // stock below.
  EditWarn->setReadOnly(true);
  EditStock = MakeEdit(LineEditor, "Edit_Stock");
  EditStock->setReadOnly(true);
  LabelStock = MakeLabel(LineEditor, "Label_Stock", QStringLiteral("คงเหลือ"));
  StockLamp = MakeLabel(LineEditor, "Shape_Stock");
  ProductPicture = MakeLabel(LineEditor, "Image_Product");
  PictureCaption = MakeLabel(LineEditor, "Label_Picture");
  // The running row of the editor's grid; the last widget of a row advances it. Code, kinds and
  // product list take rows 0 to 2, the eight pairs rows 3 to 10, the stock lamp 11, the picture
  // 12, the buttons 13 and the earlier prices 14.
  int r = 0;
  editor->addWidget(LineLamp, r, 0);
  editor->addWidget(LabelProduct, r, 1);
  editor->addWidget(MaskEdit1, r++, 2);
  editor->addLayout(kinds, r++, 1, 1, 2);
  editor->addWidget(DBGrid3, r++, 1, 1, 2);
  // Puts a caption and its field on one row. It holds r by reference, so the rows added after the
  // pairs carry on from where they end.
  auto pair = [editor, &r, this](QWidget* caption, QWidget* field) {
    editor->addWidget(caption, r, 1);
    editor->addWidget(field, r++, 2);
  };
  // These two captions are members and can be reached later; those created inside the pair calls
  // below are not kept.
  LabelAttrib = new QLabel(QStringLiteral("หมายเลข / SN : "), LineEditor);
  LabelAttrib2 = new QLabel(QStringLiteral("รายละเอียด 2"), LineEditor);
  pair(LabelAttrib, EditAttrib);
  pair(LabelAttrib2, EditAttrib2);
  pair(LabelQty, EditQty);
  pair(new QLabel(QStringLiteral("หน่วยนับ"), LineEditor), EditUnit);
  pair(LabelPrice, EditPrice);
  pair(new QLabel(QStringLiteral("ลด %"), LineEditor), EditDiscount);
  pair(new QLabel(QStringLiteral("รับประกัน"), LineEditor), EditWarn);
  pair(LabelStock, EditStock);
  editor->addWidget(StockLamp, r++, 1, 1, 2);
  editor->addWidget(ProductPicture, r, 1);
  editor->addWidget(PictureCaption, r++, 2);
  auto* editor_buttons = new QHBoxLayout;
  Button2 = MakeButton(LineEditor, editor_buttons, "Button2", QStringLiteral("ตกลง"));
  Button1 = MakeButton(LineEditor, editor_buttons, "Button1", QStringLiteral("จบ/ยกเลิก"));
  ButtonRefresh =
      MakeButton(LineEditor, editor_buttons, "Button_Refresh", QStringLiteral("Refresh"));
  Button12 = MakeButton(LineEditor, editor_buttons, "Button12", QStringLiteral("ราคาเดิม"));
  editor->addLayout(editor_buttons, r++, 1, 1, 2);
  // The earlier prices sit in the last row of the editor's grid, so showing the panel adds room
  // below the buttons and moves nothing above it.
  EarlierPanel = new QWidget(LineEditor);
  EarlierPanel->setObjectName(QStringLiteral("Panel_Earlier"));
  auto* earlier = new QVBoxLayout(EarlierPanel);
  EarlierGrid = new QTableView(EarlierPanel);
  EarlierGrid->setObjectName(QStringLiteral("DBGrid_Earlier"));
  // Starts with neither data source nor columns, unlike the other two models, so the grid stays
  // blank until both are set.
  earlier_model_ = new TDatasetTableModel(nullptr, {}, this);
  ShowGrid(*EarlierGrid, *earlier_model_);
  // Three prices at least, whatever room the editor has.
  EarlierGrid->setMinimumHeight(EarlierGrid->horizontalHeader()->sizeHint().height() +
                                3 * EarlierGrid->verticalHeader()->defaultSectionSize() +
                                2 * EarlierGrid->frameWidth());
  earlier->addWidget(EarlierGrid);
  auto* earlier_buttons = new QHBoxLayout;
  Button14 = MakeButton(EarlierPanel, earlier_buttons, "Button14", QStringLiteral("ใช้ราคานี้"));
  Button13 = MakeButton(EarlierPanel, earlier_buttons, "Button13", QStringLiteral("ยกเลิก"));
  earlier->addLayout(earlier_buttons);
  editor->addWidget(EarlierPanel, r++, 1, 1, 2);
  // Hidden on its own as well as with the editor: a child that was not explicitly hidden would
  // appear as soon as LineEditor is shown.
  EarlierPanel->hide();
  LineEditor->hide();
}

// Builds two hidden panels of the main page: the supervisor's sign-in, with the button that takes
// the permission back, and the short notice that a document was saved.
void Tmobile::BuildSupervisorPanel() {
  QGridLayout* supervisor = AddOverlayPanel(MainPage, "Panel_Supervisor", SupervisorPanel);
  SupervisorUser = MakeEdit(SupervisorPanel, "Edit_SupervisorUser");
  // The user name is masked like the password, so neither can be read from the screen.
  SupervisorUser->setEchoMode(QLineEdit::Password);
  SupervisorPassword = MakeEdit(SupervisorPanel, "Edit_SupervisorPassword");
  SupervisorPassword->setEchoMode(QLineEdit::Password);
  // The three buttons get no layout from MakeButton; they are placed in the panel's grid below,
  // the revoke button across both columns.
  Button16 = MakeButton(SupervisorPanel, nullptr, "Button16", QStringLiteral("เข้าใช้งาน"));
  SupervisorQuit =
      MakeButton(SupervisorPanel, nullptr, "Button_SupervisorQuit", QStringLiteral("เลิก"));
  RevokeButton = MakeButton(SupervisorPanel, nullptr, "Button_Revoke",
                            QStringLiteral("อนุญาติให้แก้ไขข้อมูลได้       กดปุ่มนี้เพื่อยกเลิกการอนุญาต..."));
  supervisor->addWidget(SupervisorUser, 0, 0);
  supervisor->addWidget(SupervisorPassword, 1, 0);
  supervisor->addWidget(Button16, 2, 0);
  supervisor->addWidget(SupervisorQuit, 2, 1);
  supervisor->addWidget(RevokeButton, 3, 0, 1, 2);
  SupervisorPanel->hide();
  // The notice is put into no layout here, so showing it does not push the fields of the main page
  // around.
  NoticePanel = new QWidget(MainPage);
  NoticePanel->setObjectName(QStringLiteral("Panel_Saved"));
  auto* notice = new QVBoxLayout(NoticePanel);
  notice->addWidget(new QLabel(QString::fromUtf8(kMsgSaved), NoticePanel));
  NoticePanel->hide();
  // A QTimer repeats until it is stopped, here every 500 milliseconds once started. It is not
  // started here, and NoticeTimerFired is its handler.
  NoticeTimer = new QTimer(this);
  NoticeTimer->setInterval(500);
}

// Ties signals to methods, and so must run after the Build methods have created the widgets.
// ConnectDocumentHandlers takes the window and its two search pages first; what follows are
// connections this window makes itself.
void Tmobile::ConnectHandlers() {
  ConnectDocumentHandlers(this, SearchPage, PartyPage);
  ConnectClicks<Tmobile>(this, {{Button88, &Tmobile::Button88Click},
                                {Button10, &Tmobile::Button10Click},
                                {Button18, &Tmobile::Button18Click},
                                {Button12, &Tmobile::Button12Click},
                                {Button14, &Tmobile::Button14Click},
                                {Button13, &Tmobile::Button13Click},
                                {Button16, &Tmobile::Button16Click},
                                {SupervisorQuit, &Tmobile::SupervisorQuitClick},
                                {RevokeButton, &Tmobile::RevokeClick},
                                {ButtonRefresh, &Tmobile::ProductSearchKindClick}});
  // The handler counts from 1, so the button at index 0 calls PrintButtonClick(1). The index is
  // captured by value, because the loop variable is gone by the time a button is pressed.
  for (int i = 0; i < 3; ++i)
    connect(PrintButtons[i], &QPushButton::clicked, this,
            Guarded([this, i] { PrintButtonClick(i + 1); }));
  // clicked fires once for a choice, whereas toggled would also fire for the button being switched
  // off and run the search twice. The refresh button above runs the same search again.
  for (QRadioButton* kind : ProductKinds)
    connect(kind, &QRadioButton::clicked, this, Guarded([this] { ProductSearchKindClick(); }));
  connect(PartyPage, &TSearchPanel::entered, this, Guarded([this] { PartySearchEnter(); }));
  connect(SearchPage, &TSearchPanel::entered, this, Guarded([this] { SearchEnter(); }));
  connect(MaskEdit1, &QLineEdit::returnPressed, this, Guarded([this] { MaskEdit1KeyPress(); }));
  // textEdited is emitted when the user types, not when the code calls setText, so a product code
  // filled in by the window leaves the flag as it is.
  connect(MaskEdit1, &QLineEdit::textEdited, this, [this] { notice_clears_product_ = false; });
  connect(DBGrid3, &QTableView::clicked, this, Guarded([this] { DBGrid3CellClick(); }));
  // A view emits activated for Enter on a row, so the keyboard has its own handler beside the
  // mouse click.
  connect(DBGrid3, &QTableView::activated, this, Guarded([this] { DBGrid3KeyPress(); }));
  // editingFinished comes both on Enter and when the focus leaves, and ConnectEnterMoves makes
  // Enter move the focus too; InvDateLeft may therefore run more than once for one date and has to
  // bear it.
  connect(EditInvDate, &QLineEdit::editingFinished, this, Guarded([this] { InvDateLeft(); }));
  connect(NoticeTimer, &QTimer::timeout, this, [this] { NoticeTimerFired(); });
  // Enter in the password field does the same as pressing Button16.
  connect(SupervisorPassword, &QLineEdit::returnPressed, this,
          Guarded([this] { Button16Click(); }));
}

// Makes Enter walk from field to field. In the line editor the path is number, second detail,
// quantity, unit, price, discount and then Button2.
void Tmobile::ConnectEnterMoves() {
  connect(SupervisorUser, &QLineEdit::returnPressed, SupervisorPassword,
          [this] { SupervisorPassword->setFocus(); });
  // Enter moves through the editor.
  connect(EditAttrib, &QLineEdit::returnPressed, EditAttrib2, [this] { EditAttrib2->setFocus(); });
  connect(EditAttrib2, &QLineEdit::returnPressed, EditQty, [this] { EditQty->setFocus(); });
  // With adjust_stock_ at "1" the unit is skipped and quantity leads straight to price. The value
  // is looked at when Enter is pressed, not when the connection is made, so a later change takes
  // effect.
  connect(EditQty, &QLineEdit::returnPressed, this, [this] {
    (adjust_stock_ == "1" ? static_cast<QWidget*>(EditPrice) : EditUnit)->setFocus();
  });
  connect(EditUnit, &QLineEdit::returnPressed, EditPrice, [this] { EditPrice->setFocus(); });
  connect(EditPrice, &QLineEdit::returnPressed, EditDiscount, [this] { EditDiscount->setFocus(); });
  // The last step gives Button2 the focus without clicking it, so the line is not accepted until
  // the button itself is pressed.
  connect(EditDiscount, &QLineEdit::returnPressed, Button2, [this] { Button2->setFocus(); });
  connect(EditInvNo, &QLineEdit::returnPressed, EditInvDate, [this] { EditInvDate->setFocus(); });
}

// Turns the common screen into the purchase form: renames widgets, shows term and due date, and
// adds the header's Enter path. It needs the widgets of BuildScreen and should run once per
// window, as a second run would connect every handler again.
void Tmobile::SetUpPurchaseHeader() {
  // The names the supplier register and the layouts know the purchase form's fields by.
  const std::pair<QObject*, const char*> names[] = {{EditCustName, "Edit3"},
                                                    {EditAdd1, "Edit4"},
                                                    {EditAdd2, "Edit9"},
                                                    {EditAdd4, "Edit11"},
                                                    {EditZip, "Edit12"},
                                                    {EditTel, "Edit13"},
                                                    {EditFax, "Edit14"},
                                                    {ComboTerm, "ComboBox1"},
                                                    {EditDueDate, "DBEdit4"},
                                                    {EditBillDiscount, "DBEdit6"},
                                                    {PrintButtons[0], "SpeedButton9"},
                                                    {PrintButtons[1], "SpeedButton10"},
                                                    {PrintButtons[2], "SpeedButton7"},
                                                    {LabelCustNo, "Label17"},
                                                    {LabelCustName, "Label2"},
                                                    {LabelRef, "Label8"},
                                                    {LabelQty, "Label22"},
                                                    {LabelPrice, "Label27"},
                                                    {EditInvNo, "DBEdit2"},
                                                    {EditInvDate, "DBEdit1"},
                                                    {ComboSale, "ComboBox3"},
                                                    {EditRef, "DBEdit3"}};
  // An object has one name, so the one given while building is lost: a search for "Edit_CustName"
  // finds nothing afterwards, while "Edit3" finds the field.
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));
  // Undoes the hiding in BuildHeaderFields, captions included.
  for (QWidget* shown : {static_cast<QWidget*>(LabelTerm), static_cast<QWidget*>(ComboTerm),
                         static_cast<QWidget*>(LabelDueDate), static_cast<QWidget*>(EditDueDate)})
    shown->show();
  // By default an editable combo box adds the typed text to its list on Enter; with NoInsert the
  // list keeps to kPaymentTerms.
  ComboTerm->setInsertPolicy(QComboBox::NoInsert);
  // The due date follows the term at once while the header is edited, and the date when its
  // field is left (a half-typed date is no date).
  connect(ComboTerm, &QComboBox::currentTextChanged, this, Guarded([this] {
            // The text also changes when the code sets it, for instance while a stored document is
            // being shown; the state check keeps that from working out a new due date.
            if (state_ != TEditState::kNormal) UpdateDueDate();
          }));
  // Enter walks the header: date, term, due date, staff, reference, bill discount, save.
  connect(EditInvDate, &QLineEdit::returnPressed, ComboTerm, [this] { ComboTerm->setFocus(); });
  // Typing a term and pressing Enter, or picking one from the list as connected next, both end in
  // TermEnter.
  connect(ComboTerm->lineEdit(), &QLineEdit::returnPressed, this, Guarded([this] { TermEnter(); }));
  connect(ComboTerm, &QComboBox::activated, this, Guarded([this] { TermEnter(); }));
  connect(EditDueDate, &QLineEdit::returnPressed, ComboSale, [this] { ComboSale->setFocus(); });
  // activated is emitted for a choice by the user and not when the code selects an entry, so
  // showing a document does not pull the focus to the reference.
  connect(ComboSale, &QComboBox::activated, EditRef, [this] { EditRef->setFocus(); });
  // Where the bill discount is hidden, Enter goes straight to the save button. The cast gives both
  // branches of the conditional one type.
  connect(EditRef, &QLineEdit::returnPressed, this, [this] {
    (EditBillDiscount->isHidden() ? static_cast<QWidget*>(Button88) : EditBillDiscount)->setFocus();
  });
  // With no document being added or edited there is nothing to save, so Enter leaves the focus
  // where it is.
  connect(EditBillDiscount, &QLineEdit::returnPressed, Button88, [this] {
    if (state_ != TEditState::kNormal) Button88->setFocus();
  });
  // An event filter sees the events of the one object it is installed on, so the line edit inside
  // the term box has to be named beside the box itself.
  for (QObject* watched : {static_cast<QObject*>(ComboSale), static_cast<QObject*>(ComboTerm),
                           static_cast<QObject*>(ComboTerm->lineEdit())})
    watched->installEventFilter(this);
}

}  // namespace sdb::app
