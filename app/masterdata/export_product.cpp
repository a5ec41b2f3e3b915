#include "app/masterdata/export_product.h"

#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QVBoxLayout>
#include <exception>

#include "app/masterdata/export_product_csv.h"
#include "app/masterdata/find_product.h"
#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/format.h"
#include "app/platform/report/report_layout.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/tool_button.h"
#include "engine/access/query/query.h"

namespace sdb::app {

Texport_product::Texport_product(const TDatabaseSettings& settings, QWidget* parent)
    : TMdiChildWindow(QStringLiteral("Texport_product"), parent) {
  BeginSetup();
  MakeDatabase("d_find", settings, "Database1");
  EndSetup();
  model_ = std::make_unique<TProductListModel>(*this, Alias(), TProductListModel::TStyle::kExport);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  SearchLabel = new QLabel(this);
  SearchLabel->setObjectName(QStringLiteral("Label_Search"));
  SearchEntry = new QLineEdit(this);
  SearchEntry->setObjectName(QStringLiteral("Edit1"));
  top->addWidget(SearchLabel);
  top->addWidget(SearchEntry);
  PrintButton = AddToolButton(this, top, "SpeedButton_Print", QStringLiteral("พิมพ์"));
  ExportButton = AddToolButton(this, top, "SpeedButton_Export", QStringLiteral("Export ข้อมูล"));
  CloseButton = AddToolButton(this, top, "SpeedButton_Close", QStringLiteral("เลิก"));
  layout->addLayout(top);
  auto* choices = new QHBoxLayout;
  SearchBy = new QComboBox(this);
  SearchBy->setObjectName(QStringLiteral("RadioGroup_SearchBy"));
  SearchBy->addItems(ProductSearchItems());
  SortBy = new QComboBox(this);
  SortBy->setObjectName(QStringLiteral("RadioGroup_SortBy"));
  SortBy->addItems({QStringLiteral("ชื่อ"), QStringLiteral("รหัส")});
  choices->addWidget(new QLabel(QStringLiteral(" ค้นหาโดย "), this));
  choices->addWidget(SearchBy);
  choices->addWidget(new QLabel(QStringLiteral(" จัด เรียงโดย  "), this));
  choices->addWidget(SortBy);
  layout->addLayout(choices);
  const QStringList fields = {"PRO_NO",     "PRO_NAME",   "PRO_GROUP", "m_pro_total", "PRO_UNIT",
                              "PRO_BPRICE", "PRO_SPRICE", "PRO_SP2",   "PRO_SP3",     "PRO_SP4",
                              "PRO_SP5",    "PRO_RORDER", "WARN_TERM"};
  GridModel = new TDatasetTableModel(&model_->Source(), fields, this);
  const char* const headers[] = {"รหัส",        "ชื่อ",         "กลุ่ม",        "จำนวนที่มี",
                                 "หน่วยนับ",     "ราคาทุน",     "ราคาขาย",    "ราคาขาย(2)",
                                 "ราคาขาย(3)", "ราคาขาย(4)", "ราคาขาย(5)", "จำนวนต่ำสุดที่ต้องสั่งซื้อ",
                                 "เวลารับประกัน"};
  for (int i = 0; i < fields.size(); ++i) {
    GridModel->SetHeader(i, QString::fromUtf8(headers[i]));
    if (i == 3 || (i >= 5 && i <= 11))
      GridModel->SetFormatter(i, [](const TSDBField& field) {
        return field.IsNull() ? QString() : QString::fromStdString(FloatToStr(field.AsFloat()));
      });
  }
  Grid = new QTableView(this);
  Grid->setObjectName(QStringLiteral("DBGrid1"));
  Grid->setModel(GridModel);
  layout->addWidget(Grid);
  changes_ = new TDataLinkSignals(&model_->Source(), this);
  connect(changes_, &TDataLinkSignals::currentRowChanged, this, [this] { UpdateButtons(); });

  connect(SearchEntry, &QLineEdit::returnPressed, this, Guarded([this] { SearchClick(); }));
  connect(SearchBy, &QComboBox::activated, this,
          [this](int option) { RunHandler([this, option] { OptionChanged(option); }); });
  connect(SortBy, &QComboBox::activated, this, Guarded([this] { SearchClick(); }));
  connect(Grid, &QTableView::clicked, this, [this](const QModelIndex& index) {
    RunHandler([this, index] {
      const int source = index.column() == 1 ? 1 : index.column() == 2 ? 2 : 0;
      SearchEntry->setText(GridModel->index(index.row(), source).data().toString());
      SearchEntry->setFocus();
    });
  });
  connect(Grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    RunHandler([this, index] {
      SearchEntry->setText(GridModel->index(index.row(), 1).data().toString());
      SearchClick();
    });
  });
  connect(PrintButton, &QPushButton::clicked, this, Guarded([this] { PrintClick(); }));
  connect(ExportButton, &QPushButton::clicked, this, Guarded([this] { ExportClick(); }));
  connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });
  setWindowTitle(QStringLiteral(" ทะเบียนหนังสือ"));
  model_->ReadSums();
}

Texport_product::~Texport_product() {
  delete changes_;
  changes_ = nullptr;
  delete GridModel;
  GridModel = nullptr;
  FreeComponents();
}

void Texport_product::FirstActivation() {
  SearchEntry->setFocus();
  SearchBy->setCurrentIndex(0);
  SearchLabel->setText(ProductSearchLabels()[0]);
  PrintButton->setEnabled(false);
  ExportButton->setEnabled(false);
}

void Texport_product::EveryActivation() {
  if (SubWindow() != nullptr) SubWindow()->move(15, 5);
}

void Texport_product::UpdateButtons() {
  const bool rows = model_->HasRow();
  ExportButton->setEnabled(rows);
  PrintButton->setEnabled(rows);
}

void Texport_product::SearchClick() {
  model_->Search(SearchBy->currentIndex(), SearchEntry->text(),
                 SortBy->currentIndex() == 0 ? TProductListModel::TSort::kName
                                             : TProductListModel::TSort::kCode);
  setWindowTitle(QStringLiteral(" ค้นหา่ "));
  UpdateButtons();
}

void Texport_product::OptionChanged(int option) {
  SearchBy->setCurrentIndex(option);
  SearchLabel->setText(ProductSearchLabels()[option]);
  SearchClick();
  SearchEntry->setFocus();
}

bool Texport_product::ExportClick() {
  if (!model_->HasRow()) return false;
  std::string text;
  {
    TQuietDataSetScope quiet(&model_->Rows());
    text = ProductCsvText(*model_);
  }
  model_->Rows().Last();
  const QString path = AppServices().DataFolder.File(QStringLiteral("Export_Product.csv"));
  try {
    WriteFileReplacing(std::filesystem::path(path.toStdString()), text);
  } catch (const std::exception& error) {
    AppServices().Dialogs.DefaultError(error);
    return false;
  }
  AppServices().Dialogs.Info(QStringLiteral("Export ข้อมูล TO : Export_Product.csv เรียบร้อยแล้ว..."));
  return true;
}

void Texport_product::PrintClick() {
  TReportLayout layout;
  BuildProductListLayout(layout, *model_, true);
  {
    TQuietDataSetScope quiet(&model_->Rows());
    ProductReportSink().Preview(layout);
  }
  if (model_->HasRow()) model_->Rows().First();
}

}  // namespace sdb::app
