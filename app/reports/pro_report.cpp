/*
 * Runs the window around a TProReportModel: the model holds the fetched lines, the filter and the
 * totals, while this code turns clicks into model calls and copies the kept rows into a local
 * table for the grid. A processing, kind or order click goes through RunReport, which queries the
 * server, then calls ShowRows, ComputeTotals and ShowTotals. A filter click skips the query and
 * repeats the other steps over the rows already fetched. shown_ ties a grid row to its model row,
 * so it is refilled whenever the table is. processed_ holds back the re-runs until the processing
 * handler has been entered once.
 */
#include "app/reports/pro_report.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>
#include <atomic>
#include <optional>

#include "app/platform/handler_guard.h"
#include "app/platform/text_bridge.h"
#include "app/reports/mariadb_source.h"
#include "app/reports/report_messages.h"
#include "app/reports/report_tables.h"
#include "app/shell/app_state.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"
#include "engine/platform/drop_failure.h"

namespace sdb::app {
namespace {

// kTotalMask serves both the total labels and the printed totals, so screen and paper agree;
// kFieldMask formats the quantity and price cells of the grid.
constexpr const char* kTotalMask = "##,###,##0.00";
constexpr const char* kFieldMask = "###,###,##0.00";

// A number from a process-wide counter keeps two open windows from creating the same MEMORY table:
// the first window gets TPRO1, the next TPRO2. Numbers are not reused after a window closes.
std::string NextTableName() {
  static std::atomic<int> next{1};
  return "TPRO" + std::to_string(next.fetch_add(1));
}

// The hourglass and no processing button while the statement runs, whatever ends it.
class TBusy {
 public:
  // isHidden rather than isVisible: a button inside a window not yet shown is not visible, yet it
  // is not hidden either, and it must come back when the run ends.
  explicit TBusy(QPushButton& button) : button_(button), was_visible_(!button.isHidden()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    button_.setVisible(false);
  }
  // Override cursors form a stack in Qt, so the one pushed by the constructor is popped exactly
  // once here, also when an exception leaves the scope.
  ~TBusy() {
    button_.setVisible(was_visible_);
    QApplication::restoreOverrideCursor();
  }
  // A copy would pop the cursor a second time.
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

 private:
  QPushButton& button_;
  bool was_visible_;
};

// Builds a titled row of radio buttons whose ids are their positions, from 0. Handlers and
// RunReport rely on those ids: in Orders 0, 1 and 2 match the values of TProOrder, and in Kinds 1
// means sales, so reordering the items changes what a choice does. The button group belongs to the
// box and is handed back through `group`.
QGroupBox* RadioGroup(QWidget* parent, const char* name, const QString& caption,
                      QButtonGroup*& group, std::initializer_list<QString> items) {
  auto* box = new QGroupBox(caption, parent);
  box->setObjectName(name);
  group = new QButtonGroup(box);
  auto* row = new QHBoxLayout(box);
  int id = 0;
  for (const QString& item : items) {
    auto* button = new QRadioButton(item, box);
    group->addButton(button, id++);
    row->addWidget(button);
  }
  return box;
}

QLabel* NamedLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

// The grid's field names and headings; a figure is shown in the report's mask.
struct GridColumnDef {
  const char* field;
  const char* heading;
  bool figure = false;
};
constexpr GridColumnDef kGridColumns[] = {
    {"PRO_NO", "รหัสสินค้า"},  {"PRO_NAME", "ชื่อสินค้า"},     {"INV_NO", "เลขใบสำคัญ"},
    {"INV_DATE", "วันที่"},    {"PRO_QTY", "จำนวน", true}, {"PRICE", "จำนวนเงิน", true},
    {"LAST_BUY", "ซื้อล่าสุด"}, {"LAST_SALE", "ขายล่าสุด"},
};

// Translates a grid field into the model's filter column. LAST_BUY and LAST_SALE give nullopt, so
// a click on them changes nothing; a new grid column needs a line here before it can filter.
std::optional<TProColumn> FilterColumnOf(const std::string& field) {
  if (field == "PRO_NO") return TProColumn::kProNo;
  if (field == "PRO_NAME") return TProColumn::kProName;
  if (field == "INV_NO") return TProColumn::kInvNo;
  if (field == "INV_DATE") return TProColumn::kInvDate;
  if (field == "PRO_QTY") return TProColumn::kProQty;
  if (field == "PRICE") return TProColumn::kPrice;
  return std::nullopt;
}

}  // namespace

// The model keeps a reference to the source, so source_ must stay declared before model_ in the
// class: members are built in that order and destroyed in reverse.
TrPro::TrPro(QWidget* parent, std::unique_ptr<IServerSource> source)
    : TReportWindow("TrPro", "d_pro", TDefaultPeriod::kCurrentMonth, parent),
      source_(source ? std::move(source)
                     : std::make_unique<TMariaDbSource>(
                           (AppState().AppDataPath + kServerOptionFileName).toStdString())),
      model_(*source_),
      table_(NextTableName()) {
  setWindowTitle(QStringLiteral("รายงานขาย ") + QStringLiteral("สินค้าที่ขายได้"));
  ProcessButton->setObjectName("SpeedButton1");
  CloseButton->setObjectName("SpeedButton2");
  DBGrid1->setObjectName("DBGrid4");
  // Removes whatever already links this button's click to the window, so that one click runs just
  // the handler connected next. That handler stops when TakePickerTypings answers false.
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] {
            if (TakePickerTypings()) SpeedButton1Click();
          }));

  group1 = RadioGroup(this, "group1", QStringLiteral(" สินค้าที่.....ในช่วงเวลาที่กำหนด "), Kinds,
                      {QStringLiteral("ซื้อ"), QStringLiteral("ขาย")});
  RadioGroup3 =
      RadioGroup(this, "RadioGroup3", QStringLiteral(" เรียงลำดับโดย "), Orders,
                 {QStringLiteral("วันที่"), QStringLiteral("รหัสสินค้า"), QStringLiteral("ชื่อสินค้า")});
  RadioGroup2 = RadioGroup(this, "RadioGroup2", QStringLiteral(" กรองข้อมูล "), Filters,
                           {QStringLiteral("กรอง"), QStringLiteral("ไม่กรอง")});
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setReadOnly(true);
  Label11 = NamedLabel(this, "Label11", QString());
  SpeedButton4 = new QPushButton(QStringLiteral(" รายงาน 1"), this);
  SpeedButton4->setObjectName("SpeedButton4");
  SpeedButton3 = new QPushButton(QStringLiteral("รายงาน 2"), this);
  SpeedButton3->setObjectName("SpeedButton3");
  SpeedButton5 = new QPushButton(QStringLiteral("สรุป"), this);
  SpeedButton5->setObjectName("SpeedButton5");
  Label13 = NamedLabel(this, "Label13", QStringLiteral("0.00"));
  Label5 = NamedLabel(this, "Label5", QStringLiteral("0.00"));
  Label15 = NamedLabel(this, "Label15", QStringLiteral("0.00"));

  auto* choices = new QHBoxLayout;
  choices->addWidget(group1);
  choices->addWidget(RadioGroup3);
  choices->addWidget(RadioGroup2);
  choices->addWidget(Label11);
  choices->addWidget(Edit1);
  // Each button goes in just before the row's last item, which therefore stays last, and the three
  // keep their listed order: in a row of 4 items they land at positions 3, 4 and 5.
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) {
    for (QPushButton* button : {SpeedButton4, SpeedButton3, SpeedButton5})
      row->insertWidget(row->count() - 1, button);
  }
  auto* totals = new QHBoxLayout;
  totals->addStretch();
  totals->addWidget(new QLabel(QStringLiteral("จำนวน / หน่วย :"), this));
  totals->addWidget(Label13);
  totals->addWidget(new QLabel(QStringLiteral("ภาษี :"), this));
  totals->addWidget(Label5);
  totals->addWidget(new QLabel(QStringLiteral("รวมเงิน"), this));
  totals->addWidget(Label15);
  if (auto* main = qobject_cast<QVBoxLayout*>(layout())) {
    // The choices become the second item of the main layout, under the row that holds the buttons;
    // the totals go to the bottom.
    main->insertLayout(1, choices);
    main->addLayout(totals);
  }

  TGridColumns columns;
  for (const GridColumnDef& column : kGridColumns) {
    columns.push_back({column.field, QString::fromUtf8(column.heading)});
    if (column.figure)
      columns.back().Format = [](const TSDBField& field) {
        return FormatReportFloat(kFieldMask, field.AsFloat());
      };
    // Kept in step with the columns: position i names the field of grid column i, which
    // DBGrid4CellClick and GridColumn depend on.
    grid_fields_.push_back(column.field);
  }
  GridModel->SetColumns(columns);

  // idClicked comes from a real click, not from setChecked. Code that sets a choice must therefore
  // call the handler itself, as the Choose methods do, or leave it out on purpose.
  connect(Kinds, &QButtonGroup::idClicked, this, Guarded([this] { group1Click(); }));
  connect(Orders, &QButtonGroup::idClicked, this, Guarded([this] { RadioGroup3Click(); }));
  connect(Filters, &QButtonGroup::idClicked, this, Guarded([this] { RadioGroup2Click(); }));
  connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex& index) {
    RunHandler([this, index] { DBGrid4CellClick(index.row(), index.column()); });
  });
  connect(SpeedButton4, &QPushButton::clicked, this, Guarded([this] { SpeedButton4Click(); }));
  connect(SpeedButton3, &QPushButton::clicked, this, Guarded([this] { SpeedButton3Click(); }));
  connect(SpeedButton5, &QPushButton::clicked, this, Guarded([this] { SpeedButton5Click(); }));

  // Two queries, because exec_ gets a new text for each create and drop, while insert_ keeps the
  // one text set here and only has its parameters changed from row to row.
  exec_ = &Component<TSDBQuery>();
  exec_->SetDatabaseName(Alias());
  insert_ = &Component<TSDBQuery>();
  insert_->SetDatabaseName(Alias());
  insert_->SQL().Add(" insert into memory " + table_ + " (ROW_NO, PRO_NO, PRO_NAME, LAST_BUY, ");
  insert_->SQL().Add(" LAST_SALE, PRO_QTY, PRICE, INV_NO, INV_NO_1, INV_DATE, FINV_DATE) values ");
  insert_->SQL().Add(" (:prow, :ppro_no, :ppro_name, :plast_buy, :plast_sale, :pqty, :pprice, ");
  insert_->SQL().Add(" :pinv_no, :pinv_no_1, :pinv_date, :pfinv_date) ");

  // Purchases; nothing is listed before the first processing.
  Kinds->button(0)->setChecked(true);
  Orders->button(0)->setChecked(true);
  Filters->button(1)->setChecked(true);
  for (QPushButton* button : {SpeedButton4, SpeedButton3, SpeedButton5}) button->setEnabled(false);
}

// After a normal close the table is already gone and DropTable returns at once; this covers a
// window destroyed without a close event.
TrPro::~TrPro() {
  // A failed drop: the window is going; its working table goes with the process.
  DropFailure([&] { DropTable(); });
}

void TrPro::StatementLines(TSDBSQLLines& /*sql*/) {}  // the rows come from the server

int TrPro::GridColumn(const std::string& field) const {
  for (size_t i = 0; i < grid_fields_.size(); ++i)
    if (grid_fields_[i] == field) return static_cast<int>(i);
  return -1;
}

// A window processed by code before its first activation keeps its choices, rows and buttons.
// Otherwise the filter goes off and the order back to the date; as processed_ is still false,
// neither handler queries the server.
void TrPro::FirstActivation() {
  TReportWindow::FirstActivation();
  if (processed_) return;
  ChooseFilter(1);
  ChooseOrder(0);
  for (QPushButton* button : {SpeedButton4, SpeedButton3, SpeedButton5}) button->setEnabled(false);
}

// Setting the button emits no idClicked, hence the direct call of the handler. Choosing the
// current value again does nothing, so it cannot be used to refresh the rows.
void TrPro::ChooseKind(int index) {
  if (Kinds->checkedId() == index) return;
  Kinds->button(index)->setChecked(true);
  group1Click();
}

void TrPro::ChooseOrder(int index) {
  if (Orders->checkedId() == index) return;
  Orders->button(index)->setChecked(true);
  RadioGroup3Click();
}

// Choosing "กรอง" may not hold: RadioGroup2Click puts the group back to 1 when Edit1 is empty.
void TrPro::ChooseFilter(int index) {
  if (Filters->checkedId() == index) return;
  Filters->button(index)->setChecked(true);
  RadioGroup2Click();
}

QString TrPro::ChoiceText() const {
  return Kinds->checkedId() == 1 ? QStringLiteral("สินค้าที่ ขาย ในช่วงเวลาที่กำหนด")
                                 : QStringLiteral("สินค้าที่ ซื้อ ในช่วงเวลาที่กำหนด");
}

void TrPro::SpeedButton1Click() {
  // Set before the statement runs, so later choices re-run the report even if this first run
  // raises.
  processed_ = true;
  const QString text = ChoiceText();
  setWindowTitle(QStringLiteral("รายงาน  ") + text + QStringLiteral("  ") +
                 QString::fromUtf8(kMsgProcessing));
  // The filter off, quietly: the rows are re-read below.
  Filters->button(1)->setChecked(true);
  // The quiet setChecked runs no handler, so the model's flag has to be cleared by hand; otherwise
  // RunReport would still narrow the new rows while the group shows the filter as off.
  model_.SetFiltered(false);
  SpeedButton3->setEnabled(false);
  SpeedButton5->setEnabled(false);
  RunReport();
  // With no rows the box is left empty, and RadioGroup2Click then refuses to switch the filter on.
  Edit1->setText(model_.Rows().empty() ? QString() : FromCp874(model_.Rows().front().ProNo));
  SpeedButton4->setEnabled(true);
  setWindowTitle(QStringLiteral("รายงาน  ") + text + QStringLiteral("  "));
}

// Queries the server with the current choices, then rebuilds the table, the grid and the totals.
// The filter is left as it is, so after a change of kind or order the new rows are narrowed by the
// old value.
void TrPro::RunReport() {
  // The period is kept as text because BuildLayout prints it: a preview then names the dates that
  // were asked for in the last run, even if the pickers have moved since.
  from_text_ = PickerText(*Picker1);
  to_text_ = PickerText(*Picker2);
  {
    // The block ends TBusy as soon as the statement is over, so the button and the cursor are back
    // before the rows are copied.
    TBusy busy(*ProcessButton);
    model_.RunReport(Kinds->checkedId() == 1 ? TProKind::kSales : TProKind::kPurchases,
                     static_cast<TProOrder>(Orders->checkedId()), from_text_, to_text_);
  }
  ShowRows();
  // Every re-run recomputes the totals: a new order alone once left them reset, and the
  // printed summary empty, while the labels still showed the old figures.
  model_.ComputeTotals();
  ShowTotals();
}

// Before the first processing only the title changes.
void TrPro::group1Click() {
  if (processed_) {
    RunReport();
    SpeedButton4->setEnabled(true);
  }
  setWindowTitle(QStringLiteral("รายงานขาย  ") + (Kinds->checkedId() == 1
                                                      ? QStringLiteral("สินค้าที่ขาย")
                                                      : QStringLiteral("สินค้าที่ซื้อ")));
}

void TrPro::RadioGroup3Click() {
  setWindowTitle(QStringLiteral("รายงานขาย  "));
  if (!processed_) return;
  RunReport();
  SpeedButton4->setEnabled(true);
  const int order = Orders->checkedId();
  // In this handler the grouped previews open just for the two product orders, where rows with the
  // same code or the same name follow one another. The date order closes them and leaves
  // group_field_ at its last value.
  SpeedButton3->setEnabled(order != 0);
  SpeedButton5->setEnabled(order != 0);
  if (order == 1) group_field_ = "PRO_NO";
  if (order == 2) group_field_ = "PRO_NAME";
}

// Switches the filter over the rows already fetched. Without a value in Edit1 the choice is set
// back to "ไม่กรอง", and the rest then runs as for a filter switched off.
void TrPro::RadioGroup2Click() {
  if (!processed_) return;
  if (Edit1->text().isEmpty()) {
    Filters->button(1)->setChecked(true);
  }
  const bool on = Filters->checkedId() == 0;
  model_.SetFiltered(on);
  SpeedButton3->setEnabled(on);
  SpeedButton5->setEnabled(on);
  ShowRows();
  model_.ComputeTotals();
  ShowTotals();
}

// Turns a cell into a filter value. shown_ gives the model row behind the grid row: with shown_
// holding 0, 3 and 7, a click on grid row 2 takes the value from model row 7. A position outside
// the rows or columns is ignored.
void TrPro::DBGrid4CellClick(int row, int column) {
  if (row < 0 || static_cast<size_t>(row) >= shown_.size() || column < 0 ||
      static_cast<size_t>(column) >= grid_fields_.size())
    return;
  const std::optional<TProColumn> filter_column = FilterColumnOf(grid_fields_[column]);
  if (!filter_column) return;
  Label11->setText(TProReportModel::ColumnLabel(*filter_column));
  // Must come before the ChooseFilter calls: they refill shown_, after which `row` could mean
  // another line, and switching on needs Edit1 already filled.
  Edit1->setText(model_.FilterBy(*filter_column, shown_[static_cast<size_t>(row)]));
  // Already on: off and on again, so the new value applies.
  if (Filters->checkedId() == 0) ChooseFilter(1);
  // For an empty cell Edit1 is empty too, so RadioGroup2Click turns this back and the whole list
  // stays.
  ChooseFilter(0);
}

void TrPro::ShowTotals() {
  Label13->setText(model_.Quantity().Format(kTotalMask));
  Label5->setText(model_.Tax().Format(kTotalMask));
  Label15->setText(model_.Amount().Format(kTotalMask));
}

// May be called at any time, as it does nothing without a table. Query1 reads the table and is
// closed first. The flag falls only after the drop has succeeded, so a failed drop is tried again
// on the next call.
void TrPro::DropTable() {
  if (!table_made_) return;
  Query1->Close();
  TSDBQuery& exec = *exec_;
  exec.SetSQL(" drop table memory " + table_ + " ");
  exec.ExecSQL();
  table_made_ = false;
}

// Makes the table anew for the rows now kept instead of updating it. The column names must match
// the parameters of insert_ and the field names in kGridColumns.
void TrPro::ShowRows() {
  DropTable();
  TSDBQuery& exec = *exec_;
  exec.SQL().Clear();
  exec.SQL().Add(" create table memory " + table_ + " (ROW_NO integer, PRO_NO string(15), ");
  exec.SQL().Add(" PRO_NAME string(50), LAST_BUY string(10), LAST_SALE string(10), ");
  exec.SQL().Add(" PRO_QTY float, PRICE float, INV_NO string(20), INV_NO_1 string(20), ");
  exec.SQL().Add(" INV_DATE string(10), FINV_DATE string(8)) ");
  exec.ExecSQL();
  // Set only once the create has succeeded, so DropTable never tries to drop a table that was not
  // made.
  table_made_ = true;

  TSDBQuery& insert = *insert_;
  shown_ = model_.VisibleRows();
  int row_no = 0;
  for (size_t i : shown_) {
    const TProLine& line = model_.Rows()[i];
    // ROW_NO carries the order of the model's rows into the table, and the final select sorts by
    // it. Grid row n is thus the line at shown_[n], which the cell click relies on.
    insert.ParamByName("prow").SetAsInteger(row_no++);
    insert.ParamByName("ppro_no").SetAsString(line.ProNo);
    insert.ParamByName("ppro_name").SetAsString(line.ProName);
    insert.ParamByName("plast_buy").SetAsString(line.LastBuy);
    insert.ParamByName("plast_sale").SetAsString(line.LastSale);
    insert.ParamByName("pqty").SetAsFloat(line.ProQty);
    insert.ParamByName("pprice").SetAsFloat(line.Price);
    insert.ParamByName("pinv_no").SetAsString(line.InvNo);
    insert.ParamByName("pinv_no_1").SetAsString(line.InvNo1);
    insert.ParamByName("pinv_date").SetAsString(line.InvDate);
    insert.ParamByName("pfinv_date").SetAsString(line.FInvDate);
    insert.ExecSQL();
  }
  Query1->SetSQL(" select * from memory " + table_ + " order by ROW_NO ");
  Query1->Open();
}

void TrPro::SpeedButton4Click() {
  TReportLayout layout;
  BuildLayout(layout, 1);
  PreviewLayout(layout);
}

void TrPro::SpeedButton3Click() {
  TReportLayout layout;
  BuildLayout(layout, 2);
  PreviewLayout(layout);
}

void TrPro::SpeedButton5Click() {
  TReportLayout layout;
  BuildLayout(layout, 3);
  PreviewLayout(layout);
}

// Fills `layout` from the report table for `kind`: 1 takes "TrPro.list", 2 "TrPro.grouped", and
// any other value "TrPro.summary". Period and totals come from the last run and the current
// filter; nothing is queried here.
void TrPro::BuildLayout(TReportLayout& layout, int kind) {
  const bool flat = kind == 1;
  const bool sales = Kinds->checkedId() == 1;
  PrepareLayout(layout);
  const QString title = flat ? QStringLiteral("รายงาน ") : QStringLiteral("รายงาน");
  const QString choice =
      flat ? ChoiceText() : (sales ? QStringLiteral("สินค้าที่ขาย") : QStringLiteral("สินค้าที่ซื้อ"));
  layout.Title = title;
  const char* name = flat ? "TrPro.list" : kind == 2 ? "TrPro.grouped" : "TrPro.summary";
  BuildReportTable(
      layout, *FindReportTable(name),
      {{"title", title},
       {"period",
        choice + QStringLiteral(" ระหว่างวันที่ ") + from_text_ + QStringLiteral(" ถึงวันที่ ") + to_text_},
       {"tax", model_.Tax().Count() > 0 ? model_.Tax().Format(kTotalMask) : QString()},
       {"amount", model_.Amount().Count() > 0 ? model_.Amount().Format(kTotalMask) : QString()}});
  // Bands the layout lacks are skipped; those present break on the field picked by the last
  // product order, PRO_NO until then.
  for (TBandKind group : {TBandKind::kGroupHeader, TBandKind::kGroupFooter})
    if (TReportBand* band = layout.Band(BandName(group))) band->GroupField = group_field_;
}

// The table and the server connection are released here rather than left to the destructor, since
// a closed window may live on. The base class gets the event after the guarded part.
void TrPro::closeEvent(QCloseEvent* event) {
  RunHandler([this] {
    DropTable();
    source_->Close();
  });
  TReportWindow::closeEvent(event);
}

void RegisterProReportWindow() {
  // Windows made through the registry get no source, so they read the server named by the option
  // file.
  RegisterWindowClass("TrPro", [] { return new TrPro; });
}

}  // namespace sdb::app
