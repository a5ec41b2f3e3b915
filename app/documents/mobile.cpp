#include "app/documents/mobile.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "app/documents/core/account_balance.h"
#include "app/documents/core/document_mode.h"
#include "app/documents/core/document_numbering.h"
#include "app/documents/core/document_rows.h"
#include "app/documents/core/document_stock.h"
#include "app/documents/core/document_totals.h"
#include "app/documents/document_print.h"
#include "app/documents/instock.h"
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

// The party record of the window.
struct Tmobile::TParty {
  std::string Code, Name, Card, Birth, Group, Term, Add1, Add2, Add4, Zip, Tel, Fax;  // cp874
  int Level = 5;
  int64_t Discount = 0;  // ten-thousandths
};

namespace {

const QString kWalkInName = QStringLiteral("สด");
constexpr const char* kMsgFinishDocumentFirst = "กด บันทึก หรือ ไม่บันทึก ใบนี้ก่อน จึงเพิ่มใบใหม่ได้...";
const QString kNotFoundParty = QStringLiteral("ไม่พบ รหัสลูกค้านี้..");
const QString kLamps[3] = {QStringLiteral("yellow"), QStringLiteral("blue"), QStringLiteral("green")};

// The 16 payment terms.
const std::array<const char*, 16> kTerms = {"สด",    "3 ว.",  "7 ว.",  "15 ว.", "30 ว.", "45 ว.",
                                            "60 ว.", "90 ว.", "120 ว.", "0 ด.", "1 ด.", "2 ด.",
                                            "3 ด.",  "4 ด.",  "5 ด.",  "6 ด."};

void SetLamp(QLabel* lamp, const QString& colour) {
  lamp->setProperty("lamp", colour);
  lamp->setStyleSheet(QStringLiteral("background-color: %1").arg(colour));
}

QString Money(int64_t satang) { return QString::fromStdString(FormatSatang("##,###,##0.00", satang)); }

// A number of a text field as ten-thousandths (the field was checked with IsValidNumber).
int64_t TicksOf(const QString& text) { return RoundToScale(StrToFloat(text.trimmed().toStdString()), 4); }
// TicksOf, or `fallback` for a text that is no number.
int64_t TicksOr(const QString& text, int64_t fallback) {
  try {
    return TicksOf(text);
  } catch (const std::exception&) {
    return fallback;
  }
}

// Ten-thousandths as the editor shows a quantity or price ("3", "12.5").
QString TicksText(int64_t ticks) { return QString::fromStdString(FormatScaled("0.####", ticks, 4)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation and the screen
// ---------------------------------------------------------------------------------------------

Tmobile::Tmobile(const TDatabaseSettings& settings, QWidget* parent)
    : Tmobile(settings, TWindowPolicy{}, parent) {}

Tmobile::Tmobile(const TDatabaseSettings& settings, TWindowPolicy policy, QWidget* parent)
    : TMdiChildWindow(QString::fromLatin1(policy.ClassName), parent),
      policy_(policy),
      party_(std::make_unique<TParty>()) {
  mode_ = AppState().DocKind;
  trans_kind_ = AppState().TransKind;
  BeginSetup();
  MakeDatabase("d_mobile", settings, "Database1");
  EndSetup();
  settings_ = NamedQuery("Query_Sys");
  list_ = NamedQuery("Query_Master");
  list_source_ = SourceOf(list_);
  lines_ = NamedQuery("Query_Detail");
  lines_source_ = SourceOf(lines_);
  staff_ = NamedQuery("Query_Sale");
  parties_ = NamedQuery("Query_Cust");
  parties_source_ = SourceOf(parties_);
  party_row_ = NamedQuery("Query_CustRow");
  products_ = NamedQuery("Query_Product");
  products_source_ = SourceOf(products_);
  product_ = NamedQuery("Query_ProductRow");
  search_ = NamedQuery("Query_Search");
  search_source_ = SourceOf(search_);
  earlier_ = NamedQuery("Query_Earlier");
  earlier_source_ = SourceOf(earlier_);
  scratch_ = NamedQuery("Query_Temp");
  BuildScreen();
  if (policy_.PurchaseHeader) SetUpPurchaseHeader();
  move(2, 1);
  Toolbar->hide();
  Pages->hide();
  if (policy_.MemberTarget) previous_target_ = SetMemberPickTarget(this);
}

Tmobile::~Tmobile() {
  if (MemberPickTarget() == this) SetMemberPickTarget(previous_target_);
  delete list_moves_;
  list_moves_ = nullptr;
  for (TDatasetTableModel* model :
       {list_model_, lines_model_, parties_model_, products_model_, search_model_, earlier_model_})
    if (model != nullptr) model->SetDataSource(nullptr);
  Navigator->SetDataSource(nullptr);
  core_.reset();
  FreeComponents();
}

void Tmobile::BuildScreen() {
  auto* layout = new QVBoxLayout(this);
  Toolbar = new QWidget(this);
  Toolbar->setObjectName(QStringLiteral("Panel_Toolbar"));
  auto* bar = new QHBoxLayout(Toolbar);
  SpeedButton1 = MakeButton(Toolbar, bar, "SpeedButton1", QStringLiteral("เ&พิ่ม"));
  SpeedButton4 = MakeButton(Toolbar, bar, "SpeedButton4", QStringLiteral("แ&ก้ไข"));
  SpeedButton3 = MakeButton(Toolbar, bar, "SpeedButton3", QStringLiteral("&ลบ"));
  Button88 = MakeButton(Toolbar, bar, "Button88", QStringLiteral("บัน&ทึก"));
  SpeedButton6 = MakeButton(Toolbar, bar, "SpeedButton6", QStringLiteral("ไ&ม่บันทึก"));
  SpeedButton5 = MakeButton(Toolbar, bar, "SpeedButton5", QString());
  SpeedButton5->setToolTip(QStringLiteral("ค้นหา"));
  for (int i = 0; i < 3; ++i) {
    const std::string name = "PrintButton" + std::to_string(i + 1);
    PrintButtons[i] = MakeButton(Toolbar, bar, name.c_str(), QString());
  }
  SpeedButton2 = MakeButton(Toolbar, bar, "SpeedButton2", QStringLiteral("เ&ลิก"));
  Navigator = new TDbNavigator(nullptr, Toolbar);
  Navigator->setObjectName(QStringLiteral("DBNavigator1"));
  bar->addWidget(Navigator);
  HeaderLamp = MakeLabel(Toolbar, "Shape_Header");
  bar->addWidget(HeaderLamp);
  layout->addWidget(Toolbar);

  Pages = new QStackedWidget(this);
  Pages->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(Pages);

  // --- Main page ---
  MainPage = new QWidget(Pages);
  MainPage->setObjectName(QStringLiteral("TabSheet_Main"));
  auto* main = new QVBoxLayout(MainPage);
  auto* grid = new QGridLayout;
  EditInvNo = MakeEdit(MainPage, "Edit_InvNo");
  EditInvDate = MakeEdit(MainPage, "Edit_InvDate");
  Edit2 = MakeEdit(MainPage, "Edit2");
  Edit2->setMaxLength(13);
  EditCustName = MakeEdit(MainPage, "Edit_CustName");
  EditAdd1 = MakeEdit(MainPage, "Edit_Add1");
  EditAdd2 = MakeEdit(MainPage, "Edit_Add2");
  EditAdd4 = MakeEdit(MainPage, "Edit_Add4");
  EditZip = MakeEdit(MainPage, "Edit_Zip");
  EditTel = MakeEdit(MainPage, "Edit_Tel");
  EditFax = MakeEdit(MainPage, "Edit_Fax");
  EditRef = MakeEdit(MainPage, "Edit_Ref");
  EditDueDate = MakeEdit(MainPage, "Edit_DueDate");
  EditBillDiscount = MakeEdit(MainPage, "Edit_BillDiscount");
  LabelCustNo = MakeLabel(MainPage, "Label_CustNo");
  LabelCustName = MakeLabel(MainPage, "Label_CustName");
  LabelRef = MakeLabel(MainPage, "Label_Ref");
  LabelBillDiscount = MakeLabel(MainPage, "Label_BillDiscount", QStringLiteral("ส่วนลดรวม (บาท)"));
  ComboSale = new QComboBox(MainPage);
  ComboSale->setObjectName(QStringLiteral("ComboBox_Sale"));
  ComboTerm = new QComboBox(MainPage);
  ComboTerm->setObjectName(QStringLiteral("ComboBox_Term"));
  ComboTerm->setEditable(true);
  for (const char* term : kTerms) ComboTerm->addItem(QString::fromUtf8(term));
  ComboTerm->hide();
  EditDueDate->hide();
  LabelBalance = MakeLabel(MainPage, "Label_Balance", QStringLiteral("0.00"));
  LabelMemberType = MakeLabel(MainPage, "Label_MemberType");
  Button10 = MakeButton(MainPage, nullptr, "Button10", QStringLiteral("เพิ่ม"));
  Button18 = MakeButton(MainPage, nullptr, "Button18", QStringLiteral("เปิดลิ้นชักเก็บเงิน"));
  HeaderPicture = MakeLabel(MainPage, "Image_Business");
  int row = 0;
  auto add = [grid, &row, this](const QString& caption, QWidget* w, QWidget* extra = nullptr) {
    grid->addWidget(new QLabel(caption, MainPage), row, 0);
    grid->addWidget(w, row, 1);
    if (extra != nullptr) grid->addWidget(extra, row, 2);
    ++row;
  };
  add(QStringLiteral("ใบสำคัญเลขที่"), EditInvNo, HeaderLamp == nullptr ? nullptr : nullptr);
  add(QStringLiteral("วันที่"), EditInvDate);
  grid->addWidget(LabelCustNo, row, 0);
  grid->addWidget(Edit2, row, 1);
  grid->addWidget(Button10, row++, 2);
  grid->addWidget(LabelCustName, row, 0);
  grid->addWidget(EditCustName, row++, 1);
  add(QStringLiteral("ที่อยู่"), EditAdd1);
  add(QString(), EditAdd2);
  add(QStringLiteral("จังหวัด"), EditAdd4);
  add(QStringLiteral("รหัสไปรษณีย์"), EditZip);
  add(QStringLiteral("โทร."), EditTel);
  add(QStringLiteral("FAX"), EditFax);
  add(QStringLiteral("พนักงาน"), ComboSale);
  grid->addWidget(LabelRef, row, 0);
  grid->addWidget(EditRef, row++, 1);
  grid->addWidget(LabelBillDiscount, row, 0);
  grid->addWidget(EditBillDiscount, row++, 1);
  add(QStringLiteral("เงินที่มี"), LabelBalance, LabelMemberType);
  grid->addWidget(Button18, row, 0);
  grid->addWidget(HeaderPicture, row++, 1);
  // The payment term and the due date, each under its caption (shown by the purchase windows).
  LabelTerm = MakeLabel(MainPage, "Label_Term", QStringLiteral("การชำระเงิน"));
  LabelDueDate = MakeLabel(MainPage, "Label_DueDate", QStringLiteral("วันครบชำระ"));
  LabelTerm->hide();
  LabelDueDate->hide();
  grid->addWidget(LabelTerm, row, 0);
  grid->addWidget(ComboTerm, row++, 1);
  grid->addWidget(LabelDueDate, row, 0);
  grid->addWidget(EditDueDate, row++, 1);
  main->addLayout(grid);

  auto* totals = new QGridLayout;
  LabelTotal = MakeLabel(MainPage, "Label_Total");
  LabelDiscount = MakeLabel(MainPage, "Label_Discount");
  LabelTax = MakeLabel(MainPage, "Label_Tax");
  LabelSumTotal = MakeLabel(MainPage, "Label_SumTotal");
  CaptionDiscount = MakeLabel(MainPage, "Caption_Discount", QStringLiteral("ส่วนลดรวม"));
  CaptionTax = MakeLabel(MainPage, "Caption_Tax", QStringLiteral("ภาษี"));
  QLabel* captions[4] = {new QLabel(QStringLiteral("รวม"), MainPage), CaptionDiscount, CaptionTax,
                         new QLabel(QStringLiteral("รวมสุทธิ"), MainPage)};
  QLabel* values[4] = {LabelTotal, LabelDiscount, LabelTax, LabelSumTotal};
  for (int i = 0; i < 4; ++i) {
    totals->addWidget(captions[i], i, 0);
    totals->addWidget(values[i], i, 1);
    totals->addWidget(new QLabel(QStringLiteral("บาท"), MainPage), i, 2);
  }
  main->addLayout(totals);

  LineGrid = new QTableView(MainPage);
  LineGrid->setObjectName(QStringLiteral("DBGrid1"));
  QStringList line_columns = {QStringLiteral("PRO_NO"),   QStringLiteral("PRO_NAME"),
                              QStringLiteral("PRO_QTY"),  QStringLiteral("PRO_UNIT"),
                              QStringLiteral("UNIT_PRICE"), QStringLiteral("DISCOUNT"),
                              QStringLiteral("PRICE")};
  QStringList line_headers = {QStringLiteral("รหัสสินค้า"), QStringLiteral("ชื่อสินค้า"),
                              QStringLiteral("จำนวน"),     QStringLiteral("หน่วยนับ"),
                              QStringLiteral("ราคา/หน่วย"), QStringLiteral("ลด%"),
                              QStringLiteral("เป็นเงิน")};
  // The receive window shows what the order lines carry beyond the amounts: the warranty, the
  // second detail and the serial number.
  if (policy_.ListsOrders) {
    line_columns << QStringLiteral("WARN_DATE") << QStringLiteral("ATTRIB2")
                 << QStringLiteral("ATTRIB");
    line_headers << QStringLiteral("ระยะประกัน") << QStringLiteral("รายละเอียด 2")
                 << QStringLiteral("รายละเอียด / SN");
  }
  lines_model_ = new TDatasetTableModel(nullptr, line_columns, this);
  for (int i = 0; i < line_headers.size(); ++i) lines_model_->SetHeader(i, line_headers[i]);
  lines_model_->SetFormatter(6, [](const TSDBField& field) {
    return QString::fromStdString(FormatSatang("###,###,##0.00", SatangFromDouble(field.AsFloat())));
  });
  LineGrid->setModel(lines_model_);
  LineGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  main->addWidget(LineGrid);
  auto* line_buttons = new QHBoxLayout;
  BitBtn1 = MakeButton(MainPage, line_buttons, "BitBtn1", QStringLiteral("เพิ่ม"));
  BitBtn2 = MakeButton(MainPage, line_buttons, "BitBtn2", QStringLiteral("ลบ"));
  BitBtn3 = MakeButton(MainPage, line_buttons, "BitBtn3", QStringLiteral("แก้ไข"));
  main->addLayout(line_buttons);
  Pages->addWidget(MainPage);

  // --- Line editor (over the line grid) ---
  LineEditor = new QWidget(MainPage);
  LineEditor->setObjectName(QStringLiteral("Panel_LineEditor"));
  LineEditor->setAutoFillBackground(true);
  auto* editor = new QGridLayout(LineEditor);
  LineLamp = MakeLabel(LineEditor, "Shape_Line");
  LabelProduct = MakeLabel(LineEditor, "Label_Product", QStringLiteral("รหัสสินค้า "));
  MaskEdit1 = MakeEdit(LineEditor, "MaskEdit1");
  MaskEdit1->setToolTip(QStringLiteral("( กด Enter  'ว่าง' ใส่สินค้าที่ไม่ต้องการตัด Stock )"));
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(new QLabel(QStringLiteral("ค้นหาโดย"), LineEditor));
  const QString kind_captions[3] = {QStringLiteral("รหัสสินค้า"), QStringLiteral("ชื่อสินค้า"),
                                    QStringLiteral("กลุ่มสินค้า")};
  for (int i = 0; i < 3; ++i) {
    ProductKinds[i] = new QRadioButton(kind_captions[i], LineEditor);
    kinds->addWidget(ProductKinds[i]);
  }
  ProductKinds[0]->setChecked(true);
  DBGrid3 = new QTableView(LineEditor);
  DBGrid3->setObjectName(QStringLiteral("DBGrid3"));
  products_model_ = new TDatasetTableModel(
      nullptr, {QStringLiteral("PRO_NO"), QStringLiteral("PRO_NAME"), QStringLiteral("PRO_GROUP")}, this);
  DBGrid3->setModel(products_model_);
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
  EditWarn->setReadOnly(true);
  EditStock = MakeEdit(LineEditor, "Edit_Stock");
  EditStock->setReadOnly(true);
  LabelStock = MakeLabel(LineEditor, "Label_Stock", QStringLiteral("คงเหลือ"));
  StockLamp = MakeLabel(LineEditor, "Shape_Stock");
  ProductPicture = MakeLabel(LineEditor, "Image_Product");
  PictureCaption = MakeLabel(LineEditor, "Label_Picture");
  int r = 0;
  editor->addWidget(LineLamp, r, 0);
  editor->addWidget(LabelProduct, r, 1);
  editor->addWidget(MaskEdit1, r++, 2);
  editor->addLayout(kinds, r++, 1, 1, 2);
  editor->addWidget(DBGrid3, r++, 1, 1, 2);
  auto pair = [editor, &r, this](QWidget* caption, QWidget* field) {
    editor->addWidget(caption, r, 1);
    editor->addWidget(field, r++, 2);
  };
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
  ButtonRefresh = MakeButton(LineEditor, editor_buttons, "Button_Refresh", QStringLiteral("Refresh"));
  Button12 = MakeButton(LineEditor, editor_buttons, "Button12", QStringLiteral("ราคาเดิม"));
  editor->addLayout(editor_buttons, r++, 1, 1, 2);
  EarlierPanel = new QWidget(LineEditor);
  EarlierPanel->setObjectName(QStringLiteral("Panel_Earlier"));
  auto* earlier = new QVBoxLayout(EarlierPanel);
  EarlierGrid = new QTableView(EarlierPanel);
  EarlierGrid->setObjectName(QStringLiteral("DBGrid_Earlier"));
  earlier_model_ = new TDatasetTableModel(nullptr, {}, this);
  EarlierGrid->setModel(earlier_model_);
  earlier->addWidget(EarlierGrid);
  auto* earlier_buttons = new QHBoxLayout;
  Button14 = MakeButton(EarlierPanel, earlier_buttons, "Button14", QStringLiteral("ใช้ราคานี้"));
  Button13 = MakeButton(EarlierPanel, earlier_buttons, "Button13", QStringLiteral("ยกเลิก"));
  earlier->addLayout(earlier_buttons);
  editor->addWidget(EarlierPanel, r++, 1, 1, 2);
  EarlierPanel->hide();
  LineEditor->hide();

  // --- Supervisor panel and the saved notice ---
  SupervisorPanel = new QWidget(MainPage);
  SupervisorPanel->setObjectName(QStringLiteral("Panel_Supervisor"));
  SupervisorPanel->setAutoFillBackground(true);
  auto* supervisor = new QGridLayout(SupervisorPanel);
  SupervisorUser = MakeEdit(SupervisorPanel, "Edit_SupervisorUser");
  SupervisorUser->setEchoMode(QLineEdit::Password);
  SupervisorPassword = MakeEdit(SupervisorPanel, "Edit_SupervisorPassword");
  SupervisorPassword->setEchoMode(QLineEdit::Password);
  Button16 = MakeButton(SupervisorPanel, nullptr, "Button16", QStringLiteral("เข้าใช้งาน"));
  SupervisorQuit = MakeButton(SupervisorPanel, nullptr, "Button_SupervisorQuit", QStringLiteral("เลิก"));
  RevokeButton = MakeButton(
      SupervisorPanel, nullptr, "Button_Revoke",
      QStringLiteral("อนุญาติให้แก้ไขข้อมูลได้       กดปุ่มนี้เพื่อยกเลิกการอนุญาต..."));
  supervisor->addWidget(SupervisorUser, 0, 0);
  supervisor->addWidget(SupervisorPassword, 1, 0);
  supervisor->addWidget(Button16, 2, 0);
  supervisor->addWidget(SupervisorQuit, 2, 1);
  supervisor->addWidget(RevokeButton, 3, 0, 1, 2);
  SupervisorPanel->hide();
  NoticePanel = new QWidget(MainPage);
  NoticePanel->setObjectName(QStringLiteral("Panel_Saved"));
  auto* notice = new QVBoxLayout(NoticePanel);
  notice->addWidget(new QLabel(QStringLiteral("บันทึกข้อมูลเสร็จแล้ว..."), NoticePanel));
  NoticePanel->hide();
  NoticeTimer = new QTimer(this);
  NoticeTimer->setInterval(500);

  // --- Document search page ---
  SearchPage = new QWidget(Pages);
  SearchPage->setObjectName(QStringLiteral("TabSheet_Search"));
  auto* search = new QVBoxLayout(SearchPage);
  SearchHeading = MakeLabel(SearchPage, "Label_SearchHeading");
  search->addWidget(SearchHeading);
  search->addWidget(new QLabel(QStringLiteral("  ค้นหาโดย  "), SearchPage));
  const QString search_captions[3] = {QStringLiteral("เลขใบสำคัญ"), QStringLiteral("วันที่"),
                                      QStringLiteral("ชื่อ")};
  for (int i = 0; i < 3; ++i) {
    SearchKinds[i] = new QRadioButton(search_captions[i], SearchPage);
    search->addWidget(SearchKinds[i]);
  }
  SearchKinds[0]->setChecked(true);
  SearchEdit = MakeEdit(SearchPage, "Edit_Search");
  search->addWidget(SearchEdit);
  SearchGrid = new QTableView(SearchPage);
  SearchGrid->setObjectName(QStringLiteral("DBGrid_Search"));
  search_model_ = new TDatasetTableModel(
      nullptr, {QStringLiteral("INV_NO"), QStringLiteral("INV_DATE"), QStringLiteral("CUST_NAME")}, this);
  search_model_->SetHeader(0, QStringLiteral("เลขใบสำคัญ"));
  search_model_->SetHeader(1, QStringLiteral("วันที่"));
  search_model_->SetHeader(2, QStringLiteral("ชื่อ"));
  SearchGrid->setModel(search_model_);
  search->addWidget(SearchGrid);
  Button6 = MakeButton(SearchPage, search, "Button6", QStringLiteral("กลับรายการหลัก"));
  Pages->addWidget(SearchPage);

  // --- Party search page ---
  PartyPage = new QWidget(Pages);
  PartyPage->setObjectName(QStringLiteral("TabSheet_Party"));
  auto* party = new QVBoxLayout(PartyPage);
  party->addWidget(new QLabel(QStringLiteral("ค้นหาโดย"), PartyPage));
  PartyByCode = new QRadioButton(QStringLiteral("รหัส"), PartyPage);
  PartyByName = new QRadioButton(QStringLiteral("ชื่อ"), PartyPage);
  party->addWidget(PartyByCode);
  party->addWidget(PartyByName);
  PartySearchEdit = MakeEdit(PartyPage, "Edit_PartySearch");
  party->addWidget(PartySearchEdit);
  PartyGrid = new QTableView(PartyPage);
  PartyGrid->setObjectName(QStringLiteral("DBGrid_Party"));
  parties_model_ = new TDatasetTableModel(nullptr, {QStringLiteral("CUST_NO"), QStringLiteral("CUST_NAME")}, this);
  parties_model_->SetHeader(0, QStringLiteral("รหัส"));
  parties_model_->SetHeader(1, QStringLiteral("ชื่อ"));
  PartyGrid->setModel(parties_model_);
  party->addWidget(PartyGrid);
  auto* party_buttons = new QHBoxLayout;
  Button7 = MakeButton(PartyPage, party_buttons, "Button7", QStringLiteral("ใช้ข้อมูลนี้"));
  Button3 = MakeButton(PartyPage, party_buttons, "Button3", QStringLiteral("ยกเลิก"));
  party->addLayout(party_buttons);
  Pages->addWidget(PartyPage);

  // --- Connections ---
  auto on = [this](QPushButton* button, void (Tmobile::*handler)()) {
    connect(button, &QPushButton::clicked, this, Guarded([this, handler] { (this->*handler)(); }));
  };
  on(SpeedButton1, &Tmobile::SpeedButton1Click);
  on(SpeedButton4, &Tmobile::SpeedButton4Click);
  on(SpeedButton3, &Tmobile::SpeedButton3Click);
  on(Button88, &Tmobile::Button88Click);
  on(SpeedButton6, &Tmobile::SpeedButton6Click);
  on(SpeedButton5, &Tmobile::SpeedButton5Click);
  on(SpeedButton2, &Tmobile::SpeedButton2Click);
  on(Button10, &Tmobile::Button10Click);
  on(Button7, &Tmobile::Button7Click);
  on(Button3, &Tmobile::Button3Click);
  on(Button6, &Tmobile::Button6Click);
  on(Button18, &Tmobile::Button18Click);
  on(BitBtn1, &Tmobile::BitBtn1Click);
  on(BitBtn2, &Tmobile::BitBtn2Click);
  on(BitBtn3, &Tmobile::BitBtn3Click);
  on(Button2, &Tmobile::Button2Click);
  on(Button1, &Tmobile::Button1Click);
  on(Button12, &Tmobile::Button12Click);
  on(Button14, &Tmobile::Button14Click);
  on(Button13, &Tmobile::Button13Click);
  on(Button16, &Tmobile::Button16Click);
  on(SupervisorQuit, &Tmobile::SupervisorQuitClick);
  on(RevokeButton, &Tmobile::RevokeClick);
  on(ButtonRefresh, &Tmobile::ProductSearchKindClick);
  for (int i = 0; i < 3; ++i)
    connect(PrintButtons[i], &QPushButton::clicked, this, Guarded([this, i] { PrintButtonClick(i + 1); }));
  for (QRadioButton* kind : SearchKinds)
    connect(kind, &QRadioButton::clicked, this, Guarded([this] { RadioGroup3Click(); }));
  for (QRadioButton* kind : ProductKinds)
    connect(kind, &QRadioButton::clicked, this, Guarded([this] { ProductSearchKindClick(); }));
  for (QRadioButton* kind : {PartyByCode, PartyByName})
    connect(kind, &QRadioButton::clicked, this, [this] {
      PartySearchEdit->clear();
      PartySearchEdit->setFocus();
    });
  connect(Edit2, &QLineEdit::returnPressed, this, Guarded([this] { Edit2KeyPress(); }));
  connect(PartySearchEdit, &QLineEdit::returnPressed, this, Guarded([this] { PartySearchEnter(); }));
  connect(SearchEdit, &QLineEdit::returnPressed, this, Guarded([this] { SearchEnter(); }));
  connect(MaskEdit1, &QLineEdit::returnPressed, this, Guarded([this] { MaskEdit1KeyPress(); }));
  connect(MaskEdit1, &QLineEdit::textEdited, this, [this] { notice_clears_product_ = false; });
  connect(DBGrid3, &QTableView::clicked, this, Guarded([this] { DBGrid3CellClick(); }));
  connect(DBGrid3, &QTableView::activated, this, Guarded([this] { DBGrid3KeyPress(); }));
  connect(EditInvDate, &QLineEdit::editingFinished, this, Guarded([this] { InvDateLeft(); }));
  connect(NoticeTimer, &QTimer::timeout, this, [this] { NoticeTimerFired(); });
  connect(SupervisorUser, &QLineEdit::returnPressed, SupervisorPassword, [this] { SupervisorPassword->setFocus(); });
  connect(SupervisorPassword, &QLineEdit::returnPressed, this, Guarded([this] { Button16Click(); }));
  // Enter moves through the editor.
  connect(EditAttrib, &QLineEdit::returnPressed, EditAttrib2, [this] { EditAttrib2->setFocus(); });
  connect(EditAttrib2, &QLineEdit::returnPressed, EditQty, [this] { EditQty->setFocus(); });
  connect(EditQty, &QLineEdit::returnPressed, this, [this] {
    (adjust_stock_ == "1" ? static_cast<QWidget*>(EditPrice) : EditUnit)->setFocus();
  });
  connect(EditUnit, &QLineEdit::returnPressed, EditPrice, [this] { EditPrice->setFocus(); });
  connect(EditPrice, &QLineEdit::returnPressed, EditDiscount, [this] { EditDiscount->setFocus(); });
  connect(EditDiscount, &QLineEdit::returnPressed, Button2, [this] { Button2->setFocus(); });
  QLineEdit* chain[] = {EditCustName, EditAdd1, EditAdd2, EditAdd4, EditZip, EditTel, EditFax};
  for (size_t i = 0; i + 1 < std::size(chain); ++i) {
    QLineEdit* next = chain[i + 1];
    connect(chain[i], &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
  }
  connect(EditInvNo, &QLineEdit::returnPressed, EditInvDate, [this] { EditInvDate->setFocus(); });

  LineGrid->installEventFilter(this);
  MaskEdit1->installEventFilter(this);
  list_moves_ = new TDataLinkSignals(list_source_, this);
  connect(list_moves_, &TDataLinkSignals::currentRowChanged, this, Guarded([this] { MasterDataChange(); }));
  lines_model_->SetDataSource(lines_source_);
  products_model_->SetDataSource(products_source_);
  parties_model_->SetDataSource(parties_source_);
  search_model_->SetDataSource(search_source_);
}

void Tmobile::SetUpPurchaseHeader() {
  // The names the supplier register and the layouts know the purchase form's fields by.
  const std::pair<QObject*, const char*> names[] = {
      {EditCustName, "Edit3"},     {EditAdd1, "Edit4"},         {EditAdd2, "Edit9"},
      {EditAdd4, "Edit11"},        {EditZip, "Edit12"},         {EditTel, "Edit13"},
      {EditFax, "Edit14"},         {ComboTerm, "ComboBox1"},    {EditDueDate, "DBEdit4"},
      {EditBillDiscount, "DBEdit6"}, {PrintButtons[0], "SpeedButton9"},
      {PrintButtons[1], "SpeedButton10"}, {PrintButtons[2], "SpeedButton7"},
      {LabelCustNo, "Label17"},    {LabelCustName, "Label2"},   {LabelRef, "Label8"},
      {LabelQty, "Label22"},       {LabelPrice, "Label27"},     {EditInvNo, "DBEdit2"},
      {EditInvDate, "DBEdit1"},    {ComboSale, "ComboBox3"},    {EditRef, "DBEdit3"}};
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));
  for (QWidget* shown : {static_cast<QWidget*>(LabelTerm), static_cast<QWidget*>(ComboTerm),
                         static_cast<QWidget*>(LabelDueDate), static_cast<QWidget*>(EditDueDate)})
    shown->show();
  ComboTerm->setInsertPolicy(QComboBox::NoInsert);
  // The due date follows the term at once while the header is edited, and the date when its
  // field is left (a half-typed date is no date).
  connect(ComboTerm, &QComboBox::currentTextChanged, this, Guarded([this] {
            if (state_ != TEditState::kNormal) UpdateDueDate();
          }));
  // Enter walks the header: date, term, due date, staff, reference, bill discount, save.
  connect(EditInvDate, &QLineEdit::returnPressed, ComboTerm, [this] { ComboTerm->setFocus(); });
  connect(ComboTerm->lineEdit(), &QLineEdit::returnPressed, this, Guarded([this] { TermEnter(); }));
  connect(ComboTerm, &QComboBox::activated, this, Guarded([this] { TermEnter(); }));
  connect(EditDueDate, &QLineEdit::returnPressed, ComboSale, [this] { ComboSale->setFocus(); });
  connect(ComboSale, &QComboBox::activated, EditRef, [this] { EditRef->setFocus(); });
  connect(EditRef, &QLineEdit::returnPressed, this, [this] {
    (EditBillDiscount->isHidden() ? static_cast<QWidget*>(Button88) : EditBillDiscount)->setFocus();
  });
  connect(EditBillDiscount, &QLineEdit::returnPressed, Button88, [this] {
    if (state_ != TEditState::kNormal) Button88->setFocus();
  });
  for (QObject* watched : {static_cast<QObject*>(ComboSale), static_cast<QObject*>(ComboTerm),
                           static_cast<QObject*>(ComboTerm->lineEdit())})
    watched->installEventFilter(this);
}

bool Tmobile::HeaderKey(QObject* watched, QEvent* event) {
  const bool term = watched == ComboTerm || watched == ComboTerm->lineEdit();
  // Outside add and edit the term cannot be changed: entering its box passes on to the due date.
  if (term && event->type() == QEvent::FocusIn && state_ == TEditState::kNormal) {
    EditDueDate->setFocus();
    return false;
  }
  if (watched == ComboSale && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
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
    header_.SaleName = ToCp874(name);
    header_.SaleNo = ToCp874(SaleNoOfName(name));
    UpdateDueDate();
  }
  EditDueDate->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Activation, captions, toolbar
// ---------------------------------------------------------------------------------------------

void Tmobile::ReadSettings() {
  settings_->Close();
  settings_->SetSQL(" select * from tovansys ");
  settings_->Open();
  const bool row = !settings_->IsEmpty();
  auto text = [this, row](const char* column) {
    return row ? settings_->FieldByName(column).AsString() : std::string();
  };
  TDocumentPrefixes prefixes;
  for (int i = 0; i < 4; ++i) prefixes[static_cast<size_t>(i)] = text(("PREFIX" + std::to_string(i + 1)).c_str());
  mode_ = FormDocumentMode(mode_, text("HAVE_VAT"));
  // A kind the window does not run opens it in its default kind.
  if (!RunsMode(mode_)) mode_ = FormDocumentMode(DefaultKind(), text("HAVE_VAT"));
  AppState().DocKind = mode_;
  type_vat_ = FromCp874(text("TYPE_VAT"));
  line5_ = FromCp874(text("LINE5"));
  view1_ = FromCp874(text("VIEW1"));
  com_port_text_ = FromCp874(text("COM_PORT"));
  TDocumentSettings document_settings;
  document_settings.Prefixes = prefixes;
  document_settings.TypeVat = text("TYPE_VAT");
  document_settings.HaveVat = text("HAVE_VAT");
  core_ = std::make_unique<TDocumentCore>(*Database(), mode_, std::move(document_settings));
  settings_->Close();
}

void Tmobile::SetWindowOpen(bool open) { AppState().SaleWindowOpen = open; }

void Tmobile::FirstActivation() {
  SetWindowOpen(true);
  SupervisorPanel->hide();
  LineEditor->hide();
  LockHeaderEdits();
  SetEditMode(TEditState::kNormal);
  may_change_lines_ = UserLevelUpTo(3);
  ReadSettings();
  // No business picture ships with the program: the header picture stays empty.
  HeaderPicture->clear();
  Pages->setCurrentWidget(MainPage);
  Pages->show();
  ApplyCaptions();
  EnableToolbar();
  LineEditor->hide();
  ComboTerm->setEditText(QStringLiteral("    "));
  LineGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);

  OpenPartyList();

  staff_->Close();
  staff_->SetSQL(" select sale_no, sale_name from sale ");
  staff_->Open();
  ComboSale->clear();
  for (staff_->First(); !staff_->Eof(); staff_->Next())
    ComboSale->addItem(FromCp874(staff_->FieldByName("SALE_NAME").AsString()));
  if (ComboSale->count() > 0) ComboSale->setCurrentIndex(0);

  Navigator->SetDataSource(list_source_);
  OpenDocumentList();
  MasterDataChange();
  AfterFirstActivation();
  Toolbar->show();
  SpeedButton4->setEnabled(list_->Active() && !list_->IsEmpty());
}

void Tmobile::AfterFirstActivation() {
  SpeedButton3->setVisible(may_change_lines_);
  SpeedButton4->setVisible(may_change_lines_);
}

namespace {

// The captions of each mode the window can run.
struct TModeCaptions {
  int Mode;
  const char* Title;
  const char* CodeLabel;
  const char* NameLabel;
  const char* FirstPrint;
  const char* RefLabel;
  const char* QtyLabel;
  const char* PriceLabel;
};

constexpr TModeCaptions kModeCaptions[] = {
    {1, "จำหน่ายสินค้าโดย ใบจำหน่าย", "รหัสลูกค้า (0=สด)", "ชื่อลูกค้า", "ใบจำหน่าย", "อ้างถึงใบสั่งซื้อ", "จำนวนขาย", "ราคาขาย"},
    {2, "จำหน่ายสินค้าโดย ใบกำกับภาษี ", "รหัสลูกค้า (0=สด)", "ชื่อลูกค้า", "ใบจำหน่าย", "อ้างถึงใบสั่งซื้อ", "จำนวนขาย", "ราคาขาย"},
    {3, "ซื้อสินค้า/วัตถุดิบ โดยภาษีเหมาจ่าย  ", "รหัสผู้ขาย", "ชื่อผู้ขาย", "ใบซื้อ/นำเข้า", "อ้างถึง", "จำนวนซื้อ", "ราคาซื้อ"},
    {4, "ซื้อสินค้า/วัตถุดิบ โดยภาษีมูลค่าเพิ่ม", "รหัสผู้ขาย", "ชื่อผู้ขาย", "ใบซื้อ/นำเข้า", "อ้างถึง", "จำนวนซื้อ", "ราคาซื้อ"},
    {5, "ใบสั่งซื้อสินค้า", "รหัสผู้ขาย", "ชื่อผู้ขาย", "ใบสั่งซื้อ", "อ้างถึง", "จำนวนซื้อ", "ราคาซื้อ"},
    {6, "ใบสั่งซื้อสินค้า", "รหัสผู้ขาย", "ชื่อผู้ขาย", "ใบสั่งซื้อ", "อ้างถึง", "จำนวนซื้อ", "ราคาซื้อ"},
    {7, "ใบเสนอราคา", "รหัสผู้ซื้อ", "ชื่อผู้ซื้อ", "ใบเสนอราคา", "อ้างถึง", "จำนวนขาย", "ราคาขาย"},
    {8, "ใบเสนอราคา", "รหัสผู้ซื้อ", "ชื่อผู้ซื้อ", "ใบเสนอราคา", "อ้างถึง", "จำนวนขาย", "ราคาขาย"},
};

const TModeCaptions& CaptionsOf(int mode) {
  for (const TModeCaptions& c : kModeCaptions)
    if (c.Mode == mode) return c;
  return kModeCaptions[0];
}

}  // namespace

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
  const bool flat = mode_ % 2 == 1;
  LabelBillDiscount->setVisible(flat);
  EditBillDiscount->setVisible(flat && mode_ != 1);
  EditBillDiscount->setReadOnly(true);
  const bool discount_line = mode_ == 3 || mode_ >= 5;
  CaptionDiscount->setVisible(discount_line);
  LabelDiscount->setVisible(discount_line);
  CaptionTax->setVisible(VatMode());
  LabelTax->setVisible(VatMode());
}

void Tmobile::EnableToolbar() {
  for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton5, SpeedButton3, SpeedButton4}) b->setEnabled(true);
  SpeedButton6->setEnabled(false);
  Button88->setEnabled(false);
  Button10->setEnabled(false);
  Navigator->show();
  PrintButtons[0]->setEnabled(true);
  PrintButtons[1]->setEnabled(true);
  PrintButtons[2]->setEnabled(mode_ == 2);
  toolbar_state_ = 0;
}

void Tmobile::SetToolbarState(int state) {
  toolbar_state_ = state;
  const bool idle = state != 1;
  for (QPushButton* b : {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton2, SpeedButton5}) b->setEnabled(idle);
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
  SetLamp(HeaderLamp, kLamps[state == TEditState::kNormal ? 0 : state == TEditState::kAdd ? 1 : 2]);
}

void Tmobile::LockHeaderEdits() {
  for (QLineEdit* e : {Edit2, EditCustName, EditAdd1, EditAdd2, EditAdd4, EditZip, EditTel, EditFax,
                       EditInvDate, EditInvNo, EditRef, EditDueDate, EditBillDiscount})
    e->setReadOnly(true);
}

void Tmobile::UnlockHeaderEdits() {
  for (QLineEdit* e : {Edit2, EditInvDate, EditRef}) e->setReadOnly(false);
  // The sales window shows the party's bill discount (mode 7) but never lets it be typed.
  if (policy_.TypedBillDiscount && !VatMode()) EditBillDiscount->setReadOnly(false);
}

QString Tmobile::SaleNoOfName(const QString& name) {
  if (!staff_->Active()) return QString();
  if (!staff_->Locate("SALE_NAME", {TSDBValue(ToCp874(name))}, TLocateOptions{true, false})) return QString();
  return FromCp874(staff_->FieldByName("SALE_NO").AsString());
}

std::string Tmobile::Head() const { return core_->Head(); }

// ---------------------------------------------------------------------------------------------
// The document list and the header
// ---------------------------------------------------------------------------------------------

void Tmobile::OpenDocumentList() {
  TQuietDataSetScope quiet(list_);
  list_->Close();
  list_->SQL().Clear();
  list_->SQL().Add(std::string(" select inv_no, inv_date, cust_name from ") + ListedMode().HeaderTable);
  list_->SQL().Add(" where substring(Inv_No from 1 for 5) =:mPrefix ");
  list_->SQL().Add(" order by inv_no ");
  list_->ParamByName("mPrefix").SetAsString(DocumentHead(ListedMode(), core_->Settings().Prefixes));
  list_->Open();
  list_->Last();
}

void Tmobile::MasterDataChange() {
  if (state_ == TEditState::kAdd || state_ == TEditState::kEdit) return;
  const bool row = list_->Active() && !list_->IsEmpty();
  const std::string inv_no = row ? list_->FieldByName("INV_NO").AsString() : std::string();
  ReadHeaderRow(inv_no);
  OpenLines(inv_no);
  // Staff member and party of the document.
  const std::string cust_no = header_.CustNo;
  if (!row && !policy_.WalkIn) {
    *party_ = TParty{};  // no document: no party
  } else if (!row || (cust_no == "0" && policy_.WalkIn)) {
    SetWalkIn();
    if (row) ComboTerm->setEditText(kWalkInName);
  } else {
    // A party no longer in its table leaves the party shown empty.
    if (!ReadParty("Cust_No", cust_no, false)) *party_ = TParty{};
    party_->Term = header_.CustCre;
    party_->Discount = header_.CustDisc * 100;  // satang to ten-thousandths
  }
  ShowHeader();
  ShowTotals(header_.Total, header_.Discount, header_.Tax, header_.SumTotal);
  AppState().PrintDocNo = FromCp874(inv_no);
  SpeedButton4->setEnabled(row && toolbar_state_ != 1);
}

void Tmobile::ReadHeaderRow(const std::string& inv_no) {
  std::optional<TDocumentHeader> header = inv_no.empty() ? std::nullopt : ReadDocumentHeader(inv_no);
  header_ = header ? std::move(*header) : TDocumentHeader{};
}

std::optional<TDocumentHeader> Tmobile::ReadDocumentHeader(const std::string& inv_no) {
  return core_->ReadHeader(inv_no);
}

const TDocumentMode& Tmobile::ListedMode() const {
  return policy_.ListsOrders ? DocumentMode(core_->Mode().Mode + 2) : core_->Mode();
}

void Tmobile::OpenLines(const std::string& inv_no) {
  TQuietDataSetScope quiet(lines_);
  lines_->Close();
  lines_->SQL().Clear();
  lines_->SQL().Add(std::string(" select * from ") + ListedMode().LineTable);
  lines_->SQL().Add(" where inv_no =:m_inv_no ");
  lines_->SQL().Add(" order by auto ");
  lines_->ParamByName("m_inv_no").SetAsString(inv_no);
  lines_->Open();
  lines_inv_no_ = inv_no;
}

std::vector<TDocumentLine> Tmobile::ShownLines() {
  scratch_->Close();
  scratch_->SQL().Clear();
  scratch_->SQL().Add(std::string(" select * from ") + ListedMode().LineTable);
  scratch_->SQL().Add(" where inv_no =:m_inv_no ");
  scratch_->SQL().Add(" order by auto ");
  scratch_->ParamByName("m_inv_no").SetAsString(lines_inv_no_);
  scratch_->Open();
  std::vector<TDocumentLine> lines;
  for (; !scratch_->Eof(); scratch_->Next()) lines.push_back(LineOf(*scratch_));
  scratch_->Close();
  return lines;
}

void Tmobile::SetWalkIn() {
  *party_ = TParty{};
  party_->Code = "0";
  party_->Name = ToCp874(kWalkInName);
  party_->Term = ToCp874(kWalkInName);
  party_->Level = 5;
}

bool Tmobile::ReadParty(const std::string& where_column, const std::string& value, bool like) {
  party_row_->Close();
  party_row_->SQL().Clear();
  party_row_->SQL().Add(std::string(" Select * from ") + PartyTableName(core_->Mode().Party));
  party_row_->SQL().Add(like ? " where Cust_Name like:m_Cust_No " : " where " + where_column + " =:m_Cust_No ");
  party_row_->ParamByName("m_Cust_No").SetAsString(value);
  party_row_->Open();
  if (party_row_->IsEmpty()) {
    party_row_->Close();
    return false;
  }
  auto text = [this](const char* column) { return party_row_->FieldByName(column).AsString(); };
  TParty p;
  p.Code = text("CUST_NO");
  p.Name = text("CUST_NAME");
  p.Card = text("CUST_CARD");
  p.Birth = text("CUST_BIRTH");
  p.Group = text("CUST_GROUP");
  // Suppliers have no member type.
  const TSDBField* type = party_row_->FindField("CUST_TYPE");
  p.Level = type != nullptr ? static_cast<int>(type->AsInteger()) : 0;
  p.Term = text("CUST_CRE");
  p.Discount = VatMode() && !policy_.PartyDiscountInVat ? 0 : RoundToScale(party_row_->FieldByName("CUST_DISC").AsFloat(), 4);
  p.Add1 = text("CUST_ADD1");
  p.Add2 = text("CUST_ADD2");
  p.Add4 = text("CUST_ADD4");
  p.Zip = text("CUST_ZIP");
  p.Tel = text("CUST_TEL");
  p.Fax = text("CUST_FAX");
  *party_ = std::move(p);
  party_row_->Close();
  return true;
}

void Tmobile::ShowHeader() {
  const TDocumentHeader& h = header_;
  Edit2->setText(FromCp874(party_->Code));
  EditCustName->setText(FromCp874(party_->Name));
  EditAdd1->setText(FromCp874(party_->Add1));
  EditAdd2->setText(FromCp874(party_->Add2));
  EditAdd4->setText(FromCp874(party_->Add4));
  EditZip->setText(FromCp874(party_->Zip));
  EditTel->setText(FromCp874(party_->Tel));
  EditFax->setText(FromCp874(party_->Fax));
  EditInvNo->setText(FromCp874(h.InvNo));
  EditInvDate->setText(FromCp874(h.InvDate));
  const int64_t discount = state_ == TEditState::kNormal ? h.Discount : h.CustDisc;
  EditBillDiscount->setText(QString::fromStdString(FormatSatang("0.00", discount)));
  ComboTerm->setEditText(FromCp874(h.CustCre));
  const QString sale_name = FromCp874(h.SaleName);
  if (!sale_name.isEmpty()) {
    const int index = ComboSale->findText(sale_name);
    if (index >= 0) ComboSale->setCurrentIndex(index); else ComboSale->setEditText(sale_name);
  }
  EditDueDate->setText(FromCp874(h.DueDate));
  EditRef->setText(FromCp874(h.RefOrder));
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

void Tmobile::ShowTotals(int64_t total, int64_t discount, int64_t tax, int64_t sum_total) {
  LabelTotal->setText(Money(total));
  LabelDiscount->setText(Money(discount));
  LabelTax->setText(Money(tax));
  LabelSumTotal->setText(Money(sum_total));
  CaptionTax->setVisible(VatMode());
  LabelTax->setVisible(VatMode());
}

void Tmobile::InvDateLeft() {
  if (state_ == TEditState::kNormal) return;
  // The date typed is the header's from now on: a party looked up next shows it again instead
  // of the date the header held before.
  header_.InvDate = Cp(EditInvDate);
  UpdateDueDate();
}

void Tmobile::UpdateDueDate() {
  // A date not (yet) whole has no due date; the save says what is wrong with the date.
  bool date_ok = false;
  try {
    date_ok = IsValidThaiDate(EditInvDate->text());
  } catch (const std::exception&) {
    date_ok = false;
  }
  const QString due = date_ok ? DueDateFromTerm(EditInvDate->text(), ComboTerm->currentText()) : QString();
  header_.DueDate = ToCp874(due);
  EditDueDate->setText(due);
}

void Tmobile::TakeParty(const TPickedParty& party) {
  int64_t discount = 0;
  if (!VatMode() || policy_.PartyDiscountInVat) {
    try {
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
  Edit2->setText(FromCp874(party.CustNo));
  EditCustName->setText(FromCp874(party.CustName));
  EditAdd1->setText(FromCp874(party.Add1));
  EditAdd2->setText(FromCp874(party.Add2));
  EditAdd4->setText(FromCp874(party.Add4));
  EditZip->setText(FromCp874(party.Zip));
  EditTel->setText(FromCp874(party.Tel));
  EditFax->setText(FromCp874(party.Fax));
  ComboTerm->setEditText(FromCp874(party.Cre));
  EditBillDiscount->setText(QString::fromStdString(FormatSatang("0.00", DivRound(discount, 100))));
}

// ---------------------------------------------------------------------------------------------
// What only sales do
// ---------------------------------------------------------------------------------------------

TCurrency Tmobile::AccountBalance(const std::string& cust_no) { return app::AccountBalance(*Database(), cust_no); }

QString Tmobile::MemberTypeName(int level) {
  scratch_->Close();
  scratch_->SQL().Clear();
  scratch_->SQL().Add(" Select type_no, type_name from cust_type ");
  scratch_->SQL().Add(" where type_no =:m_type_no ");
  scratch_->ParamByName("m_type_no").SetAsInteger(level);
  scratch_->Open();
  const QString name = scratch_->IsEmpty() ? QString() : FromCp874(scratch_->FieldByName("TYPE_NAME").AsString());
  scratch_->Close();
  return name;
}

TCurrency Tmobile::PriceForLevel(int level) {
  static const char* const kColumns[5] = {"PRO_SPRICE", "PRO_SP2", "PRO_SP3", "PRO_SP4", "PRO_SP5"};
  if (level < 1 || level > 5 || !product_->Active() || product_->IsEmpty()) return TCurrency{};
  return TCurrency::FromDouble(product_->FieldByName(kColumns[level - 1]).AsFloat());
}

void Tmobile::Button18Click() {
  // COM_PORT as read at activation; a text that is no whole number shows its conversion error.
  OpenCashDrawer(com_port_text_.trimmed().isEmpty() ? QStringLiteral("-1") : com_port_text_, TDrawerCall::kButton);
}

void Tmobile::PrintButtonClick(int button) {
  TAppState& state = AppState();
  const bool quotation = mode_ >= 5;
  if (button == 1) {
    state.PrintDocKind = mode_;
    state.PrintKind = 1;
    if (quotation) {
      PrintDocument({mode_ >= 7 ? "TPrnQUO3" : "TPrnORD3", true, state.PrintDocNo, state.PrintDocKind,
                     state.PrintKind});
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
  static const char* const kLayouts[4] = {"TPrnDO8", "TPrnDO4s", "tPos_Slip_Detail", "tPos_Slip_Detail25"};
  const QString line5 = line5_.trimmed();
  if (line5 == QLatin1String("4")) {
    AppServices().Dialogs.Info(QStringLiteral("ลูกค้าสั่งทำ..."));
    return;
  }
  const int choice = line5.size() == 1 ? line5[0].unicode() - u'0' : -1;
  if (choice < 0 || choice > 3) return;
  if (view1_ != QLatin1String("0") && view1_ != QLatin1String("1")) return;
  PrintDocument({kLayouts[choice], view1_ == QLatin1String("0"), state.PrintDocNo, state.PrintDocKind,
                 state.PrintKind});
}

// ---------------------------------------------------------------------------------------------
// Numbering, totals, stock
// ---------------------------------------------------------------------------------------------

TDocumentUi Tmobile::Ui() {
  TDocumentUi ui;
  ui.Show = [](std::string_view text) { AppServices().Dialogs.Info(QString::fromUtf8(text.data(), static_cast<int>(text.size()))); };
  ui.Notice = ui.Show;
  ui.AskFirstNumber = []() -> std::optional<std::string> {
    const std::optional<QString> answer = AppServices().Dialogs.InputQuery(
        QString::fromUtf8(kFirstNumberTitle), QString::fromUtf8(kFirstNumberPrompt),
        QString::fromUtf8(kFirstNumberDefault));
    if (!answer) return std::nullopt;
    return answer->toStdString();
  };
  ui.Confirm = [](std::string_view question) {
    return AppServices().Dialogs.Confirm(QString::fromUtf8(question.data(), static_cast<int>(question.size())));
  };
  return ui;
}

std::string Tmobile::NextDocumentNo() {
  const TNextNumber next = core_->NextDocumentNo(Ui());
  return next.Valid ? next.Number : std::string();
}

void Tmobile::RecalcTotals() {
  const int64_t bill_discount = header_.CustDisc;
  // A window saving the document it shows (an order received) totals the lines shown.
  const TDocumentTotals totals =
      policy_.ListsOrders
          ? TotalsOfLines(core_->Mode(), core_->Settings().TypeVat, bill_discount, ShownLines())
          : core_->RecalcTotals(header_.InvNo, bill_discount);
  ShowTotals(totals.Total, VatMode() ? 0 : totals.BillDiscount, totals.Tax, totals.GrandTotal);
  if (!policy_.Balance) return;
  if (party_->Code.empty() || party_->Code == "0") {
    LabelBalance->setText(QStringLiteral("...เงินสด..."));
    return;
  }
  const TCurrency balance = AccountBalance(party_->Code);
  LabelBalance->setText(Money(balance.ToSatang()));
  if (balance.ToSatang() < 0) AppServices().Dialogs.Info(QStringLiteral("จำนวนเงินไม่พอ..."));
}

int64_t Tmobile::StockOnHand(const std::string& pro_no) {
  const std::string cut = product_->Active() && !product_->IsEmpty() ? product_->FieldByName("CUT_STOCK").AsString()
                                                                       : std::string("1");
  return core_->StockOnHand(pro_no, cut);
}

bool Tmobile::HasLines() const { return lines_->Active() && !lines_->IsEmpty(); }

// ---------------------------------------------------------------------------------------------
// The header: add, edit, cancel, save, delete
// ---------------------------------------------------------------------------------------------

void Tmobile::SpeedButton1Click() {
  // Lines typed next must never go into the document shown: the line editor ends first, and a
  // header still being added or edited is saved or dropped by the user first.
  if (line_state_ != TLineState::kNormal || !LineEditor->isHidden()) CloseLineEditor();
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
  for (QLineEdit* e : {EditInvNo, EditInvDate, EditRef, EditDueDate, EditBillDiscount, Edit2, EditCustName,
                       EditAdd1, EditAdd2, EditAdd4, EditZip, EditTel, EditFax})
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
  header_.TaxRate = VatMode() ? 70000 : 0;
  for (QLabel* l : {LabelTotal, LabelDiscount, LabelTax, LabelSumTotal}) l->clear();
  EditInvDate->setReadOnly(false);
  EditInvNo->setReadOnly(true);
  header_.InvType = std::to_string(mode_);
  header_.FgOk = 0;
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
  ShowHeader();
}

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

void Tmobile::Button88Click() {
  if (state_ == TEditState::kNormal) return;
  bool date_ok = false;
  try {
    date_ok = IsValidThaiDate(EditInvDate->text());
  } catch (const std::exception&) {
    date_ok = false;
  }
  const auto& dialogs = AppServices().Dialogs;
  if (!date_ok) {
    dialogs.Info(QStringLiteral("ข้อมูล วันที่ ไม่ถูกต้อง ..."));
    return;
  }
  const QString term = ComboTerm->currentText().trimmed();
  if (policy_.CollectedChecks ? ComboTerm->currentText().isEmpty() : term.isEmpty()) {
    dialogs.Info(QStringLiteral("ข้อมูล กำหนดชำระเงิน ไม่ถูกต้อง ..."));
    return;
  }
  const QString staff = ComboSale->currentText();
  // The staff number saved is that of the name in the box now: a name no staff row has is
  // refused rather than saved with another's number.
  const QString sale_no = SaleNoOfName(staff);
  if (staff.trimmed().isEmpty() || sale_no.isEmpty()) {
    dialogs.Info(QStringLiteral("ข้อมูล พนักงาน ไม่ถูกต้อง ..."));
    return;
  }
  if (policy_.TypedBillDiscount && !VatMode()) {
    // IsValidNumber tells the user; nothing is written.
    if (!IsValidNumber(EditBillDiscount->text())) return;
    party_->Discount = TicksOf(EditBillDiscount->text());
  }
  Pages->setCurrentWidget(MainPage);
  bool refused = false;
  if (policy_.CollectedChecks && term.isEmpty()) {
    dialogs.Info(QStringLiteral("กำหนดชำระ ไม่ถูกต้อง ไม่สามารถบันทึกได้ "));
    ComboTerm->setFocus();
    refused = true;
  }
  if (std::none_of(kTerms.begin(), kTerms.end(), [&](const char* t) { return term == QString::fromUtf8(t); })) {
    dialogs.Info(QStringLiteral("กำหนดชำระ ไม่ถูกต้อง ไม่สามารถบันทึกได้"));
    if (policy_.CollectedChecks) ComboTerm->setFocus();
    refused = true;
  }
  if (QString::fromStdString(party_->Code).trimmed().isEmpty()) {
    dialogs.Info(QStringLiteral("ขาดรายละเอียดลูกค้า ไม่สามรถบันทึกได้ "));
    refused = true;
  }
  if (policy_.CollectedChecks && !date_ok) {
    dialogs.Info(QStringLiteral("รายละเอียดข้อมูลวันที่ ไม่สามรถบันทึกได้ "));
    refused = true;
  }
  if (refused) return;
  header_.CustDisc = DivRound(party_->Discount, 100);
  RecalcTotals();

  TDocumentHeader header = header_;
  header.CustNo = party_->Code;
  header.CustName = party_->Name;
  header.CustCard = party_->Card;
  header.CustBirth = party_->Birth;
  header.SaleNo = ToCp874(sale_no);
  header.SaleName = ToCp874(staff);
  header.RefOrder = Cp(EditRef);
  header.CustCre = ToCp874(term);
  header.CustDisc = DivRound(party_->Discount, 100);
  header.InvDate = Cp(EditInvDate);
  header.DueDate = ToCp874(DueDateFromTerm(EditInvDate->text(), term));
  header.InvType = std::to_string(mode_);
  if (state_ == TEditState::kAdd) header.TaxRate = VatMode() ? 70000 : 0;
  THeaderSaveContext context;
  context.State = state_;
  const QDateTime now = AppServices().Clock->Now();
  context.InvTime = PadTime8(QString::fromStdString(TimeToStr(ToDateTimeValue(now)))).toStdString();
  context.TranDate = ToDateTimeValue(now);
  context.TransKind = trans_kind_.toStdString();
  CompleteSaveContext(context);
  const TSaveOutcome outcome = core_->SaveHeader(header, context, Ui());
  if (!outcome.ok()) {
    // Nothing was written: the header stays in its state for another try.
    SetToolbarState(1);
    return;
  }
  header_ = header;
  SetToolbarState(5);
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
  if (list_->Locate("INV_NO", {TSDBValue(number)}, {})) {
    MasterDataChange();
  } else {
    AppServices().Dialogs.Info(QStringLiteral("ไม่พบข้อมูล"));
  }
}

void Tmobile::SpeedButton3Click() {
  if (state_ != TEditState::kNormal || !list_->Active() || list_->IsEmpty()) return;
  if (!AppServices().Dialogs.Confirm(QString::fromUtf8(kMsgConfirmDeleteFirst))) return;
  DeleteDocument();
}

void Tmobile::DeleteDocument() {
  core_->DeleteDocument(header_.InvNo, Ui());
  OpenDocumentList();
  MasterDataChange();
  SetToolbarState(4);
}

// ---------------------------------------------------------------------------------------------
// The party
// ---------------------------------------------------------------------------------------------

void Tmobile::PartyTaken() {
  header_.CustCre = party_->Term;
  header_.CustDisc = DivRound(party_->Discount, 100);
  ComboTerm->setEditText(FromCp874(party_->Term));
  UpdateDueDate();
  if (state_ == TEditState::kAdd) {
    header_.RefOrder.clear();
  } else if (state_ == TEditState::kEdit) {
    header_.RefOrder = header_.RefBill;
  }
  ShowHeader();
}

void Tmobile::OpenPartyList() {
  parties_->Close();
  parties_->SetSQL(std::string(" select cust_no, cust_name from ") + PartyTableName(core_->Mode().Party) +
                   " order by cust_name ");
  parties_->Open();
}

void Tmobile::Edit2KeyPress() {
  if (state_ == TEditState::kNormal) return;
  const QString code = Edit2->text();
  if (code.isEmpty()) {
    // Read again: a party saved in its register while this window stayed open is listed too.
    OpenPartyList();
    Toolbar->hide();
    Pages->setCurrentWidget(PartyPage);
    PartyByName->setChecked(true);
    PartySearchEdit->clear();
    PartySearchEdit->setFocus();
    return;
  }
  if (code == QLatin1String("+")) return;
  if (code == QLatin1String("0") && policy_.WalkIn) {
    SetWalkIn();
    header_.CustNo = "0";
    header_.CustName = party_->Name;
    header_.CustCard.clear();
    header_.CustBirth.clear();
    header_.CustCre = party_->Term;
    header_.CustDisc = 0;
    ComboSale->setFocus();
    ComboTerm->setEditText(kWalkInName);
    UpdateDueDate();
    ShowHeader();
    return;
  }
  if (!ReadParty("Cust_No", ToCp874(code), false)) {
    AppServices().Dialogs.Info(kNotFoundParty);
    Edit2->clear();
    Edit2->setFocus();
    return;
  }
  ComboSale->setFocus();
  PartyTaken();
}

void Tmobile::PartySearchEnter() {
  if (!parties_->Active()) return;
  const std::string text = ToCp874(PartySearchEdit->text());
  const bool by_code = PartyByCode->isChecked();
  const bool found = by_code ? parties_->Locate("CUST_NO", {TSDBValue(text)}, TLocateOptions{true, false})
                             : parties_->Locate("CUST_NAME", {TSDBValue(text)}, TLocateOptions{false, true});
  if (found)
    PartySearchEdit->setText(FromCp874(parties_->FieldByName(by_code ? "CUST_NO" : "CUST_NAME").AsString()));
  Button7->setFocus();
}

void Tmobile::Button7Click() {
  Pages->setCurrentWidget(MainPage);
  Toolbar->show();
  const bool by_code = PartyByCode->isChecked();
  if (!ReadParty("Cust_No", Cp(PartySearchEdit), !by_code)) {
    AppServices().Dialogs.Info(kNotFoundParty);
    Edit2->clear();
    Edit2->setFocus();
    return;
  }
  PartyTaken();
  ComboSale->setFocus();
  if (state_ == TEditState::kEdit) UpdateDueDate();
}

void Tmobile::Button3Click() {
  Pages->setCurrentWidget(MainPage);
  Toolbar->show();
  Edit2->setFocus();
}

void Tmobile::Button10Click() {
  ComboSale->setFocus();
  AppState().MemberPickMode = QStringLiteral("1");
  SetMemberPickTarget(this);
  const TWindowFactory factory = FindWindowClass("TRef_Cust_Sql");
  if (!factory) return;
  TMdiChildWindow* window = factory();
  if (window == nullptr) return;
  if (SubWindow() != nullptr && SubWindow()->mdiArea() != nullptr) {
    window->ShowIn(*SubWindow()->mdiArea());
  } else {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
  }
}

// ---------------------------------------------------------------------------------------------
// Document search
// ---------------------------------------------------------------------------------------------

void Tmobile::SpeedButton5Click() {
  Toolbar->hide();
  Pages->setCurrentWidget(SearchPage);
  RadioGroup3Click();
}

void Tmobile::RadioGroup3Click() {
  static const char* const kOrders[3] = {" order by inv_no ", " order by inv_date ", " order by cust_name "};
  static const char* const kHeadings[3] = {"ค้นหาเลขใบสำคัญ", "ค้นหาวันที่ใบสำคัญ", "ค้นหาชื่อลูกค้า"};
  int kind = 0;
  for (int i = 0; i < 3; ++i)
    if (SearchKinds[i]->isChecked()) kind = i;
  search_->Close();
  search_->SQL().Clear();
  search_->SQL().Add(std::string(" select inv_no , inv_date, cust_name from ") + ListedMode().HeaderTable);
  search_->SQL().Add(" where substring(Inv_No from 1 for 5) =:mPrefix ");
  // Two orderings one after the other: the last decides.
  if (policy_.ListsOrders) search_->SQL().Add(" order by inv_no ");
  search_->SQL().Add(kOrders[kind]);
  search_->ParamByName("mPrefix").SetAsString(DocumentHead(ListedMode(), core_->Settings().Prefixes));
  search_->Open();
  SearchHeading->setText(QString::fromUtf8(kHeadings[kind]));
  SearchEdit->clear();
  SearchEdit->setFocus();
}

void Tmobile::SearchEnter() {
  static const char* const kColumns[3] = {"INV_NO", "INV_DATE", "CUST_NAME"};
  int kind = 0;
  for (int i = 0; i < 3; ++i)
    if (SearchKinds[i]->isChecked()) kind = i;
  if (search_->Active() &&
      search_->Locate(kColumns[kind], {TSDBValue(Cp(SearchEdit))}, TLocateOptions{false, true}))
    SearchEdit->setText(FromCp874(search_->FieldByName(kColumns[kind]).AsString()));
  Button6->setFocus();
}

void Tmobile::Button6Click() {
  if (search_->Active() && !search_->IsEmpty()) {
    const std::string inv_no = search_->FieldByName("INV_NO").AsString();
    list_->Locate("INV_NO", {TSDBValue(inv_no)}, {});
  }
  search_->Close();
  Toolbar->show();
  Pages->setCurrentWidget(MainPage);
}

// ---------------------------------------------------------------------------------------------
// The line editor
// ---------------------------------------------------------------------------------------------

void Tmobile::LineButtonsEnabled(bool enabled) {
  for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3}) b->setEnabled(enabled && !policy_.LinesFixed);
}

void Tmobile::PrepareNewLine() {
  SetLamp(LineLamp, kLamps[line_state_ == TLineState::kNormal ? 0 : line_state_ == TLineState::kAdd ? 1 : 2]);
  if (line_state_ != TLineState::kAdd) return;
  Toolbar->setEnabled(false);
  PlaceLineEditor();
  LineEditor->show();
  LineEditor->raise();
  line_ = TDocumentLine{};
  line_.InvNo = header_.InvNo;
  line_.Quantity = 10000;
  line_auto_ = 0;
  line_saved_qty_ = 0;
  MaskEdit1->setFocus();
}

void Tmobile::OpenProductList() {
  static const char* const kOrders[3] = {" order by pro_no ", " order by pro_name ", " order by pro_group "};
  int kind = 0;
  for (int i = 0; i < 3; ++i)
    if (ProductKinds[i]->isChecked()) kind = i;
  products_->Close();
  products_->SQL().Clear();
  products_->SQL().Add(" select pro_no, pro_name, pro_group from product ");
  products_->SQL().Add(kOrders[kind]);
  products_->Open();
}

void Tmobile::ProductSearchKindClick() {
  static const char* const kLabels[3] = {"รหัสสินค้า ", "ชื่อสินค้า ", "กลุ่ม "};
  int kind = 0;
  for (int i = 0; i < 3; ++i)
    if (ProductKinds[i]->isChecked()) kind = i;
  LabelProduct->setText(QString::fromUtf8(kLabels[kind]));
  const std::string current = products_->Active() && !products_->IsEmpty()
                                  ? products_->FieldByName("PRO_NO").AsString() : std::string();
  OpenProductList();
  if (!current.empty()) products_->Locate("PRO_NO", {TSDBValue(current)}, {});
}

bool Tmobile::ReadProduct(const std::string& column, const std::string& value) {
  product_->Close();
  product_->SQL().Clear();
  product_->SQL().Add(" Select * from Product ");
  product_->SQL().Add(" where " + column + " =:m_Pro_No ");
  product_->ParamByName("m_Pro_No").SetAsString(value);
  product_->Open();
  return !product_->IsEmpty();
}

void Tmobile::ShowPicture(const std::string& pro_no) {
  const QString code = FromCp874(pro_no);
  const TRecordPicture picture = PictureOf(code);
  if (picture.Found)
    PictureCaption->clear();
  else
    PictureCaption->setText(QStringLiteral("ไม่พบรูป ..."));
  ShowImage(ProductPicture, picture.Image);
}

void Tmobile::ShowStock(const std::string& pro_no) {
  // The saved quantity of the edited line counts for the line only when it keeps its product.
  const bool own = line_state_ == TLineState::kEdit && pro_no == line_pro_no_before_;
  stock_figure_ = core_->StockFigure(pro_no, own ? line_auto_ : 0);
  const QString text = TicksText(stock_figure_);
  EditStock->setText(text);
  LabelStock->setText(QStringLiteral("คงเหลือ : ") + text);
}

void Tmobile::ApplyLineCaptions() {
  LabelQty->setText(QString::fromUtf8(CaptionsOf(mode_).QtyLabel));
  LabelPrice->setText(QString::fromUtf8(CaptionsOf(mode_).PriceLabel));
}

void Tmobile::OpenLine(int kind) {
  PlaceLineEditor();
  LineEditor->show();
  LineEditor->raise();
  Navigator->setEnabled(false);
  for (QPushButton* b : {SpeedButton5, BitBtn1, BitBtn2, BitBtn3, SpeedButton2}) b->setEnabled(false);
  Button12->setEnabled(true);
  EarlierPanel->hide();
  if (!products_->Active()) OpenProductList();
  ApplyLineCaptions();
  const bool by_name = ProductKinds[1]->isChecked();
  if (kind == 1) {
    // The current saved line.
    auto text = [this](const char* column) { return lines_->FieldByName(column).AsString(); };
    auto ticks = [this](const char* column) { return RoundToScale(lines_->FieldByName(column).AsFloat(), 4); };
    line_ = TDocumentLine{};
    line_.Auto = lines_->FieldByName("AUTO").AsInteger();
    line_.InvNo = text("INV_NO");
    line_.CustNo = text("CUST_NO");
    line_.ProNo = text("PRO_NO");
    line_.ProName = text("PRO_NAME");
    line_.ProGroup = text("PRO_GROUP");
    line_.Attrib = text("ATTRIB");
    line_.Attrib2 = text("ATTRIB2");
    line_.Quantity = ticks("PRO_QTY");
    line_.ProUnit = text("PRO_UNIT");
    line_.UnitPrice = ticks("UNIT_PRICE");
    line_.Earn = ticks("EARN");
    line_.WarnDate = text("WARN_DATE");
    line_.Discount = ticks("DISCOUNT");
    line_.VStatus = text("V_STATUS");
    line_.SPrice = ticks("S_PRICE");
    line_.FgBill = static_cast<int32_t>(lines_->FieldByName("FG_BILL").AsInteger());
    line_.PBill = text("P_BILL");
    line_.TaxRate = ticks("TAX_RATE");
    line_.CutStock = text("CUT_STOCK");
    line_.StkPost = static_cast<int32_t>(lines_->FieldByName("STK_POST").AsInteger());
    line_auto_ = line_.Auto;
    line_saved_qty_ = line_.Quantity;
    lowering_reference_ = line_.Quantity;
    line_pro_no_before_ = line_.ProNo;
    qty_before_pick_ = TicksText(line_.Quantity);
    ShowStock(line_.ProNo);
    EditQty->setText(TicksText(line_.Quantity));
    EditUnit->setText(FromCp874(line_.ProUnit));
    EditPrice->setText(TicksText(line_.UnitPrice));
    EditDiscount->setText(TicksText(line_.Discount));
    EditAttrib->setText(FromCp874(line_.Attrib));
    EditAttrib2->setText(FromCp874(line_.Attrib2));
    MaskEdit1->setText(FromCp874(by_name ? line_.ProName : line_.ProNo));
    if (ReadProduct(by_name ? "Pro_Name" : "Pro_No", by_name ? line_.ProName : line_.ProNo)) {
      EditWarn->setText(FromCp874(product_->FieldByName("WARN_TERM").AsString()));
    }
    ShowPicture(line_.ProNo);
    products_->Locate("PRO_NO", {TSDBValue(line_.ProNo)}, {});
    return;
  }
  if (line_state_ != TLineState::kAdd) return;
  Button2->setEnabled(true);
  DBGrid3->setEnabled(true);
  line_pro_no_before_.clear();
  const bool row = products_->Active() && !products_->IsEmpty();
  const std::string pro_no = row ? products_->FieldByName("PRO_NO").AsString() : std::string();
  const bool found = row && ReadProduct("Pro_No", pro_no);
  EditQty->setText(QStringLiteral("1"));
  EditUnit->setText(found ? FromCp874(product_->FieldByName("PRO_UNIT").AsString()) : QString());
  EditPrice->setText(QStringLiteral("0"));
  EditDiscount->setText(QStringLiteral("0"));
  MaskEdit1->clear();
  EditAttrib->clear();
  EditAttrib2->clear();
  EditWarn->setText(found ? FromCp874(product_->FieldByName("WARN_TERM").AsString()) : QString());
  if (found) {
    ShowStock(pro_no);
    ShowPicture(pro_no);
  }
  MaskEdit1->setReadOnly(false);
  MaskEdit1->setFocus();
}

void Tmobile::MaskEdit1Enter() {
  EditStock->show();
  EditWarn->show();
  LabelStock->show();
  // Sales and purchases adjust stock, purchase orders do not; quotations keep the flag as it
  // is, and an unset flag gives their lines the mode's own stock code.
  if (mode_ >= 1 && mode_ <= 4) {
    adjust_stock_ = "1";
    SetLamp(StockLamp, QStringLiteral("blue"));
    StockLamp->setText(QStringLiteral(" ปรับ Stock สินค้า"));
  } else if (mode_ == 5) {
    adjust_stock_ = "0";
    SetLamp(StockLamp, QStringLiteral("green"));
    StockLamp->setText(QStringLiteral(" ยังไม่ปรับ Stock สินค้า"));
  }
  DBGrid3->setEnabled(true);
}

void Tmobile::MaskEdit1KeyPress() {
  if (MaskEdit1->text().isEmpty() || line_state_ == TLineState::kNormal) return;
  PickProduct(TPick::kFieldEnter);
}

void Tmobile::DBGrid3CellClick() {
  if (line_state_ == TLineState::kNormal) return;
  PickProduct(TPick::kListClick);
}

void Tmobile::DBGrid3KeyPress() {
  if (line_state_ == TLineState::kNormal) return;
  PickProduct(TPick::kListEnter);
}

void Tmobile::PickProduct(TPick how) {
  notice_clears_product_ = false;
  static const char* const kColumns[3] = {"PRO_NO", "PRO_NAME", "PRO_GROUP"};
  static const char* const kWhere[3] = {"Pro_No", "Pro_Name", "Pro_Group"};
  int kind = 0;
  for (int i = 0; i < 3; ++i)
    if (ProductKinds[i]->isChecked()) kind = i;
  if (!products_->Active()) OpenProductList();
  std::string pro_no;
  if (how == TPick::kFieldEnter) {
    const std::string typed = Cp(MaskEdit1);
    if (products_->Locate(kColumns[kind], {TSDBValue(typed)}, TLocateOptions{false, true})) {
      MaskEdit1->setText(FromCp874(products_->FieldByName(kColumns[kind]).AsString()));
      pro_no = products_->FieldByName("PRO_NO").AsString();
    } else if (kind == 0) {
      pro_no = typed;
    }
  } else {
    if (products_->IsEmpty()) return;
    pro_no = products_->FieldByName("PRO_NO").AsString();
  }
  qty_before_pick_ = EditQty->text();
  // Picking again while editing: the limit starts from the quantity shown before the pick.
  if (line_state_ == TLineState::kEdit) lowering_reference_ = TicksOr(qty_before_pick_, lowering_reference_);
  // The product is read by its code: a name or group shared by two products picks the row shown.
  if (pro_no.empty() || !ReadProduct(kWhere[0], pro_no)) return;
  ShowPicture(pro_no);
  auto text = [this](const char* column) { return product_->FieldByName(column).AsString(); };
  line_.ProNo = text("PRO_NO");
  line_.ProName = text("PRO_NAME");
  line_.CutStock = text("CUT_STOCK");
  line_.ProGroup = text("PRO_GROUP");
  const bool counted = line_.CutStock != "0";
  SetLamp(StockLamp, counted ? QStringLiteral("blue") : QStringLiteral("white"));
  StockLamp->setText(counted ? QStringLiteral("  ปรับ Stock สินค้า") : QStringLiteral("  ไม่ปรับ Stock สินค้า"));
  if (kind == 2) LabelProduct->setText(QStringLiteral("กลุ่ม ") + FromCp874(line_.ProGroup));
  int64_t quantity = 10000;
  if (line_state_ == TLineState::kEdit) quantity = line_.ProNo == line_pro_no_before_ ? line_saved_qty_ : 0;
  TCurrency price;
  switch (core_->Mode().Price) {
    case TUnitPriceRule::kByLevel:
      // Enter in the product list takes the sale price whatever the level.
      price = how == TPick::kListEnter ? TCurrency::FromDouble(product_->FieldByName("PRO_SPRICE").AsFloat())
                                       : PriceForLevel(price_level_);
      break;
    case TUnitPriceRule::kSalePrice:
      price = TCurrency::FromDouble(product_->FieldByName("PRO_SPRICE").AsFloat());
      break;
    case TUnitPriceRule::kBuyPrice:
      price = TCurrency::FromDouble(product_->FieldByName("PRO_BPRICE").AsFloat());
      break;
  }
  ShowStock(line_.ProNo);
  EditQty->setText(TicksText(quantity));
  EditUnit->setText(FromCp874(text("PRO_UNIT")));
  EditPrice->setText(TicksText(price.Ticks));
  EditDiscount->setText(QStringLiteral("0"));
  MaskEdit1->setText(FromCp874(kind == 0 ? line_.ProNo : line_.ProName));
  EditWarn->setText(FromCp874(text("WARN_TERM")));
  if (how == TPick::kFieldEnter)
    (kind == 0 ? static_cast<QWidget*>(EditAttrib) : DBGrid3)->setFocus();
  else if (how == TPick::kListEnter)
    EditAttrib->setFocus();
}

bool Tmobile::SaveLine() {
  line_.CutStock = product_->Active() && !product_->IsEmpty() ? product_->FieldByName("CUT_STOCK").AsString()
                                                                : line_.CutStock;
  line_.Quantity = TicksOf(EditQty->text());
  line_.ProUnit = Cp(EditUnit);
  const QString today = DateToThaiText(ToDateTimeValue(AppServices().Clock->Now()));
  line_.WarnDate = ToCp874(TermEndDate(today, EditWarn->text()));
  line_.UnitPrice = TicksOf(EditPrice->text());
  line_.Discount = TicksOf(EditDiscount->text());
  if (product_->Active() && !product_->IsEmpty())
    line_.TaxRate = RoundToScale(product_->FieldByName("TAX_RATE").AsFloat(), 4);
  line_.Attrib = Cp(EditAttrib);
  line_.Attrib2 = Cp(EditAttrib2);
  line_.CustNo = party_->Code.empty() ? header_.CustNo : party_->Code;
  std::optional<int64_t> reference;
  if (line_state_ == TLineState::kEdit) reference = lowering_reference_;
  const TSaveOutcome outcome = core_->SaveLine(line_, line_state_, header_, adjust_stock_, Ui(), reference);
  last_line_result_ = outcome.Result;
  if (!outcome.ok()) return false;
  if (std::optional<TDocumentHeader> saved = core_->ReadHeader(header_.InvNo)) header_ = std::move(*saved);
  ShowNotice();
  return true;
}

void Tmobile::ShowNotice() {
  NoticePanel->show();
  NoticePanel->raise();
  notice_clears_product_ = true;
  NoticeTimer->start();
}

void Tmobile::NoticeTimerFired() {
  NoticePanel->hide();
  // A code typed or scanned after the line was saved belongs to the next line: kept.
  if (notice_clears_product_) MaskEdit1->clear();
  notice_clears_product_ = false;
  NoticeTimer->stop();
}

void Tmobile::Button2Click() {
  if (line_state_ == TLineState::kNormal) return;
  SetLamp(LineLamp, kLamps[line_state_ == TLineState::kAdd ? 1 : 2]);
  // The numbers first: the limit is compared on them.
  for (const QString& text : {EditQty->text(), EditStock->text(), EditDiscount->text(), EditPrice->text()})
    if (!IsValidNumber(text)) return;
  if (line_.ProNo.empty()) return;  // no product picked
  const int64_t quantity = TicksOf(EditQty->text());
  const bool lowering_refused = core_->Mode().LoweringLimit && line_state_ == TLineState::kEdit &&
                                !LoweringAllowed(line_.CutStock, quantity, lowering_reference_, stock_figure_);
  if (lowering_refused || !QuantityAllowed(core_->Mode(), line_.CutStock, quantity, stock_figure_)) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNotEnoughStock));
    return;
  }
  const bool saved = SaveLine();
  if (!saved && last_line_result_ == TSaveResult::kNotEnough) return;
  if (!saved && last_line_result_ == TSaveResult::kMissing) {
    // Another workstation deleted the document: the list shows what is on file now.
    OpenDocumentList();
    MasterDataChange();
    return;
  }
  RecalcTotals();
  OpenLines(header_.InvNo);
  if (line_state_ == TLineState::kAdd) {
    PrepareNewLine();
    OpenLine(2);
    return;
  }
  CloseLineEditor();
}

void Tmobile::CloseLineEditor() {
  line_state_ = TLineState::kNormal;
  SetLamp(LineLamp, kLamps[0]);
  LineEditor->hide();
  EarlierPanel->hide();
  Toolbar->setEnabled(true);
  Navigator->setEnabled(true);
  for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5, PrintButtons[0]})
    b->setEnabled(true);
  LineButtonsEnabled(true);
}

void Tmobile::Button1Click() {
  CloseLineEditor();
  LineGrid->setFocus();
}

bool Tmobile::NeedRightOrPanel() {
  if (may_change_lines_) return true;
  OpenSupervisorPanel();
  return false;
}

void Tmobile::BitBtn1Click() {
  if (state_ != TEditState::kNormal || header_.InvNo.empty()) return;
  line_state_ = TLineState::kAdd;
  PrepareNewLine();
  sum_before_line_ = header_.SumTotal;
  OpenLine(2);
}

void Tmobile::BitBtn3Click() {
  if (!NeedRightOrPanel()) return;
  sum_before_line_ = header_.SumTotal;
  if (policy_.SumBeforeLineEdit)
    AppServices().Dialogs.Info(QString::number(static_cast<double>(sum_before_line_) / 100, 'g', 15));
  if (!HasLines()) {
    AppServices().Dialogs.Info(QStringLiteral("ไม่มีรายการแก้ไข..."));
    return;
  }
  line_state_ = TLineState::kEdit;
  SetLamp(LineLamp, kLamps[2]);
  Toolbar->setEnabled(false);
  OpenLine(1);
}

void Tmobile::BitBtn2Click() {
  if (!NeedRightOrPanel()) return;
  if (!HasLines()) {
    AppServices().Dialogs.Info(QStringLiteral("ไม่มีรายการลบ..."));
    return;
  }
  if (!AppServices().Dialogs.Confirm(QStringLiteral("ต้องการลบข้อมูลนี้ ?"))) return;
  const int64_t auto_no = lines_->FieldByName("AUTO").AsInteger();
  core_->DeleteLine(auto_no, header_, Ui());
  if (std::optional<TDocumentHeader> saved = core_->ReadHeader(header_.InvNo)) header_ = std::move(*saved);
  OpenLines(header_.InvNo);
  RecalcTotals();
  const std::string inv_no = header_.InvNo;
  OpenDocumentList();
  list_->Locate("INV_NO", {TSDBValue(inv_no)}, {});
  MasterDataChange();
}

// ---------------------------------------------------------------------------------------------
// Earlier prices
// ---------------------------------------------------------------------------------------------

void Tmobile::Button12Click() {
  Button2->hide();
  Button1->hide();
  earlier_model_->SetDataSource(nullptr);
  earlier_->Close();
  earlier_->SQL().Clear();
  earlier_->SQL().Add(std::string(" select distinct(unit_price) from ") + core_->Mode().LineTable);
  earlier_->SQL().Add(" where pro_no =:qpro_no ");
  earlier_->SQL().Add(" and cust_no =:qcust_no ");
  const std::string pro_no = products_->Active() && !products_->IsEmpty()
                                 ? products_->FieldByName("PRO_NO").AsString() : line_.ProNo;
  earlier_->ParamByName("qpro_no").SetAsString(pro_no);
  earlier_->ParamByName("qcust_no").SetAsString(party_->Code);
  earlier_->Open();
  earlier_model_->SetDataSource(earlier_source_);
  earlier_model_->SetHeader(0, QStringLiteral("ราคาเดิม"));
  Button14->setEnabled(!earlier_->IsEmpty());
  EarlierPanel->show();
}

void Tmobile::Button14Click() {
  if (earlier_->Active() && !earlier_->IsEmpty())
    EditPrice->setText(TicksText(RoundToScale(earlier_->Fields(0).AsFloat(), 4)));
  Button13Click();
}

void Tmobile::Button13Click() {
  earlier_model_->SetDataSource(nullptr);
  earlier_->Close();
  EarlierPanel->hide();
  Button2->show();
  Button1->show();
}

// ---------------------------------------------------------------------------------------------
// Supervisor
// ---------------------------------------------------------------------------------------------

void Tmobile::OpenSupervisorPanel() {
  SupervisorUser->clear();
  SupervisorPassword->clear();
  SupervisorUser->show();
  SupervisorPassword->show();
  Button16->show();
  RevokeButton->hide();
  SupervisorPanel->adjustSize();
  SupervisorPanel->move(44, 134);
  SupervisorPanel->show();
  SupervisorPanel->raise();
  SupervisorUser->setFocus();
}

void Tmobile::Button16Click() {
  const QString user = SupervisorUser->text();
  const std::string typed = SupervisorPassword->text().toStdString();
  SupervisorPassword->clear();
  bool granted = false;
  if (!FirstUnmappable(user)) {
    scratch_->Close();
    scratch_->SQL().Clear();
    scratch_->SQL().Add(" select usrname, passwd, ac1 from market ");
    scratch_->SQL().Add(" where usrname =:pusrname ");
    scratch_->ParamByName("pusrname").SetAsString(ToCp874(user));
    scratch_->Open();
    if (!scratch_->IsEmpty()) {
      const int level = static_cast<int>(scratch_->FieldByName("AC1").AsInteger());
      granted = LevelUpTo(level, 3) && VerifyPassword(scratch_->FieldByName("PASSWD").AsString(), typed);
    }
    scratch_->Close();
  }
  if (!granted) {
    AppServices().Dialogs.Info(QStringLiteral("ไม่พบข้อมูลผู้มีอำนาจนี้..."));
    SupervisorUser->setFocus();
    return;
  }
  may_change_lines_ = true;
  SupervisorUser->hide();
  SupervisorPassword->hide();
  Button16->hide();
  RevokeButton->show();
}

void Tmobile::SupervisorQuitClick() { RevokeClick(); }

void Tmobile::RevokeClick() {
  may_change_lines_ = false;
  SupervisorPanel->hide();
}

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
    bottom = std::min(bottom, page->mapFrom(view, QPoint(0, view->height())).y());
  }
  const int room = bottom - kTop - 4;
  const int tall = std::max(LineEditor->minimumSizeHint().height(), std::min(LineEditor->sizeHint().height(), room));
  LineEditor->setGeometry(44, kTop, std::max(LineEditor->sizeHint().width(), 600), tall);
}

void Tmobile::SpeedButton2Click() {
  CloseWindow();
}

void Tmobile::closeEvent(QCloseEvent* event) {
  if (!left_) {
    left_ = true;
    SetWindowOpen(false);
    NoticeTimer->stop();
    if (MemberPickTarget() == this) SetMemberPickTarget(previous_target_);
    RunHandler([this] {
      for (TSDBQuery* q : {parties_, staff_, products_, product_, list_, lines_, search_, earlier_, scratch_})
        q->Close();
    });
  }
  TMdiChildWindow::closeEvent(event);
}

bool Tmobile::eventFilter(QObject* watched, QEvent* event) {
  if (policy_.PurchaseHeader && HeaderKey(watched, event)) return true;
  if (watched == MaskEdit1 && event->type() == QEvent::FocusIn) RunHandler([this] { MaskEdit1Enter(); });
  if (watched == LineGrid && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter walks the first six columns, from the sixth back to the first.
      const QModelIndex current = LineGrid->currentIndex();
      const int row = current.isValid() ? current.row() : 0;
      const int column = current.isValid() ? (current.column() + 1) % 6 : 0;
      LineGrid->setCurrentIndex(lines_model_->index(row, column));
      return true;
    }
  }
  return TMdiChildWindow::eventFilter(watched, event);
}

void Tmobile::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::NoModifier && key == Qt::Key_Escape && !LineEditor->isHidden()) {
    event->accept();
    RunHandler([this] { Button1Click(); });
    return;
  }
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
  RegisterWindowClass("Tmobile", [] { return new Tmobile(SharedDatabaseSettings()); });
  RegisterPurchaseWindows();
  RegisterReceiveWindows();
  // The print buttons hand the document over in AppState and name the layout; the printed
  // layouts open it by that name.
  SetDocumentPrinter(
      [](const TDocumentPrintRequest& request) { OpenLayoutByName(request.Layout, request.Preview); });
}

}  // namespace sdb::app
