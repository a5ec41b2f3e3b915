/*
 * Builds the product register screen and passes its text between the fields and the product model.
 * The fields come from one table and are reached by column name: ShowProduct fills them from the
 * list's current row, and SaveClick collects them for the model to check and write. Add, copy and
 * edit first set the model's state and then unlock the fields; save and cancel go back the other
 * way. Handlers that re-read or move the list do so inside a TQuietDataSetScope and call
 * ShowProduct themselves after the scope has ended.
 */
#include "app/masterdata/ref_part_sql.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/platform/app_services.h"
#include "app/platform/barcode/barcode.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/db_navigator.h"
#include "app/platform/format.h"
#include "app/platform/search_panel.h"
#include "app/platform/text_bridge.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

// One input of the page. Name becomes the widget's object name, and Column is the key under which
// the widget is found again. A MaxLength of 0 means that no limit is set, as for the prices.
struct TFieldDef {
  const char* Column;
  const char* Name;
  const char* Caption;
  int MaxLength;
};

// The fields in screen order; the buy price is kept but neither shown nor reachable.
const TFieldDef kFields[] = {
    {"PRO_NO", "DBEdit6", "รหัส", 13},
    {"PRO_NAME", "DBEdit7", "ชื่อสินค้า", 40},
    {"PRO_UNIT", "DBEdit_Unit", "หน่วยนับ", 10},
    {"PRO_GROUP", "DBEdit_Group", "กลุ่มสินค้า", 5},
    {"TAX_RATE", "DBEdit_Tax", "อัตราภาษี %", 5},
    {"CUT_STOCK", "DBEdit_CutStock", "การตัด STOCK", 1},
    {"PRO_SPRICE", "DBEdit4", "1. ", 0},
    {"PRO_SP2", "DBEdit_Sp2", "2. ", 0},
    {"PRO_SP3", "DBEdit_Sp3", "3. ", 0},
    {"PRO_SP4", "DBEdit_Sp4", "4. ", 0},
    {"PRO_SP5", "DBEdit_Sp5", "5. ", 0},
    {"PRO_RORDER", "DBEdit_Rorder", "จำนวนต่ำสุดที่ต้องสั่งซื้อ", 0},
    {"WARN_TERM", "ComboBox_Warn", "เวลารับประกัน", 0},
    {"PRO_BPRICE", "DBEdit_BPrice", "", 0},
};

// Writable only while adding or editing (the stock counting and the warranty always are).
const char* const kLockedFields[] = {"PRO_NO",   "PRO_NAME",   "PRO_UNIT",  "PRO_GROUP",
                                     "TAX_RATE", "PRO_SPRICE", "PRO_SP2",   "PRO_SP3",
                                     "PRO_SP4",  "PRO_SP5",    "PRO_RORDER"};
// The index is the price level less one, so PRO_SP3 at index 2 is level 3. PriceCaptions and the
// names from PriceLevelNames use the same index, so the three must keep one order.
const char* const kPriceFields[] = {"PRO_SPRICE", "PRO_SP2", "PRO_SP3", "PRO_SP4", "PRO_SP5"};

}  // namespace

// One loop over kFields makes the inputs; the buttons, stock, photo and search panel follow, and
// the signals are connected last, when every widget they name exists.
TRef_Part_Sql::TRef_Part_Sql(const TDatabaseSettings& settings, QWidget* parent)
    : TRegisterWindow(QStringLiteral("TRef_Part_Sql"), "d_part", settings,
                      {TRegisterTool::kAdd, TRegisterTool::kEdit, TRegisterTool::kDelete,
                       TRegisterTool::kRefresh, TRegisterTool::kCancel, TRegisterTool::kClose,
                       TRegisterTool::kCopy, TRegisterTool::kNavigator, TRegisterTool::kSave},
                      parent) {
  // The model comes before the widgets because the search panel below takes a pointer to its
  // search source.
  model_ = std::make_unique<TProductRegisterModel>(*this, Alias());
  QVBoxLayout* layout = Layout();

  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("TabSheet1"));
  auto* grid = new QGridLayout(page);
  int row = 0;
  for (const TFieldDef& def : kFields) {
    QWidget* widget = nullptr;
    // The warranty is the only combo box among the fields. The static casts to QLineEdit in this
    // class rely on that: a second combo box would have to be kept out of kLockedFields and out of
    // the left side of enter_moves.
    if (std::string(def.Column) == "WARN_TERM") {
      auto* box = new QComboBox(page);
      box->setEditable(true);
      box->addItems(ProductWarrantyTerms());
      widget = box;
    } else {
      auto* edit = new QLineEdit(page);
      if (def.MaxLength > 0) edit->setMaxLength(def.MaxLength);
      widget = edit;
    }
    widget->setObjectName(QString::fromLatin1(def.Name));
    fields_[def.Column] = widget;
    // The buy price is entered in fields_ before it is hidden and gets no grid row. ShowProduct
    // can therefore store the value in it and SaveClick can read it back, so saving a product
    // writes its buy price again instead of losing it.
    if (std::string(def.Column) == "PRO_BPRICE") {
      widget->setVisible(false);
      continue;
    }
    auto* caption = new QLabel(QString::fromUtf8(def.Caption), page);
    grid->addWidget(caption, row, 0);
    grid->addWidget(widget, row, 1);
    const std::string column = def.Column;
    // Keeps the captions of the price fields for ShowPriceLevelNames; PRO_SPRICE goes to index 0
    // and PRO_SP5 to index 4. Other columns match none.
    for (int level = 0; level < 5; ++level)
      if (column == kPriceFields[level]) PriceCaptions[level] = caption;
    if (column == "PRO_NO") {
      grid->addWidget(new QLabel(QStringLiteral("( ไม่เกิน 13 หลัก )"), page), row, 2);
      SearchButton = new QPushButton(QStringLiteral("?"), page);
      SearchButton->setObjectName(QStringLiteral("SpeedButton_Search"));
      grid->addWidget(SearchButton, row, 3);
      EanChoice = new QComboBox(page);
      EanChoice->setObjectName(QStringLiteral("ComboBox_Ean13"));
      EanChoice->addItems({QStringLiteral("ไม่กำหนด"), QStringLiteral("กำหนด")});
      EanChoice->setToolTip(QStringLiteral(" กำหนดรหัสหลักที่ 13 อัตโนมัติ"));
      grid->addWidget(EanChoice, row, 4);
    }
    if (column == "CUT_STOCK")
      grid->addWidget(new QLabel(QStringLiteral("0 = ไม่ตัด   1 = ตัด"), page), row, 2);
    if (column == "PRO_SP5")
      grid->addWidget(new QLabel(QStringLiteral("( กำหนดโดย ประเภทสมาชิก )"), page), row, 2);
    // Counts shown fields only. Thirteen of the fourteen take rows 0 to 12, so the barcode buttons
    // land on row 13 and the stock on row 14.
    ++row;
  }
  Button1 = new QPushButton(QStringLiteral("พิมพ์บาร์โค๊ด Ean 13"), page);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button2 = new QPushButton(QStringLiteral("พิมพ์บาร์โค๊ด อื่น ๆ"), page);
  Button2->setObjectName(QStringLiteral("Button2"));
  grid->addWidget(Button1, row, 0);
  grid->addWidget(Button2, row++, 1);
  grid->addWidget(new QLabel(QStringLiteral("จำนวนคงเหลือ"), page), row, 0);
  StockLabel = new QLabel(page);
  StockLabel->setObjectName(QStringLiteral("Label_Stock"));
  grid->addWidget(StockLabel, row++, 1);
  photo_label_ = new QLabel(page);
  photo_label_->setObjectName(QStringLiteral("Image1"));
  photo_label_->setScaledContents(true);
  photo_label_->setFixedSize(160, 160);
  // The photo stands right of the fields in column 5, over rows 1 to 8, with its name below on row
  // 9. Both positions are fixed and do not follow the row counter.
  grid->addWidget(photo_label_, 1, 5, 8, 1);
  PictureName = new QLabel(page);
  PictureName->setObjectName(QStringLiteral("Label_Picture"));
  grid->addWidget(PictureName, 9, 5);

  SearchPanel = new TSearchPanel(
      {.Kinds = {QStringLiteral("รหัส"), QStringLiteral("ชื่อ"), QStringLiteral("กลุ่ม")},
       .Shape = TSearchKindsShape::kList,
       .KindNames = {"ComboBox_SearchBy"},
       .Columns = {{"PRO_NO", QStringLiteral("รหัส")},
                   {"PRO_NAME", QStringLiteral("ชื่อ")},
                   {"PRO_GROUP", QStringLiteral("กลุ่ม")}},
       .Buttons = {{"Button_SearchOk", QStringLiteral("ตกลง")}}},
      &model_->SearchSource(), page);
  SearchBy = SearchPanel->KindList();
  SearchBy->setToolTip(QStringLiteral("ค้นหาโดย"));
  SearchEntry = SearchPanel->Entry();
  SearchEntry->setPlaceholderText(QStringLiteral("พิมพ์รายการที่ค้นหา"));
  SearchGrid = SearchPanel->Grid();
  // The panel shares row 0, columns 0 to 4, with the code field and its buttons, so it stays
  // hidden until SearchClick brings it to the front.
  grid->addWidget(SearchPanel, 0, 0, 1, 5);
  SearchPanel->setVisible(false);
  layout->addWidget(page);

  connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
  connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
  connect(SearchButton, &QPushButton::clicked, this, Guarded([this] { SearchClick(); }));
  connect(SearchPanel, &TSearchPanel::buttonClicked, this, Guarded([this] { SearchOk(); }));
  connect(SearchPanel, &TSearchPanel::entered, this, Guarded([this] { SearchReturn(); }));
  // Another search kind needs another sort order, so the search list is opened again before typing
  // goes on.
  connect(SearchPanel, &TSearchPanel::kindChosen, this, Guarded([this] {
            model_->OpenSearch(SearchBy->currentIndex());
            SearchEntry->setFocus();
          }));
  // A click copies the cell of the chosen kind into the search text, which is what SearchOk later
  // looks for.
  connect(SearchPanel, &TSearchPanel::rowClicked, this, [this](int row) {
    RunHandler([this, row] {
      SearchPanel->Model().SetCurrentRow(row);
      SearchPanel->CopyCellToEntry(row, SearchBy->currentIndex());
    });
  });
  // Enter walks the fields; from the level-5 price the add state goes on at level 4.
  const std::pair<const char*, const char*> enter_moves[] = {
      {"PRO_NAME", "PRO_UNIT"},   {"PRO_UNIT", "PRO_GROUP"}, {"PRO_GROUP", "TAX_RATE"},
      {"TAX_RATE", "CUT_STOCK"},  {"CUT_STOCK", "PRO_SP5"},  {"PRO_SP4", "PRO_SP3"},
      {"PRO_SP3", "PRO_SP2"},     {"PRO_SP2", "PRO_SPRICE"}, {"PRO_SPRICE", "PRO_RORDER"},
      {"PRO_RORDER", "WARN_TERM"}};
  // PRO_NO and PRO_SP5 are missing on the left because Enter there does more than move on;
  // CodeReturn and Price5Return handle them. After the stock flag the walk enters the prices at
  // level 5 and goes down to level 1, then to the reorder quantity and the warranty.
  for (const auto& [from, to] : enter_moves) {
    QWidget* target = fields_.at(to);
    connect(static_cast<QLineEdit*>(fields_.at(from)), &QLineEdit::returnPressed, target,
            [target] { target->setFocus(); });
  }
  auto* warranty = static_cast<QComboBox*>(fields_.at("WARN_TERM"));
  // Outside add and edit there is nothing to save, so Enter then leaves the focus where it is.
  connect(warranty->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    if (model_->State() != TProductRegisterModel::TEditState::kNormal) SaveButton->setFocus();
  });
  // Qt emits activated only for a choice made by the user, so ShowProduct setting the warranty
  // does not pull the focus to the code.
  connect(warranty, &QComboBox::activated, this, [this] { fields_.at("PRO_NO")->setFocus(); });
  auto* code = static_cast<QLineEdit*>(fields_.at("PRO_NO"));
  // Qt emits editingFinished when the field is left and also on Enter, after returnPressed, so
  // CodeExit can run more than once for one Enter.
  connect(code, &QLineEdit::editingFinished, this, Guarded([this] { CodeExit(); }));
  connect(code, &QLineEdit::returnPressed, this, Guarded([this] { CodeReturn(); }));
  connect(static_cast<QLineEdit*>(fields_.at("PRO_SP5")), &QLineEdit::returnPressed, this,
          Guarded([this] { Price5Return(); }));
  setWindowTitle(QStringLiteral(" ทะเบียน สินค้า อะไหล่ และค่าบริการ"));
}

// The child widgets outlive this body, as QWidget deletes them in its own destructor. The window
// therefore stops following the list and the search panel lets go of its source before the data
// components are freed; otherwise they would be left pointing at freed objects.
TRef_Part_Sql::~TRef_Part_Sql() {
  StopFollowing();
  SearchPanel->SetDataSource(nullptr);
  FreeComponents();
}

void TRef_Part_Sql::closeEvent(QCloseEvent* event) {
  model_->List().Close();
  event->accept();
}

// The label sheets get what the fields show, not what the list row holds. The price is that of
// level 1.
std::string TRef_Part_Sql::Code() const { return ToCp874(Value("PRO_NO")); }
std::string TRef_Part_Sql::Name() const { return ToCp874(Value("PRO_NAME")); }
std::string TRef_Part_Sql::Price() const { return ToCp874(Value("PRO_SPRICE")); }

// Changes the widgets only. The model's state is set separately by BeginAdd, BeginEdit, CancelEdit
// or Save, so a caller has to keep the two in step. The automatic 13th digit is offered only while
// editing, because only then can the code be typed.
void TRef_Part_Sql::SetEditing(bool editing) {
  SetToolsEditing(editing);
  Button1->setEnabled(!editing);
  Button2->setEnabled(true);
  EanChoice->setVisible(editing);
  for (const char* column : kLockedFields)
    static_cast<QLineEdit*>(fields_.at(column))->setReadOnly(!editing);
}

void TRef_Part_Sql::ShowPriceLevelNames() {
  const std::array<QString, 5> names = model_->PriceLevelNames();
  for (int level = 0; level < 5; ++level) PriceCaptions[level]->setText(names[level]);
}

void TRef_Part_Sql::LoadPhoto(const QString& code) {
  const TDataFolder& folder = AppServices().DataFolder;
  PictureName->setText(code + QStringLiteral(".jpg"));
  // The code is tested before it becomes part of a path; a refused code gives a null image and so
  // takes the same way as a missing picture.
  photo_ = TProductRegisterModel::PhotoNameSafe(code)
               ? AppServices().Images->Load(folder.Product(code + QStringLiteral(".jpg")))
               : QImage();
  if (photo_.isNull()) {
    PictureName->setText(QStringLiteral("ไม่พบรูป ..."));
    photo_ = AppServices().Images->Load(folder.Product(QStringLiteral("temp.jpg")));
  }
  photo_label_->setPixmap(QPixmap::fromImage(photo_));
}

// Read returns every product column even without a row, so the at() calls find their key and an
// empty list simply clears the fields. The stock is left blank in that case instead of showing 0.
void TRef_Part_Sql::ShowProduct() {
  const TProductRegisterModel::TValues values = model_->Read();
  for (const std::string& column : ProductColumns()) SetValue(column, values.at(column));
  StockLabel->setText(model_->HasRow() ? QString::fromStdString(FloatToStr(model_->StockOnHand()))
                                       : QString());
  LoadPhoto(values.at("PRO_NO"));
}

// The list has to be open before ShowProduct can read a row. FollowList comes last, after the
// first product has been shown by hand.
void TRef_Part_Sql::FirstActivation() {
  SetEditing(false);
  {
    TQuietDataSetScope quiet(&model_->List());
    model_->Refresh();
  }
  EanChoice->setCurrentIndex(0);
  SearchPanel->setVisible(false);
  ShowPriceLevelNames();
  ShowProduct();
  FollowList();
}

void TRef_Part_Sql::RefreshClick() {
  {
    TQuietDataSetScope quiet(&model_->List());
    model_->RefreshKeepingProduct();
  }
  ShowProduct();
}

// Starts from a blank product with the tax rate 7, one of the two values Save accepts, and numbers
// of 0. The stock flag, the warranty and the photo are not reset and stay as the product before
// showed them.
void TRef_Part_Sql::AddClick() {
  model_->BeginAdd();
  SetEditing(true);
  for (const char* column : {"PRO_NO", "PRO_NAME", "PRO_UNIT", "PRO_GROUP"}) SetValue(column, {});
  SetValue("TAX_RATE", QStringLiteral("7"));
  for (const char* column :
       {"PRO_BPRICE", "PRO_SPRICE", "PRO_SP2", "PRO_SP3", "PRO_SP4", "PRO_SP5", "PRO_RORDER"})
    SetValue(column, QStringLiteral("0"));
  StockLabel->clear();
  fields_.at("PRO_NO")->setFocus();
}

// An add that leaves the fields filled, so saving inserts a new row with the shown values. The
// focus goes to the code, the one value that has to differ.
void TRef_Part_Sql::CopyClick() {
  model_->BeginAdd();
  SetEditing(true);
  fields_.at("PRO_NO")->setFocus();
}

void TRef_Part_Sql::EditClick() {
  model_->BeginEdit();
  SetEditing(true);
}

// The typed text lives only in the fields, so going back to the remembered row and showing it
// again is all the undo needed.
void TRef_Part_Sql::CancelClick() {
  {
    TQuietDataSetScope quiet(&model_->List());
    model_->CancelEdit();
  }
  SetEditing(false);
  ShowProduct();
}

// Hands over the text of all fourteen columns, the hidden buy price included; checks and number
// conversion are left to the model.
void TRef_Part_Sql::SaveClick() {
  TProductRegisterModel::TValues values;
  for (const std::string& column : ProductColumns()) values[column] = Value(column);
  bool saved = false;
  {
    TQuietDataSetScope quiet(&model_->List());
    saved = model_->Save(values);
  }
  // A save refused because another workstation changed the row leaves "edit": the stored row
  // is shown like a saved one.
  if (!saved && model_->State() != TRegisterModel::TEditState::kNormal) {
    // The typed values stay in the fields for another try. Only a missing code moves the focus.
    if (Value("PRO_NO").isEmpty()) fields_.at("PRO_NO")->setFocus();
    return;
  }
  SetEditing(false);
  ShowProduct();
}

void TRef_Part_Sql::CodeAccepted() { fields_.at("PRO_NAME")->setFocus(); }

void TRef_Part_Sql::CodeReturn() {
  // The check digit goes on before the duplicate test, so the test sees the code that is saved.
  if (EanChoice->currentIndex() == 1)
    SetValue("PRO_NO", FromCp874(Ean13Normalize(ToCp874(Value("PRO_NO")))));
  CodeExit();
}

// Spreads the level-5 price over the other four levels of a new product: with 120 typed at level
// 5, levels 1 to 4 become 120 too, and the user then corrects them from level 4 downwards. In the
// edit state it returns at once, so stored prices are not overwritten.
void TRef_Part_Sql::Price5Return() {
  if (model_->State() != TProductRegisterModel::TEditState::kAdd) return;
  if (Value("PRO_SPRICE").isEmpty()) return;
  const QString price = Value("PRO_SP5");
  for (const char* column : {"PRO_SPRICE", "PRO_SP2", "PRO_SP3", "PRO_SP4"})
    SetValue(column, price);
  fields_.at("PRO_SP4")->setFocus();
}

// Does nothing when no label printer is installed. The position is taken before the call because
// the sheet may move the product list; a position of 0, from an empty list, makes Restore do
// nothing.
void TRef_Part_Sql::PrintSheet(int kind) {
  const TProductLabelPrinter& printer = ProductLabelPrinter();
  if (!printer) return;
  const int64_t position = model_->Position();
  printer(kind, *this);
  {
    TQuietDataSetScope quiet(&model_->List());
    model_->Restore(position);
  }
  ShowProduct();
}

void TRef_Part_Sql::Button1Click() {
  // Only the length is tested here: a code of 12 characters gets the message and no sheet.
  if (Value("PRO_NO").size() != 13) {
    AppServices().Dialogs.Info(QStringLiteral("รหัส 13 หลัก ( EAN13 ) เท่านั้น"));
    return;
  }
  PrintSheet(13);
}

void TRef_Part_Sql::Button2Click() { PrintSheet(128); }

// Index 1 is the name, both in the kind list and in OpenSearch, so each search starts by name with
// an empty text.
void TRef_Part_Sql::SearchClick() {
  SearchBy->setCurrentIndex(1);
  model_->OpenSearch(1);
  SearchEntry->clear();
  SearchPanel->ShowOnTop();
  SearchEntry->setFocus();
}

// Completes the typed text to the full value of the first match: "ab" becomes "abc" if that is the
// first entry beginning with it. Without a match the text stays, and the focus goes to the grid
// either way.
void TRef_Part_Sql::SearchReturn() {
  const std::optional<std::string> value =
      model_->SearchListPrefix(SearchBy->currentIndex(), SearchEntry->text());
  if (value) SearchEntry->setText(FromCp874(*value));
  SearchGrid->setFocus();
}

void TRef_Part_Sql::SearchOk() {
  // Indexed by the search kind, so the order must be that of Kinds in the constructor.
  static const char* const kColumns[] = {"PRO_NO", "PRO_NAME", "PRO_GROUP"};
  bool found = false;
  {
    TQuietDataSetScope quiet(&model_->List());
    found = model_->FindPrefix(kColumns[SearchBy->currentIndex()], SearchEntry->text());
  }
  SearchPanel->setVisible(false);
  // Without a match the list has not moved, so the fields still show the right product.
  if (found) ShowProduct();
}

}  // namespace sdb::app
