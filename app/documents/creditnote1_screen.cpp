// The credit-note window's screen, built page by page.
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

#include "app/documents/creditnote1.h"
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

// The order of the calls matters. BuildHeaderFields makes header_columns_, which BuildTotals then
// fills; the line panel is made after the line grid, because Qt stacks later children above
// earlier ones and the panel has to cover the grid; and ConnectHandlers comes after all of them,
// since it uses pointers to widgets that the other steps create.
void Tcreditnote1::BuildScreen() {
  auto* layout = new QVBoxLayout(this);
  const TDocumentToolbar bar = AddDocumentToolbar(this, layout, TDocumentWindow::kCreditNote);
  Panel2 = bar.Bar;
  // The selector names the bar itself, so the grey does not spread to the buttons inside it. It
  // matches only while the bar's object name is Panel2.
  Panel2->setStyleSheet(QStringLiteral("#Panel2 { background-color: #c0c0c0 }"));  // 12632256
  SpeedButton11 = bar.CarryOver;
  SpeedButton8 = bar.Save;
  // The print buttons' names are not in number order: SpeedButton7 is the third slot. The toolbar
  // table in document_pages.cpp lists the names in the same order, so change both together.
  SpeedButton9 = bar.Print[0];
  SpeedButton10 = bar.Print[1];
  SpeedButton7 = bar.Print[2];
  DBNavigator1 = bar.Navigator;
  Shape2 = bar.Lamp;
  frame_ = AddPageFrame(this, layout, Panel2, "TabSheet1", PageControl1, TabSheet1);
  BuildHeaderFields();
  BuildTotals();
  BuildLineGrid();
  BuildLinePanel();
  // The nullptr means that this page gets no heading label above its search fields.
  Inv_Seek = AddDocumentSearchPage(PageControl1, {"Inv_Seek", nullptr, "Edit19", "DBGrid4", "ลูกค้า"},
                                   master_source_);
  fine_cust_mobile = AddPartySearchPage(
      PageControl1, {"fine_cust_mobile", "Edit_MemberSearch", "DBGrid_Member", false, false, true},
      cust_source_);
  ConnectHandlers();
  // Following starts only after the widgets exist, so a move in the document list cannot reach
  // MasterDataChange on a half-built screen.
  master_moves_ = FollowListMoves(this, master_source_, [this] { MasterDataChange(); });
  // ShowColumns made this model without a data source, so the line grid has columns but no rows
  // until this call.
  lines_model_->SetDataSource(lines_source_);
}

// Qt's default Tab order is the order in which widgets are created, while their place on screen
// comes from the grid rows. That is why the fields are made in one order and laid out in another.
// Moving a creation line changes the Tab order even if the picture stays the same.
void Tcreditnote1::BuildHeaderFields() {
  // The number, the date and the member on the left; the term, due date, staff, discount and
  // reason beside them; the totals on the right (BuildTotals).
  header_columns_ = AddHeaderColumns(frame_.Main);
  QGridLayout* grid = header_columns_.Party;
  // The number and the date take the first row; the member's fields are made first, as their
  // Tab order has it.
  int row = 1;
  // Starting at row 1 leaves row 0 free for the number and date. The code takes row 1, the name
  // row 2, the address rows 3 and 4, province and postcode row 5, and telephone and fax row 6.
  AddPartyFields(TabSheet1, grid, row,
                 {"Edit2", "Edit3", "Edit4", "Edit9", "Edit11", "Edit12", "Edit13", "Edit14",
                  "Label17", "Label2"},
                 {&Edit2, &Edit3, &Edit4, &Edit9, &Edit11, &Edit12, &Edit13, &Edit14},
                 {&Label17, &Label2});
  // This list's order is the Tab order after the party fields: number, date, due date, bill
  // discount, then the reference field.
  const std::pair<QLineEdit**, const char*> header_edits[] = {{&DBEdit2, "DBEdit2"},
                                                              {&DBEdit1, "DBEdit1"},
                                                              {&DBEdit4, "DBEdit4"},
                                                              {&DBEdit6, "DBEdit6"},
                                                              {&DBEdit3, "DBEdit3"}};
  for (const auto& [edit, name] : header_edits) *edit = MakeEdit(TabSheet1, name);
  DBEdit3->setMaxLength(100);
  ComboBox1 = new QComboBox(TabSheet1);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(true);
  for (const char* term : kPaymentTerms) ComboBox1->addItem(QString::fromUtf8(term));
  ComboBox3 = new QComboBox(TabSheet1);
  ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
  // The staff box must stay editable: ShowStaffName puts a name that is not in the list into the
  // edit text, which Qt ignores for a box that is not editable.
  ComboBox3->setEditable(true);
  Label6 = MakeLabel(TabSheet1, "Label6");
  Label8 = MakeLabel(TabSheet1, "Label8");
  LabelBillDiscount = MakeLabel(TabSheet1, "Label_BillDiscount", QStringLiteral("ส่วนลดรวม (บาท)"));
  Image1 = MakeLabel(TabSheet1, "Image1");
  // Back to the row left free above the party fields. The counter is reset again below for the
  // side column, which counts its own rows.
  row = 0;
  AddNumberAndDate(TabSheet1, grid, row, DBEdit2, DBEdit1);
  grid = header_columns_.Side;
  row = 0;
  AddSideField(TabSheet1, grid, row, QStringLiteral("การชำระเงิน"), ComboBox1, THeld::kTerm);
  AddSideField(TabSheet1, grid, row, QStringLiteral("วันครบชำระ"), DBEdit4, THeld::kDate);
  // Label6 and Label8 are kept as members and get no text here, so these calls use the overload
  // that takes a ready label instead of a caption.
  AddSideField(grid, row, Label6, ComboBox3, THeld::kStaffName);
  AddSideField(grid, row, LabelBillDiscount, DBEdit6, THeld::kAmount);
  AddSideField(grid, row, Label8, DBEdit3, THeld::kReference);
  grid->addWidget(Image1, row++, 1);
  // The fields fill rows 0 to 4 and the image row 5. The empty row 6 takes the spare height, which
  // keeps the fields together at the top.
  grid->setRowStretch(row, 1);
}

// The three arrays run in parallel: entry i gives the caption, object name and member of row i.
// The values are labels, so the user cannot type over a total. Needs header_columns_ from
// BuildHeaderFields.
void Tcreditnote1::BuildTotals() {
  QGridLayout* totals = header_columns_.Totals;
  const char* captions[5] = {"มูลค่าเดิม", "มูลค่าที่ถูกต้อง", "มูลค่าลดหนี้", "ภาษี", "รวมสุทธิ"};
  const char* names[5] = {"Edit_OldValue", "Edit_Corrected", "Edit_Credit", "Edit_Vat", "Edit_Net"};
  QLabel** values[5] = {&EditOldValue, &EditCorrected, &EditCredit, &EditVat, &EditNet};
  for (int i = 0; i < 5; ++i) {
    *values[i] = MakeLabel(TabSheet1, names[i]);
    // Room for a full amount is kept from the start, so the column does not shift as the figures
    // grow.
    HoldRoomFor(*values[i], THeld::kAmount);
    totals->addWidget(new QLabel(QString::fromUtf8(captions[i]), TabSheet1), i, 0);
    totals->addWidget(*values[i], i, 1);
  }
  totals->setRowStretch(5, 1);
}

void Tcreditnote1::BuildLineGrid() {
  DBGrid2 = new QTableView(TabSheet1);
  DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
  // Columns given AmountText show two decimals, the credited quantity included; the others are
  // left to the model's default display.
  lines_model_ = ShowColumns(
      DBGrid2,
      {HeldColumn("INV_REF", QStringLiteral("อ้างถึง"), THeld::kDocumentNumber),
       HeldColumn("PRO_NO", QStringLiteral("รหัสสินค้า"), THeld::kProductCode),
       HeldColumn("PRO_NAME", QStringLiteral("ชื่อสินค้า"), THeld::kProductName),
       HeldColumn("PRO_RESULT", QStringLiteral("ขาย/ฝาก"), THeld::kQuantity),
       HeldColumn("PRO_SALE", QStringLiteral("ขายได้"), THeld::kAmount),
       HeldColumn("PRO_QTY", QStringLiteral("ลดหนี้"), THeld::kQuantity, AmountText),
       HeldColumn("PRO_UNIT", QStringLiteral("หน่วยนับ"), THeld::kUnit),
       HeldColumn("UNIT_PRICE", QStringLiteral("ราคา/หน่วย"), THeld::kAmount, AmountText),
       HeldColumn("DISCOUNT", QStringLiteral("ลด%"), THeld::kPercent),
       HeldColumn("PRICE", QStringLiteral("เป็นเงิน"), THeld::kAmount, AmountText),
       HeldColumn("WARN_DATE", QStringLiteral("ระยะประกัน"), THeld::kDate),
       HeldColumn("ATTRIB2", QStringLiteral("รายละเอียด 2"), THeld::kDetail),
       HeldColumn("ATTRIB", QStringLiteral("รายละเอียด / SN"), THeld::kDetail)},
      this);
  // These are positions in the list above: PRO_RESULT, PRO_UNIT, WARN_DATE, ATTRIB2 and ATTRIB.
  // Inserting or moving a column there means renumbering them here.
  for (int hidden : {3, 6, 10, 11, 12}) DBGrid2->setColumnHidden(hidden, true);
  // No click or key opens an editor in a cell.
  DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The grid takes the height the window has beyond the header and the buttons.
  frame_.Main->addWidget(DBGrid2, 1);
  auto* line_buttons = new QHBoxLayout;
  BitBtn1 = MakeButton(TabSheet1, line_buttons, "BitBtn1", QStringLiteral("เพิ่ม"));
  BitBtn1->setToolTip(QStringLiteral("เพิ่มรายการ"));
  BitBtn3 = MakeButton(TabSheet1, line_buttons, "BitBtn3", QStringLiteral("แก้ไข"));
  BitBtn2 = MakeButton(TabSheet1, line_buttons, "BitBtn2", QStringLiteral("ลบ"));
  BitBtn2->setToolTip(QStringLiteral("ลบรายการ"));
  Shape1 = MakeLabel(TabSheet1, "Shape1");
  line_buttons->addWidget(Shape1);
  Shape3 = MakeLabel(TabSheet1, "Shape3");
  line_buttons->addWidget(Shape3);
  frame_.Main->addLayout(line_buttons);
}

// The panel belongs to the page but to no layout of it, so showing it does not push the other
// widgets aside.
void Tcreditnote1::BuildLinePanel() {
  // The line panel lies over the line grid.
  QGridLayout* panel = AddOverlayPanel(TabSheet1, "Panel8", Panel8);
  MaskEdit2 = MakeEdit(Panel8, "MaskEdit2");
  // With no layout given, MakeButton leaves the placing to the grid calls further down.
  Button10 = MakeButton(Panel8, nullptr, "Button10", QStringLiteral("ค้นหา"));
  Button11 = MakeButton(Panel8, nullptr, "Button11", QStringLiteral("ดูทั้งหมด"));
  RadioGroup1[0] = new QRadioButton(QStringLiteral("รหัสสินค้า"), Panel8);
  RadioGroup1[1] = new QRadioButton(QStringLiteral("ชื่อสินค้า"), Panel8);
  // Both buttons share Panel8 as parent, so Qt lets just one be checked at a time; searching
  // starts by product code.
  RadioGroup1[0]->setChecked(true);
  Label14 = MakeLabel(Panel8, "Label14", QStringLiteral("รหัสสินค้า "));
  MaskEdit1 = MakeEdit(Panel8, "MaskEdit1");
  MaskEdit1->setToolTip(QStringLiteral("( กด Enter  'ว่าง' ใส่สินค้าที่ไม่ต้องการตัด Stock )"));
  DBGrid3 = new QTableView(Panel8);
  DBGrid3->setObjectName(QStringLiteral("DBGrid3"));
  // The pick list is a plain item model that starts empty, not a view on a dataset. Its four
  // columns must stay in step with the headings and with the widths held below.
  picks_model_ = new QStandardItemModel(0, 4, this);
  picks_model_->setHorizontalHeaderLabels({QStringLiteral("อ้างถึงเลขใบสำคัญ"),
                                           QStringLiteral("รหัสสินค้า"), QStringLiteral("ชื่อสินค้า"),
                                           QStringLiteral("จำนวน")});
  DBGrid3->setModel(picks_model_);
  HoldGridColumns(DBGrid3, {THeld::kDocumentNumber, THeld::kProductCode, THeld::kProductName,
                            THeld::kQuantity});
  DBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Image2 = MakeLabel(Panel8, "Image2");
  Label13 = MakeLabel(Panel8, "Label13");
  // Hidden on its own account, so showing Panel8 does not bring it back; it needs its own show
  // call.
  Label13->hide();
  const std::pair<QLineEdit**, const char*> line_edits[] = {{&Edit5, "Edit5"},   {&Edit8, "Edit8"},
                                                            {&Edit15, "Edit15"}, {&Edit7, "Edit7"},
                                                            {&Edit10, "Edit10"}, {&Edit6, "Edit6"}};
  for (const auto& [edit, name] : line_edits) *edit = MakeEdit(Panel8, name);
  // Read-only still lets the field take the focus, so it keeps its place in the Enter moves.
  Edit7->setReadOnly(true);
  Button1 = MakeButton(Panel8, nullptr, "Button1", QStringLiteral("ยกเลิก"));
  Button2 = MakeButton(Panel8, nullptr, "Button2", QStringLiteral("ตกลง"));
  int prow = 0;
  // prow is captured by reference, so these calls and the direct addWidget calls share one row
  // count. Where two widgets share a row, only the last one placed may advance it.
  auto padd = [panel, &prow, this](const char* caption, QWidget* w, QWidget* extra = nullptr) {
    panel->addWidget(new QLabel(QString::fromUtf8(caption), Panel8), prow, 0);
    panel->addWidget(w, prow, 1);
    if (extra != nullptr) panel->addWidget(extra, prow, 2);
    ++prow;
  };
  padd("เลขใบสำคัญ", MaskEdit2, Button10);
  panel->addWidget(Button11, prow++, 2);
  panel->addWidget(RadioGroup1[0], prow, 0);
  panel->addWidget(RadioGroup1[1], prow++, 1);
  panel->addWidget(Label14, prow, 0);
  panel->addWidget(MaskEdit1, prow++, 1);
  panel->addWidget(DBGrid3, prow++, 0, 1, 3);
  panel->addWidget(Image2, prow, 0);
  panel->addWidget(Label13, prow++, 1);
  padd("มูลค่าเดิม", Edit5);
  padd("จำนวนที่ขายได้", Edit8);
  padd("จำนวนลดหนี้", Edit15);
  padd("หน่วยนับ", Edit7);
  padd("ราคา/หน่วย", Edit10);
  padd("ลด %", Edit6);
  panel->addWidget(Button1, prow, 0);
  panel->addWidget(Button2, prow++, 1);
  // Without this the panel would appear together with the window and cover the lines.
  Panel8->hide();
}

// Each connection made here has a widget or the window as its context object, so Qt drops it when
// that object is destroyed.
void Tcreditnote1::ConnectHandlers() {
  ConnectDocumentHandlers(this, Inv_Seek, fine_cust_mobile);
  for (QRadioButton* kind : RadioGroup1)
    connect(kind, &QRadioButton::clicked, this, Guarded([this] { RadioGroup1Click(); }));
  ConnectClicks<Tcreditnote1>(this, {{SpeedButton11, &Tcreditnote1::SpeedButton11Click},
                                     {SpeedButton8, &Tcreditnote1::SpeedButton8Click},
                                     {SpeedButton9, &Tcreditnote1::SpeedButton9Click},
                                     {Button10, &Tcreditnote1::Button10Click},
                                     {Button11, &Tcreditnote1::Button11Click}});
  // Qt emits activated only when the user picks an entry. Filling a box or setting its index from
  // code does not run the handler.
  for (QComboBox* box : {ComboBox1, ComboBox3})
    connect(box, &QComboBox::activated, this, Guarded([this] { ComboBox1Click(); }));
  // editingFinished comes on Enter as well as when the focus leaves, so the handler runs either
  // way. The next connection moves on to the due date, but only while a document is being added or
  // edited.
  connect(DBEdit1, &QLineEdit::editingFinished, this, Guarded([this] { DBEdit1Exit(); }));
  connect(DBEdit1, &QLineEdit::returnPressed, DBEdit4, [this] {
    if (state_ != TEditState::kNormal) DBEdit4->setFocus();
  });
  connect(Inv_Seek, &TSearchPanel::entered, this, Guarded([this] { Edit19KeyPress(); }));
  connect(Inv_Seek, &TSearchPanel::rowClicked, this, Guarded([this] { DBGrid4CellClick(); }));
  // Activating a row does what a click does, then puts the focus on the page's first button, the
  // one that returns to the main page.
  connect(Inv_Seek, &TSearchPanel::rowActivated, this, Guarded([this] {
            DBGrid4CellClick();
            Inv_Seek->Button(0)->setFocus();
          }));
  connect(DBGrid3, &QTableView::clicked, this, Guarded([this] { DBGrid3CellClick(); }));
  connect(fine_cust_mobile, &TSearchPanel::entered, this, Guarded([this] { MemberSearchEnter(); }));
  DBGrid2->installEventFilter(this);
  // Enter moves through the panel.
  const std::pair<QLineEdit*, QWidget*> moves[] = {
      {Edit5, Edit8},  {Edit8, Edit15},  {Edit15, Button2},     {Edit7, Edit10},
      {Edit10, Edit6}, {Edit6, Button2}, {MaskEdit1, Button10}, {MaskEdit2, Button10}};
  // There are two routes to the OK button: original value, quantity sold, credited quantity; and
  // unit, price, discount. Enter on the credited quantity therefore skips price and discount.
  for (const auto& [from, to] : moves) {
    QWidget* next = to;
    connect(from, &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
  }
}

}  // namespace sdb::app
