/*
 * Runs the salesperson performance window and prints the salesperson register. In the window the
 * processing button, both choices and the name list end in RunReport, which has the model fill
 * Query1 and Query2, refills the name list after a run for everyone and writes the two totals. The
 * printed report takes its rows from the result still open in Query1 and its sums from the model,
 * so both come from the last run. TrepSale shares none of this: it has its own connection and
 * query, opened before its pages are made and closed afterwards.
 */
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
#include "app/reports/report_tables.h"
#include "app/shell/app_state.h"
#include "app/shell/window_registry.h"

namespace sdb::app {
namespace {

constexpr const char* kShown = "###,###,##0.00";  // grid columns
constexpr const char* kTotals = "##,###,##0.00";  // totals and the printed amounts

// CommissionOf already counts in ten-thousandths, so the count goes into TCurrency unscaled:
// 300000 shows as 30.00. The grid and the printed rows both use this text and so agree.
QString CommissionText(const TSDBDataSetBase& row) {
  return QString::fromStdString(FormatCurrency(kShown, TCurrency{CommissionOf(row)}));
}

QButtonGroup* Choices(QGroupBox* box, const std::vector<QString>& captions) {
  return ReportChoices(box, captions, 0, QBoxLayout::TopToBottom);
}

}  // namespace

TfSaleR::TfSaleR(QWidget* parent)
    : TReportWindow("TfSaleR", "d_com", TDefaultPeriod::kCurrentMonth, parent) {
  setWindowTitle(QStringLiteral("ผลงานขาย"));
  ProcessButton->setObjectName("SpeedButton3");
  ProcessButton->setText(QStringLiteral("&ประมวลผล"));
  CloseButton->setObjectName("SpeedButton1");
  CloseButton->setText(QStringLiteral("เ&ลิก"));
  // Drops every connection from this signal to the window first, so that a click runs
  // SpeedButton3Click and no handler of the frame besides it.
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] {
            if (TakePickerTypings()) SpeedButton3Click();
          }));
  SpeedButton3 = ProcessButton;
  SpeedButton1 = CloseButton;
  Query2 = NamedQuery("Query2");
  Query2->RequestLive = false;

  SetPickerCaptions(TSaleRModel::DateCaption(TDateBasis::kDelivery), QStringLiteral("ถึงวันที่"));
  Label1 = PickerCaption1;
  Label2 = PickerCaption2;
  SpeedButton2 = new QPushButton(QStringLiteral("&รายงาน"), this);
  SpeedButton2->setObjectName("SpeedButton2");
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) {
    row->insertWidget(row->count() - 1, SpeedButton2);
  }
  RadioGroup2 = new QGroupBox(QStringLiteral(" เลือกตาม"), this);
  RadioGroup2->setObjectName("RadioGroup2");
  // The order of the captions matters: button 0 must be delivery and button 1 due, because
  // ChooseDateBasis uses the TDateBasis value as the button id.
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
  // Relies on the frame's top layout being a QVBoxLayout; index 1 puts the choices right under the
  // button row.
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
    // NULL gives an empty text, so a document without a matching salesperson has a blank rate,
    // while its commission reads 0.00 because CommissionOf takes a missing rate as zero.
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
  // idClicked comes from the user's clicks and not from setChecked. SetScope can therefore change
  // the button without starting a run, and the Choose methods have to call the handler themselves.
  connect(DateBases, &QButtonGroup::idClicked, this, Guarded([this] { RadioGroup2Click(); }));
  connect(ScopeChoices, &QButtonGroup::idClicked, this, Guarded([this] { RadioGroup1Click(); }));
  // activated is not emitted by changes made in code, so refilling the list in RunReport does not
  // start another run.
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
  // Once something has been processed, a later activation keeps the user's choices and the result.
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
  // A name that is not in the list changes nothing and runs nothing.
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
  // Must be cleared before RunReport, which otherwise skips the model. The scope goes back to all
  // so that the name list is rebuilt for the new period.
  not_yet_processed_ = false;
  SetScope(false);
  RunReport();
}

void TfSaleR::RadioGroup2Click() {
  // The listed names were collected under the other date basis, so the scope returns to all and
  // the run below collects them again.
  SetScope(false);
  Label1->setText(TSaleRModel::DateCaption(DateBasis()));
  RunReport();
}

void TfSaleR::RadioGroup1Click() {
  if (ScopeOne()) {
    // Found() tells about the last run. When it is false the choice is put back to all, and the
    // RunReport at the end then runs for everyone.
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
    // A run for one name must leave the list alone, since its current text is the name passed to
    // the model.
    if (!one) ComboBox1->clear();
    {
      // Both guards end with this block, also when the run throws, and before the list and the
      // totals are written.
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
  // The row must be made current first, because the document number is read from Query1's current
  // record.
  GridModel->SetCurrentRow(row);
  const TSDBField* field = Query1->FindField("INV_NO");
  const QString number =
      field == nullptr || field->IsNull() ? QString() : FromCp874(field->AsString());
  if (!number.isEmpty()) AppServices().Dialogs.Info(QString::fromUtf8(kMsgDeliveryNumber) + number);
}

void TfSaleR::SpeedButton2Click() {
  TReportLayout layout;
  BuildLayout(layout);
  // The preview is modal, so the local layout lives until it closes.
  PreviewLayout(layout);
}

void TfSaleR::BuildLayout(TReportLayout& layout) {
  PrepareLayout(layout);
  layout.Title = QStringLiteral("ผลงานพนักงานขาย");
  // The window's object name is the key of the table definition; changing one requires changing
  // the other.
  BuildReportTable(
      layout, *FindReportTable(objectName().toStdString()),
      {{"period", TSaleRModel::PeriodLine(DateBasis(), PickerText(*Picker1), PickerText(*Picker2))},
       {"sales", model_.Sales().Format(kTotals)},
       {"commission", model_.Commission().Format(kTotals)}});
  TSDBQuery* rows = Query1;
  // The commission is no column of the query, so it is worked out for each row just before the
  // band prints. The hook goes on after BuildReportTable, which lays out the band.
  layout.Band(BandName(TBandKind::kDetail))->BeforePrint = [rows](TReportBand& band, bool&) {
    band.Find("value_com")->Caption = CommissionText(*rows);
  };
}

void TfSaleR::closeEvent(QCloseEvent* event) {
  // Closed before the frame's closing, which also closes the connection this query runs on.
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
  BuildReportTable(*this, *FindReportTable("TrepSale"), {});
  // The constructor reads no rows; the query is opened by the first hook, and the same closing
  // serves both a preview and a printing.
  BeforePrint = [this](TReportLayout&, bool&) { QuickRepBeforePrint(); };
  AfterPreview = [this](TReportLayout&) { QuickRepAfterPreview(); };
  AfterPrint = [this](TReportLayout&) { QuickRepAfterPreview(); };
}

TrepSale::~TrepSale() {
  // The base layout is destroyed after this body, so it must not keep a pointer to the query that
  // FreeComponents frees.
  DataSet = nullptr;
  FreeComponents();
}

void TrepSale::QuickRepBeforePrint() {
  const TAppState& state = AppState();
  // Closing first lets the current settings take effect if the database file changed since the
  // last generation.
  if (Database1->Connected()) Database1->Close();
  Database1->SetDatabaseFileName(state.DatabaseFilePath.toStdString());
  Database1->MaxConnections = state.DbMaxConnections;
  Database1->MultiUser = state.DbMultiUser;
  R_Sale->Close();
  // Without clearing, a second generation would append the statement to the earlier text.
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
    // The preview has already run and closed by the time the factory returns, so there is no
    // window to hand back.
    OpenSaleRegister();
    return nullptr;
  });
}

}  // namespace sdb::app
