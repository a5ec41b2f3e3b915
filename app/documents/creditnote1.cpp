#include "app/documents/creditnote1.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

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

namespace {

const QString kLamps[3] = {QStringLiteral("yellow"), QStringLiteral("blue"), QStringLiteral("green")};
const QString kMemberNotFound = QStringLiteral("ไม่พบ รหัสลูกค้านี้..");
constexpr char kLayout[] = "TPrnNOTE8_1_1";

void SetLamp(QLabel* lamp, TEditState state) {
  const QString& colour = kLamps[state == TEditState::kNormal ? 0 : state == TEditState::kAdd ? 1 : 2];
  lamp->setProperty("lamp", colour);
  lamp->setStyleSheet(QStringLiteral("background-color: %1").arg(colour));
}

QString Money(int64_t satang) { return QString::fromStdString(FormatSatang("###,###,##0.00", satang)); }
// Satang as the panel shows an amount to be typed over ("107", "-10.5").
QString SatangText(int64_t satang) { return QString::fromStdString(FormatScaled("0.##", satang, 2)); }
// Ten-thousandths as the panel shows a quantity, price or per cent.
QString TicksText(int64_t ticks) { return QString::fromStdString(FormatScaled("0.####", ticks, 4)); }
// A field's number (checked with IsValidNumber before).
int64_t Scaled(const QLineEdit* edit, int scale) {
  return RoundToScale(StrToFloat(edit->text().trimmed().toStdString()), scale);
}

std::string Folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

}  // namespace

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
  Panel2->hide();
  PageControl1->hide();
}

Tcreditnote1::~Tcreditnote1() {
  delete master_moves_;
  master_moves_ = nullptr;
  for (TDatasetTableModel* model : {lines_model_, search_model_, cust_model_})
    if (model != nullptr) model->SetDataSource(nullptr);
  DBNavigator1->SetDataSource(nullptr);
  core_.reset();
  FreeComponents();
}

QAbstractItemModel* Tcreditnote1::LineModel() const { return lines_model_; }

void Tcreditnote1::BuildScreen() {
  auto* layout = new QVBoxLayout(this);
  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  auto* bar = new QHBoxLayout(Panel2);
  SpeedButton1 = MakeButton(Panel2, bar, "SpeedButton1", QStringLiteral("เ&พิ่ม"));
  SpeedButton11 = MakeButton(Panel2, bar, "SpeedButton11", QStringLiteral("ฝาก&ต่อ"));
  SpeedButton4 = MakeButton(Panel2, bar, "SpeedButton4", QStringLiteral("แ&ก้ไข"));
  SpeedButton3 = MakeButton(Panel2, bar, "SpeedButton3", QStringLiteral("&ลบ"));
  SpeedButton8 = MakeButton(Panel2, bar, "SpeedButton8", QStringLiteral("บัน&ทึก"));
  SpeedButton6 = MakeButton(Panel2, bar, "SpeedButton6", QStringLiteral("ไ&ม่บันทึก"));
  SpeedButton5 = MakeButton(Panel2, bar, "SpeedButton5", QStringLiteral("ค้นหา"));
  SpeedButton9 = MakeButton(Panel2, bar, "SpeedButton9", QStringLiteral("ใบลดหนี้/ใบกำกับ"));
  SpeedButton10 = MakeButton(Panel2, bar, "SpeedButton10", QStringLiteral("------"));
  SpeedButton7 = MakeButton(Panel2, bar, "SpeedButton7", QStringLiteral("------"));
  SpeedButton2 = MakeButton(Panel2, bar, "SpeedButton2", QStringLiteral("เ&ลิก"));
  DBNavigator1 = new TDbNavigator(nullptr, Panel2);
  DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
  bar->addWidget(DBNavigator1);
  Shape2 = MakeLabel(Panel2, "Shape2");
  bar->addWidget(Shape2);
  Panel2->setStyleSheet(QStringLiteral("#Panel2 { background-color: #c0c0c0 }"));  // 12632256
  layout->addWidget(Panel2);

  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(PageControl1);

  // --- The document page ---
  TabSheet1 = new QWidget(PageControl1);
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  auto* main = new QVBoxLayout(TabSheet1);
  auto* grid = new QGridLayout;
  Edit2 = MakeEdit(TabSheet1, "Edit2");
  Edit2->setMaxLength(13);
  Edit3 = MakeEdit(TabSheet1, "Edit3");
  Edit4 = MakeEdit(TabSheet1, "Edit4");
  Edit9 = MakeEdit(TabSheet1, "Edit9");
  Edit11 = MakeEdit(TabSheet1, "Edit11");
  Edit12 = MakeEdit(TabSheet1, "Edit12");
  Edit13 = MakeEdit(TabSheet1, "Edit13");
  Edit14 = MakeEdit(TabSheet1, "Edit14");
  DBEdit2 = MakeEdit(TabSheet1, "DBEdit2");
  DBEdit1 = MakeEdit(TabSheet1, "DBEdit1");
  DBEdit4 = MakeEdit(TabSheet1, "DBEdit4");
  DBEdit6 = MakeEdit(TabSheet1, "DBEdit6");
  DBEdit3 = MakeEdit(TabSheet1, "DBEdit3");
  DBEdit3->setMaxLength(100);
  ComboBox1 = new QComboBox(TabSheet1);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(true);
  for (const char* term : kPaymentTerms) ComboBox1->addItem(QString::fromUtf8(term));
  ComboBox3 = new QComboBox(TabSheet1);
  ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
  ComboBox3->setEditable(true);
  Label17 = MakeLabel(TabSheet1, "Label17");
  Label2 = MakeLabel(TabSheet1, "Label2");
  Label6 = MakeLabel(TabSheet1, "Label6");
  Label8 = MakeLabel(TabSheet1, "Label8");
  LabelBillDiscount = MakeLabel(TabSheet1, "Label_BillDiscount", QStringLiteral("ส่วนลดรวม (บาท)"));
  Image1 = MakeLabel(TabSheet1, "Image1");
  int row = 0;
  auto add = [grid, &row, this](QLabel* caption, QWidget* w) {
    grid->addWidget(caption, row, 0);
    grid->addWidget(w, row++, 1);
  };
  auto text = [this](const char* caption) { return new QLabel(QString::fromUtf8(caption), TabSheet1); };
  add(text("ใบสำคัญเลขที่"), DBEdit2);
  add(text("วันที่"), DBEdit1);
  add(Label17, Edit2);
  add(Label2, Edit3);
  add(text("ที่อยู่"), Edit4);
  add(text(""), Edit9);
  add(text("จังหวัด"), Edit11);
  add(text("รหัสไปรษณีย์"), Edit12);
  add(text("โทร."), Edit13);
  add(text("FAX"), Edit14);
  add(text("การชำระเงิน"), ComboBox1);
  add(text("วันครบชำระ"), DBEdit4);
  add(Label6, ComboBox3);
  add(LabelBillDiscount, DBEdit6);
  add(Label8, DBEdit3);
  grid->addWidget(Image1, row++, 1);
  main->addLayout(grid);

  auto* totals = new QGridLayout;
  EditOldValue = MakeLabel(TabSheet1, "Edit_OldValue");
  EditCorrected = MakeLabel(TabSheet1, "Edit_Corrected");
  EditCredit = MakeLabel(TabSheet1, "Edit_Credit");
  EditVat = MakeLabel(TabSheet1, "Edit_Vat");
  EditNet = MakeLabel(TabSheet1, "Edit_Net");
  const char* captions[5] = {"มูลค่าเดิม", "มูลค่าที่ถูกต้อง", "มูลค่าลดหนี้", "ภาษี", "รวมสุทธิ"};
  QLabel* values[5] = {EditOldValue, EditCorrected, EditCredit, EditVat, EditNet};
  for (int i = 0; i < 5; ++i) {
    totals->addWidget(text(captions[i]), i, 0);
    totals->addWidget(values[i], i, 1);
  }
  main->addLayout(totals);

  DBGrid2 = new QTableView(TabSheet1);
  DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
  const QStringList line_fields = {"INV_REF",  "PRO_NO",   "PRO_NAME",   "PRO_RESULT", "PRO_SALE",
                                   "PRO_QTY",  "PRO_UNIT", "UNIT_PRICE", "DISCOUNT",   "PRICE",
                                   "WARN_DATE", "ATTRIB2", "ATTRIB"};
  lines_model_ = new TDatasetTableModel(nullptr, line_fields, this);
  const char* line_headers[13] = {"อ้างถึง",     "รหัสสินค้า", "ชื่อสินค้า", "ขาย/ฝาก", "ขายได้",
                                  "ลดหนี้",      "หน่วยนับ",  "ราคา/หน่วย", "ลด%",     "เป็นเงิน",
                                  "ระยะประกัน", "รายละเอียด 2", "รายละเอียด / SN"};
  for (int i = 0; i < 13; ++i) lines_model_->SetHeader(i, QString::fromUtf8(line_headers[i]));
  for (int column : {5, 7, 9})
    lines_model_->SetFormatter(column, [](const TSDBField& field) {
      return QString::fromStdString(FormatSatang("###,###,##0.00", SatangFromDouble(field.AsFloat())));
    });
  DBGrid2->setModel(lines_model_);
  for (int hidden : {3, 6, 10, 11, 12}) DBGrid2->setColumnHidden(hidden, true);
  DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  main->addWidget(DBGrid2);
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
  main->addLayout(line_buttons);
  PageControl1->addWidget(TabSheet1);

  // --- The line panel (over the line grid) ---
  Panel8 = new QWidget(TabSheet1);
  Panel8->setObjectName(QStringLiteral("Panel8"));
  Panel8->setAutoFillBackground(true);
  auto* panel = new QGridLayout(Panel8);
  MaskEdit2 = MakeEdit(Panel8, "MaskEdit2");
  Button10 = MakeButton(Panel8, nullptr, "Button10", QStringLiteral("ค้นหา"));
  Button11 = MakeButton(Panel8, nullptr, "Button11", QStringLiteral("ดูทั้งหมด"));
  RadioGroup1[0] = new QRadioButton(QStringLiteral("รหัสสินค้า"), Panel8);
  RadioGroup1[1] = new QRadioButton(QStringLiteral("ชื่อสินค้า"), Panel8);
  RadioGroup1[0]->setChecked(true);
  Label14 = MakeLabel(Panel8, "Label14", QStringLiteral("รหัสสินค้า "));
  MaskEdit1 = MakeEdit(Panel8, "MaskEdit1");
  MaskEdit1->setToolTip(QStringLiteral("( กด Enter  'ว่าง' ใส่สินค้าที่ไม่ต้องการตัด Stock )"));
  DBGrid3 = new QTableView(Panel8);
  DBGrid3->setObjectName(QStringLiteral("DBGrid3"));
  picks_model_ = new QStandardItemModel(0, 4, this);
  picks_model_->setHorizontalHeaderLabels({QStringLiteral("อ้างถึงเลขใบสำคัญ"), QStringLiteral("รหัสสินค้า"),
                                           QStringLiteral("ชื่อสินค้า"), QStringLiteral("จำนวน")});
  DBGrid3->setModel(picks_model_);
  DBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Image2 = MakeLabel(Panel8, "Image2");
  Label13 = MakeLabel(Panel8, "Label13");
  Label13->hide();
  Edit5 = MakeEdit(Panel8, "Edit5");
  Edit8 = MakeEdit(Panel8, "Edit8");
  Edit15 = MakeEdit(Panel8, "Edit15");
  Edit7 = MakeEdit(Panel8, "Edit7");
  Edit7->setReadOnly(true);
  Edit10 = MakeEdit(Panel8, "Edit10");
  Edit6 = MakeEdit(Panel8, "Edit6");
  Button1 = MakeButton(Panel8, nullptr, "Button1", QStringLiteral("ยกเลิก"));
  Button2 = MakeButton(Panel8, nullptr, "Button2", QStringLiteral("ตกลง"));
  int prow = 0;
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
  Panel8->hide();

  // --- Document search ---
  Inv_Seek = new QWidget(PageControl1);
  Inv_Seek->setObjectName(QStringLiteral("Inv_Seek"));
  auto* search = new QVBoxLayout(Inv_Seek);
  search->addWidget(new QLabel(QStringLiteral("  ค้นหาโดย  "), Inv_Seek));
  const QString kinds[3] = {QStringLiteral("เลขใบสำคัญ"), QStringLiteral("วันที่"), QStringLiteral("ชื่อ")};
  for (int i = 0; i < 3; ++i) {
    RadioGroup3[i] = new QRadioButton(kinds[i], Inv_Seek);
    search->addWidget(RadioGroup3[i]);
  }
  RadioGroup3[0]->setChecked(true);
  Edit19 = MakeEdit(Inv_Seek, "Edit19");
  search->addWidget(Edit19);
  DBGrid4 = new QTableView(Inv_Seek);
  DBGrid4->setObjectName(QStringLiteral("DBGrid4"));
  search_model_ = new TDatasetTableModel(nullptr, {"INV_NO", "INV_DATE", "CUST_NAME"}, this);
  search_model_->SetHeader(0, QStringLiteral("เลขใบสำคัญ"));
  search_model_->SetHeader(1, QStringLiteral("วันที่"));
  search_model_->SetHeader(2, QStringLiteral("ลูกค้า"));
  DBGrid4->setModel(search_model_);
  DBGrid4->setEditTriggers(QAbstractItemView::NoEditTriggers);
  search->addWidget(DBGrid4);
  Button6 = MakeButton(Inv_Seek, search, "Button6", QStringLiteral("กลับรายการหลัก"));
  PageControl1->addWidget(Inv_Seek);

  // --- Member search ---
  fine_cust_mobile = new QWidget(PageControl1);
  fine_cust_mobile->setObjectName(QStringLiteral("fine_cust_mobile"));
  auto* members = new QVBoxLayout(fine_cust_mobile);
  MemberByCode = new QRadioButton(QStringLiteral("รหัส"), fine_cust_mobile);
  MemberByName = new QRadioButton(QStringLiteral("ชื่อ"), fine_cust_mobile);
  MemberByName->setChecked(true);
  members->addWidget(MemberByCode);
  members->addWidget(MemberByName);
  MemberSearchEdit = MakeEdit(fine_cust_mobile, "Edit_MemberSearch");
  members->addWidget(MemberSearchEdit);
  MemberGrid = new QTableView(fine_cust_mobile);
  MemberGrid->setObjectName(QStringLiteral("DBGrid_Member"));
  cust_model_ = new TDatasetTableModel(nullptr, {"CUST_NO", "CUST_NAME"}, this);
  MemberGrid->setModel(cust_model_);
  members->addWidget(MemberGrid);
  Button7 = MakeButton(fine_cust_mobile, members, "Button7", QStringLiteral("ใช้ข้อมูลนี้"));
  Button3 = MakeButton(fine_cust_mobile, members, "Button3", QStringLiteral("ยกเลิก"));
  PageControl1->addWidget(fine_cust_mobile);

  // --- Connections ---
  auto on = [this](QPushButton* button, void (Tcreditnote1::*handler)()) {
    connect(button, &QPushButton::clicked, this, Guarded([this, handler] { (this->*handler)(); }));
  };
  on(SpeedButton1, &Tcreditnote1::SpeedButton1Click);
  on(SpeedButton11, &Tcreditnote1::SpeedButton11Click);
  on(SpeedButton4, &Tcreditnote1::SpeedButton4Click);
  on(SpeedButton3, &Tcreditnote1::SpeedButton3Click);
  on(SpeedButton8, &Tcreditnote1::SpeedButton8Click);
  on(SpeedButton6, &Tcreditnote1::SpeedButton6Click);
  on(SpeedButton5, &Tcreditnote1::SpeedButton5Click);
  on(SpeedButton9, &Tcreditnote1::SpeedButton9Click);
  on(SpeedButton2, &Tcreditnote1::SpeedButton2Click);
  on(Button7, &Tcreditnote1::Button7Click);
  on(Button3, &Tcreditnote1::Button3Click);
  on(Button6, &Tcreditnote1::Button6Click);
  on(BitBtn1, &Tcreditnote1::BitBtn1Click);
  on(BitBtn2, &Tcreditnote1::BitBtn2Click);
  on(BitBtn3, &Tcreditnote1::BitBtn3Click);
  on(Button10, &Tcreditnote1::Button10Click);
  on(Button11, &Tcreditnote1::Button11Click);
  on(Button2, &Tcreditnote1::Button2Click);
  on(Button1, &Tcreditnote1::Button1Click);
  for (QRadioButton* kind : RadioGroup3)
    connect(kind, &QRadioButton::clicked, this, Guarded([this] { RadioGroup3Click(); }));
  for (QRadioButton* kind : RadioGroup1)
    connect(kind, &QRadioButton::clicked, this, Guarded([this] { RadioGroup1Click(); }));
  for (QComboBox* box : {ComboBox1, ComboBox3})
    connect(box, &QComboBox::activated, this, Guarded([this] { ComboBox1Click(); }));
  connect(Edit2, &QLineEdit::returnPressed, this, Guarded([this] { Edit2KeyPress(); }));
  connect(DBEdit1, &QLineEdit::editingFinished, this, Guarded([this] { DBEdit1Exit(); }));
  connect(DBEdit1, &QLineEdit::returnPressed, DBEdit4, [this] {
    if (state_ != TEditState::kNormal) DBEdit4->setFocus();
  });
  connect(Edit19, &QLineEdit::returnPressed, this, Guarded([this] { Edit19KeyPress(); }));
  connect(DBGrid4, &QTableView::clicked, this, Guarded([this] { DBGrid4CellClick(); }));
  connect(DBGrid4, &QTableView::activated, this, Guarded([this] {
            DBGrid4CellClick();
            Button6->setFocus();
          }));
  connect(DBGrid3, &QTableView::clicked, this, Guarded([this] { DBGrid3CellClick(); }));
  connect(MemberSearchEdit, &QLineEdit::returnPressed, this, Guarded([this] { MemberSearchEnter(); }));
  for (QRadioButton* kind : {MemberByCode, MemberByName})
    connect(kind, &QRadioButton::clicked, this, [this] {
      MemberSearchEdit->clear();
      MemberSearchEdit->setFocus();
    });
  DBGrid2->installEventFilter(this);
  // Enter moves through the panel and the read-only member fields.
  const std::pair<QLineEdit*, QWidget*> moves[] = {
      {Edit5, Edit8},   {Edit8, Edit15}, {Edit15, Button2}, {Edit7, Edit10}, {Edit10, Edit6},
      {Edit6, Button2}, {MaskEdit1, Button10}, {MaskEdit2, Button10}, {Edit3, Edit4}, {Edit4, Edit9},
      {Edit9, Edit11},  {Edit11, Edit12}, {Edit12, Edit13}, {Edit13, Edit14}};
  for (const auto& [from, to] : moves) {
    QWidget* next = to;
    connect(from, &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
  }
  master_moves_ = new TDataLinkSignals(master_source_, this);
  connect(master_moves_, &TDataLinkSignals::currentRowChanged, this, Guarded([this] { MasterDataChange(); }));
  lines_model_->SetDataSource(lines_source_);
  search_model_->SetDataSource(master_source_);
  cust_model_->SetDataSource(cust_source_);
}

// ---------------------------------------------------------------------------------------------
// Activation, toolbar
// ---------------------------------------------------------------------------------------------

void Tcreditnote1::ReadSettings() {
  query3_->Close();
  query3_->SetSQL("select * from tovansys");
  query3_->Open();
  view1_ = query3_->IsEmpty() ? QString() : FromCp874(query3_->FieldByName("VIEW1").AsString());
  query3_->Close();
  core_ = std::make_unique<TCreditNoteCore>(*Database(), ReadDocumentSettings(*Database()));
}

void Tcreditnote1::FirstActivation() {
  Panel8->hide();
  LockHeader(true);
  SetHeaderMode(TEditState::kNormal);
  SetLamp(Shape3, TEditState::kNormal);
  for (QLineEdit* e : {DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit6}) e->clear();
  may_change_ = UserLevelUpTo(3);
  ReadSettings();
  AppState().CreditNoteOpen = true;
  // A missing or unreadable picture leaves the header picture empty.
  const QImage business = AppServices().Images->Load(AppServices().DataFolder.File(QStringLiteral("business.jpg")));
  if (business.isNull()) Image1->clear(); else Image1->setPixmap(QPixmap::fromImage(business));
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
  list_sale_->Close();
  list_sale_->SetSQL("select  sale_no , sale_name from sale order by sale_name");
  list_sale_->Open();
  ComboBox3->clear();
  for (list_sale_->First(); !list_sale_->Eof(); list_sale_->Next())
    ComboBox3->addItem(FromCp874(list_sale_->FieldByName("SALE_NAME").AsString()));
  if (ComboBox3->count() > 0) ComboBox3->setCurrentIndex(0);

  DBNavigator1->SetDataSource(master_source_);
  OpenDocumentList();
  MasterDataChange();
  SpeedButton3->setVisible(may_change_);
  SpeedButton4->setVisible(may_change_);
  SpeedButton4->setEnabled(!q_master_->IsEmpty());
  LineButtonsShown(true);
  Panel2->show();
  DBEdit2->setFocus();
}

void Tcreditnote1::EnableToolbar() {
  for (QPushButton* b : {SpeedButton1, SpeedButton4, SpeedButton3, SpeedButton5, SpeedButton9, SpeedButton2})
    b->setEnabled(true);
  SpeedButton8->setEnabled(false);
  SpeedButton6->setEnabled(false);
  DBNavigator1->show();
  toolbar_state_ = 0;
}

void Tcreditnote1::SetToolbarState(int state) {
  toolbar_state_ = state;
  const bool idle = state != 1;
  for (QPushButton* b : {SpeedButton1, SpeedButton11, SpeedButton4, SpeedButton3, SpeedButton5, SpeedButton9,
                         SpeedButton2})
    b->setEnabled(idle);
  SpeedButton8->setEnabled(!idle);
  SpeedButton6->setEnabled(!idle);
  DBNavigator1->setEnabled(idle);
  if (!idle) LineButtonsShown(false);
}

void Tcreditnote1::LineButtonsShown(bool shown) {
  BitBtn1->setVisible(shown);
  Shape1->setVisible(shown);
  BitBtn2->setVisible(shown && may_change_);
  BitBtn3->setVisible(shown && may_change_);
}

void Tcreditnote1::SetHeaderMode(TEditState state) {
  state_ = state;
  SetLamp(Shape2, state);
}

void Tcreditnote1::LockHeader(bool locked) {
  for (QLineEdit* e : {Edit3, Edit4, Edit9, Edit11, Edit12, Edit13, Edit14, DBEdit2}) e->setReadOnly(true);
  for (QLineEdit* e : {Edit2, DBEdit1, DBEdit3, DBEdit4, DBEdit6}) e->setReadOnly(locked);
}

// ---------------------------------------------------------------------------------------------
// The document list and the header shown
// ---------------------------------------------------------------------------------------------

void Tcreditnote1::OpenDocumentList() {
  // The list's grid follows the reopen; the document is shown once, by the caller.
  listing_ = true;
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{listing_};
  q_master_->Close();
  q_master_->SQL().Clear();
  q_master_->SQL().Add(" select  inv_no , inv_date, cust_name  from invoice ");
  q_master_->SQL().Add(" where substring(Inv_No from 1 for 5) =:mPrefix ");
  q_master_->SQL().Add(" order by inv_no ");
  q_master_->ParamByName("mPrefix").SetAsString(core_->Document().Head());
  q_master_->Open();
  q_master_->Last();
}

void Tcreditnote1::MasterDataChange() {
  if (state_ != TEditState::kNormal || listing_) return;
  const bool rows = q_master_->Active() && !q_master_->IsEmpty();
  SpeedButton11->setVisible(rows && may_change_);
  const std::string inv_no = rows ? q_master_->FieldByName("INV_NO").AsString() : std::string();
  std::optional<TDocumentHeader> header =
      inv_no.empty() ? std::nullopt : core_->Document().ReadHeader(inv_no);
  header_ = header ? std::move(*header) : TDocumentHeader{};
  OpenLines(header_.InvNo);
  member_ = TMember{};
  if (!header_.CustNo.empty()) ReadMember(header_.CustNo);
  member_.Term = header_.CustCre;
  member_.Discount = header_.CustDisc;
  ShowHeader();
  AppState().CreditPrintDocNo = FromCp874(header_.InvNo);
  SpeedButton4->setEnabled(rows && toolbar_state_ != 1);
}

void Tcreditnote1::OpenLines(const std::string& inv_no) {
  table4_->Close();
  table4_->SQL().Clear();
  table4_->SQL().Add(" select * from invoice1 ");
  table4_->SQL().Add(" where inv_no =:m_inv_no ");
  table4_->SQL().Add(" order by inv_ref ");
  table4_->ParamByName("m_inv_no").SetAsString(inv_no);
  table4_->Open();
}

bool Tcreditnote1::ReadMember(const std::string& cust_no, bool by_name) {
  tb_cust_->Close();
  tb_cust_->SQL().Clear();
  tb_cust_->SQL().Add(" Select * from Customer ");
  tb_cust_->SQL().Add(by_name ? " where Cust_Name like:m_Cust_No " : " where Cust_No =:m_Cust_No ");
  tb_cust_->ParamByName("m_Cust_No").SetAsString(cust_no);
  tb_cust_->Open();
  if (tb_cust_->IsEmpty()) {
    tb_cust_->Close();
    return false;
  }
  auto text = [this](const char* column) { return tb_cust_->FieldByName(column).AsString(); };
  TMember m;
  m.Code = text("CUST_NO");
  m.Name = text("CUST_NAME");
  m.Card = text("CUST_CARD");
  m.Birth = text("CUST_BIRTH");
  m.Group = text("CUST_GROUP");
  m.Term = text("CUST_CRE");
  m.Discount = SatangFromDouble(tb_cust_->FieldByName("CUST_DISC").AsFloat());
  m.Add1 = text("CUST_ADD1");
  m.Add2 = text("CUST_ADD2");
  m.Add4 = text("CUST_ADD4");
  m.Zip = text("CUST_ZIP");
  m.Tel = text("CUST_TEL");
  m.Fax = text("CUST_FAX");
  member_ = std::move(m);
  tb_cust_->Close();
  return true;
}

void Tcreditnote1::ShowHeader() {
  const TDocumentHeader& h = header_;
  Edit2->setText(FromCp874(member_.Code));
  Edit3->setText(FromCp874(member_.Name));
  Edit4->setText(FromCp874(member_.Add1));
  Edit9->setText(FromCp874(member_.Add2));
  Edit11->setText(FromCp874(member_.Add4));
  Edit12->setText(FromCp874(member_.Zip));
  Edit13->setText(FromCp874(member_.Tel));
  Edit14->setText(FromCp874(member_.Fax));
  DBEdit2->setText(FromCp874(h.InvNo));
  DBEdit1->setText(FromCp874(h.InvDate));
  ComboBox1->setEditText(FromCp874(h.CustCre));
  const QString sale_name = FromCp874(h.SaleName);
  if (!sale_name.isEmpty()) {
    const int index = ComboBox3->findText(sale_name);
    if (index >= 0) ComboBox3->setCurrentIndex(index); else ComboBox3->setEditText(sale_name);
  }
  DBEdit4->setText(FromCp874(h.DueDate));
  DBEdit3->setText(FromCp874(h.RefOrder));
  const int64_t discount = state_ == TEditState::kNormal ? h.Discount : h.CustDisc;
  DBEdit6->setText(QString::fromStdString(FormatSatang("0.00", discount)));
  RecalcTotals();
}

void Tcreditnote1::RecalcTotals() {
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
    const QString due = DueDateFromTerm(DBEdit1->text(), ComboBox1->currentText());
    header_.DueDate = ToCp874(due);
    DBEdit4->setText(due);
  } catch (const std::exception&) {
    // A date that is no date keeps the due date; the save refuses the date.
  }
}

bool Tcreditnote1::ShownIsCreditNote() {
  return !header_.InvNo.empty() && header_.InvType == kCreditNoteType && core_->IsCreditNote(header_.InvNo);
}

bool Tcreditnote1::LocateNumber(const std::string& inv_no) {
  return q_master_->Locate("INV_NO", {TSDBValue(inv_no)}, TLocateOptions{false, true});
}

TDocumentUi Tcreditnote1::Ui() {
  TDocumentUi ui;
  ui.Show = [](std::string_view text) { AppServices().Dialogs.Info(Utf8(text)); };
  ui.Notice = ui.Show;
  ui.AskFirstNumber = []() -> std::optional<std::string> {
    const std::optional<QString> answer = AppServices().Dialogs.InputQuery(
        QString::fromUtf8(kFirstNumberTitle), QString::fromUtf8(kFirstNumberPrompt),
        QString::fromUtf8(kFirstNumberDefault));
    if (!answer) return std::nullopt;
    return answer->toStdString();
  };
  ui.Confirm = [](std::string_view question) { return AppServices().Dialogs.Confirm(Utf8(question)); };
  return ui;
}

std::string Tcreditnote1::Cp(const QLineEdit* edit) const { return ToCp874(edit->text()); }

// ---------------------------------------------------------------------------------------------
// The header: member, add, edit, cancel, save, delete
// ---------------------------------------------------------------------------------------------

void Tcreditnote1::MemberTaken() {
  member_held_ = true;
  header_.CustCre = member_.Term;
  header_.CustDisc = member_.Discount;
  if (state_ == TEditState::kEdit)
    header_.RefOrder = header_.RefBill;
  else
    header_.RefOrder.clear();
  ShowHeader();
  UpdateDueDate();
}

void Tcreditnote1::OpenMemberList() {
  list_cust_->Close();
  list_cust_->SetSQL(" select cust_no, cust_name from Customer  order by cust_name ");
  list_cust_->Open();
}

void Tcreditnote1::Edit2KeyPress() {
  if (state_ == TEditState::kNormal) return;
  const QString code = Edit2->text();
  if (code.isEmpty()) {
    // Read again: a member saved in the register while this window stayed open is listed too.
    OpenMemberList();
    Panel2->hide();
    PageControl1->setCurrentWidget(fine_cust_mobile);
    MemberSearchEdit->clear();
    MemberSearchEdit->setFocus();
    return;
  }
  if (code == QLatin1String("+")) return;
  if (!ReadMember(ToCp874(code))) {
    AppServices().Dialogs.Info(kMemberNotFound);
    Edit2->clear();
    return;
  }
  MemberTaken();
}

void Tcreditnote1::MemberSearchEnter() {
  if (!list_cust_->Active()) return;
  const std::string text = Cp(MemberSearchEdit);
  const bool by_code = MemberByCode->isChecked();
  const bool found = by_code ? list_cust_->Locate("CUST_NO", {TSDBValue(text)}, TLocateOptions{true, false})
                             : list_cust_->Locate("CUST_NAME", {TSDBValue(text)}, TLocateOptions{false, true});
  if (found)
    MemberSearchEdit->setText(FromCp874(list_cust_->FieldByName(by_code ? "CUST_NO" : "CUST_NAME").AsString()));
  Button7->setFocus();
}

void Tcreditnote1::Button7Click() {
  PageControl1->setCurrentWidget(TabSheet1);
  Panel2->show();
  // By name the text goes to LIKE as typed, as a parameter.
  if (!ReadMember(Cp(MemberSearchEdit), MemberByName->isChecked())) {
    AppServices().Dialogs.Info(kMemberNotFound);
    Edit2->clear();
    Edit2->setFocus();
    return;
  }
  MemberTaken();
  header_.RefOrder.clear();
  DBEdit3->clear();
  if (state_ == TEditState::kEdit) UpdateDueDate();
}

void Tcreditnote1::Button3Click() {
  PageControl1->setCurrentWidget(TabSheet1);
  Panel2->show();
  Edit2->setFocus();
}

void Tcreditnote1::ComboBox1Click() {
  if (state_ != TEditState::kNormal) {
    header_.SaleName = ToCp874(ComboBox3->currentText());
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

void Tcreditnote1::SpeedButton1Click() {
  SetHeaderMode(TEditState::kAdd);
  ComboBox3->setCurrentIndex(-1);
  ComboBox3->setEditText(QString());
  LockHeader(false);
  SetToolbarState(1);
  for (QLineEdit* e : {DBEdit2, DBEdit1, DBEdit3, DBEdit4, DBEdit6, Edit2, Edit3, Edit4, Edit9, Edit11, Edit12,
                       Edit13, Edit14})
    e->clear();
  ComboBox1->setEditText(QString());
  member_ = TMember{};
  member_held_ = false;
  const std::string today = ToCp874(DateToThaiText(ToDateTimeValue(AppServices().Clock->Now())));
  header_ = NewCreditNoteHeader(AppServices().Random->Next(999999), today);
  DBEdit2->setText(FromCp874(header_.InvNo));
  DBEdit1->setText(FromCp874(header_.InvDate));
  DBEdit6->setText(QStringLiteral("0"));
  OpenLines(header_.InvNo);
  totals_ = TCreditNoteTotals{};
  EditOldValue->setText(QStringLiteral("0"));
  EditCredit->setText(QStringLiteral("0"));
  EditNet->clear();
  DBEdit2->setReadOnly(true);
  Edit2->setFocus();
}

void Tcreditnote1::SpeedButton4Click() {
  if (!may_change_ || state_ != TEditState::kNormal || !q_master_->Active() || q_master_->IsEmpty()) return;
  if (!ShownIsCreditNote()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgCannotSave));
    return;
  }
  SetToolbarState(1);
  SetHeaderMode(TEditState::kEdit);
  // The note's own member counts as held: an edit without a new lookup saves.
  member_held_ = !member_.Code.empty();
  LockHeader(false);
  ShowHeader();
  ComboBox3->setFocus();
}

void Tcreditnote1::SpeedButton6Click() {
  SetHeaderMode(TEditState::kNormal);
  LockHeader(true);
  PageControl1->setCurrentWidget(TabSheet1);
  Panel2->show();
  LineButtonsShown(true);
  SetToolbarState(4);
  OpenDocumentList();
  MasterDataChange();
  SpeedButton4->setEnabled(!q_master_->IsEmpty());
  Edit2->setFocus();
}

void Tcreditnote1::SpeedButton8Click() {
  if (state_ == TEditState::kNormal) return;
  bool date_ok = false;
  try {
    date_ok = IsValidThaiDate(DBEdit1->text());
  } catch (const std::exception&) {
    date_ok = false;
  }
  THeaderEntry entry;
  entry.DateValid = date_ok;
  entry.Term = ComboBox1->currentText().trimmed().toStdString();
  entry.Staff = ComboBox3->currentText().toStdString();
  entry.CustNo = member_held_ ? FromCp874(member_.Code).toStdString() : std::string();
  const std::vector<std::string> refusals = HeaderSaveRefusals(entry);
  for (const std::string& message : refusals) AppServices().Dialogs.Info(QString::fromStdString(message));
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

  TDocumentHeader header = header_;
  header.CustNo = member_.Code;
  header.CustName = member_.Name;
  header.CustCard = member_.Card;
  header.CustBirth = member_.Birth;
  header.SaleNo = *sale_no;
  header.SaleName = sale_name;
  header.RefOrder = Cp(DBEdit3);
  header.CustCre = ToCp874(term);
  header.CustDisc = Scaled(DBEdit6, 2);
  header.InvDate = Cp(DBEdit1);
  header.DueDate = ToCp874(DueDateFromTerm(DBEdit1->text(), term));
  THeaderSaveContext context;
  context.State = state_;
  context.InvTime =
      PadTime8(QString::fromStdString(TimeToStr(ToDateTimeValue(AppServices().Clock->Now())))).toStdString();
  const TSaveOutcome outcome = core_->SaveHeader(header, context, Ui());
  if (!outcome.ok()) {
    // Nothing was written: save or cancel again.
    SetToolbarState(1);
    return;
  }
  header_ = header;
  SetToolbarState(5);
  LineButtonsShown(true);
  LockHeader(true);
  DBEdit2->setFocus();
  SetHeaderMode(TEditState::kNormal);
  OpenDocumentList();
  if (LocateNumber(outcome.Number))
    MasterDataChange();
  else
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNotFound));
}

void Tcreditnote1::SpeedButton3Click() {
  if (!may_change_ || state_ != TEditState::kNormal || !q_master_->Active() || q_master_->IsEmpty()) return;
  if (!ShownIsCreditNote()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgCannotDelete));
    return;
  }
  if (!AppServices().Dialogs.Confirm(QString::fromUtf8(kMsgConfirmDeleteFirst))) return;
  core_->DeleteDocument(header_.InvNo, Ui());
  OpenDocumentList();
  MasterDataChange();
  SetToolbarState(4);
}

// ---------------------------------------------------------------------------------------------
// Search, print, carry-over, close
// ---------------------------------------------------------------------------------------------

int Tcreditnote1::SearchKind() const {
  for (int i = 0; i < 3; ++i)
    if (RadioGroup3[i]->isChecked()) return i;
  return 0;
}

void Tcreditnote1::SpeedButton5Click() {
  Panel2->hide();
  PageControl1->setCurrentWidget(Inv_Seek);
  search_model_->SetHeader(2, QStringLiteral("ลูกค้า"));
  Edit19->clear();
  Edit19->setFocus();
}

void Tcreditnote1::RadioGroup3Click() {
  Edit19->clear();
  Edit19->setFocus();
}

void Tcreditnote1::Edit19KeyPress() {
  static const char* const kColumns[3] = {"INV_NO", "INV_DATE", "CUST_NAME"};
  const char* column = kColumns[SearchKind()];
  if (q_master_->Active() && q_master_->Locate(column, {TSDBValue(Cp(Edit19))}, TLocateOptions{false, true}))
    Edit19->setText(FromCp874(q_master_->FieldByName(column).AsString()));
  Button6->setFocus();
}

void Tcreditnote1::DBGrid4CellClick() {
  static const char* const kColumns[3] = {"INV_NO", "INV_DATE", "CUST_NAME"};
  const QModelIndex index = DBGrid4->currentIndex();
  if (!q_master_->Active() || q_master_->IsEmpty()) return;
  if (index.isValid()) q_master_->SetRecNo(index.row() + 1);
  Edit19->setText(FromCp874(q_master_->FieldByName(kColumns[SearchKind()]).AsString()));
}

void Tcreditnote1::Button6Click() {
  Panel2->show();
  PageControl1->setCurrentWidget(TabSheet1);
}

void Tcreditnote1::SpeedButton9Click() {
  TAppState& state = AppState();
  state.CreditPrintDocKind = 0;
  state.CreditPrintKind = 1;
  const QString view = view1_.trimmed();
  if (view != QLatin1String("0") && view != QLatin1String("1")) return;
  PrintDocument({kLayout, view == QLatin1String("0"), state.CreditPrintDocNo, state.CreditPrintDocKind,
                 state.CreditPrintKind});
}

void Tcreditnote1::SpeedButton11Click() {
  if (!may_change_ || state_ != TEditState::kNormal || !q_master_->Active() || q_master_->IsEmpty()) return;
  if (!ShownIsCreditNote()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgCannotSave));
    return;
  }
  if (!IsValidNumber(DBEdit6->text())) return;
  const std::string old_no = header_.InvNo;
  SetHeaderMode(TEditState::kAdd);
  TCarryOverContext context;
  const QDateTime now = AppServices().Clock->Now();
  const QString today = DateToThaiText(ToDateTimeValue(now));
  context.Random = AppServices().Random->Next(999999);
  context.InvDate = ToCp874(today);
  context.DueDate = ToCp874(DueDateFromTerm(today, FromCp874(header_.CustCre)));
  context.InvTime = PadTime8(QString::fromStdString(TimeToStr(ToDateTimeValue(now)))).toStdString();
  const TSaveOutcome outcome = core_->CarryOver(old_no, context, Ui());
  SetHeaderMode(TEditState::kNormal);
  if (outcome.Result == TSaveResult::kDeclined) return;
  // Written whole or not at all: the window shows the old note again either way.
  OpenDocumentList();
  if (LocateNumber(old_no))
    MasterDataChange();
  else
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNotFound));
  SetToolbarState(outcome.ok() ? 5 : 4);
}

void Tcreditnote1::SpeedButton2Click() {
  CloseWindow();
}

bool Tcreditnote1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == DBGrid2 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter walks the first six columns, from the sixth back to the first.
      const QModelIndex current = DBGrid2->currentIndex();
      const int row = current.isValid() ? current.row() : 0;
      const int column = current.isValid() ? (current.column() + 1) % 6 : 0;
      DBGrid2->setCurrentIndex(lines_model_->index(row, column == 3 ? 4 : column));
      return true;
    }
  }
  return TMdiChildWindow::eventFilter(watched, event);
}

void Tcreditnote1::closeEvent(QCloseEvent* event) {
  if (!left_) {
    left_ = true;
    AppState().CreditNoteOpen = false;
    RunHandler([this] {
      for (TSDBQuery* q : {list_cust_, tb_cust_, list_sale_, tb_part_, q_master_, table4_, query3_}) q->Close();
    });
  }
  TMdiChildWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------------------------

void Tcreditnote1::OpenPanel() {
  Panel2->setEnabled(false);
  Panel8->move(181, 35);
  Panel8->adjustSize();
  Panel8->show();
  Panel8->raise();
  DBNavigator1->setEnabled(false);
  for (QPushButton* b : {SpeedButton5, SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton2}) b->setEnabled(false);
  Label14->setEnabled(true);
  MaskEdit1->setEnabled(true);
  DBGrid3->show();
  RadioGroup1[0]->setChecked(true);
  MaskEdit1->clear();
  MaskEdit1->setReadOnly(false);
}

void Tcreditnote1::ClosePanel() {
  line_state_ = TEditState::kNormal;
  SetLamp(Shape3, TEditState::kNormal);
  Panel8->hide();
  Panel2->setEnabled(true);
  DBNavigator1->setEnabled(true);
  for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5}) b->setEnabled(true);
}

void Tcreditnote1::LoadPickList(const std::string& inv_no, bool all) {
  picks_ = all || !inv_no.empty() ? core_->ReadPickList(all ? std::string_view() : inv_no)
                                  : std::vector<TPickLine>{};
  pick_row_ = picks_.empty() ? -1 : 0;
  ShowPicks();
}

void Tcreditnote1::ShowPicks() {
  picks_model_->setRowCount(0);
  for (const TPickLine& p : picks_) {
    QList<QStandardItem*> row = {new QStandardItem(FromCp874(p.InvNo)), new QStandardItem(FromCp874(p.ProNo)),
                                 new QStandardItem(FromCp874(p.ProName)),
                                 new QStandardItem(TicksText(p.Quantity))};
    picks_model_->appendRow(row);
  }
}

void Tcreditnote1::ShowPicture(const std::string& pro_no) {
  const QString code = FromCp874(pro_no);
  const TRecordPicture picture = PictureOf(code);
  if (picture.Found)
    Label13->setText(code);
  else
    Label13->setText(QStringLiteral("ไม่พบรูป ..."));
  ShowImage(Image2, picture.Image);
}

void Tcreditnote1::BitBtn1Click() {
  if (state_ != TEditState::kNormal || line_state_ != TEditState::kNormal) return;
  if (!ShownIsCreditNote()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgCannotSave));
    return;
  }
  line_state_ = TEditState::kAdd;
  SetLamp(Shape3, TEditState::kAdd);
  line_ = TCreditLine{};
  line_.Line.InvNo = header_.InvNo;
  OpenPanel();
  Button2->setEnabled(true);
  const bool pick = pick_row_ >= 0 && pick_row_ < static_cast<int>(picks_.size());
  const TPickLine p = pick ? picks_[static_cast<size_t>(pick_row_)] : TPickLine{};
  Edit5->setText(pick ? SatangText(p.Price) : QString());
  Edit8->setText(QStringLiteral("0"));
  Edit15->setText(QStringLiteral("0"));
  Edit7->setText(FromCp874(p.ProUnit));
  Edit10->setText(pick ? TicksText(p.UnitPrice) : QString());
  Edit6->setText(pick ? TicksText(p.Discount) : QString());
  Edit5->setFocus();
}

void Tcreditnote1::BitBtn3Click() {
  if (!may_change_ || state_ != TEditState::kNormal || line_state_ != TEditState::kNormal) return;
  if (!table4_->Active() || table4_->IsEmpty()) return;
  if (!ShownIsCreditNote()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgCannotSave));
    return;
  }
  const int64_t auto_no = table4_->FieldByName("AUTO").AsLargeInt();
  const std::vector<TCreditLine> lines = core_->ReadLines(header_.InvNo);
  const auto stored = std::find_if(lines.begin(), lines.end(),
                                   [auto_no](const TCreditLine& l) { return l.Line.Auto == auto_no; });
  if (stored == lines.end()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNotFound));
    return;
  }
  line_state_ = TEditState::kEdit;
  SetLamp(Shape3, TEditState::kEdit);
  line_ = *stored;
  line_.Line.InvNo = header_.InvNo;
  OpenPanel();
  MaskEdit2->setText(FromCp874(line_.InvRef));
  LoadPickList(line_.InvRef, false);
  MaskEdit1->setText(FromCp874(line_.Line.ProNo));
  // The credited line of that document; none when it is gone (the accept then refuses).
  pick_row_ = -1;
  for (size_t i = 0; i < picks_.size(); ++i)
    if (Folded(picks_[i].ProNo) == Folded(line_.Line.ProNo)) {
      pick_row_ = static_cast<int>(i);
      break;
    }
  if (pick_row_ >= 0) DBGrid3->selectRow(pick_row_);
  tb_part_->Close();
  tb_part_->SQL().Clear();
  tb_part_->SQL().Add(" Select * from Product ");
  tb_part_->SQL().Add(" where Pro_No =:m_Pro_No ");
  tb_part_->ParamByName("m_Pro_No").SetAsString(line_.Line.ProNo);
  tb_part_->Open();
  if (!tb_part_->IsEmpty()) ShowPicture(line_.Line.ProNo);
  tb_part_->Close();
  MaskEdit1->setReadOnly(true);
  Edit5->setText(SatangText(line_.OldTotal));
  Edit8->setText(TicksText(line_.ProSale));
  Edit15->setText(TicksText(-line_.Line.Quantity));
  Edit7->setText(FromCp874(line_.Line.ProUnit));
  Edit10->setText(TicksText(line_.Line.UnitPrice));
  Edit6->setText(TicksText(line_.Line.Discount));
  Edit5->setFocus();
}

void Tcreditnote1::BitBtn2Click() {
  if (!may_change_ || state_ != TEditState::kNormal || line_state_ != TEditState::kNormal) return;
  if (!table4_->Active() || table4_->IsEmpty()) return;
  if (!ShownIsCreditNote()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgCannotSave));
    return;
  }
  if (!AppServices().Dialogs.Confirm(QStringLiteral("ต้องการลบข้อมูลนี้ ?"))) return;
  const int64_t auto_no = table4_->FieldByName("AUTO").AsLargeInt();
  // A refusal shows the lock message; the line and the totals stay.
  core_->DeleteLine(auto_no, header_, Ui());
  if (std::optional<TDocumentHeader> saved = core_->Document().ReadHeader(header_.InvNo)) header_ = std::move(*saved);
  OpenLines(header_.InvNo);
  RecalcTotals();
}

void Tcreditnote1::Button10Click() { LoadPickList(Cp(MaskEdit2), false); }

void Tcreditnote1::Button11Click() { LoadPickList(std::string(), true); }

void Tcreditnote1::RadioGroup1Click() {
  Label14->setText(RadioGroup1[0]->isChecked() ? QStringLiteral("รหัสสินค้า ") : QStringLiteral("ชื่อสินค้า "));
  MaskEdit1->setFocus();
}

void Tcreditnote1::DBGrid3CellClick() {
  const QModelIndex index = DBGrid3->currentIndex();
  if (!index.isValid()) return;
  TakePick(index.row());
}

void Tcreditnote1::TakePick(int row) {
  if (row < 0 || row >= static_cast<int>(picks_.size())) return;
  pick_row_ = row;
  const TPickLine& p = picks_[static_cast<size_t>(row)];
  MaskEdit2->setText(FromCp874(p.InvNo));
  MaskEdit1->setText(FromCp874(p.ProNo));
  Edit5->setText(SatangText(p.Price));
  if (line_state_ == TEditState::kEdit) {
    Edit8->setText(TicksText(line_.ProSale));
    Edit15->setText(TicksText(-line_.Line.Quantity));
    Edit7->setText(FromCp874(line_.Line.ProUnit));
    Edit10->setText(TicksText(line_.Line.UnitPrice));
    Edit6->setText(TicksText(line_.Line.Discount));
  } else {
    Edit8->setText(QStringLiteral("0"));
    Edit15->setText(QStringLiteral("0"));
    Edit7->setText(FromCp874(p.ProUnit));
    Edit10->setText(TicksText(p.UnitPrice));
    Edit6->setText(TicksText(p.Discount));
  }
  ShowPicture(p.ProNo);
  Edit8->setFocus();
}

void Tcreditnote1::Button2Click() {
  if (line_state_ == TEditState::kNormal) return;
  SetLamp(Shape3, line_state_);
  // Every number first: a text that is no number is told and the panel stays with its texts.
  for (const QLineEdit* edit : {Edit5, Edit8, Edit15, Edit6, Edit10})
    if (!IsValidNumber(edit->text())) return;
  // The credited line as stored now: never saved against a line that is gone.
  std::optional<TPickLine> pick;
  if (pick_row_ >= 0 && pick_row_ < static_cast<int>(picks_.size())) {
    const TPickLine& p = picks_[static_cast<size_t>(pick_row_)];
    pick = core_->FindPickLine(p.InvNo, p.ProNo);
  }
  if (!pick) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNotFound));
    return;
  }
  TCreditLine line = line_;
  line.InvRef = pick->InvNo;
  line.Line.ProNo = pick->ProNo;
  line.Line.ProName = pick->ProName;
  line.Line.ProUnit = pick->ProUnit;
  line.Line.TaxRate = pick->TaxRate;
  line.Line.CutStock = pick->CutStock;
  line.Line.PBill = pick->InvDate;
  line.OldTotal = Scaled(Edit5, 2);
  line.ProSale = Scaled(Edit8, 4);
  line.Credited = Scaled(Edit15, 4);
  line.Line.UnitPrice = Scaled(Edit10, 4);
  line.Line.Discount = Scaled(Edit6, 4);
  core_->SaveLine(line, line_state_, header_, Ui());
  if (std::optional<TDocumentHeader> saved = core_->Document().ReadHeader(header_.InvNo)) header_ = std::move(*saved);
  OpenLines(header_.InvNo);
  RecalcTotals();
  ClosePanel();
}

void Tcreditnote1::Button1Click() {
  ClosePanel();
  DBGrid2->setFocus();
}

void RegisterCreditNoteWindows() {
  RegisterWindowClass("Tcreditnote1", [] { return new Tcreditnote1(SharedDatabaseSettings()); });
}

}  // namespace sdb::app
