/*
 * Lays out the printed product list and the reorder report, and implements the two windows around
 * them. A layout combines a named table of positions with the model's query as its data set; while
 * it prints, band handlers fill in what has to be worked out per row. Those handlers keep a
 * reference to the model, so the model must outlive the layout.
 */
#include "app/masterdata/find_product.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "app/masterdata/product_list_layouts.h"
#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/format.h"
#include "app/platform/report/report_layout.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/text_bridge.h"
#include "app/platform/tool_button.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

// The list's page, its rows and the window's table.
void BuildFromTable(TReportLayout& layout, TProductListModel& model, std::string_view name) {
  layout.Page.SetPaper("Letter");
  layout.Page.Units = TReportUnits::kMillimetres;
  // The name must be one that FindProductListTable knows, because its result is dereferenced
  // directly.
  BuildReportTable(layout, *FindProductListTable(name), {});
  layout.DataSet = &model.Rows();
}

QString StockText(TProductListModel& model) {
  return QString::fromStdString(FloatToStr(model.StockOnHand()));
}

}  // namespace

void BuildProductListLayout(TReportLayout& layout, TProductListModel& model, bool export_list) {
  BuildFromTable(layout, model, export_list ? "Texport_product" : "Tfind_product_code");
  layout.Title = layout.Element("Title")->Caption;
  // The total adds each row's stock as it prints.
  auto total = std::make_shared<double>(0.0);
  // Three handlers share the counter and run after this function has returned, hence the shared
  // pointer; a captured local would be gone by then. Rows with a stock of 5, 2.5 and -1 give the
  // total "6.50".
  layout.Band(BandName(TBandKind::kDetail))->BeforePrint = [&model, total](TReportBand& band,
                                                                           bool&) {
    band.Find("Value_Stock")->Caption = StockText(model);
    *total += model.StockOnHand();
  };
  layout.Band(BandName(TBandKind::kSummary))->BeforePrint = [total](TReportBand& band, bool&) {
    band.Find("Total")->Caption = QString::fromStdString(FormatFloat("###,###,##0.00", *total));
  };
  // Zeroed at the start of each run, so printing the same layout twice does not carry the first
  // total into the second.
  layout.BeforePrint = [total](TReportLayout&, bool&) { *total = 0.0; };
}

void BuildReorderLayout(TReportLayout& layout, TProductListModel& model) {
  BuildFromTable(layout, model, "TPoint");
  layout.Title = layout.Element("Title")->Caption;
  layout.Band(BandName(TBandKind::kDetail))->BeforePrint = [&model](TReportBand& band,
                                                                    bool& print) {
    const TSDBField& rorder = model.Rows().FieldByName("PRO_RORDER");
    // A product without a reorder point counts as 0, so it prints only when its stock is negative.
    const double point = rorder.IsNull() ? 0.0 : rorder.AsFloat();
    // Setting `print` to false drops the row: with a reorder point of 5, a stock of 4 prints and a
    // stock of 5 does not.
    print = ProductBelowReorderPoint(model.StockOnHand(), point);
    band.Find("Value_Rorder")->Caption = QString::fromStdString(FloatToStr(point));
    band.Find("Value_Stock")->Caption = StockText(model);
  };
}

Tfind_product_code::Tfind_product_code(const TDatabaseSettings& settings, QWidget* parent)
    : TProductListWindow(QStringLiteral("Tfind_product_code"), "d_find", settings,
                         TProductListModel::TStyle::kList, {},
                         {{"PRO_NO", QStringLiteral("รหัสสินค้า")},
                          {"PRO_NAME", QStringLiteral("ชื่อสินค้า")},
                          {"m_pro_total", QStringLiteral("จำนวนคงเหลือ"),
                           [](const TSDBField& field) {
                             // No null test is needed here, since the model's OnCalcFields handler
                             // gives this column a number.
                             return QString::fromStdString(FloatToStr(field.AsFloat()));
                           }},
                          {"PRO_UNIT", QStringLiteral("หน่วยนับ")},
                          {"PRO_GROUP", QStringLiteral("กลุ่ม")}},
                         4, parent) {
  setWindowTitle(QStringLiteral(" ทะเบียนสินค้า"));
}

void Tfind_product_code::FirstActivation() {
  TProductListWindow::FirstActivation();
  SortBy->setCurrentIndex(0);
  Model().ReadSums();
}

void Tfind_product_code::OptionChanged(int option) {
  // Print is enabled before the base class acts on the option, so whatever the base class sets
  // afterwards has the last word.
  PrintButton->setEnabled(true);
  TProductListWindow::OptionChanged(option);
}

TPoint::TPoint(const TDatabaseSettings& settings, QWidget* parent)
    : TMdiChildWindow(QStringLiteral("TPoint"), parent) {
  BeginSetup();
  MakeDatabase("d_point", settings, "Database1");
  EndSetup();
  // The model's queries find their connection through Alias(), so the database has to be made
  // first.
  model_ = std::make_unique<TProductListModel>(*this, Alias(), TProductListModel::TStyle::kList);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  ReportButton = AddToolButton(this, bar, "SpeedButton_Report", QStringLiteral("&รายงาน"));
  CloseButton = AddToolButton(this, bar, "SpeedButton_Close", QStringLiteral("เ&ลิก"));
  layout->addLayout(bar);
  layout->addWidget(new QLabel(QStringLiteral("  จัดเรียงลำดับโดย  "), this));
  SortBy = new QComboBox(this);
  SortBy->setObjectName(QStringLiteral("RadioGroup_SortBy"));
  SortBy->addItems({QStringLiteral("รหัสสินค้า / อะไหล่"), QStringLiteral("ชื่อสินค้า / อะไหล่")});
  layout->addWidget(SortBy);
  connect(ReportButton, &QPushButton::clicked, this, Guarded([this] { ReportClick(); }));
  connect(CloseButton, &QPushButton::clicked, this, [this] { CloseWindow(); });
  setWindowTitle(QStringLiteral(" รายงานสินค้าถึงจุดสั่งซื้อ"));
  // Read once: each report from this window uses these sums, while ReportClick reads the product
  // rows again.
  model_->ReadSums();
}

// The components are freed while model_ still exists, because the row query's calculation handler
// calls back into the model.
TPoint::~TPoint() { FreeComponents(); }

void TPoint::EveryActivation() {
  // Each activation puts the window back near the upper left corner; without a subwindow there is
  // nothing to move.
  if (SubWindow() != nullptr) SubWindow()->move(5, 5);
}

void TPoint::ReportClick() {
  // Index 0 is the code and index 1 the name, in the order the items were added in the
  // constructor.
  model_->OpenAll(SortBy->currentIndex() == 0 ? TProductListModel::TSort::kCode
                                              : TProductListModel::TSort::kName);
  TReportLayout layout;
  BuildReorderLayout(layout, *model_);
  if (DocumentName(layout).isEmpty()) layout.Title = windowTitle().trimmed();
  InstalledReportSink().Preview(layout);
}

}  // namespace sdb::app
