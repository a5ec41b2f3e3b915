#include "app/masterdata/export_product.h"

#include <exception>

#include "app/masterdata/export_product_csv.h"
#include "app/masterdata/find_product.h"
#include "app/masterdata/masterdata_messages.h"
#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/format.h"
#include "app/platform/report/report_layout.h"
#include "app/platform/report/report_sink.h"
#include "engine/access/query/query.h"

namespace sdb::app {

Texport_product::Texport_product(const TDatabaseSettings& settings, QWidget* parent)
    : TProductListWindow(
          QStringLiteral("Texport_product"), "d_find", settings, TProductListModel::TStyle::kExport,
          {{"SpeedButton_Export", QStringLiteral("Export ข้อมูล")}},
          {"PRO_NO", "PRO_NAME", "PRO_GROUP", "m_pro_total", "PRO_UNIT", "PRO_BPRICE", "PRO_SPRICE",
           "PRO_SP2", "PRO_SP3", "PRO_SP4", "PRO_SP5", "PRO_RORDER", "WARN_TERM"},
          {"รหัส", "ชื่อ", "กลุ่ม", "จำนวนที่มี", "หน่วยนับ", "ราคาทุน", "ราคาขาย", "ราคาขาย(2)",
           "ราคาขาย(3)", "ราคาขาย(4)", "ราคาขาย(5)", "จำนวนต่ำสุดที่ต้องสั่งซื้อ", "เวลารับประกัน"},
          2, parent),
      ExportButton(Tool(0)) {
  for (int i : {3, 5, 6, 7, 8, 9, 10, 11})
    GridModel->SetFormatter(i, [](const TSDBField& field) {
      return field.IsNull() ? QString() : QString::fromStdString(FloatToStr(field.AsFloat()));
    });
  changes_ = new TDataLinkSignals(&Model().Source(), this);
  connect(changes_, &TDataLinkSignals::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(ExportButton, &QPushButton::clicked, this, Guarded([this] { ExportClick(); }));
  setWindowTitle(QStringLiteral(" ทะเบียนหนังสือ"));
  Model().ReadSums();
}

Texport_product::~Texport_product() {
  delete changes_;
  changes_ = nullptr;
}

void Texport_product::FirstActivation() {
  TProductListWindow::FirstActivation();
  ExportButton->setEnabled(false);
}

void Texport_product::UpdateButtons() {
  const bool rows = Model().HasRow();
  ExportButton->setEnabled(rows);
  PrintButton->setEnabled(rows);
}

void Texport_product::SearchClick() {
  TProductListWindow::SearchClick();
  setWindowTitle(QStringLiteral(" ค้นหา่ "));
  UpdateButtons();
}

bool Texport_product::ExportClick() {
  if (!Model().HasRow()) return false;
  std::string text;
  {
    TQuietDataSetScope quiet(&Model().Rows());
    text = ProductCsvText(Model());
  }
  Model().Rows().Last();
  const QString path = AppServices().DataFolder.File(QStringLiteral("Export_Product.csv"));
  try {
    WriteFileReplacing(std::filesystem::path(path.toStdString()), text);
  } catch (const std::exception& error) {
    AppServices().Dialogs.DefaultError(error);
    return false;
  }
  AppServices().Dialogs.Info(QString::fromUtf8(kMsgProductsExported));
  return true;
}

}  // namespace sdb::app
