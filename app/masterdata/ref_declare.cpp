/*
 * Lets the user tie products to the quick-sale buttons stored in declare_product. The window loads
 * the chosen button into the model with Begin, the entry and the product grid then change the
 * model's values, and Save writes them back and rereads the list. The model holds the edited texts
 * in code page 874, and the window converts them when it shows or takes them. Begin must come
 * before Save, because it remembers the row's key and position.
 */
#include "app/masterdata/ref_declare.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/save_retry.h"
#include "app/platform/text_bridge.h"
#include "app/platform/tool_button.h"
#include "engine/access/data_source.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// Codes "001" to "020" name their own picture, so "007" gives "007.jpg" with its zeros kept.
// "000", "021" and "7" keep the current picture. The digit check comes first so that std::stoi
// gets only three digits and cannot throw.
std::string QuickSalePicture(const std::string& product_code, const std::string& current) {
  const bool digits =
      product_code.size() == 3 && product_code.find_first_not_of("0123456789") == std::string::npos;
  if (digits) {
    const int number = std::stoi(product_code);
    if (number >= 1 && number <= 20) return product_code + ".jpg";
  }
  return current;
}

// Separate queries serve the two grids and the update, so running the update does not disturb the
// rows on display. The order by de_no also matters to Save, which returns to a row by its
// position.
TQuickSaleModel::TQuickSaleModel(TSDBComponentOwner& owner, const std::string& alias) {
  buttons_ = &owner.Create<TSDBQuery>();
  buttons_->SetDatabaseName(alias);
  buttons_->SetSQL(" select * from declare_product order by de_no ");
  button_source_ = &owner.Create<TSDBDataSource>();
  button_source_->SetDataSet(buttons_);
  products_ = &owner.Create<TSDBQuery>();
  products_->SetDatabaseName(alias);
  products_->SetSQL("select pro_no, pro_name from product");
  product_source_ = &owner.Create<TSDBDataSource>();
  product_source_->SetDataSet(products_);
  work_ = &owner.Create<TSDBQuery>();
  work_->SetDatabaseName(alias);
}

// Queries already open are left alone, so a repeated call keeps their current rows.
void TQuickSaleModel::Open() {
  if (!buttons_->Active()) buttons_->Open();
  if (!products_->Active()) products_->Open();
}

// Copies the current button row into the edit values. With assign false, the name becomes the Thai
// word for empty and the product is cleared, but the number, shown label and picture still come
// from the row. Nothing is written until Save.
void TQuickSaleModel::Begin(bool assign) {
  const bool row = buttons_->Active() && !buttons_->IsEmpty();
  // Record numbers count from 1, so 0 can stand for no row. Every text is then empty as well.
  position_ = row ? buttons_->RecNo() : 0;
  auto text = [&](const char* column) {
    return row ? buttons_->FieldByName(column).AsString() : std::string();
  };
  de_no_ = text("DE_NO");
  de_show_ = text("DE_SHOW");
  de_pict_ = text("DE_PICT");
  if (assign) {
    Name = text("DE_ALIASE");
    ProductCode = text("DE_PRO_NO");
    ProductName = text("DE_PRO_NAME");
  } else {
    Name = ToCp874(QStringLiteral("ว่าง"));
    ProductCode.clear();
    ProductName.clear();
  }
}

// Without a product row the earlier choice stays as it was.
void TQuickSaleModel::PickProduct() {
  if (!products_->Active() || products_->IsEmpty()) return;
  ProductCode = products_->FieldByName("PRO_NO").AsString();
  ProductName = products_->FieldByName("PRO_NAME").AsString();
}

// Updates the one row whose number Begin remembered. De_No appears both as a new value and as the
// key through the same parameter, so a button never changes its number, and De_Show is written
// back as it was read.
void TQuickSaleModel::Save() {
  work_->Close();
  work_->SQL().Clear();
  for (const char* line : {" update declare_product ", " set ",
                           " De_No=:pDe_No,De_Show=:pDe_Show,De_Aliase=:pDe_Aliase, ",
                           " De_pro_no=:pDe_pro_no,De_pict=:pDe_pict,De_pro_name=:pDe_pro_name ",
                           " where De_No =:pDe_No "})
    work_->SQL().Add(line);
  work_->ParamByName("pDe_No").SetAsString(de_no_);
  work_->ParamByName("pDe_Show").SetAsString(de_show_);
  work_->ParamByName("pDe_Aliase").SetAsString(Name);
  work_->ParamByName("pDe_pro_no").SetAsString(ProductCode);
  // An emptied button has an empty product code, which is not three digits, so it keeps the
  // picture it had.
  work_->ParamByName("pDe_pict").SetAsString(QuickSalePicture(ProductCode, de_pict_));
  work_->ParamByName("pDe_pro_name").SetAsString(ProductName);
  // If this throws, the lines below do not run, so the list keeps its rows and the edit values
  // stay in the model.
  SaveInTransaction(buttons_->Database(), [this] { work_->ExecSQL(); });
  // The change went through another query, so the list is read again to show it. Reopening loses
  // the current row, and the remembered position brings it back: the update leaves De_No alone, so
  // the order stays the same. The range check covers a list that has become shorter in the
  // meantime.
  buttons_->Close();
  buttons_->Open();
  if (position_ > 0 && position_ <= buttons_->RecordCount()) buttons_->SetRecNo(position_);
}

TRef_declare::TRef_declare(const TDatabaseSettings& settings, QWidget* parent)
    : TMdiChildWindow(QStringLiteral("TRef_declare"), parent) {
  BeginSetup();
  MakeDatabase("d_declare", settings, "Database1");
  EndSetup();
  // The model needs the alias of the database made just above, and both grid models need the
  // model's data sources.
  model_ = std::make_unique<TQuickSaleModel>(*this, Alias());
  auto* layout = new QVBoxLayout(this);
  Toolbar = new QWidget(this);
  auto* bar = new QHBoxLayout(Toolbar);
  AssignButton = AddToolButton(this, bar, "SpeedButton_Assign", QStringLiteral("&กำหนดสินค้าให้ ปุ่ม"));
  AssignButton->setToolTip(QStringLiteral("แก้ไข"));
  EmptyButton = AddToolButton(this, bar, "SpeedButton_Empty", QStringLiteral("กำหนดให้เป็นว่าง"));
  EmptyButton->setToolTip(QStringLiteral("ยกเลิก"));
  CloseButton = AddToolButton(this, bar, "SpeedButton_Close", QStringLiteral("เลิก"));
  layout->addWidget(Toolbar);
  button_grid_model_ = new TDatasetTableModel(&model_->ButtonSource(),
                                              {{"DE_SHOW", QStringLiteral("ปุ่มที่")},
                                               {"DE_ALIASE", QStringLiteral("ชื่อปุ่ม")},
                                               {"DE_PRO_NO", QStringLiteral("รหัสสินค้า")},
                                               {"DE_PICT", QStringLiteral("ชื่อแฟ้มรูปภาพ")},
                                               {"DE_PRO_NAME", QStringLiteral("ชื่อสินค้า")}},
                                              this);
  ButtonGrid = new QTableView(this);
  ButtonGrid->setObjectName(QStringLiteral("DBGrid1"));
  ShowGrid(*ButtonGrid, *button_grid_model_);
  ButtonGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  ButtonGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(ButtonGrid);

  EditPanel = new QWidget(this);
  EditPanel->setObjectName(QStringLiteral("Panel_Edit"));
  auto* panel = new QVBoxLayout(EditPanel);
  panel->addWidget(new QLabel(QStringLiteral("กำหนดชื่อให้ปุ่มลัด"), EditPanel));
  NameEntry = new QLineEdit(EditPanel);
  NameEntry->setObjectName(QStringLiteral("Edit_Name"));
  // Qt applies this limit to text set from code too, so a longer stored name is cut to 15
  // characters when it is loaded.
  NameEntry->setMaxLength(15);
  panel->addWidget(NameEntry);
  panel->addWidget(new QLabel(QStringLiteral("กำหนดชื่อสินค้าให้ปุ่มลัด"), EditPanel));
  ProductNameEntry = new QLineEdit(EditPanel);
  ProductNameEntry->setObjectName(QStringLiteral("Edit_ProductName"));
  ProductNameEntry->setReadOnly(true);
  panel->addWidget(ProductNameEntry);
  product_grid_model_ = new TDatasetTableModel(
      &model_->ProductSource(),
      {{"PRO_NO", QStringLiteral("รหัสสินค้า")}, {"PRO_NAME", QStringLiteral("ชื่อสินค้า")}}, this);
  ProductGrid = new QTableView(EditPanel);
  ProductGrid->setObjectName(QStringLiteral("DBGrid2"));
  ShowGrid(*ProductGrid, *product_grid_model_);
  panel->addWidget(ProductGrid);
  auto* buttons = new QHBoxLayout;
  auto* save = AddToolButton(EditPanel, buttons, "Button_Save", QStringLiteral("&บันทึก"));
  auto* cancel = AddToolButton(EditPanel, buttons, "Button_Cancel", QStringLiteral("&ยกเลิก"));
  panel->addLayout(buttons);
  layout->addWidget(EditPanel);
  // The panel stays hidden until Begin has filled the model with a button's values.
  EditPanel->setVisible(false);

  connect(AssignButton, &QPushButton::clicked, this, Guarded([this] { AssignClick(); }));
  connect(EmptyButton, &QPushButton::clicked, this, Guarded([this] { EmptyClick(); }));
  connect(CloseButton, &QPushButton::clicked, this, [this] { CloseWindow(); });
  connect(save, &QPushButton::clicked, this, Guarded([this] { SaveClick(); }));
  connect(cancel, &QPushButton::clicked, this, Guarded([this] { CancelClick(); }));
  // Each change goes straight into the model, so Save does not have to read the entry. Filling the
  // entry in Begin sends this signal too and stores the same text again.
  connect(NameEntry, &QLineEdit::textChanged, this, [this](const QString& text) {
    RunHandler([this, text] { model_->Name = ToCp874(text); });
  });
  connect(ProductGrid, &QTableView::clicked, this, [this](const QModelIndex& index) {
    RunHandler([this, index] { ProductClick(index.row()); });
  });
  setWindowTitle(QStringLiteral(" กำหนด Short Cut สำหรับสินค้า"));
}

// Both grid models point to data sources created through this window as their owner, so they are
// deleted before FreeComponents runs. Left to Qt, they would be deleted as children only later, in
// the base class.
TRef_declare::~TRef_declare() {
  delete button_grid_model_;
  button_grid_model_ = nullptr;
  delete product_grid_model_;
  product_grid_model_ = nullptr;
  FreeComponents();
}

void TRef_declare::FirstActivation() {
  if (SubWindow() != nullptr) SubWindow()->move(50, 2);
  EditPanel->setVisible(false);
  Toolbar->setVisible(true);
  model_->Open();
}

// The model is loaded first because the entries are filled from it. The toolbar is hidden and
// disabled during the edit, so no other button can be started and replace the remembered row.
void TRef_declare::Begin(bool assign) {
  model_->Begin(assign);
  EditPanel->setVisible(true);
  Toolbar->setVisible(false);
  Toolbar->setEnabled(false);
  NameEntry->setText(FromCp874(model_->Name));
  ProductNameEntry->setText(FromCp874(model_->ProductName));
}

void TRef_declare::AssignClick() { Begin(true); }
void TRef_declare::EmptyClick() { Begin(false); }

// The grid's row is made current first, because PickProduct takes the product query's current
// record and knows nothing of the click. The button's own name is left as typed.
void TRef_declare::ProductClick(int row) {
  product_grid_model_->SetCurrentRow(row);
  model_->PickProduct();
  ProductNameEntry->setText(FromCp874(model_->ProductName));
}

// Saving comes first, so if it throws, the panel stays open with the entries for another try.
void TRef_declare::SaveClick() {
  model_->Save();
  EditPanel->setVisible(false);
  Toolbar->setVisible(true);
  Toolbar->setEnabled(true);
}

void TRef_declare::CancelClick() {
  Toolbar->setVisible(true);
  Toolbar->setEnabled(true);
}

}  // namespace sdb::app
