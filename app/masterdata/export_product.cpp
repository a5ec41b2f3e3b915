/*
 * Adds a CSV export to the shared product list window. The base window runs the search and fills
 * the model; a move of the current row, signalled through the data link, and the end of a search
 * then decide whether export and print are enabled. An export walks that same result from its
 * first to its last row, builds the whole text in memory and only then replaces the file.
 */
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

namespace {
// A column without a value gives an empty cell, so it stays distinct from a stored zero.
QString NumberText(const TSDBField& field) {
  return field.IsNull() ? QString() : QString::fromStdString(FloatToStr(field.AsFloat()));
}
}  // namespace

Texport_product::Texport_product(const TDatabaseSettings& settings, QWidget* parent)
    : TProductListWindow(QStringLiteral("Texport_product"), "d_find", settings,
                         TProductListModel::TStyle::kExport,
                         {{"SpeedButton_Export", QStringLiteral("Export ข้อมูล")}},
                         {{"PRO_NO", QStringLiteral("รหัส")},
                          {"PRO_NAME", QStringLiteral("ชื่อ")},
                          {"PRO_GROUP", QStringLiteral("กลุ่ม")},
                          {"m_pro_total", QStringLiteral("จำนวนที่มี"), NumberText},
                          {"PRO_UNIT", QStringLiteral("หน่วยนับ")},
                          {"PRO_BPRICE", QStringLiteral("ราคาทุน"), NumberText},
                          {"PRO_SPRICE", QStringLiteral("ราคาขาย"), NumberText},
                          {"PRO_SP2", QStringLiteral("ราคาขาย(2)"), NumberText},
                          {"PRO_SP3", QStringLiteral("ราคาขาย(3)"), NumberText},
                          {"PRO_SP4", QStringLiteral("ราคาขาย(4)"), NumberText},
                          {"PRO_SP5", QStringLiteral("ราคาขาย(5)"), NumberText},
                          {"PRO_RORDER", QStringLiteral("จำนวนต่ำสุดที่ต้องสั่งซื้อ"), NumberText},
                          {"WARN_TERM", QStringLiteral("เวลารับประกัน")}},
                         2, parent),
      ExportButton(Tool(0)) {
  changes_ = new TDataLinkSignals(&Model().Source(), this);
  connect(changes_, &TDataLinkSignals::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(ExportButton, &QPushButton::clicked, this, Guarded([this] { ExportClick(); }));
  setWindowTitle(QStringLiteral(" ทะเบียนหนังสือ"));
  // The calculated column m_pro_total takes its stock movements from these sums, so they are read
  // before a search brings rows. Later movements do not show until the window is opened again.
  Model().ReadSums();
}

Texport_product::~Texport_product() {
  // The link goes first, while the model and its data source still exist. Left to its QObject
  // parent it would be deleted only after the TProductListWindow part of this object was gone.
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

// The buttons are set here directly as well, so an empty result turns them off without depending
// on a row signal.
void Texport_product::SearchClick() {
  TProductListWindow::SearchClick();
  setWindowTitle(QStringLiteral(" ค้นหา่ "));
  UpdateButtons();
}

bool Texport_product::ExportClick() {
  if (!Model().HasRow()) return false;
  std::string text;
  {
    // Building the text moves the current row through the whole result. The inner block limits the
    // quiet scope to that walk, so Last() below already runs outside it.
    TQuietDataSetScope quiet(&Model().Rows());
    text = ProductCsvText(Model());
  }
  // The walk ends past the last row; this puts the current row back on a real product. The row
  // selected before the export is not restored.
  Model().Rows().Last();
  const QString path = AppServices().DataFolder.File(QStringLiteral("Export_Product.csv"));
  try {
    // Only the write is covered by the try: an exception while the text is built leaves this
    // method for its caller.
    WriteFileReplacing(std::filesystem::path(path.toStdString()), text);
  } catch (const std::exception& error) {
    AppServices().Dialogs.DefaultError(error);
    return false;
  }
  AppServices().Dialogs.Info(QString::fromUtf8(kMsgProductsExported));
  return true;
}

}  // namespace sdb::app
