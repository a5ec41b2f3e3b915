/*
 * Runs the member report windows: the choices on screen become SQL, the rows land in a query, and
 * a layout built from a table prints them in a preview. Dates are stored as text with the day
 * first, so statements rebuild them as yyyymmdd keys before comparing or sorting. The register
 * reads its rows and previews them in one click, while the others first fill a grid and preview
 * from a second button. The two reports on the use of services share one class and differ in a
 * constant record of names and SQL. There the statement must be built before its parameters are
 * set, as building it settles the chosen code.
 */
#include "app/members/member_reports.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "app/members/member_layouts.h"
#include "app/platform/app_services.h"
#include "app/platform/format.h"
#include "app/platform/text_bridge.h"
#include "app/shell/window_registry.h"
#include "engine/access/dataset_base.h"

namespace sdb::app {

namespace {

// Reads `query` again: its statement from `lines`, the period key of `picker`'s date as `param`.
void OpenWithPeriodKey(TSDBQuery& query, const std::function<void(TSDBSQLLines&)>& lines,
                       const char* param, const QDateEdit& picker) {
  // The order matters: the old result is closed before its statement changes, the lines are
  // replaced as one update, and the parameter is looked up after Prepare, when the new statement
  // is complete.
  query.Close();
  query.SQL().BeginUpdate();
  query.SQL().Clear();
  lines(query.SQL());
  query.SQL().EndUpdate();
  query.Prepare();
  // `param` must be spelt as in the lines just added, without the colon. The key is text in the
  // same digit order as the one the SQL cuts from the column, so comparing the two texts compares
  // the dates.
  query.ParamByName(param).SetAsString(ToCp874(PeriodKey(TReportWindow::PickerText(picker))));
  query.Open();
}

// The key yyyymmdd of a date column, as three lines of SQL.
void AddDateKey(TSDBSQLLines& sql, const char* first, const char* column) {
  // `first` carries whatever opens the expression, "select *," or "where (", and the caller's next
  // line has to close it. SQL counts characters from 1, so 31/12/2569 gives 2569, 12 and 31,
  // joined to 25691231. A null date gives a null key, which no comparison accepts; that is why the
  // callers test for null separately.
  sql.Add(std::string(first) + "substring(" + column + ",7,4)+ ");
  sql.Add(std::string(" substring(") + column + ",4,2)+ ");
  sql.Add(std::string(" substring(") + column + ",1,2)  ");
}

// The parent owns the box. The callers read the choice by its index, so the order of `items`
// carries meaning; filling an empty box that is not editable also selects the first item.
QComboBox* MakeChoice(QWidget* parent, const char* name, const QStringList& items) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->addItems(items);
  return box;
}

}  // namespace

// Works on the record `row` stands on and does not move it. Blank parts leave no gap: "12/3", an
// empty CUST_ADD2 and CUST_ADD4, the postcode 10200 and the number 021234567 give "12/3 10200 Tel.
// 021234567".
QString MemberAddressLine(TSDBDataSetBase& row) {
  auto text = [&row](const char* column) {
    // Trimming makes a column of blanks count as empty in the tests below.
    return FromCp874(row.FieldByName(column).AsString()).trimmed();
  };
  QString line = text("CUST_ADD1");
  for (const char* column : {"CUST_ADD2", "CUST_ADD4", "CUST_ZIP"}) {
    const QString part = text(column);
    if (!part.isEmpty()) line += QLatin1Char(' ') + part;
  }
  const QString tel = text("CUST_TEL");
  if (!tel.isEmpty()) line += QStringLiteral(" Tel. ") + tel;
  return line;
}

// --- TRep_Member -------------------------------------------------------------------------------

TRep_Member::TRep_Member(QWidget* parent)
    : TReportWindow(QStringLiteral("TRep_Member"), "d_member", TDefaultPeriod::kToday, parent) {
  setWindowTitle(QStringLiteral(" รายงานทะเบียนสมาชิก"));
  Picker1Label = new QLabel(QStringLiteral("วันที่อ้างอิง"), this);
  Picker2->setVisible(false);
  // The first five places stand for the types 1 to 5, as StatementLines adds 1 to the index. The
  // sixth means all types, and the blank seventh is handled the same way.
  TypeChoice =
      MakeChoice(this, "RadioGroup_Type",
                 {QStringLiteral("ประเภท 1"), QStringLiteral("ประเภท 2"),
                  QStringLiteral("ประเภท 3."), QStringLiteral("ประเภท 4."),
                  QStringLiteral("ประเภท 5."), QStringLiteral("ทั้งหมดทุกประเภท"), QString()});
  TypeChoice->setCurrentIndex(5);
  StatusChoice =
      MakeChoice(this, "RadioGroup_Status", {QStringLiteral("ยังอยู่"), QStringLiteral("สิ้นสุดแล้ว")});
  ShowChoice =
      MakeChoice(this, "RadioGroup_Show", {QStringLiteral("เฉพาะชื่อ"), QStringLiteral("ชื่อ และที่อยู่")});
  // The index is cast straight to TSort, so these items must keep the order of its enumerators.
  SortChoice = MakeChoice(this, "RadioGroup_Sort",
                          {QStringLiteral("รหัส"), QStringLiteral("ชื่อ"), QStringLiteral("วันเริ่มต้น"),
                           QStringLiteral("วันสิ้นสุด"), QStringLiteral("ประเภท")});
  ProcessButton->setText(QStringLiteral("รายงาน"));
  // Takes off the base window's handling of the button, which would otherwise run as well on each
  // click. It must come before the new connection, since it removes whatever ties this button's
  // click to this window.
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] {
            if (TakePickerTypings()) ReportClick();
          }));
  DBGrid1->setVisible(false);

  auto* choices = new QVBoxLayout;
  // Puts one captioned row under the previous one, so the order of the calls below is the order on
  // screen.
  auto add = [this, choices](const QString& caption, QWidget* widget) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption, this));
    row->addWidget(widget);
    choices->addLayout(row);
  };
  add(QStringLiteral(" เลือกประเภทสมาชิก  "), TypeChoice);
  add(QStringLiteral(" สถานภาพสมาชิก  ถึงวันที่อ้างอิง"), StatusChoice);
  add(QStringLiteral(" การแสดงผล"), ShowChoice);
  add(QStringLiteral(" เรียงลำดับโดย"), SortChoice);
  // Inserting the choices at 0 pushes the base window's first row to place 1, where the next line
  // looks for it; swapping the two lines would find another row. Both casts rely on the base
  // window's kinds of layout and would give null if those changed.
  qobject_cast<QVBoxLayout*>(layout())->insertLayout(0, choices);
  qobject_cast<QHBoxLayout*>(layout()->itemAt(1)->layout())->insertWidget(0, Picker1Label);
}

// The base class goes first, so the values set here are the ones that remain.
void TRep_Member::FirstActivation() {
  TReportWindow::FirstActivation();
  SortChoice->setCurrentIndex(0);
  Picker1->setDate(AppServices().Clock->Today());
}

// Builds the select, the end-date test, the type filter and the order, in that sequence. A member
// ending on the reference date itself still counts as present, because the test is >= for the
// present and < for the ended.
void TRep_Member::StatementLines(TSDBSQLLines& sql) {
  const auto sort = static_cast<TSort>(SortChoice->currentIndex());
  // A date order sorts by the date's key (the text itself would sort by day first).
  if (sort == TSort::kBegin || sort == TSort::kEnd) {
    const char* column = sort == TSort::kBegin ? "Cust_begin" : "Cust_end";
    // The key is selected under the name SORT_KEY so that the order clause can use it: 15/01/2569
    // becomes 25690115 and comes before 01/02/2569, which becomes 25690201.
    AddDateKey(sql, " select *, ", column);
    sql.Add(" as SORT_KEY from customer ");
  } else {
    sql.Add(" select * from customer ");
  }
  // The parenthesis opened here is closed by the next line. It keeps the "or ... is null"
  // together, so that the type filter after it applies to the members without an end date too.
  AddDateKey(sql, " where (", "Cust_end");
  // Without an end date a membership counts as ended.
  sql.Add(StatusChoice->currentIndex() == 0 ? "  >=:mdate) " : "  <:mdate or Cust_end is null) ");
  const int type = TypeChoice->currentIndex();
  // Index 2 gives cust_type = 3. Any index outside 0 to 4 lists all types except 9.
  sql.Add(type >= 0 && type < 5 ? " and cust_type = " + std::to_string(type + 1) + " "
                                : std::string(" and cust_type <> 9 "));
  // Many members can share a date, so the two date orders add the code to keep their sequence
  // fixed.
  switch (sort) {
    case TSort::kCode:
      sql.Add(" order by cust_no ");
      break;
    case TSort::kName:
      sql.Add(" order by cust_name ");
      break;
    case TSort::kBegin:
    case TSort::kEnd:
      sql.Add(" order by SORT_KEY, cust_no ");
      break;
    case TSort::kType:
      sql.Add(" order by cust_type ");
      break;
  }
}

void TRep_Member::RunStatement() {
  OpenWithPeriodKey(
      *Query1, [this](TSDBSQLLines& sql) { StatementLines(sql); }, "mdate", *Picker1);
}

// Builds a fresh layout for each preview from the choices of that moment. The table is used
// without a test for null, so the name must be one the lookup knows.
std::unique_ptr<TReportLayout> TRep_Member::MakeLayout() {
  auto layout = std::make_unique<TReportLayout>();
  PrepareLayout(*layout);
  BuildReportTable(*layout, *FindMemberTable("TRep_Member"), {});
  layout->Title = QStringLiteral("ทะเบียนสมาชิก");
  // Read once and kept by value, so the height of the band and the text printed in it always
  // agree, even if the box changes later.
  const bool with_address = ShowChoice->currentIndex() == 1;
  TReportBand& detail = *layout->Band(BandName(TBandKind::kDetail));
  if (with_address) {
    // The address line starts at 7.5 and is 6 high, so it ends at 13.5; the normal detail height
    // of 6.9 has no room for it.
    detail.Height = 14.8;
    detail.Find("AddressLine")->Enabled = true;
  }
  // Runs before a detail band prints and reads the record Query1 stands on at that time. It holds
  // a pointer to this window, so the layout must not outlive the window and the query must stay
  // open while it prints.
  detail.BeforePrint = [this, with_address](TReportBand& band, bool&) {
    if (TReportElement* line = band.Find("AddressLine"))
      line->Caption = with_address ? MemberAddressLine(*Query1) : QString();
  };
  return layout;
}

// The statement has to run first, since the layout takes its rows from Query1. The layout is
// destroyed when this method returns, so the preview must not keep it.
void TRep_Member::ReportClick() {
  RunStatement();
  std::unique_ptr<TReportLayout> layout = MakeLayout();
  PreviewLayout(*layout);
}

// --- TRep_Expire -------------------------------------------------------------------------------

TRep_Expire::TRep_Expire(QWidget* parent)
    : TReportWindow(QStringLiteral("TRep_Expire"), "d_expire", TDefaultPeriod::kToday, parent) {
  setWindowTitle(QStringLiteral(" สมาชิกที่จะหมดอายุ"));
  Picker2Label = new QLabel(QStringLiteral("สมาชิกที่สิ้นสุดตั้งแต่วันที่"), this);
  // The from-date only prints in the title.
  Picker1->setVisible(false);
  // Hidden and disabled, the picker still holds a date: FirstActivation sets it to today, and
  // TitleLine reads it.
  Picker1->setEnabled(false);
  PrintButton = new QPushButton(QStringLiteral("พิมพ์"), this);
  PrintButton->setObjectName("PrintButton");
  auto* top = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout());
  top->insertWidget(1, Picker2Label);
  // The button's place is looked up after the label was inserted, because that insertion may have
  // shifted it.
  top->insertWidget(top->indexOf(ProcessButton) + 1, PrintButton);
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] {
            if (TakePickerTypings()) RunStatement();
          }));
  // A day clicked in the calendar reads the list at once, without the button. Qt hands out this
  // calendar when the picker has its pop-up switched on.
  connect(Picker2->calendarWidget(), &QCalendarWidget::clicked, this,
          Guarded([this] { RunStatement(); }));
  connect(PrintButton, &QPushButton::clicked, this, Guarded([this] { PrintClick(); }));

  GridModel->SetColumns({{"CUST_NO", QStringLiteral("เลขที่สมาชิก")},
                         {"CUST_NAME", QStringLiteral("ชื่อสมาชิก")},
                         {"CUST_TYPE", QStringLiteral("ประเภท")},
                         {"CUST_BEGIN", QStringLiteral("วันที่เริ่มต้น")},
                         {"CUST_END", QStringLiteral("วันที่สิ้นสุด")}});
}

void TRep_Expire::FirstActivation() {
  TReportWindow::FirstActivation();
  const QDate today = AppServices().Clock->Today();
  Picker1->setDate(today);
  Picker2->setDate(today);
}

// There is no lower bound: members whose end lies long before the chosen day are listed too, and
// one ending on that very day is included. The substring form differs from the register's, but the
// key is the same: 05/03/2570 gives 25700305. The parenthesis keeps the null test inside the
// condition.
void TRep_Expire::StatementLines(TSDBSQLLines& sql) {
  sql.Add(" select Cust_no, Cust_name, Cust_Type ,Cust_begin, Cust_end from Customer ");
  sql.Add(" where (substring(Cust_end from 7 for 4)+ ");
  sql.Add(" substring(Cust_end from 4 for 2)+ ");
  sql.Add(" substring(Cust_end from 1 for 2)  ");
  // Without an end date a membership counts as ended, so it is always listed.
  sql.Add(" <=:mEnd or Cust_end is null) ");
}

void TRep_Expire::RunStatement() {
  OpenWithPeriodKey(
      *Query1, [this](TSDBSQLLines& sql) { StatementLines(sql); }, "mEnd", *Picker2);
}

QString TRep_Expire::TitleLine() const {
  return QStringLiteral("รายงานสมาชิกที่จะหมดอายุ ตั้งแต่วันที่  ") + PickerText(*Picker1) +
         QStringLiteral("  ") + QStringLiteral("ถึงวันที่  ") + PickerText(*Picker2);
}

std::unique_ptr<TReportLayout> TRep_Expire::MakeLayout() {
  auto layout = std::make_unique<TReportLayout>();
  PrepareLayout(*layout);
  BuildReportTable(*layout, *FindMemberTable("TRep_Expire"), {});
  layout->Title = QStringLiteral("สมาชิกที่จะหมดอายุ");
  // The title is composed when the report starts, from what the pickers show then. The handler
  // uses this window, which must still exist at that point.
  layout->BeforePrint = [this](TReportLayout& report, bool&) {
    if (TReportElement* title = report.Element("Title")) title->Caption = TitleLine();
  };
  return layout;
}

// Does not read the data again; the report prints the rows of the last RunStatement.
void TRep_Expire::PrintClick() {
  std::unique_ptr<TReportLayout> layout = MakeLayout();
  PreviewLayout(*layout);
}

// --- TRep_Use and TRep_Accessory ---------------------------------------------------------------

TUseReportWindow::TUseReportWindow(const TUseKind& kind, QWidget* parent)
    : TReportWindow(QString::fromLatin1(kind.ClassName), kind.Alias, TDefaultPeriod::kToday,
                    parent),
      kind_(kind) {
  setWindowTitle(QString::fromUtf8(kind.Caption));
  // A second query for the list of names and the search by name, so that neither disturbs the rows
  // of the report in Query1.
  Query2 = &Component<TSDBQuery>();
  Query2->SetName("Query2");
  Query2->SetDatabaseName(Alias());
  Query2->RequestLive = false;

  NameLabel = new QLabel(QStringLiteral("ชื่อสมาชิก"), this);
  Choice = new QComboBox(this);
  Choice->setObjectName("ComboBox1");
  Choice->setEditable(true);
  // A typed name is not added to the list; such an entry would carry no code, which the entries
  // after the first are expected to have.
  Choice->setInsertPolicy(QComboBox::NoInsert);
  CodeDisplay = new QLabel(this);
  CodeDisplay->setObjectName("CodeDisplay");
  CountLabel = new QLabel(QStringLiteral("0"), this);
  CountLabel->setObjectName("CountLabel");
  ProcessButton->setText(QStringLiteral("ประมวลผล"));
  CloseButton->setText(QStringLiteral("เ&ลิก"));
  ReportButton =
      AddReportButton("ReportButton", QStringLiteral("รายงาน"), [this] { ReportClick(); });
  // Qt sends this signal when the user picks an entry, not when the program sets the index, so
  // filling the list does not trigger ChoiceMade.
  connect(Choice, &QComboBox::activated, this, Guarded([this] { ChoiceMade(); }));

  auto* choice_row = new QHBoxLayout;
  choice_row->addWidget(NameLabel);
  choice_row->addWidget(Choice);
  choice_row->addWidget(new QLabel(QStringLiteral("รหัส"), this));
  choice_row->addWidget(CodeDisplay);
  choice_row->addStretch();
  auto* layout_box = qobject_cast<QVBoxLayout*>(layout());
  layout_box->insertLayout(0, choice_row);
  SetPickerCaptions(QStringLiteral("ตั้งแต่วันที่"), QStringLiteral("ถึงวันที่"));
  auto* count_row = new QHBoxLayout;
  count_row->addStretch();
  count_row->addWidget(new QLabel(QStringLiteral("จำนวนครั้งที่ใช้"), this));
  count_row->addWidget(CountLabel);
  count_row->addWidget(new QLabel(QStringLiteral("ครั้ง"), this));
  layout_box->addLayout(count_row);

  // The member or the equipment first, as the report is by.
  TGridColumns columns = {
      {"CUST_NO_1", QStringLiteral("รหัสสมาชิก")}, {"INV_DATE", QStringLiteral("วันที่")},
      {"INV_NO_1", QStringLiteral("เลขใบสำคัญ")}, {"PRO_NAME", QStringLiteral("อุปกรณ์")},
      {"PRO_QTY", QStringLiteral("จำนวน")},      {"PRO_UNIT", QStringLiteral("หน่วย")}};
  // Swaps by position: 0 is the member and 3 the product, so the order of the list above must not
  // change on its own. The result matches the column order of the printed report by service.
  if (kind_.ProductFirst) std::swap(columns[0], columns[3]);
  GridModel->SetColumns(columns);
}

void TUseReportWindow::FirstActivation() {
  TReportWindow::FirstActivation();
  const QDate today = AppServices().Clock->Today();
  Picker1->setDate(today);
  Picker2->setDate(today);
  // Emptied first, so the names cannot appear twice. The entry for everything goes in at index 0
  // without a code; the methods below rely on this and look for a code only above 0.
  Choice->clear();
  Choice->addItem(QStringLiteral("ทั้งหมด"));
  Query2->Close();
  Query2->SetSQL(kind_.ListSql);
  Query2->Open();
  // The list statement must give the code as its first column and the name as its second: the name
  // is shown, and the code travels with it as the item's data.
  for (Query2->First(); !Query2->Eof(); Query2->Next())
    Choice->addItem(FromCp874(Query2->Fields(1).AsString()),
                    FromCp874(Query2->Fields(0).AsString()));
  Query2->Close();
  Choice->setCurrentIndex(0);
  CodeDisplay->clear();
}

// Judges by the text, so typing the word counts as much as picking it. The text must stay the same
// as the entry FirstActivation adds.
bool TUseReportWindow::AllChosen() const {
  return Choice->currentText() == QStringLiteral("ทั้งหมด");
}

void TUseReportWindow::ChoiceMade() {
  const int index = Choice->currentIndex();
  // In an editable box the index can still point to the last pick while other text has been typed,
  // so the code is taken when the two agree.
  if (index > 0 && Choice->itemText(index) == Choice->currentText())
    CodeDisplay->setText(Choice->itemData(index).toString());
}

// A picked entry returns its own code, which tells apart two members of the same name. Typed text
// is looked up by name, and the first row wins. An unknown name gives an empty code; the report is
// then still limited to that empty code and does not widen to everyone.
QString TUseReportWindow::ChosenCode() {
  const int index = Choice->currentIndex();
  if (index > 0 && Choice->itemText(index) == Choice->currentText())
    return Choice->itemData(index).toString();
  // A typed name: the first row of that name.
  Query2->Close();
  Query2->SetSQL(kind_.ByNameSql);
  Query2->ParamByName("q_t_name").SetAsString(ToCp874(Choice->currentText()));
  Query2->Open();
  const QString code = Query2->IsEmpty() ? QString() : FromCp874(Query2->Fields(0).AsString());
  Query2->Close();
  return code;
}

// Also settles code_ and shows it, so it must run before SetParameters. The lines for the period
// bring parameters that are not set in this class's SetParameters.
void TUseReportWindow::StatementLines(TSDBSQLLines& sql) {
  sql.Add(" select invoice.inv_date, invoice1.* from invoice, invoice1 ");
  sql.Add(" where invoice.inv_no = invoice1.inv_no ");
  sql.Add(" and pro_group = \"1\" ");
  // One member or product is bounded by the dates on screen as well.
  for (const char* line : kPeriodLines) sql.Add(line);
  if (AllChosen()) {
    CodeDisplay->setText(QStringLiteral("ทั้งหมด"));
    code_.clear();
  } else {
    code_ = ChosenCode();
    CodeDisplay->setText(code_);
    // This line brings the parameter q_t_no, which exists in the statement just in this case.
    sql.Add(kind_.PartyLine);
  }
}

void TUseReportWindow::SetParameters(TSDBQuery& query) {
  // Repeats the test made while building the statement; with everything chosen there is no such
  // parameter to look up.
  if (!AllChosen()) query.ParamByName("q_t_no").SetAsString(ToCp874(code_));
}

void TUseReportWindow::AddToTotals(TSDBQuery& query) {
  // Adds up quantities, not rows: two lines with 1 and 3 give 4.
  count_.Add(query.FieldByName("PRO_QTY").AsFloat());
}

QString TUseReportWindow::CountText() const {
  return QString::fromStdString(FloatToStr(count_.Value()));
}

std::unique_ptr<TReportLayout> TUseReportWindow::MakeLayout() {
  auto layout = std::make_unique<TReportLayout>();
  PrepareLayout(*layout);
  BuildReportTable(*layout, *FindMemberTable(kind_.ClassName), {});
  layout->Title = QString::fromUtf8(kind_.Caption);
  return layout;
}

// Prints what Query1 already holds, without running the statement again.
void TUseReportWindow::ReportClick() {
  std::unique_ptr<TReportLayout> layout = MakeLayout();
  PreviewLayout(*layout);
}

namespace {

// The values go by position: class name, caption, alias, list, search by name, the line that
// limits the report, and whether the product comes first. Both statements must return the code
// before the name, and the parameters must be called q_t_name and q_t_no. The class name also
// finds the report table.
const TUseReportWindow::TUseKind kUse = {
    "TRep_Use",
    "สมาชิกเข้าใช้อุปกรณ์ / บริการ",
    "d_use",
    " select cust_no , cust_name from customer order by cust_name ",
    "select cust_no, cust_name from customer where cust_name =:q_t_name order by cust_name ",
    " and invoice.cust_no =:q_t_no ",
    false};

// The list offers products of group "1", while the search by name has no such limit. A typed
// product of another group therefore finds its code, but the report stays empty, because
// StatementLines asks for group "1" as well.
const TUseReportWindow::TUseKind kAccessory = {
    "TRep_Accessory",
    "อุปกรณ์กับการใช้งาน",
    "d_accessory",
    " select pro_no , pro_name from product  where pro_group = \"1\"  order by pro_no ",
    "select pro_no, pro_name from product where pro_name =:q_t_name order by pro_name ",
    " and invoice1.pro_no =:q_t_no ",
    true};

}  // namespace

TRep_Use::TRep_Use(QWidget* parent) : TUseReportWindow(kUse, parent) {}

TRep_Accessory::TRep_Accessory(QWidget* parent) : TUseReportWindow(kAccessory, parent) {}

// Must run before one of these windows is asked for by name. Each factory makes a new window
// without a parent, so no parent widget will delete it.
void RegisterMemberReportWindows() {
  RegisterWindowClass("TRep_Member", [] { return new TRep_Member; });
  RegisterWindowClass("TRep_Expire", [] { return new TRep_Expire; });
  RegisterWindowClass("TRep_Use", [] { return new TRep_Use; });
  RegisterWindowClass("TRep_Accessory", [] { return new TRep_Accessory; });
}

}  // namespace sdb::app
