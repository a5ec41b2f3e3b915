/*
 * Lists the purchase or sale lines of a period, arranged by product or by trading party, with
 * total quantity and amount, and previews them as a report. One class serves both windows, and
 * model_.By() decides the captions, the column order and the way a pick is made. A pick from Edit1
 * or the search panel ends up in chosen_; Process joins it with the radio choices and the dates
 * into a request, runs that on Query1 and refreshes columns and totals. Query_List holds the pick
 * list, which depends on the kind and is reopened when the kind changes.
 */
#include "app/reports/rep_history.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/platform/app_services.h"
#include "app/platform/handler_guard.h"
#include "app/reports/report_busy.h"
#include "app/reports/report_choices.h"
#include "app/reports/report_messages.h"
#include "app/reports/report_tables.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {

constexpr const char* kGridMask = "##,###,##0.00";

// The window relies on button ids that follow the caption order from 0, since Kind(), Sort() and
// the other readers treat checkedId() as a position.
QButtonGroup* Choices(QGroupBox* box, const std::vector<QString>& captions, int checked) {
  return ReportChoices(box, captions, checked, QBoxLayout::LeftToRight);
}

}  // namespace

THistoryWindow::THistoryWindow(const QString& object_name, THistoryBy by, QWidget* parent)
    : TReportWindow(object_name, by == THistoryBy::kProduct ? "d_hpro" : "d_hna",
                    TDefaultPeriod::kCurrentMonth, parent),
      model_(by) {
  SetPickerCaptions(QStringLiteral("ช่วงเวลาเริ่มต้น"), QStringLiteral("สิ้นสุด"));
  const bool product = by == THistoryBy::kProduct;
  setWindowTitle(product ? QStringLiteral(" ประวัติการซื้อ (โดยชื่อสินค้า)")
                         : QStringLiteral("ประวัติการซื้อ-ขายสินค้า (โดยชื่อลูกค้า)"));
  ProcessButton->setObjectName("SpeedButton1");
  CloseButton->setObjectName("SpeedButton2");
  // Replaces the base window's handling of this button; processing by click starts only after the
  // typed dates have been taken over.
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] {
            if (TakePickerTypings()) SpeedButton1Click();
          }));
  // Two grids share one member name. The base window's grid shows the result and is reached by the
  // qualified name; the plain DBGrid1 created further down is the pick list in the search panel.
  TReportWindow::DBGrid1->setObjectName("DBGrid4");

  Query_List = NamedQuery("Query_List");
  Query_List->RequestLive = false;
  ListSource_ = SourceOf(Query_List);

  group1 = new QGroupBox(QStringLiteral("  สินค้าที่..... "), this);
  group1->setObjectName("group1");
  Kinds = Choices(group1, {QStringLiteral("ซื้อ"), QStringLiteral("ขาย")}, 0);
  RadioGroup2 =
      new QGroupBox(product ? QStringLiteral("  สินค้า  ") : QStringLiteral("  ผู้ขาย  "), this);
  RadioGroup2->setObjectName("RadioGroup2");
  Scopes = Choices(RadioGroup2, {QStringLiteral("ทั้งหมด"), QStringLiteral("เฉพาะราย")}, 0);
  RadioGroup3 = new QGroupBox(QStringLiteral(" เรียงลำดับโดย "), this);
  RadioGroup3->setObjectName("RadioGroup3");
  Sorts = Choices(RadioGroup3,
                  {QStringLiteral("วันที่"), QStringLiteral("เลขใบสำคัญ"), QStringLiteral("จำนวน"),
                   QStringLiteral("ราคา")},
                  0);
  GroupBox1 = new QGroupBox(
      product ? QStringLiteral("  ค้นหาชื่อสินค้า  ") : QStringLiteral("  ค้นหาชื่อลูกค้า"), this);
  GroupBox1->setObjectName("GroupBox1");
  Edit1 = new QLineEdit(GroupBox1);
  Edit1->setObjectName("Edit1");
  (new QHBoxLayout(GroupBox1))->addWidget(Edit1);
  Button2 = new QPushButton(QStringLiteral("ค้นหา"), this);
  Button2->setObjectName("Button2");
  SpeedButton4 = new QPushButton(QStringLiteral("รายงาน"), this);
  SpeedButton4->setObjectName("SpeedButton4");
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout()))
    row->insertWidget(row->count() - 1, SpeedButton4);
  auto* choices = new QHBoxLayout;
  for (QWidget* w :
       std::initializer_list<QWidget*>{group1, RadioGroup2, RadioGroup3, GroupBox1, Button2})
    choices->addWidget(w);
  auto* box = static_cast<QVBoxLayout*>(layout());
  box->insertLayout(1, choices);

  // The search panel.
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* panel = new QVBoxLayout(Panel1);
  panel->addWidget(new QLabel(QStringLiteral("ค้นหาข้อมูลโดยรหัส"), Panel1));
  DBGrid1 = new QTableView(Panel1);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListModel_ = new TDatasetTableModel(ListSource_, {}, this);
  ListModel_->SetColumns({{product ? "pro_no" : "cust_no", QStringLiteral("รหัส")},
                          {product ? "pro_name" : "cust_name", QStringLiteral("ชื่อ")}});
  ShowGrid(*DBGrid1, *ListModel_);
  panel->addWidget(DBGrid1);
  RadioGroup1 = new QGroupBox(QStringLiteral("  โดย    "), Panel1);
  RadioGroup1->setObjectName("RadioGroup1");
  SearchModes = Choices(RadioGroup1, {QStringLiteral("รหัส"), QStringLiteral("ชื่อ")}, 1);
  Edit2 = new QLineEdit(Panel1);
  Edit2->setObjectName("Edit2");
  Button1 = new QPushButton(QStringLiteral("กลับ"), Panel1);
  Button1->setObjectName("Button1");
  auto* search = new QHBoxLayout;
  search->addWidget(RadioGroup1);
  search->addWidget(Edit2);
  search->addWidget(Button1);
  panel->addLayout(search);
  // Index 2 lies directly after the row of choices inserted at 1, so the search panel sits beneath
  // it.
  box->insertWidget(2, Panel1);

  // The totals panel.
  auto* totals = new QHBoxLayout;
  const auto label = [this](const QString& text, const char* name) {
    auto* l = new QLabel(text, this);
    if (name != nullptr) l->setObjectName(name);
    return l;
  };
  Label13 = label(QStringLiteral("0.00"), "Label13");
  Label15 = label(QStringLiteral("0.00"), "Label15");
  Label4 = label(QStringLiteral("ภาษี :"), "Label4");
  Label5 = label(QStringLiteral("0.00"), "Label5");
  Label4->setVisible(false);
  Label5->setVisible(false);
  totals->addStretch();
  for (QWidget* w :
       {label(QStringLiteral("จำนวน / หน่วย :"), nullptr), static_cast<QLabel*>(Label13),
        label(QStringLiteral("รวมเงิน"), nullptr), static_cast<QLabel*>(Label15),
        static_cast<QLabel*>(Label4), static_cast<QLabel*>(Label5)})
    totals->addWidget(w);
  box->addLayout(totals);

  // Reads Kind() for the party heading, so the radio groups must exist by now.
  SetResultColumns();

  connect(SpeedButton4, &QPushButton::clicked, this, Guarded([this] { SpeedButton4Click(); }));
  // idClicked follows a click, by the user or through click(), but not setChecked(). SetUpByKind
  // can therefore reset the groups without starting a handler, while ChooseKind, ChooseScope and
  // ChooseSort run the same handlers as a user's click.
  connect(Kinds, &QButtonGroup::idClicked, this, Guarded([this] { group1Click(); }));
  connect(Scopes, &QButtonGroup::idClicked, this, Guarded([this] { RadioGroup2Click(); }));
  connect(Sorts, &QButtonGroup::idClicked, this, Guarded([this] { RadioGroup3Click(); }));
  connect(SearchModes, &QButtonGroup::idClicked, this, Guarded([this] { RadioGroup1Click(); }));
  connect(Edit1, &QLineEdit::returnPressed, this, Guarded([this] { Edit1Enter(); }));
  connect(Edit2, &QLineEdit::returnPressed, this, Guarded([this] { Edit2Enter(); }));
  connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
  connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
  // The signal's index has to reach the handler, so the call is wrapped in RunHandler on the spot.
  connect(DBGrid1, &QTableView::clicked, this,
          [this](const QModelIndex& index) { RunHandler([&] { DBGrid1CellClick(index.row()); }); });
}

THistoryWindow::~THistoryWindow() {
  // The view lets go of its model and the model of its data source before the base destructor
  // runs, so that no change of the dataset reaches the list while the window is torn down.
  DBGrid1->setModel(nullptr);
  ListModel_->SetDataSource(nullptr);
}

THistoryKind THistoryWindow::Kind() const {
  // Nothing checked gives -1, which counts as purchases.
  return Kinds->checkedId() == 1 ? THistoryKind::kSales : THistoryKind::kPurchases;
}

bool THistoryWindow::ScopeOne() const { return Scopes->checkedId() == 1; }

THistorySort THistoryWindow::Sort() const {
  const int id = Sorts->checkedId();
  // The ids are taken as THistorySort values, so their order must match the captions of
  // RadioGroup3. An id of -1, no button checked, falls back to 0, the date order.
  return static_cast<THistorySort>(id < 0 ? 0 : id);
}

bool THistoryWindow::SearchByCode() const { return SearchModes->checkedId() == 0; }

void THistoryWindow::StatementLines(TSDBSQLLines& /*sql*/) {}  // the model runs the statement

// Brings the window to its starting state: date order, search panel hidden, reporting disabled,
// purchases chosen. Because setChecked() starts no handler, the pick list is filled here, and the
// product window also gets its title and party heading here.
void THistoryWindow::SetUpByKind() {
  Sorts->button(0)->setChecked(true);
  Panel1->setVisible(false);
  SpeedButton4->setEnabled(false);
  Button2->setEnabled(false);
  Edit1->setReadOnly(false);
  Kinds->button(0)->setChecked(true);
  // Must follow the choice of purchases above, since the list is opened for Kind().
  FillPickList();
  if (model_.By() == THistoryBy::kProduct) {
    setWindowTitle(model_.KindCaption(THistoryKind::kPurchases));
    GridModel->SetHeader(1, THistoryModel::PartyTitle(THistoryKind::kPurchases));
  }
}

void THistoryWindow::SetResultColumns() {
  const auto figure = [](const TSDBField& field) {
    // A null figure is shown as 0.00 instead of an empty cell.
    return FormatReportFloat(kGridMask, field.IsNull() ? 0.0 : field.AsFloat());
  };
  const TGridColumn product{"pro_name", QStringLiteral("ชื่อสินค้า")};
  const TGridColumn party{"cust_name", THistoryModel::PartyTitle(Kind())};
  const bool by_product = model_.By() == THistoryBy::kProduct;
  // The subject of the window comes first: product then party in the product window, the reverse
  // in the other. SetResultHeads and SetUpByKind address the party column by this position, 1 or
  // 0, so a change of order has to be carried over there.
  TGridColumns columns = {
      by_product ? product : party,
      by_product ? party : product,
      {QString::fromStdString(model_.DocumentField()), QStringLiteral("เลขที่ใบสำคัญ")},
      {"inv_date", QStringLiteral("วันที่")},
      {"pro_qty", QStringLiteral("จำนวน"), figure},
      {"total", QStringLiteral("ราคา"), figure}};
  if (by_product) columns.push_back({"pro_no", QStringLiteral("รหัสสินค้า")});
  GridModel->SetColumns(columns);
}

void THistoryWindow::SetResultHeads() {
  // Changes the heading alone; the rows below it remain those of the last processing.
  GridModel->SetHeader(model_.By() == THistoryBy::kProduct ? 1 : 0,
                       THistoryModel::PartyTitle(Kind()));
}

void THistoryWindow::FillPickList() {
  if (model_.By() == THistoryBy::kProduct) {
    model_.OpenPickList(*Query_List, Kind(), SearchByCode());
  } else {
    // Lives to the end of the branch and so covers the whole opening of the list; no button is
    // handed to it here.
    TReportBusy busy(nullptr);
    model_.OpenPickList(*Query_List, Kind(), SearchByCode());
  }
}

void THistoryWindow::ChooseKind(THistoryKind kind) {
  Kinds->button(static_cast<int>(kind))->click();
}

void THistoryWindow::ChooseScope(bool one) { Scopes->button(one ? 1 : 0)->click(); }

// Ends in a processing, because RadioGroup3Click calls Process, even if that order was already
// checked.
void THistoryWindow::ChooseSort(THistorySort sort) {
  Sorts->button(static_cast<int>(sort))->click();
}

// A new kind renames the headings and reopens the pick list but runs no processing. The chosen
// subject is kept as well.
void THistoryWindow::group1Click() {
  const THistoryKind kind = Kind();
  const bool sales = kind == THistoryKind::kSales;
  setWindowTitle(model_.KindCaption(kind));
  SetResultHeads();
  // The product window searches for products under either kind, so only the party window has to
  // switch between customer and seller.
  if (model_.By() == THistoryBy::kParty) {
    GroupBox1->setTitle(sales ? QStringLiteral("  ค้นหาชื่อลูกค้า") : QStringLiteral("  ค้นหาชื่อผู้ขาย"));
    RadioGroup2->setTitle(sales ? QStringLiteral("ลูกค้า") : QStringLiteral("ผู้ขาย"));
  }
  FillPickList();
  SpeedButton4->setEnabled(true);
}

// Searching makes sense for a single subject only, so the "all" choice locks Edit1 and Button2. It
// leaves chosen_ as it is; the request carries the scope in a field of its own.
void THistoryWindow::RadioGroup2Click() {
  const bool one = ScopeOne();
  Edit1->setReadOnly(!one);
  Button2->setEnabled(one);
}

void THistoryWindow::RadioGroup3Click() {
  SpeedButton4->setEnabled(true);
  // A new order takes effect by running the whole statement again, unlike a new kind or scope,
  // which waits for the next processing.
  Process();
}

void THistoryWindow::RadioGroup1Click() {
  // The product window reopens its list in the new search mode. The party window keeps the open
  // list and applies the mode when Edit2 is entered.
  if (model_.By() == THistoryBy::kProduct) {
    FillPickList();
  } else {
    Edit2->setFocus();
  }
}

void THistoryWindow::Edit1Enter() {
  // The last argument is false, so this field searches by name whatever the search panel's mode
  // is.
  const THistoryPick pick = model_.Pick(*Query_List, Edit1->text(), false);
  Edit1->setText(pick.name);
  // The product window selects by code and the party window by name, so chosen_ holds a different
  // thing in each; every place that sets it has to keep to this.
  chosen_ = model_.By() == THistoryBy::kProduct ? pick.code : pick.name;
  Process();
  Edit1->setFocus();
}

void THistoryWindow::Button2Click() {
  Panel1->setVisible(true);
  Edit2->clear();
  Edit2->setFocus();
}

void THistoryWindow::Edit2Enter() {
  const THistoryPick pick = model_.Pick(*Query_List, Edit2->text(), SearchByCode());
  // The product window does not use the returned pick here, as Button1Click reads the current row
  // of the list instead.
  if (model_.By() == THistoryBy::kParty) chosen_ = pick.name;
  Button1->setFocus();
}

void THistoryWindow::DBGrid1CellClick(int row) {
  // A closed list has no record to read, and an invalid index has row -1.
  if (!Query_List->Active() || row < 0) return;
  // Moves the list to the clicked row first, because Current reads whatever record Query_List
  // stands on.
  ListModel_->SetCurrentRow(row);
  const THistoryPick pick = model_.Current(*Query_List);
  Edit2->setText(SearchByCode() ? pick.code : pick.name);
  Button1->setFocus();
}

// Leaves the search panel and carries its result to Edit1. The product window takes the list's
// current row and processes at once; the party window looks up the text of Edit2 and leaves the
// processing to the user.
void THistoryWindow::Button1Click() {
  Panel1->setVisible(false);
  Edit1->setReadOnly(false);
  if (model_.By() == THistoryBy::kProduct) {
    const THistoryPick pick = model_.Current(*Query_List);
    Edit1->setText(pick.name);
    chosen_ = pick.code;
    Edit1->setFocus();
    Process();
  } else {
    const THistoryPick pick = model_.Pick(*Query_List, Edit2->text(), false);
    Edit1->setText(pick.name);
    chosen_ = pick.name;
    Edit1->setFocus();
  }
}

void THistoryWindow::SpeedButton1Click() { Process(); }

// Common end of the process button, a new sort order, Edit1 and the product window's search. It
// collects the state of the controls into one request, so the model needs no access to the window.
void THistoryWindow::Process() {
  const THistoryKind kind = Kind();
  THistoryRequest request;
  request.kind = kind;
  request.one = ScopeOne();
  request.chosen = chosen_;
  request.sort = Sort();
  request.from = PickerText(*Picker1);
  request.to = PickerText(*Picker2);
  setWindowTitle(model_.ProcessingCaption(kind));
  bool found = false;
  {
    // The caption, the button and the cursor come back however the statement ends.
    TReportBusy busy(ProcessButton, this, model_.DoneCaption(kind));
    // Declared after busy and thus destroyed before it: the grid's source is dealt with before the
    // caption, button and cursor return.
    TGridSourceOff off(*DataSource1);
    // Zeroed before the statement runs, so that a failing one does not leave the totals of an
    // earlier processing on show.
    Label13->setText(QStringLiteral("0.00"));
    Label15->setText(QStringLiteral("0.00"));
    found = model_.Run(*Query1, request);
    // Set again after each run, since the party heading depends on the kind and the document field
    // is asked of the model.
    SetResultColumns();
    Label13->setText(model_.Quantity().Format(kGridMask));
    Label15->setText(model_.Amount().Format(kGridMask));
  }
  // Stands outside the block so that the message appears with the cursor and the button already
  // restored.
  if (!found) AppServices().Dialogs.Info(QString::fromUtf8(kMsgDataNotFound));
  SpeedButton4->setEnabled(true);
}

void THistoryWindow::SpeedButton4Click() {
  TReportLayout layout;
  BuildLayout(layout);
  PreviewLayout(layout);
}

void THistoryWindow::BuildLayout(TReportLayout& layout) {
  const THistoryKind kind = Kind();
  PrepareLayout(layout);
  // Only the layout's own title is trimmed; the title handed to the table below keeps its spacing.
  layout.Title = THistoryModel::LayoutTitle(kind).trimmed();
  BuildReportTable(layout, *FindReportTable(objectName().toStdString()),
                   {{"title", THistoryModel::LayoutTitle(kind)},
                    {"period", model_.PeriodLine(kind)},
                    {"amount", model_.PrintedAmount()},
                    {"party_title", THistoryModel::PartyTitle(kind)}});
  // Binds the printed document number to the same field as the grid column in SetResultColumns.
  layout.Element("QRDBText3")->DataField = model_.DocumentField();
}

// The two concrete windows supply only an object name and the arrangement; their behaviour is in
// THistoryWindow.
Trep_history_pro::Trep_history_pro(QWidget* parent)
    : THistoryWindow("Trep_history_pro", THistoryBy::kProduct, parent) {}

Trep_history_na::Trep_history_na(QWidget* parent)
    : THistoryWindow("Trep_history_na", THistoryBy::kParty, parent) {}

void RegisterHistoryWindows() {
  RegisterWindowClass("Trep_history_pro", [] { return new Trep_history_pro; });
  RegisterWindowClass("Trep_history_na", [] { return new Trep_history_na; });
}

}  // namespace sdb::app
