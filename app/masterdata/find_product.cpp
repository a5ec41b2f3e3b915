#include "app/masterdata/find_product.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QVBoxLayout>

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

struct TCell {
  const char* Name;
  QString Text;       // a label's caption
  std::string Field;  // a data field (kDBText) when not empty
  double Left, Width;
  TTextAlign Align = TTextAlign::kLeft;
  bool Bold = false;
  double Size = 14;
};

void Add(TReportBand& band, const TCell& cell, double top = 1, double height = 6) {
  TReportElement element;
  element.Name = cell.Name;
  element.Kind = cell.Field.empty() ? TElementKind::kLabel : TElementKind::kDBText;
  element.Caption = cell.Text;
  element.DataField = cell.Field;
  element.Left = cell.Left;
  element.Top = top;
  element.Width = cell.Width;
  element.Height = height;
  element.Alignment = cell.Align;
  element.Font.Bold = cell.Bold;
  element.Font.Size = cell.Size;
  band.Add(std::move(element));
}

void AddLine(TReportBand& band, const char* name, double top, double left = 0,
             double width = 195.9) {
  TReportElement line;
  line.Name = name;
  line.Kind = TElementKind::kShape;
  line.Shape = TShapeKind::kHorLine;
  line.Left = left;
  line.Top = top;
  line.Width = width;
  line.Height = 0.5;
  band.Add(std::move(line));
}

void PrepareLetter(TReportLayout& layout, TProductListModel& model) {
  layout.Page.SetPaper("Letter");
  layout.Page.Units = TReportUnits::kMillimetres;
  for (TPageValue margin : {TPageValue::kTopMargin, TPageValue::kBottomMargin,
                            TPageValue::kLeftMargin, TPageValue::kRightMargin})
    layout.Page.SetValue(margin, 10);
  layout.DataSet = &model.Rows();
}

QString StockText(TProductListModel& model) {
  return QString::fromStdString(FloatToStr(model.StockOnHand()));
}

}  // namespace

void BuildProductListLayout(TReportLayout& layout, TProductListModel& model, bool export_list) {
  PrepareLetter(layout, model);
  const QString title = export_list ? QStringLiteral("ทะเบียนหนังสือ") : QStringLiteral("ทะเบียนสินค้า");
  layout.Title = title;
  TReportBand& header = layout.AddBand(TBandKind::kPageHeader, 23.3, "PageHeader");
  Add(header, {"Title", title, {}, export_list ? 84.4 : 83.9, 80, TTextAlign::kLeft, true, 18}, 2,
      9);
  TReportElement date;
  date.Name = "Date";
  date.Kind = TElementKind::kSysData;
  date.Sys = TSysData::kDate;
  date.Left = 144.4;
  date.Top = 13;
  date.Width = 50;
  date.Height = 7;
  date.Alignment = TTextAlign::kRight;
  header.Add(std::move(date));

  TReportBand& columns = layout.AddBand(TBandKind::kColumnHeader, 12.4, "ColumnHeader");
  AddLine(columns, "LineAbove", 0.5);
  const TCell list_headings[] = {
      {"Heading_No", QStringLiteral("ที่"), {}, 6.1, 8, TTextAlign::kLeft, true},
      {"Heading_Code", QStringLiteral("รหัสสินค้า"), {}, 14.0, 26, TTextAlign::kLeft, true},
      {"Heading_Name", QStringLiteral("ชื่อสินค้า"), {}, 40.5, 70, TTextAlign::kLeft, true},
      {"Heading_Stock", QStringLiteral("จำนวนคงเหลือ"), {}, 116.4, 30, TTextAlign::kLeft, true},
      {"Heading_Unit", QStringLiteral("หน่วยนับ"), {}, 148.4, 19.6, TTextAlign::kCenter, true},
      {"Heading_Group", QStringLiteral("กลุ่ม"), {}, 174.5, 20, TTextAlign::kRight, true}};
  const TCell export_headings[] = {
      {"Heading_No", QStringLiteral("ที่"), {}, 1.9, 8, TTextAlign::kLeft, true},
      {"Heading_Code", QStringLiteral("รหัส"), {}, 11.1, 26, TTextAlign::kLeft, true},
      {"Heading_Name", QStringLiteral("ชื่อ"), {}, 39.2, 60, TTextAlign::kLeft, true},
      {"Heading_Stock", QStringLiteral("จำนวนที่มี"), {}, 94.1, 30, TTextAlign::kRight, true},
      {"Heading_After", QStringLiteral("หลังจากเช่า-ยืม"), {}, 125.9, 30, TTextAlign::kRight, true},
      {"Heading_Unit", QStringLiteral("หน่วยนับ"), {}, 161.4, 15.1, TTextAlign::kCenter, true},
      {"Heading_Group", QStringLiteral("กลุ่ม"), {}, 174.5, 20, TTextAlign::kRight, true}};
  if (export_list)
    for (const TCell& cell : export_headings) Add(columns, cell, 3, 7);
  else
    for (const TCell& cell : list_headings) Add(columns, cell, 3, 7);
  AddLine(columns, "LineBelow", 11.5);

  TReportBand& detail = layout.AddBand(TBandKind::kDetail, 7.1, "Detail");
  TReportElement number;
  number.Name = "LineNo";
  number.Kind = TElementKind::kSysData;
  number.Sys = TSysData::kDetailNo;
  number.Left = export_list ? 1.1 : 1.9;
  number.Top = 0.5;
  number.Width = export_list ? 9.5 : 11.1;
  number.Height = 6;
  number.Alignment = TTextAlign::kCenter;
  detail.Add(std::move(number));
  const TCell list_values[] = {{"Value_Code", {}, "PRO_NO", 13.8, 25.1},
                               {"Value_Name", {}, "PRO_NAME", 40.5, 72.2},
                               {"Value_Stock", {}, {}, 114.3, 23.5, TTextAlign::kRight},
                               {"Value_Unit", {}, "PRO_UNIT", 150.5, 16.1, TTextAlign::kCenter},
                               {"Value_Group", {}, "PRO_GROUP", 174.1, 20.1, TTextAlign::kRight}};
  const TCell export_values[] = {{"Value_Code", {}, "PRO_NO", 10.8, 25.9},
                                 {"Value_Name", {}, "PRO_NAME", 37.0, 66.1},
                                 {"Value_Stock", {}, {}, 105.0, 19.8, TTextAlign::kRight},
                                 {"Value_After", {}, {}, 136.3, 19.8, TTextAlign::kRight},
                                 {"Value_Unit", {}, "PRO_UNIT", 160.9, 16.1, TTextAlign::kCenter},
                                 {"Value_Group", {}, "PRO_GROUP", 179.9, 14.3, TTextAlign::kRight}};
  if (export_list)
    for (const TCell& cell : export_values) Add(detail, cell, 0.5, 6);
  else
    for (const TCell& cell : list_values) Add(detail, cell, 0.5, 6);
  // The total adds each row's stock as it prints.
  auto total = std::make_shared<double>(0.0);
  detail.BeforePrint = [&model, total](TReportBand& band, bool&) {
    band.Find("Value_Stock")->Caption = StockText(model);
    *total += model.StockOnHand();
  };

  TReportBand& summary = layout.AddBand(TBandKind::kSummary, 10.3, "Summary");
  AddLine(summary, "SummaryAbove", 0.5);
  Add(summary, {"TotalCaption", QStringLiteral("รวม"), {}, 96.6, 14.8, TTextAlign::kRight, true}, 2,
      7);
  Add(summary, {"Total", {}, {}, 112.2, 25.9, TTextAlign::kRight}, 2, 7);
  AddLine(summary, "SummaryBelow", 9.8);
  summary.BeforePrint = [total](TReportBand& band, bool&) {
    band.Find("Total")->Caption = QString::fromStdString(FormatFloat("###,###,##0.00", *total));
  };
  layout.BeforePrint = [total](TReportLayout&, bool&) { *total = 0.0; };

  TReportBand& footer = layout.AddBand(TBandKind::kPageFooter, 10.6, "PageFooter");
  AddLine(footer, "FooterLine", 1, 1.1, 172.2);
  Add(footer, {"PageCaption", QStringLiteral("หน้า"), {}, 174.9, 8}, 2, 6);
  TReportElement page;
  page.Name = "PageNumber";
  page.Kind = TElementKind::kSysData;
  page.Sys = TSysData::kPageNumber;
  page.Left = 182.8;
  page.Top = 2;
  page.Width = 12;
  page.Height = 6;
  footer.Add(std::move(page));
}

void BuildReorderLayout(TReportLayout& layout, TProductListModel& model) {
  PrepareLetter(layout, model);
  layout.Title = QStringLiteral("รายงานสินค้าถึงจุดสั่งซื้อ");
  TReportBand& header = layout.AddBand(TBandKind::kPageHeader, 15.3, "PageHeader");
  Add(header,
      {"Title", QStringLiteral("รายงานสินค้าถึงจุดสั่งซื้อ"), {}, 76.2, 100, TTextAlign::kLeft, true, 18},
      2, 9);
  TReportBand& columns = layout.AddBand(TBandKind::kColumnHeader, 11.1, "ColumnHeader");
  AddLine(columns, "LineAbove", 0.5);
  const TCell headings[] = {
      {"Heading_Code", QStringLiteral("รหัสสินค้า"), {}, 3.2, 40, TTextAlign::kLeft, true},
      {"Heading_Name", QStringLiteral("ชื่อสินค้า"), {}, 46.3, 70, TTextAlign::kLeft, true},
      {"Heading_Rorder", QStringLiteral("จำนวนต่ำสุด"), {}, 132.2, 30, TTextAlign::kRight, true},
      {"Heading_Stock", QStringLiteral("จำนวนที่มี"), {}, 162.1, 30, TTextAlign::kRight, true}};
  for (const TCell& cell : headings) Add(columns, cell, 2.5, 7);
  AddLine(columns, "LineBelow", 10.5);
  TReportBand& detail = layout.AddBand(TBandKind::kDetail, 7.4, "Detail");
  const TCell values[] = {{"Value_Code", {}, "PRO_NO", 3.2, 42},
                          {"Value_Name", {}, "PRO_NAME", 46.0, 80},
                          {"Value_Rorder", {}, {}, 132.2, 30, TTextAlign::kRight},
                          {"Value_Stock", {}, {}, 161.8, 30, TTextAlign::kRight}};
  for (const TCell& cell : values) Add(detail, cell, 0.5, 6);
  detail.BeforePrint = [&model](TReportBand& band, bool& print) {
    const TSDBField& rorder = model.Rows().FieldByName("PRO_RORDER");
    const double point = rorder.IsNull() ? 0.0 : rorder.AsFloat();
    print = ProductBelowReorderPoint(model.StockOnHand(), point);
    band.Find("Value_Rorder")->Caption = QString::fromStdString(FloatToStr(point));
    band.Find("Value_Stock")->Caption = StockText(model);
  };
  layout.AddBand(TBandKind::kPageFooter, 10.6, "PageFooter");
}

Tfind_product_code::Tfind_product_code(const TDatabaseSettings& settings, QWidget* parent)
    : TProductListWindow(QStringLiteral("Tfind_product_code"), "d_find", settings,
                         TProductListModel::TStyle::kList, {},
                         {{"PRO_NO", QStringLiteral("รหัสสินค้า")},
                          {"PRO_NAME", QStringLiteral("ชื่อสินค้า")},
                          {"m_pro_total", QStringLiteral("จำนวนคงเหลือ"),
                           [](const TSDBField& field) {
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
  PrintButton->setEnabled(true);
  TProductListWindow::OptionChanged(option);
}

TPoint::TPoint(const TDatabaseSettings& settings, QWidget* parent)
    : TMdiChildWindow(QStringLiteral("TPoint"), parent) {
  BeginSetup();
  MakeDatabase("d_point", settings, "Database1");
  EndSetup();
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
  model_->ReadSums(true);
}

TPoint::~TPoint() { FreeComponents(); }

void TPoint::EveryActivation() {
  if (SubWindow() != nullptr) SubWindow()->move(5, 5);
}

void TPoint::ReportClick() {
  model_->OpenAll(SortBy->currentIndex() == 0 ? TProductListModel::TSort::kCode
                                              : TProductListModel::TSort::kName);
  TReportLayout layout;
  BuildReorderLayout(layout, *model_);
  InstalledReportSink().Preview(layout);
}

}  // namespace sdb::app
