/*
 * Builds the label tool's window and carries a product from the list to a printed sheet. The query
 * feeds the grid; a search or a click makes a row current, and TakeCurrentProduct copies it into
 * the edits, the two previews and AppState(). PrintSheet checks the code in Edit1, converts the
 * margins, writes the options and the page's ticks to AppState() and then previews the layout,
 * which takes its values from there. So the state has to be complete before Preview is called. The
 * pages with their check boxes and buttons are built from the kSheetPages table.
 */
#include "app/labels/print_barcode.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/labels/label_messages.h"
#include "app/platform/app_services.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/format.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/text_bridge.h"
#include "app/shell/app_state.h"
#include "engine/access/data_source.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

// The first check box of the page a sheet prints from, and how many it has.
std::pair<int, int> PageBoxes(TLabelSheetKind kind) {
  // These ranges stand a second time as first and count in kSheetPages. The two must agree, or a
  // sheet would print from another page's ticks. They follow on without gaps: 1 to 30, 31 to 54,
  // 55 to 84, and 84 is the size of check_boxes_.
  switch (kind) {
    case TLabelSheetKind::kA4Ean13:
    case TLabelSheetKind::kA4Code128:
      return {55, 30};
    case TLabelSheetKind::kA9Ean13:
    case TLabelSheetKind::kA9Code128:
      return {1, 30};
    case TLabelSheetKind::kA10Ean13:
    case TLabelSheetKind::kA10Code128:
      return {31, 24};
  }
  // Reached only by a value outside the enumeration; it gets the A9 page's boxes.
  return {1, 30};
}

QLineEdit* MakeEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

// One row of the page table. The pointers to members name the window's fields that the
// constructor's loop fills, so one loop can build the three pages and still set TabSheet5, Button1
// and the others.
struct TSheetPage {
  QWidget* Tprint_barcode::*widget;
  const char* name;
  const char* tab;
  const char* heading;
  int first, count;
  QPushButton* Tprint_barcode::*ean;
  const char* ean_name;
  const char* ean_caption;
  TLabelSheetKind ean_kind;
  QPushButton* Tprint_barcode::*code128;
  const char* code128_name;
  const char* code128_caption;
  TLabelSheetKind code128_kind;
};
// The sheet pages: their tab, heading, check boxes and the two print buttons.
const TSheetPage kSheetPages[] = {
    {&Tprint_barcode::TabSheet5, "TabSheet5", "พิมพ์ขนาด A4 ", "กระดาษหรือสติกเกอร์แผ่น ขนาด A4 ", 55, 30,
     &Tprint_barcode::Button1, "Button1", "พิมพ์ A4 EAN13", TLabelSheetKind::kA4Ean13,
     &Tprint_barcode::Button6, "Button6", "พิมพ์ A4 Code128", TLabelSheetKind::kA4Code128},
    {&Tprint_barcode::TabSheet1, "TabSheet1", "พิมพ์ขนาด A9 ", "ป้ายสติกเกอร์อเนกประสงค์ ขนาด A4 / A9", 1,
     30, &Tprint_barcode::Button2, "Button2", "พิมพ์ A9 EAN13", TLabelSheetKind::kA9Ean13,
     &Tprint_barcode::Button7, "Button7", "พิมพ์ A9 Code128", TLabelSheetKind::kA9Code128},
    {&Tprint_barcode::TabSheet2, "TabSheet2", "พิมพ์ขนาด A10", "ป้ายสติกเกอร์อเนกประสงค์ ขนาด A10", 31,
     24, &Tprint_barcode::Button3, "Button3", "พิมพ์ A10 EAN13", TLabelSheetKind::kA10Ean13,
     &Tprint_barcode::Button4, "Button4", "พิมพ์ A10 Code128", TLabelSheetKind::kA10Code128},
};

}  // namespace

// The empty string means the code is accepted. Length is tested before content, so a code wrong in
// both ways gets the length message. On a Code 128 sheet "12345" (5) is refused here, while
// "123456" (6) goes on to BarcodeCodeProblem; an empty code fails both length tests.
QString LabelCodeProblem(TBarcodeSymbology symbology, const QString& code) {
  const qsizetype length = code.size();
  if (symbology == TBarcodeSymbology::kEan13) {
    if (length != 13) return QString::fromUtf8(kMsgEan13SheetOnly);
  } else if (length < 2 || length > 12 || length % 2 != 0) {
    return QString::fromUtf8(kMsgEvenDigitsOnly);
  }
  return BarcodeCodeProblem(symbology, code);
}

// The top text is converted first, so when both are bad the error raised is the one for the top
// margin.
std::pair<double, double> TakeLabelMargins(const QString& top, const QString& left) {
  const double top_mm = StrToFloat(ToCp874(top));
  const double left_mm = StrToFloat(ToCp874(left));
  return {top_mm, left_mm};
}

TLabelRadioGroup::TLabelRadioGroup(const char* name, const QString& caption,
                                   const QStringList& items, int columns, int index,
                                   QWidget* parent)
    : QGroupBox(caption, parent) {
  setObjectName(name);
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    // The button's id is its place in `items`, which lets ItemIndex() return checkedId() as it is.
    // Reordering the items changes the numbers that the handlers test and that PrintSheet hands
    // over.
    buttons_.addButton(button, i);
    grid->addWidget(button, i / columns, i % columns);
  }
  SetItemIndex(index);
}

// An index without a button leaves the choice as it was. The group is exclusive, so checking one
// button clears the other. Setting the choice here does not emit idClicked, so RadioGroup6Click
// does not run and the list is not reopened.
void TLabelRadioGroup::SetItemIndex(int index) {
  if (QAbstractButton* button = buttons_.button(index)) button->setChecked(true);
}

// Widgets are created before the connections at the end, and no product list is opened here; that
// waits for FirstActivation.
Tprint_barcode::Tprint_barcode(const TDatabaseSettings& settings, QWidget* parent)
    : TMdiChildWindow(QStringLiteral("Tprint_barcode"), parent) {
  setWindowTitle(QStringLiteral(" สร้างรหัสบาร์โค๊ดเอง"));
  BeginSetup();
  MakeDatabase("d_barcode", settings, "Database1");
  EndSetup();
  query_ = &Create<TSDBQuery>();
  query_->SetName("Query1");
  query_->SetDatabaseName(Alias());
  source_ = &Create<TSDBDataSource>();
  source_->SetDataSet(query_);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  layout->addLayout(top);
  top->addWidget(new QLabel(QStringLiteral("รหัสสินค้า"), this), 0, 0);
  Edit1 = MakeEdit(this, "Edit1");
  Edit1->setReadOnly(true);
  // The limit also cuts text set by the program. 15 is more than the sheets accept (13, or 12 for
  // Code 128), so a code cut to 15 characters is still refused by LabelCodeProblem.
  Edit1->setMaxLength(15);
  top->addWidget(Edit1, 0, 1);
  top->addWidget(new QLabel(QStringLiteral("ชื่อสินค้า"), this), 1, 0);
  Edit4 = MakeEdit(this, "Edit4");
  Edit4->setReadOnly(true);
  top->addWidget(Edit4, 1, 1);
  top->addWidget(new QLabel(QStringLiteral("Ean13"), this), 0, 2);
  // The previews start on fixed codes. Opening the list does not change them; they follow once a
  // product is taken.
  Ean1 = new BarcodeView(TBarcodeSymbology::kEan13, QStringLiteral("8857106460458"), this);
  Ean1->setObjectName("Ean1");
  Ean1->setMinimumSize(160, 70);
  top->addWidget(Ean1, 1, 2);
  top->addWidget(new QLabel(QStringLiteral("Code128"), this), 0, 3);
  Ean2 = new BarcodeView(TBarcodeSymbology::kCode128, QStringLiteral("123456789012"), this);
  Ean2->setObjectName("Ean2");
  Ean2->setMinimumSize(160, 70);
  top->addWidget(Ean2, 1, 3);

  auto* options = new QHBoxLayout;
  layout->addLayout(options);
  // Index 0 leaves the code as the list gives it; index 1 makes Edit1 take over the code held by
  // Ean1.
  RadioGroup2 =
      new TLabelRadioGroup("RadioGroup2", QStringLiteral(" กำหนดรหัสหลักที่ 13 อัตโนมัติ"),
                           {QStringLiteral("ไม่กำหนด"), QStringLiteral("กำหนด")}, 2, 0, this);
  RadioGroup1 = new TLabelRadioGroup("RadioGroup1", QStringLiteral("  พิมพ์เส้น  "),
                                     {QStringLiteral("ไม่พิมพ์"), QStringLiteral("พิมพ์")}, 1, 0, this);
  RadioGroup3 = new TLabelRadioGroup("RadioGroup3", QStringLiteral("  พิมพ์ชื่อสินค้า  "),
                                     {QStringLiteral("ไม่พิมพ์"), QStringLiteral("พิมพ์")}, 1, 0, this);
  RadioGroup4 = new TLabelRadioGroup(
      "RadioGroup4", QStringLiteral("  ตำแหน่งพิมพ์  "),
      {QStringLiteral("ชิดซ้าย"), QStringLiteral("ตรงกลาง"), QStringLiteral("ชิดขวา")}, 3, 1, this);
  for (QWidget* group : {static_cast<QWidget*>(RadioGroup2), static_cast<QWidget*>(RadioGroup1),
                         static_cast<QWidget*>(RadioGroup3), static_cast<QWidget*>(RadioGroup4)})
    options->addWidget(group);
  auto* printer = new QGroupBox(QStringLiteral("  การตั้งค่าเครื่องพิมพ์  "), this);
  auto* margins = new QGridLayout(printer);
  margins->addWidget(new QLabel(QStringLiteral("ระยะกั้นบน (Top)"), printer), 0, 0);
  Edit2 = MakeEdit(printer, "Edit2");
  Edit2->setMaxLength(3);
  // Starting margins in millimetres. Three characters leave room for texts such as "12" or "9.5".
  Edit2->setText(QStringLiteral("2"));
  margins->addWidget(Edit2, 0, 1);
  margins->addWidget(new QLabel(QStringLiteral("ระยะกั้นซ้าย (Left)"), printer), 1, 0);
  Edit3 = MakeEdit(printer, "Edit3");
  Edit3->setMaxLength(3);
  Edit3->setText(QStringLiteral("6"));
  margins->addWidget(Edit3, 1, 1);
  options->addWidget(printer);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1, 1);
  Tab_Data = new QWidget(PageControl1);
  Tab_Data->setObjectName("Tab_Data");
  PageControl1->addTab(Tab_Data, QStringLiteral("ข้อมูลสินค้า    "));
  auto* data = new QVBoxLayout(Tab_Data);
  // Starts on index 1, so the first list is ordered and searched by name.
  RadioGroup6 = new TLabelRadioGroup("RadioGroup6", QStringLiteral("  ค้นหาโดย  "),
                                     {QStringLiteral("รหัส"), QStringLiteral("ชื่อ")}, 2, 1, Tab_Data);
  data->addWidget(RadioGroup6);
  data->addWidget(new QLabel(QStringLiteral("ต้องการค้นหา"), Tab_Data));
  Edit5 = MakeEdit(Tab_Data, "Edit5");
  data->addWidget(Edit5);
  DBGrid1 = new QTableView(Tab_Data);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_model_ = new TDatasetTableModel(
      source_,
      {{"pro_no", QStringLiteral("รหัส"), {}, {121}}, {"pro_name", QStringLiteral("ชื่อ"), {}, {280}}},
      this);
  ShowGrid(*DBGrid1, *list_model_);
  data->addWidget(DBGrid1, 1);

  for (const TSheetPage& page : kSheetPages) {
    auto* widget = new QWidget(PageControl1);
    widget->setObjectName(page.name);
    this->*page.widget = widget;
    PageControl1->addTab(widget, QString::fromUtf8(page.tab));
    auto* column = new QVBoxLayout(widget);
    column->addWidget(new QLabel(QString::fromUtf8(page.heading), widget));
    column->addWidget(new QLabel(QStringLiteral("กำหนดตำแหน่งที่พิมพ์"), widget));
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    for (int i = 0; i < page.count; ++i) {
      // The name counts through all pages, while the caption starts at 1 on each. On the A4 page
      // the box captioned 1 is CheckBox55 and sits at index 54 of check_boxes_.
      const int number = page.first + i;
      auto* box = new QCheckBox(QString::number(i + 1), widget);
      box->setObjectName(QStringLiteral("CheckBox%1").arg(number));
      check_boxes_[static_cast<size_t>(number - 1)] = box;
      // Three boxes to a row, as the sheets have three columns.
      grid->addWidget(box, i / 3, i % 3);
    }
    auto* buttons = new QHBoxLayout;
    column->addLayout(buttons);
    for (auto [slot, name, caption, kind] :
         {std::tuple{page.ean, page.ean_name, page.ean_caption, page.ean_kind},
          std::tuple{page.code128, page.code128_name, page.code128_caption, page.code128_kind}}) {
      auto* button = new QPushButton(QString::fromUtf8(caption), widget);
      button->setObjectName(name);
      this->*slot = button;
      buttons->addWidget(button);
      // `kind = kind` copies the structured binding into the handler, so each button keeps its own
      // sheet kind after the loop has moved on.
      connect(button, &QPushButton::clicked, this,
              Guarded([this, kind = kind] { PrintSheet(kind); }));
    }
  }

  connect(&RadioGroup6->Buttons(), &QButtonGroup::idClicked, this,
          Guarded([this] { RadioGroup6Click(); }));
  connect(Edit5, &QLineEdit::returnPressed, this, Guarded([this] { Edit5Enter(); }));
  // The row number is copied out of the index before the handler runs, so the handler does not
  // depend on the model index.
  connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex& index) {
    RunHandler([this, row = index.row()] { DBGrid1CellClick(row); });
  });
  Edit1->installEventFilter(this);
  ResizeWindow(758, 501);
}

// The child widgets are destroyed by the base classes, after this class's part is gone. Taking the
// filter off first keeps late events of Edit1 from coming back to this window.
Tprint_barcode::~Tprint_barcode() { Edit1->removeEventFilter(this); }

// Edit1Exit runs before Edit1 itself handles the loss of focus. The event is then passed on to the
// base class, not swallowed, so the edit still gets it.
bool Tprint_barcode::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1 && event->type() == QEvent::FocusOut) RunHandler([this] { Edit1Exit(); });
  return TMdiChildWindow::eventFilter(watched, event);
}

// Ticks all 84 boxes, so a print without further choice fills the whole sheet. The focus is set
// last, when the data page is current and the list is open.
void Tprint_barcode::FirstActivation() {
  PageControl1->setCurrentWidget(Tab_Data);
  for (QCheckBox* box : check_boxes_) box->setChecked(true);
  OpenList();
  Edit5->setFocus();
}

// Closes connection and query, then runs the list again in the order chosen in RadioGroup6. Edit1
// and Edit4 then show the row the query stands on after Open. AppState().LabelCode is not touched
// here; it changes when a product is taken, when Edit1 loses focus or at a print. Fields 0 and 1
// rely on the column order of the select.
void Tprint_barcode::OpenList() {
  Database()->Close();
  query_->Close();
  query_->SQL().Clear();
  query_->SQL().Add(" select pro_no, pro_name from product ");
  query_->SQL().Add(RadioGroup6->ItemIndex() == 0 ? " order by pro_no " : " order by pro_name ");
  query_->Open();
  // The previews keep the code they show; only the fields follow the list.
  Edit1->setText(FromCp874(query_->Fields(0).AsString()));
  Edit4->setText(FromCp874(query_->Fields(1).AsString()));
}

void Tprint_barcode::RadioGroup6Click() {
  OpenList();
  Edit5->setFocus();
}

// Searches the column the list is ordered by. PartialKey accepts the beginning of a value, so
// "885" finds a code starting with 885. The result of Locate is not tested: the row that is
// current afterwards is taken, found or not.
void Tprint_barcode::Edit5Enter() {
  if (!query_->Active()) return;
  const char* key = RadioGroup6->ItemIndex() == 0 ? "pro_no" : "pro_name";
  TLocateOptions options;
  options.PartialKey = true;
  query_->Locate(key, {TSDBValue(ToCp874(Edit5->text()))}, options);
  TakeCurrentProduct();
}

// A negative row is what an invalid model index gives. SetCurrentRow has to come before the fields
// are read, since they belong to the query's current row.
void Tprint_barcode::DBGrid1CellClick(int row) {
  if (!query_->Active() || row < 0) return;
  // The clicked row itself: a search by its value would take the first of equal names.
  list_model_->SetCurrentRow(row);
  Edit5->setText(FromCp874(query_->Fields(RadioGroup6->ItemIndex() == 0 ? 0 : 1).AsString()));
  TakeCurrentProduct();
}

// The order matters: both previews get the list's code first, and only then may Edit1 be replaced
// by the code Ean1 holds. Ean2 therefore keeps the list's code. LabelCode is written last, so it
// carries the final text.
void Tprint_barcode::TakeCurrentProduct() {
  Edit1->setText(FromCp874(query_->Fields(0).AsString()));
  Edit4->setText(FromCp874(query_->Fields(1).AsString()));
  Ean1->SetCode(Edit1->text());
  Ean2->SetCode(Edit1->text());
  if (RadioGroup2->ItemIndex() == 1) Edit1->setText(Ean1->Code());
  AppState().LabelCode = Edit1->text();
}

// RadioGroup2 has no handler of its own, so a change there takes effect when Edit1 loses the focus
// or the next product is taken. Ean2 is left alone.
void Tprint_barcode::Edit1Exit() {
  Ean1->SetCode(Edit1->text());
  if (RadioGroup2->ItemIndex() == 1) Edit1->setText(Ean1->Code());
  AppState().LabelCode = Edit1->text();
}

// The code check and the margin conversion both come before the first write to AppState(), so a
// refused print leaves the previous values in place.
void Tprint_barcode::PrintSheet(TLabelSheetKind kind) {
  const QString code = Edit1->text();
  const QString problem = LabelCodeProblem(LabelSheetOf(kind).Symbology, code);
  if (!problem.isEmpty()) {
    AppServices().Dialogs.Info(problem);
    return;
  }
  // Converted for all six kinds, so a bad margin text also stops the Letter and A4 sheets, which
  // do not use these margins.
  const auto [top, left] = TakeLabelMargins(Edit2->text(), Edit3->text());
  TAppState& state = AppState();
  state.LabelTop = top;
  state.LabelLeft = left;
  state.LabelDottedLines = RadioGroup1->ItemIndex();
  state.LabelShowName = RadioGroup3->ItemIndex();
  state.LabelNameAlignment = RadioGroup4->ItemIndex();
  state.LabelCode = code;
  state.LabelName = Edit4->text();
  // Box first + i goes to position i. For an A10 sheet CheckBox31 becomes position 0 and
  // CheckBox54 position 23; later positions are not written, as that sheet has 8 x 3 = 24.
  const auto [first, count] = PageBoxes(kind);
  for (int i = 0; i < count; ++i)
    state.LabelPositions[static_cast<size_t>(i)] = CheckBox(first + i)->isChecked();
  const std::unique_ptr<TReportLayout> sheet = MakeLabelSheet(kind);
  InstalledReportSink().Preview(*sheet);
}

}  // namespace sdb::app
