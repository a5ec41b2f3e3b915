#include "app/reports/sale_performance.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/platform/app_services.h"
#include "app/platform/handler_guard.h"
#include "app/platform/money.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/text_bridge.h"
#include "app/printing/layout_elements.h"
#include "app/reports/layout_parts.h"
#include "app/reports/report_busy.h"
#include "app/reports/report_choices.h"
#include "app/reports/report_messages.h"
#include "app/shell/app_state.h"
#include "app/shell/window_registry.h"

namespace sdb::app {
namespace {

constexpr const char* kShown = "###,###,##0.00";  // grid columns
constexpr const char* kTotals = "##,###,##0.00";  // totals and the printed amounts

QString CommissionText(const TSDBDataSetBase& row) {
  return QString::fromStdString(FormatCurrency(kShown, TCurrency{CommissionOf(row)}));
}

QButtonGroup* Choices(QGroupBox* box, const std::vector<QString>& captions) {
  return ReportChoices(box, captions, 0, QBoxLayout::TopToBottom);
}

// qMak: the documents with their commission; both totals in the page footer of every page.
std::vector<TElementRow> SaleRRows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  constexpr const char* kBoldFont = "EucrosiaUPC 14 bold";
  constexpr const char* kPlainFont = "EucrosiaUPC 14";
  return {
      {"QRLabel1", kPageHeader, kLabel, "ผลงานพนักงานขาย", "", 1.1, 3, 194.5, 9,
       "EucrosiaUPC 18 bold", kCenter},
      {"QRLabel7", kPageHeader, kRunTime, "", "", 2.1, 17.7, 150, 6, kPlainFont, kLeft},
      {"QRShape1", kPageHeader, kHorLine, "", "", 0, 26.7, 192.6, 0.5, "", kLeft},
      {"QRLabel2", kPageHeader, kLabel, "เลขใบสำคัญ", "", 5.8, 28.8, 22, 6, kBoldFont, kLeft},
      {"QRLabel3", kPageHeader, kLabel, "ชื่อพนักงานขาย", "", 29.1, 28.8, 30, 6, kBoldFont, kLeft},
      {"QRLabel4", kPageHeader, kLabel, "จำนวนเงิน", "", 99.0, 28.8, 20, 6, kBoldFont, kRight},
      {"QRLabel5", kPageHeader, kLabel, "อัตราคอมฯ", "", 121.2, 28.8, 18, 6, kBoldFont, kLeft},
      {"QRLabel6", kPageHeader, kLabel, "เงินค่าคอมฯ", "", 141.0, 28.8, 20, 6, kBoldFont, kLeft},
      {"QRLabel8", kPageHeader, kLabel, "หมายเหตุ", "", 164.3, 28.8, 18, 6, kBoldFont, kLeft},
      {"QRShape2", kPageHeader, kHorLine, "", "", 0, 36.0, 192.6, 0.5, "", kLeft},
      {"QRDBText1", kDetail, kField, "INV_NO", "", 0.8, 0.5, 27.3, 6, kPlainFont, kCenter},
      {"QRDBText2", kDetail, kField, "SALE_NAME", "", 29.1, 0.5, 64.6, 6, kPlainFont, kLeft},
      {"QRDBText3", kDetail, kField, "TOTAL", kTotals, 94.2, 0.5, 24.6, 6, kPlainFont, kRight},
      {"QRDBText4", kDetail, kField, "SALE_COM", kShown, 123.8, 0.5, 10.8, 6, kPlainFont, kCenter},
      {"value_com", kDetail, kRunTime, "", "", 137.6, 0.5, 20.4, 6, kPlainFont, kRight},
      // The line for a handwritten remark: a rule over the column's 35 mm (a row of underscores
      // in this type ran past the page's edge).
      {"QRLabel10", kDetail, kHorLine, "", "", 159.5, 5.5, 35, 0.5, "", kLeft},
      {"QRShape3", kPageFooter, kHorLine, "", "", 0, 0.5, 192.6, 0.5, "", kLeft},
      {"QRLabel11", kPageFooter, kLabel, "รวมเงินที่ขายสินค้า", "", 15.1, 3, 35, 6, kBoldFont, kLeft},
      {"QRLabel9", kPageFooter, kRunTime, "", "", 50.9, 3, 30, 6, kPlainFont, kRight},
      {"QRLabel12", kPageFooter, kLabel, "รวมเงินค่าคอมมิสชั่น", "", 120.4, 3, 35, 6, kBoldFont, kLeft},
      {"QRLabel14", kPageFooter, kRunTime, "", "", 151.3, 3, 30, 6, kPlainFont, kRight},
      {"QRShape4", kPageFooter, kHorLine, "", "", 0, 11.0, 192.6, 0.5, "", kLeft},
  };
}

// The register: numbered rows of every salesperson.
std::vector<TElementRow> RegisterRows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  constexpr const char* kPlainFont = "EucrosiaUPC 14";
  return {
      {"QRLabel1", kPageHeader, kLabel, "รายงานพนักงานขาย", "", 78.3, 3, 60, 9,
       "EucrosiaUPC 18 bold", kLeft},
      {"QRLabel2", kColumnHeader, kLabel, "ที่", "", 11.4, 2, 8, 6, kPlainFont, kLeft},
      {"QRLabel3", kColumnHeader, kLabel, "รหัส", "", 27.3, 2, 10, 6, kPlainFont, kLeft},
      {"QRLabel4", kColumnHeader, kLabel, "ชื่อพนักงานขาย", "", 41.3, 2, 30, 6, kPlainFont, kLeft},
      {"QRLabel5", kColumnHeader, kLabel, "โทรศัพท์", "", 114.3, 2, 20, 6, kPlainFont, kLeft},
      {"QRLabel6", kColumnHeader, kLabel, "คอมมิสขั่น", "", 174.6, 2, 20, 6, kPlainFont, kLeft},
      {"QRShape1", kColumnHeader, kHorLine, "", "", 6.6, 9.5, 185.5, 0.5, "", kLeft},
      {"QRSysData1", kDetail, kDetailNo, "", "", 4.5, 0.5, 16.4, 6, kPlainFont, kCenter},
      {"QRDBText1", kDetail, kField, "SALE_NO", "", 23.3, 0.5, 15.1, 6, kPlainFont, kCenter},
      {"QRDBText2", kDetail, kField, "SALE_NAME", "", 41.3, 0.5, 71.2, 6, kPlainFont, kLeft},
      {"QRDBText3", kDetail, kField, "SALE_TEL", "", 114.3, 0.5, 57.4, 6, kPlainFont, kLeft},
      {"QRDBText4", kDetail, kField, "SALE_COM", "", 173.6, 0.5, 18.3, 6, kPlainFont, kCenter},
      {"QRShape2", kPageFooter, kHorLine, "", "", 6.3, 0.5, 161.1, 0.5, "", kLeft},
  };
}

// "หน้า" and the page number, right-aligned so that the number ends at `right`.
void AddPageNumberEndingAt(TReportLayout& layout, TBandKind band, double left, double right,
                           double top) {
  layout.Band(BandName(band))
      ->Add(LayoutPageNumber(left, top, right - left, QStringLiteral("EucrosiaUPC")));
}

}  // namespace

TfSaleR::TfSaleR(QWidget* parent)
    : TReportWindow("TfSaleR", "d_com", TDefaultPeriod::kCurrentMonth, parent) {
  setWindowTitle(QStringLiteral("ผลงานขาย"));
  ProcessButton->setObjectName("SpeedButton3");
  ProcessButton->setText(QStringLiteral("&ประมวลผล"));
  CloseButton->setObjectName("SpeedButton1");
  CloseButton->setText(QStringLiteral("เ&ลิก"));
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] { SpeedButton3Click(); }));
  SpeedButton3 = ProcessButton;
  SpeedButton1 = CloseButton;
  Query2 = NamedQuery("Query2");
  Query2->RequestLive = false;

  Label1 = new QLabel(TSaleRModel::DateCaption(TDateBasis::kDelivery), this);
  Label1->setObjectName("Label1");
  Label2 = new QLabel(QStringLiteral("ถึงวันที่"), this);
  Label2->setObjectName("Label2");
  SpeedButton2 = new QPushButton(QStringLiteral("&รายงาน"), this);
  SpeedButton2->setObjectName("SpeedButton2");
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) {
    row->insertWidget(0, Label1);
    row->insertWidget(2, Label2);
    row->insertWidget(row->count() - 1, SpeedButton2);
  }
  RadioGroup2 = new QGroupBox(QStringLiteral(" เลือกตาม"), this);
  RadioGroup2->setObjectName("RadioGroup2");
  DateBases =
      Choices(RadioGroup2, {QStringLiteral("ว.ด.ป.ที่ส่งของ"), QStringLiteral("ว.ด.ป.ที่ครบชำระ")});
  RadioGroup1 = new QGroupBox(QStringLiteral(" แสดง "), this);
  RadioGroup1->setObjectName("RadioGroup1");
  ScopeChoices = Choices(RadioGroup1, {QStringLiteral("0. ทั้งหมด"), QStringLiteral("1. เฉพาะราย")});
  GroupBox1 = new QGroupBox(QStringLiteral(" ชื่อพนักงานต้องการให้แสดง "), this);
  GroupBox1->setObjectName("GroupBox1");
  ComboBox1 = new QComboBox(GroupBox1);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setVisible(false);
  (new QHBoxLayout(GroupBox1))->addWidget(ComboBox1);
  auto* choices = new QHBoxLayout;
  choices->addWidget(RadioGroup2);
  choices->addWidget(RadioGroup1);
  choices->addWidget(GroupBox1);
  auto* box = static_cast<QVBoxLayout*>(layout());
  box->insertLayout(1, choices);

  auto* totals = new QHBoxLayout;
  Label3 = new QLabel(QStringLiteral("0.00"), this);
  Label3->setObjectName("Label3");
  Label4 = new QLabel(QStringLiteral("0.00"), this);
  Label4->setObjectName("Label4");
  totals->addStretch();
  totals->addWidget(new QLabel(QStringLiteral("รวมเงินที่ขายสินค้า"), this));
  totals->addWidget(Label3);
  totals->addWidget(new QLabel(QStringLiteral("รวมเงินค่าคอมมิสชั่น"), this));
  totals->addWidget(Label4);
  box->addLayout(totals);

  // The commission column shows the row's value_com (on the TOTAL field's row).
  const auto figure = [](const TSDBField& field) {
    return field.IsNull() ? QString() : FormatReportFloat(kShown, field.AsFloat());
  };
  GridModel->SetColumns({{"INV_NO", QStringLiteral("เลขใบสำคัญ")},
                         {"INV_DATE", QStringLiteral("วันที่ส่งของ")},
                         {"DUE_DATE", QStringLiteral("วันครบชำระ")},
                         {"SALE_NAME", QStringLiteral(" ชื่อพนักงานขาย")},
                         {"TOTAL", QStringLiteral("จำนวนเงิน"), figure},
                         {"SALE_COM", QStringLiteral("อัตราคอมฯ"), figure},
                         {"TOTAL", QStringLiteral("เงินค่าคอมฯ"),
                          [](const TSDBField& field) { return CommissionText(field.DataSet()); }},
                         {"CUST_NAME", QStringLiteral("ชื่อลูกค้า")},
                         {"SALE_NO", QStringLiteral("รหัสพนักงานขาย")}});

  connect(SpeedButton2, &QPushButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));
  connect(DateBases, &QButtonGroup::idClicked, this, Guarded([this] { RadioGroup2Click(); }));
  connect(ScopeChoices, &QButtonGroup::idClicked, this, Guarded([this] { RadioGroup1Click(); }));
  connect(ComboBox1, qOverload<int>(&QComboBox::activated), this,
          Guarded([this] { ComboBox1Click(); }));
  connect(DBGrid1, &QTableView::clicked, this,
          [this](const QModelIndex& index) { RunHandler([&] { DBGrid1CellClick(index.row()); }); });
}

TDateBasis TfSaleR::DateBasis() const {
  return DateBases->checkedId() == 1 ? TDateBasis::kDue : TDateBasis::kDelivery;
}

bool TfSaleR::ScopeOne() const { return ScopeChoices->checkedId() == 1; }

void TfSaleR::StatementLines(TSDBSQLLines& /*sql*/) {}  // the model runs the statements

void TfSaleR::EveryActivation() {
  if (!not_yet_processed_) return;
  // Both choices back to their first items; their handlers only write the totals.
  ChooseScope(false);
  ChooseDateBasis(TDateBasis::kDelivery);
}

void TfSaleR::ChooseDateBasis(TDateBasis basis) {
  DateBases->button(static_cast<int>(basis))->setChecked(true);
  RunHandler([this] { RadioGroup2Click(); });
}

void TfSaleR::ChooseScope(bool one) {
  ScopeChoices->button(one ? 1 : 0)->setChecked(true);
  RunHandler([this] { RadioGroup1Click(); });
}

void TfSaleR::ChooseName(const QString& name) {
  const int index = ComboBox1->findText(name);
  if (index < 0) return;
  ComboBox1->setCurrentIndex(index);
  RunHandler([this] { ComboBox1Click(); });
}

void TfSaleR::SetScope(bool one) {
  ScopeChoices->button(one ? 1 : 0)->setChecked(true);
  if (!one) {
    ComboBox1->clear();
    ComboBox1->setVisible(false);
  }
}

void TfSaleR::SpeedButton3Click() {
  not_yet_processed_ = false;
  SetScope(false);
  RunReport();
}

void TfSaleR::RadioGroup2Click() {
  SetScope(false);
  Label1->setText(TSaleRModel::DateCaption(DateBasis()));
  RunReport();
}

void TfSaleR::RadioGroup1Click() {
  if (ScopeOne()) {
    if (model_.Found()) {
      ComboBox1->setVisible(true);
    } else {
      ComboBox1->clear();
      ComboBox1->setVisible(false);
      AppServices().Dialogs.Info(QString::fromUtf8(kMsgProcessAllFirst));
      SetScope(false);
    }
  } else {
    SetScope(false);
  }
  RunReport();
}

void TfSaleR::ComboBox1Click() { RunReport(); }

void TfSaleR::RunReport() {
  if (!not_yet_processed_) {
    const bool one = ScopeOne();
    if (!one) ComboBox1->clear();
    {
      TReportBusy busy(nullptr);
      TGridSourceOff off(*DataSource1);
      model_.Run(*Query1, *Query2, PickerText(*Picker1), PickerText(*Picker2), DateBasis(), one,
                 ComboBox1->currentText());
    }
    if (!one && !model_.Names().isEmpty()) {
      ComboBox1->addItems(model_.Names());
      ComboBox1->setCurrentIndex(0);
    }
  }
  ShowTotals();
}

void TfSaleR::ShowTotals() {
  Label3->setText(model_.Sales().Format(kTotals));
  Label4->setText(model_.Commission().Format(kTotals));
}

void TfSaleR::DBGrid1CellClick(int row) {
  if (!Query1->Active() || row < 0) return;
  GridModel->SetCurrentRow(row);
  const TSDBField* field = Query1->FindField("INV_NO");
  const QString number =
      field == nullptr || field->IsNull() ? QString() : FromCp874(field->AsString());
  if (!number.isEmpty()) AppServices().Dialogs.Info(QString::fromUtf8(kMsgDeliveryNumber) + number);
}

void TfSaleR::SpeedButton2Click() {
  TReportLayout layout;
  BuildLayout(layout);
  PreviewLayout(layout);
}

void TfSaleR::BuildLayout(TReportLayout& layout) {
  PrepareLayout(layout);
  layout.Title = QStringLiteral("ผลงานพนักงานขาย");
  for (auto [band, height] :
       {std::pair{TBandKind::kPageHeader, 40.0}, std::pair{TBandKind::kDetail, 7.4},
        std::pair{TBandKind::kPageFooter, 22.5}})
    layout.AddBand(band, height, BandName(band)).White = true;
  AddElementRows(layout, SaleRRows());
  AddPageNumberEndingAt(layout, TBandKind::kPageHeader, 175.4, 192.1, 17.5);
  SetText(layout, "QRLabel7",
          TSaleRModel::PeriodLine(DateBasis(), PickerText(*Picker1), PickerText(*Picker2)));
  SetText(layout, "QRLabel9", model_.Sales().Format(kTotals));
  SetText(layout, "QRLabel14", model_.Commission().Format(kTotals));
  TSDBQuery* rows = Query1;
  layout.Band(BandName(TBandKind::kDetail))->BeforePrint = [rows](TReportBand& band, bool&) {
    band.Find("value_com")->Caption = CommissionText(*rows);
  };
}

void TfSaleR::closeEvent(QCloseEvent* event) {
  Query2->Close();
  TReportWindow::closeEvent(event);
}

TrepSale::TrepSale() {
  const TAppState& state = AppState();
  Database1 = &MakeWindowDatabase(
      *this, "d_rsale",
      {state.DatabaseFilePath.toStdString(), state.DbMaxConnections, state.DbMultiUser},
      "Database1");
  R_Sale = &Create<TSDBQuery>();
  R_Sale->SetName("R_Sale");
  R_Sale->SetDatabaseName(Database1->DatabaseName());
  R_Sale->RequestLive = false;
  LetterPageLayout(*this, false);
  Title = QStringLiteral("รายงานพนักงานขาย");
  DataSet = R_Sale;
  for (auto [band, height] :
       {std::pair{TBandKind::kPageHeader, 14.0}, std::pair{TBandKind::kColumnHeader, 10.6},
        std::pair{TBandKind::kDetail, 7.4}, std::pair{TBandKind::kPageFooter, 10.6},
        std::pair{TBandKind::kSummary, 10.6}})
    AddBand(band, height, BandName(band)).White = true;
  AddElementRows(*this, RegisterRows());
  AddPageNumberEndingAt(*this, TBandKind::kPageFooter, 170.4, 191.3, 2);
  BeforePrint = [this](TReportLayout&, bool&) { QuickRepBeforePrint(); };
  AfterPreview = [this](TReportLayout&) { QuickRepAfterPreview(); };
  AfterPrint = [this](TReportLayout&) { QuickRepAfterPreview(); };
}

TrepSale::~TrepSale() {
  DataSet = nullptr;
  FreeComponents();
}

void TrepSale::QuickRepBeforePrint() {
  const TAppState& state = AppState();
  if (Database1->Connected()) Database1->Close();
  Database1->SetDatabaseFileName(state.DatabaseFilePath.toStdString());
  Database1->MaxConnections = state.DbMaxConnections;
  Database1->MultiUser = state.DbMultiUser;
  R_Sale->Close();
  R_Sale->SQL().Clear();
  R_Sale->SQL().Add(ToCp874(SaleRegisterStatement()));
  R_Sale->Open();
}

void TrepSale::QuickRepAfterPreview() {
  R_Sale->Close();
  Database1->Close();
}

void OpenSaleRegister() {
  RunHandler([] {
    TrepSale layout;
    InstalledReportSink().Preview(layout);
  });
}

void RegisterSalePerformanceWindows() {
  RegisterWindowClass("TfSaleR", [] { return new TfSaleR; });
  RegisterWindowClass("TrepSale", []() -> TMdiChildWindow* {
    OpenSaleRegister();
    return nullptr;
  });
}

}  // namespace sdb::app
