/*
 * Builds the window around one model: the search entry and the two choices feed SearchClick, which
 * passes them to the model, and the grid shows the model's data source. Clicks on the grid flow
 * the other way, copying a cell's text into the search entry. Printing lays out the same model's
 * rows, so the paper follows the last search. The handlers that search, copy or print run through
 * Guarded or RunHandler, while closing calls CloseWindow directly.
 */
#include "app/masterdata/product_list_window.h"

#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "app/masterdata/find_product.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/report/report_layout.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/tool_button.h"
#include "engine/access/query/query.h"

namespace sdb::app {

TProductListWindow::TProductListWindow(const QString& class_name, const char* alias,
                                       const TDatabaseSettings& settings,
                                       TProductListModel::TStyle style,
                                       std::initializer_list<std::pair<const char*, QString>> tools,
                                       const TGridColumns& columns, int group_column,
                                       QWidget* parent)
    : TMdiChildWindow(class_name, parent),
      export_list_(style == TProductListModel::TStyle::kExport),
      group_column_(group_column) {
  // The database is made first because the model is created with its alias, and the grid model
  // further down needs the model's data source.
  BeginSetup();
  MakeDatabase(alias, settings, "Database1");
  EndSetup();
  model_ = std::make_unique<TProductListModel>(*this, Alias(), style);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  SearchLabel = new QLabel(this);
  SearchLabel->setObjectName(QStringLiteral("Label_Search"));
  SearchEntry = new QLineEdit(this);
  SearchEntry->setObjectName(QStringLiteral("Edit1"));
  // Room for a product name as typed, whatever the buttons beside it take.
  SearchEntry->setMinimumWidth(SearchEntry->fontMetrics().averageCharWidth() * 24);
  top->addWidget(SearchLabel);
  top->addWidget(SearchEntry);
  PrintButton = AddToolButton(this, top, "SpeedButton_Print", QStringLiteral("พิมพ์"));
  for (const auto& [name, caption] : tools)
    tools_.push_back(AddToolButton(this, top, name, caption));
  CloseButton = AddToolButton(this, top, "SpeedButton_Close", QStringLiteral("เลิก"));
  layout->addLayout(top);
  auto* choices = new QHBoxLayout;
  choices->addWidget(new QLabel(QStringLiteral(" ค้นหาโดย "), this));
  SearchBy = new QComboBox(this);
  SearchBy->setObjectName(QStringLiteral("RadioGroup_SearchBy"));
  SearchBy->addItems(ProductSearchItems());
  choices->addWidget(SearchBy);
  choices->addWidget(new QLabel(QStringLiteral(" จัด เรียงโดย  "), this));
  SortBy = new QComboBox(this);
  SortBy->setObjectName(QStringLiteral("RadioGroup_SortBy"));
  SortBy->addItems({QStringLiteral("ชื่อ"), QStringLiteral("รหัส")});
  choices->addWidget(SortBy);
  layout->addLayout(choices);
  GridModel = new TDatasetTableModel(&model_->Source(), {}, this);
  GridModel->SetColumns(columns);
  Grid = new QTableView(this);
  Grid->setObjectName(QStringLiteral("DBGrid1"));
  ShowGrid(*Grid, *GridModel);
  layout->addWidget(Grid);

  // The combo boxes are connected by their activated signal, which Qt sends only for a choice made
  // by the user. Setting an index from code, as FirstActivation and OptionChanged do, therefore
  // starts no search by itself.
  connect(SearchEntry, &QLineEdit::returnPressed, this, Guarded([this] { SearchClick(); }));
  connect(SearchBy, &QComboBox::activated, this,
          [this](int option) { RunHandler([this, option] { OptionChanged(option); }); });
  connect(SortBy, &QComboBox::activated, this, Guarded([this] { SearchClick(); }));
  connect(Grid, &QTableView::clicked, this, [this](const QModelIndex& index) {
    RunHandler([this, index] { CellClick(index.row(), index.column()); });
  });
  connect(Grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    RunHandler([this, index] { CellDoubleClick(index.row()); });
  });
  connect(PrintButton, &QPushButton::clicked, this, Guarded([this] { PrintClick(); }));
  connect(CloseButton, &QPushButton::clicked, this, [this] { CloseWindow(); });
}

// The grid model is deleted by hand because it points to the model's data source. As a child of
// this window it would otherwise live until the QObject base is destroyed, which is after model_
// has gone. Deleting it here also takes it off Qt's list of children, so it is not deleted twice.
TProductListWindow::~TProductListWindow() {
  delete GridModel;
  GridModel = nullptr;
  FreeComponents();
}

// The label is set directly because changing the index from code does not reach OptionChanged.
void TProductListWindow::FirstActivation() {
  SearchEntry->setFocus();
  SearchBy->setCurrentIndex(0);
  SearchLabel->setText(ProductSearchLabels()[0]);
  PrintButton->setEnabled(false);
}

void TProductListWindow::EveryActivation() {
  if (SubWindow() != nullptr) SubWindow()->move(15, 5);
}

// Index 0 of the sort choice means the name and any other index the code, so this test must follow
// the order in which the constructor adds the items.
void TProductListWindow::SearchClick() {
  model_->Search(SearchBy->currentIndex(), SearchEntry->text(),
                 SortBy->currentIndex() == 0 ? TProductListModel::TSort::kName
                                             : TProductListModel::TSort::kCode);
}

// The option is used as an index into the labels without a check, so it must be one of the search
// items' positions. Setting the combo box again changes nothing after a user's choice, but keeps
// it in step when this is called from code.
void TProductListWindow::OptionChanged(int option) {
  SearchBy->setCurrentIndex(option);
  SearchLabel->setText(ProductSearchLabels()[option]);
  SearchClick();
  SearchEntry->setFocus();
}

void TProductListWindow::CellClick(int row, int column) {
  // Column 0 must hold the code and column 1 the name in every derived window's columns. With a
  // group column of 4, a click on column 4 copies column 4, while a click on column 2 copies the
  // code from column 0.
  const int source = column == 1 ? 1 : column == group_column_ ? group_column_ : 0;
  SearchEntry->setText(GridModel->index(row, source).data().toString());
  SearchEntry->setFocus();
}

// The name is copied before the search runs, because the row number belongs to the rows shown now
// and not to those the search brings.
void TProductListWindow::CellDoubleClick(int row) {
  SearchEntry->setText(GridModel->index(row, 1).data().toString());
  SearchClick();
}

void TProductListWindow::PrintClick() {
  TReportLayout layout;
  BuildProductListLayout(layout, *model_, export_list_);
  // The window title is only a fallback for a layout that yields no document name.
  if (DocumentName(layout).isEmpty()) layout.Title = windowTitle().trimmed();
  {
    TQuietDataSetScope quiet(&model_->Rows());
    InstalledReportSink().Preview(layout);
  }
  // This stands after the braces so that the move to the first row happens once the quiet scope
  // has ended. With no rows there is nothing to move to.
  if (model_->HasRow()) model_->Rows().First();
}

}  // namespace sdb::app
