/*
 * Shows and prints the stock card of one product over a period, with the figures worked out by the
 * model. Processing hands the product and both dates to the model's Run, then copies the two
 * balances into labels; the grid shows the model's working listing and looks up each row's in and
 * out by AUTO number. Printing walks that same listing, so it needs an earlier run that found
 * rows. Closing the window makes the model drop its working table.
 */
#include "app/reports/stock_card.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/platform/app_services.h"
#include "app/platform/handler_guard.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/text_bridge.h"
#include "app/printing/document_layout.h"
#include "app/printing/layout_elements.h"
#include "app/reports/report_tables.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/window_registry.h"
#include "engine/platform/drop_failure.h"

namespace sdb::app {
namespace {

// One integer digit is the least shown, so zero reads "0.00", the same text the two labels start
// with.
constexpr const char* kMask = "##,###,##0.00";

// The hourglass and no processing button while the card is built, restored on every path.
class TBusyButton {
 public:
  explicit TBusyButton(QPushButton& button) : button_(button) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    button_.setVisible(false);
  }
  ~TBusyButton() {
    button_.setVisible(true);
    QApplication::restoreOverrideCursor();
  }
  // Qt stacks override cursors, so a copy's destructor would restore once too often.
  TBusyButton(const TBusyButton&) = delete;
  TBusyButton& operator=(const TBusyButton&) = delete;

 private:
  QPushButton& button_;
};

QString Amount(double value) { return FormatReportFloat(kMask, value); }

}  // namespace

TrStock_Card::TrStock_Card(QWidget* parent)
    : TReportWindow("TrStock_Card", "d_stock", TDefaultPeriod::kCurrentMonth, parent) {
  setWindowTitle(QStringLiteral("รายงานสินค้าและวัตถุดิบ "));
  SetPickerCaptions(QStringLiteral("เริ่มต้น"), QStringLiteral("สิ้นสุด"));
  // The window is the owner in which the model creates its queries, and the listing bound to the
  // grid below comes from the model, so it must exist before the rest of the set-up.
  model_ = std::make_unique<TStockCardModel>(*this, Alias());
  ProcessButton->setObjectName("SpeedButton1");
  CloseButton->setObjectName("SpeedButton2");
  // Cuts the base window's own handler off the processing button. Without this a click would run
  // the base processing as well as the card.
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  // The card runs only when the dates typed into the pickers are accepted.
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] {
            if (TakePickerTypings()) SpeedButton1Click();
          }));

  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setEditable(true);
  ComboBox1->setMinimumContentsLength(15);
  SpeedButton3 = new QPushButton(QStringLiteral("พิมพ์"), this);
  SpeedButton3->setObjectName("SpeedButton3");
  Label7 = new QLabel(QStringLiteral("0.00"), this);
  Label7->setObjectName("Label7");
  Label4 = new QLabel(QStringLiteral("0.00"), this);
  Label4->setObjectName("Label4");
  // The product box goes right after the second date picker; the print button goes in front of the
  // row's last item.
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) {
    const int after = row->indexOf(Picker2) + 1;
    row->insertWidget(after, new QLabel(QStringLiteral("เลือกรหัสสินค้าที่ต้องการ"), this));
    row->insertWidget(after + 1, ComboBox1);
    row->insertWidget(row->count() - 1, SpeedButton3);
  }
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("ยอดยกมา"), this));
  bottom->addWidget(Label7);
  bottom->addStretch();
  bottom->addWidget(new QLabel(QStringLiteral("ยอดตงเหลือ"), this));
  bottom->addWidget(Label4);
  static_cast<QVBoxLayout*>(layout())->addLayout(bottom);

  DataSource1->SetDataSet(&model_->Listing());
  // In and out are the running figures of the row (by its AUTO number).
  const auto running = [this](bool in) {
    return [this, in](const TSDBField& field) {
      const TStockRunning r = model_->Running(field.AsLargeInt());
      return r.Shown ? Amount(in ? r.In : r.Out) : QString();
    };
  };
  // AUTO feeds two columns because the working table has no in or out column: the formatters use
  // its value as the key into the running figures. A row whose figures are not Shown gets an empty
  // cell.
  GridModel->SetColumns({{"INV_NO", QStringLiteral("เลขใบสำคัญ")},
                         {"INV_DATE", QStringLiteral("วันที่")},
                         {"CUST_NAME", QStringLiteral("ชื่อ")},
                         {"PRO_NO", QStringLiteral("รหัสสินค้า")},
                         {"PRO_NAME", QStringLiteral("ชื่อสินค้า")},
                         {"AUTO", QStringLiteral("เข้า"), running(true)},
                         {"AUTO", QStringLiteral("ออก"), running(false)},
                         {"PRICE", QStringLiteral("เป็นเงิน"),
                          [](const TSDBField& field) { return Amount(field.AsFloat()); }}});

  // Qt emits activated for a user's choice, not for setCurrentIndex or setCurrentText, so filling
  // the box below or clicking a grid row starts no run.
  connect(ComboBox1, qOverload<int>(&QComboBox::activated), this,
          Guarded([this] { ComboBox1CloseUp(); }));
  connect(SpeedButton3, &QPushButton::clicked, this, Guarded([this] { SpeedButton3Click(); }));
  connect(DBGrid1, &QTableView::clicked, this, Guarded([this] { DBGrid1CellClick(); }));

  // ReadPack has to come before the first run, because the model chooses how to work out the
  // running figures by the value it reads.
  RunHandler([this] {
    ComboBox1->addItems(model_->ProductList());
    ComboBox1->setCurrentIndex(0);
    model_->ReadPack();
  });
}

TrStock_Card::~TrStock_Card() {
  // A window freed without its close still gives its working table back (a failure there
  // leaves the table to the process's end).
  DropFailure([&] { model_->Close(); });
  // The grid's source goes back to the base window's query before model_ is destroyed and the base
  // destructor runs.
  DataSource1->SetDataSet(Query1);
}

void TrStock_Card::StatementLines(TSDBSQLLines& /*sql*/) {}  // the model runs the card

// The flag is set before the run, so even a first run that raises lets later picks in the product
// box run the card.
void TrStock_Card::SpeedButton1Click() {
  processed_once_ = true;
  RunStockCard();
}

void TrStock_Card::ComboBox1CloseUp() {
  if (processed_once_) RunStockCard();
}

// Both labels are zeroed first, so when the run raises they show 0.00 and not the balances of the
// previous card. The busy guard lives to the end of the method, which keeps the button hidden
// until the new balances are in place.
void TrStock_Card::RunStockCard() {
  Label7->setText("0.00");
  Label4->setText("0.00");
  TBusyButton busy(*ProcessButton);
  model_->Run(ComboBox1->currentText(), PickerText(*Picker1), PickerText(*Picker2));
  Label7->setText(model_->BroughtForward().Format(kMask));
  Label4->setText(model_->Closing().Format(kMask));
}

// Copies the clicked row's product code into the box without running the card; the next processing
// uses it. A listing that is closed or empty has no current row to read.
void TrStock_Card::DBGrid1CellClick() {
  TSDBQuery& listing = model_->Listing();
  if (!listing.Active() || listing.RecordCount() == 0) return;
  ComboBox1->setCurrentText(FromCp874(listing.FieldByName("PRO_NO").AsString()));
}

// PeriodRows is what the last run counted, so an empty period prints nothing. The layout is built
// anew for each print because its header handler remembers that the first page has passed.
void TrStock_Card::SpeedButton3Click() {
  if (model_->PeriodRows() == 0) return;
  TReportLayout layout;
  BuildLayout(layout);
  // The grid does not follow the layout's walk over the listing.
  DataSource1->SetEnabled(false);
  try {
    InstalledReportSink().Print(layout);
  } catch (...) {
    // The grid must come back to life even when printing raises; the error then goes on to the
    // caller.
    DataSource1->SetEnabled(true);
    throw;
  }
  DataSource1->SetEnabled(true);
  // Printing leaves the listing wherever its walk ended. The source is enabled again before this
  // rewind, so the grid follows it to the first row.
  model_->Listing().First();
}

// Fills the report table from the model's last run, and reads the office data again so that each
// printout carries the current values. The handlers set here hold a plain pointer to the model, so
// the layout must not outlive the window.
void TrStock_Card::BuildLayout(TReportLayout& layout) {
  PrepareLayout(layout);
  layout.DataSet = &model_->Listing();
  layout.Title = QStringLiteral("รายงานสินค้าและวัตถุดิบ");
  model_->ReadOffice();
  // The tax month and year are cut from this text by position: "05/01/2567" gives "01" and "2567".
  // It is the first fetched movement's date, or the period's start when there was none.
  const QString first_date = model_->FirstDate();
  BuildReportTable(layout, *FindReportTable(objectName().toStdString()),
                   {{"period", QStringLiteral("เดือนภาษี  ") + first_date.mid(3, 2) +
                                   QStringLiteral("    ปี  ") + first_date.mid(6, 4)},
                    {"today", DateToThaiText(DateValue(AppServices().Clock->Today()))},
                    {"of_name", QStringLiteral("ชื่อสถานประกอบการ  ") + model_->OfName()},
                    {"of_taxid", model_->OfTaxId()},
                    // The seller's own branch, as on its tax reports and tax invoices.
                    {"of_branch", SellerBranch(model_->OfNo())},
                    {"pro_name", model_->FirstProName()},
                    {"pro_unit", model_->FirstProUnit()},
                    {"begin", model_->BeginText()},
                    {"brought_forward", model_->BroughtForward().Format(kMask)}});
  // The brought-forward line only on the first page.
  bool first_header = true;
  // The lambda is mutable and keeps its own copy of the flag: true for the first header, false for
  // each later one.
  layout.Band(BandName(TBandKind::kPageHeader))->BeforePrint = [first_header](TReportBand& band,
                                                                              bool&) mutable {
    for (const char* name : {"QRLabel34", "QRLabel37", "QRLabel36"})
      if (TReportElement* e = band.Find(name)) e->Enabled = first_header;
    first_header = false;
  };
  TStockCardModel* model = model_.get();
  // Runs for each detail line and reads the AUTO number of the listing's current row, so the
  // figures follow the layout's walk.
  layout.Band(BandName(TBandKind::kDetail))->BeforePrint = [model](TReportBand& band, bool&) {
    const TStockRunning r = model->Running(model->Listing().FieldByName("AUTO").AsLargeInt());
    band.Find("MIn")->Caption = r.Shown ? Amount(r.In) : QString();
    band.Find("MOut")->Caption = r.Shown ? Amount(r.Out) : QString();
    band.Find("MBalance")->Caption =
        r.Shown ? FormatReportFloat("###,###,##0.00", r.Balance) : QString();
  };
}

// The working table is dropped before the base class handles the close. The destructor calls Close
// again, which then finds no table to drop.
void TrStock_Card::closeEvent(QCloseEvent* event) {
  RunHandler([this] { model_->Close(); });
  TReportWindow::closeEvent(event);
}

void RegisterStockCardWindow() {
  RegisterWindowClass("TrStock_Card", [] { return new TrStock_Card; });
}

}  // namespace sdb::app
