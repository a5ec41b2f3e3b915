/*
 * Lists the movements of table bank for a chosen kind and period, adds up their net total and
 * previews two reports of the result. RunStatement is the centre: it takes the SQL from
 * StatementLines, sets the parameters that the chosen conditions brought in, opens Query1 and
 * walks it once for the total. PreviewReport then prints from the same open Query1 and total_, so
 * a statement has to be run first. The one-account window adds its account through
 * SetAccountParameter and AccountTexts, and has two more queries for the name and the search
 * panel, which leave the statement's rows alone.
 */
#include "app/members/statement_windows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "app/members/member_layouts.h"
#include "app/members/member_messages.h"
#include "app/platform/app_services.h"
#include "app/platform/format.h"
#include "app/platform/money.h"
#include "app/platform/search_panel.h"
#include "app/platform/text_bridge.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/window_registry.h"

namespace sdb::app {
namespace {

constexpr const char* kAmountMask = "##,###,##0.00";

// A null date gives an empty cell or caption instead of a date made from a missing value; TimeText
// does the same for the time.
QString DateText(const TSDBField& field) {
  return field.IsNull() ? QString() : DateToThaiText(field.AsDateTime());
}
QString TimeText(const TSDBField& field) {
  return field.IsNull() ? QString() : FromCp874(TimeToStr(field.AsDateTime()));
}
QString AmountText(const TSDBField& field) {
  return QString::fromStdString(
      FormatCurrency(kAmountMask, TCurrency::FromDouble(field.AsFloat())));
}

}  // namespace

QString MovementKindText(const QString& fg_tran) {
  if (fg_tran == "0") return QStringLiteral("ฝาก");
  if (fg_tran == "1") return QStringLiteral("ถอน");
  return QStringLiteral("สินค้า");
}

TStatementWindow::TStatementWindow(const QString& object_name, std::string_view alias,
                                   bool one_account, QWidget* parent)
    : TReportWindow(object_name, alias, TDefaultPeriod::kToday, parent), one_account_(one_account) {
  move(10, 5);
  // The statement's own title, the one its reports print.
  setWindowTitle(QStringLiteral("รายการเดินบัญชี ( STATEMENT )"));
  RadioGroup1 = new QGroupBox(QStringLiteral(" ประเภท "), this);
  RadioGroup1->setObjectName("RadioGroup1");
  auto* kinds = new QHBoxLayout(RadioGroup1);
  // The captions stand in the order of TKind, because SetKind and Kind turn a button's index into
  // the enum value and back. Reordering one without the other would select the wrong movements.
  const char* kind_captions[] = {"ฝาก", "ถอน", "สินค้า", "ทั้งหมด"};
  for (int i = 0; i < 4; ++i) {
    KindButtons[i] = new QRadioButton(QString::fromUtf8(kind_captions[i]), RadioGroup1);
    KindButtons[i]->setObjectName(QStringLiteral("KindButton%1").arg(i + 1));
    kinds->addWidget(KindButtons[i]);
  }
  // Qt makes radio buttons with the same parent exclude each other, so the two group boxes keep
  // the choice of kind and the choice of period independent.
  RadioGroup2 = new QGroupBox(QStringLiteral(" กำหนดช่วงเวลา "), this);
  RadioGroup2->setObjectName("RadioGroup2");
  auto* periods = new QHBoxLayout(RadioGroup2);
  RangeButton = new QRadioButton(QStringLiteral("กำหนด"), RadioGroup2);
  RangeButton->setObjectName("RangeButton");
  AllDatesButton = new QRadioButton(QStringLiteral("ทั้งหมด"), RadioGroup2);
  AllDatesButton->setObjectName("AllDatesButton");
  periods->addWidget(RangeButton);
  periods->addWidget(AllDatesButton);
  Picker1Label = new QLabel(QStringLiteral("ตั้งแต่วันที่"), this);
  Picker1Label->setObjectName("Picker1Label");
  Picker2Label = new QLabel(QStringLiteral("ถึงวันที่"), this);
  Picker2Label->setObjectName("Picker2Label");
  TotalLabel = new QLabel(QStringLiteral("0.00"), this);
  TotalLabel->setObjectName("TotalLabel");
  TotalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  ProcessButton->setText(QStringLiteral("&ประมวลผล"));
  CloseButton->setText(QStringLiteral("เ&ลิก"));
  Report1 = AddReportButton("Report1", QStringLiteral("รายงาน 1"), [this] { PreviewReport(1); });
  Report2 = AddReportButton("Report2", QStringLiteral("รายงาน 2"), [this] { PreviewReport(2); });

  // The frame's processing takes its own period keys; a statement runs its own way.
  disconnect(ProcessButton, &QPushButton::clicked, this, nullptr);
  // A false answer from TakePickerTypings stops here, and the previous statement stays on the
  // screen.
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] {
            if (TakePickerTypings()) RunStatement();
          }));
  // The connection is to clicked, which setChecked does not emit, so SetRanged can check the
  // button itself without being called again.
  connect(RangeButton, &QRadioButton::clicked, this, [this] { SetRanged(true); });
  connect(AllDatesButton, &QRadioButton::clicked, this, [this] { SetRanged(false); });

  auto* choices = new QHBoxLayout;
  choices->addWidget(RadioGroup1);
  choices->addWidget(RadioGroup2);
  choices->addWidget(Picker1Label);
  choices->addWidget(Picker2Label);
  choices->addStretch();
  auto* total_caption = new QLabel(QStringLiteral("จำนวนเงินคงเหลือ"), this);
  choices->addWidget(total_caption);
  choices->addWidget(TotalLabel);
  // Relies on the frame's layout being a QVBoxLayout. Trep_statement_acc later inserts its account
  // row at position 0 too, which pushes these choices down to second place.
  qobject_cast<QVBoxLayout*>(layout())->insertLayout(0, choices);
  // Over all accounts the total is printed only.
  total_caption->setVisible(one_account_);
  TotalLabel->setVisible(one_account_);

  // TRAN_DATE is listed twice on purpose: one column shows its date part, the other its time part.
  GridModel->SetColumns({{"CUST_NO", QStringLiteral("เลขที่บัญชี")},
                         {"AUTO", QStringLiteral("เลขที่ฝาก/ถอน")},
                         {"INV_NO", QStringLiteral("เลขใบสำคัญจำหน่าย")},
                         {"TRAN_DATE", QStringLiteral("วันที่"), DateText},
                         {"TRAN_DATE", QStringLiteral("เวลา"), TimeText},
                         {"AMOUNT", QStringLiteral("จำนวนเงิน"), AmountText},
                         {"FG_TRAN", QStringLiteral("ประเภท"), [](const TSDBField& field) {
                            return MovementKindText(FromCp874(field.AsString()));
                          }}});
}

void TStatementWindow::FirstActivation() {
  TReportWindow::FirstActivation();
  // The report buttons stay hidden until a run has found rows.
  for (QPushButton* button : ReportButtons) button->setVisible(false);
  SetKind(TKind::kAll);
  AllDatesButton->setChecked(true);
  SetRanged(false);
  ProcessButton->setFocus();
}

// The checked button is the only record of the choice, as Ranged() reads it. Focus goes to a
// widget that is visible in the new state: the first picker with a range, the process button
// without.
void TStatementWindow::SetRanged(bool ranged) {
  (ranged ? RangeButton : AllDatesButton)->setChecked(true);
  for (QWidget* widget : {static_cast<QWidget*>(Picker1), static_cast<QWidget*>(Picker2),
                          static_cast<QWidget*>(Picker1Label), static_cast<QWidget*>(Picker2Label)})
    widget->setVisible(ranged);
  (ranged ? static_cast<QWidget*>(Picker1) : ProcessButton)->setFocus();
}

void TStatementWindow::SetKind(TKind kind) {
  KindButtons[static_cast<int>(kind)]->setChecked(true);
}

TStatementWindow::TKind TStatementWindow::Kind() const {
  // Only the first three buttons are tested; the fourth, or no checked button at all, counts as
  // kAll.
  for (int i = 0; i < 3; ++i)
    if (KindButtons[i]->isChecked()) return static_cast<TKind>(i);
  return TKind::kAll;
}

// Every kind adds a where line, so the later conditions can each start with "and". A ranged
// withdrawal statement for one account becomes: where fg_tran = "1" and cust_no = :mCust and
// tran_date between :mBegin and :mEnd, ordered by tran_date.
void TStatementWindow::StatementLines(TSDBSQLLines& sql) {
  sql.Add(" select  auto, inv_no, cust_no, tran_date, amount, fg_tran from bank ");
  switch (Kind()) {
    case TKind::kDeposit:
      sql.Add(" where fg_tran = \"0\" ");
      break;
    case TKind::kWithdrawal:
      sql.Add(" where fg_tran = \"1\" ");
      break;
    case TKind::kGoods:
      sql.Add(" where fg_tran = \"2\" ");
      break;
    case TKind::kAll:
      sql.Add(" where fg_tran <> \"3\" ");
      break;
  }
  // The parameters exist only when their condition is added, so RunStatement sets them under these
  // same two tests. Change both places together.
  if (one_account_) sql.Add(" and cust_no = :mCust ");
  if (Ranged()) sql.Add(" and tran_date between :mBegin and :mEnd ");
  sql.Add(" order by tran_date ");
}

void TStatementWindow::RunStatement() {
  // The old result, its report buttons and its total go first, so if a later step fails no report
  // can be previewed from the earlier run and no old total stays on the screen.
  Query1->Close();
  for (QPushButton* button : ReportButtons) button->setVisible(false);
  total_.Clear();
  TotalLabel->setText(TotalText());
  // The update bracket lets the query take the new lines as one change instead of reacting to each
  // line.
  Query1->SQL().BeginUpdate();
  Query1->SQL().Clear();
  StatementLines(Query1->SQL());
  Query1->SQL().EndUpdate();
  Query1->Prepare();
  // With the pickers on 5 and 7 March the bounds are 5 March 00:00 and 8 March 00:00. Both ends
  // belong to the range, so a movement stamped exactly 8 March 00:00 is listed.
  if (Ranged()) {
    // Date-time values: the end is midnight after the second picker's day, included.
    Query1->ParamByName("mBegin").SetAsDateTime(DateValue(Picker1->date()));
    Query1->ParamByName("mEnd").SetAsDateTime(DateValue(Picker2->date()) + 1);
  }
  if (one_account_) SetAccountParameter(*Query1);
  Query1->Open();
  {
    // The grid does not follow the walk, also when a read fails.
    DataSource1->SetEnabled(false);
    // Used as a scope guard: its deleter does not free the data source but enables it again, at
    // the closing brace or when an exception leaves the block. By then First has run, so the grid
    // comes back on the first row.
    const std::unique_ptr<TSDBDataSource, void (*)(TSDBDataSource*)> enable_again(
        DataSource1, [](TSDBDataSource* source) { source->SetEnabled(true); });
    for (Query1->First(); !Query1->Eof(); Query1->Next()) {
      const std::string kind = Query1->FieldByName("FG_TRAN").AsString();
      const double amount = Query1->FieldByName("AMOUNT").AsFloat();
      // Deposits add, withdrawals and sales subtract: a deposit of 500.00, a withdrawal of 120.25
      // and a sale of 79.75 leave 300.00. A row of another kind is listed under kAll but does not
      // change the total.
      if (kind == "0")
        total_.Add(amount);
      else if (kind == "1" || kind == "2")
        total_.Add(-amount);
    }
    Query1->First();
  }
  TotalLabel->setText(TotalText());
  // With no rows the buttons stay hidden, which keeps PreviewReport from being started on an empty
  // result.
  const bool rows = !Query1->IsEmpty();
  for (QPushButton* button : ReportButtons) {
    button->setVisible(rows);
    button->setEnabled(rows);
  }
}

QString TStatementWindow::PeriodLine() const {
  if (!Ranged()) return QStringLiteral("รายการทั้งหมด");
  return QStringLiteral("ตั้งแต่วันที่ ") + PickerText(*Picker1) + QStringLiteral(" ถึงวันที่ ") +
         PickerText(*Picker2);
}

void TStatementWindow::PreviewReport(int report) {
  // The object name is part of the key of the report table, as in Trep_statement_acc.Report1. The
  // result of FindMemberTable is dereferenced untested, so a renamed window needs its table
  // entries renamed with it.
  const std::string name = objectName().toStdString() + ".Report" + std::to_string(report);
  TRunTimeTexts texts = {{"period", PeriodLine()}, {"total", total_.Format(kAmountMask)}};
  // The account texts have to be in the map before BuildReportTable receives it.
  AccountTexts(texts, report);
  TReportLayout layout;
  PrepareLayout(layout);
  BuildReportTable(layout, *FindMemberTable(name), texts);
  // These captions are worked out for each detail row from Query1's current record: one TRAN_DATE
  // feeds both date and time, and the kind code becomes its word. The three names must exist in
  // the detail band of both reports, because the result of Find is used directly.
  layout.Band(BandName(TBandKind::kDetail))->BeforePrint = [this](TReportBand& band, bool&) {
    const TSDBField& date = Query1->FieldByName("TRAN_DATE");
    band.Find("Value_date")->Caption = DateText(date);
    band.Find("Value_time")->Caption = TimeText(date);
    band.Find("Value_kind")->Caption =
        MovementKindText(FromCp874(Query1->FieldByName("FG_TRAN").AsString()));
  };
  PreviewLayout(layout);
}

// All accounts: no account condition, no total on the screen, and the two account hooks keep their
// empty base versions.
Trep_statement_all::Trep_statement_all(QWidget* parent)
    : TStatementWindow("Trep_statement_all", "d_stm", false, parent) {}

Trep_statement_acc::Trep_statement_acc(QWidget* parent)
    : TStatementWindow("Trep_statement_acc", "d_sta", true, parent) {
  // The name look-up has its own query, so that it neither closes Query1 nor moves the search
  // list.
  name_query_ = &Component<TSDBQuery>();
  name_query_->SetName("Query2");
  name_query_->SetDatabaseName(Alias());
  name_query_->RequestLive = false;
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setPlaceholderText(QStringLiteral("ใส่เลขบัญชีแล้ว Enter"));
  Edit1->setToolTip(QStringLiteral("ใส่เลขบัญชีแล้ว Enter"));
  NameLabel = new QLabel(this);
  NameLabel->setObjectName("NameLabel");
  SearchButton = new QPushButton(QStringLiteral("ค้นหา"), this);
  SearchButton->setObjectName("SearchButton");
  auto* account = new QHBoxLayout;
  account->addWidget(new QLabel(QStringLiteral("เลขบัญชี"), this));
  account->addWidget(Edit1);
  account->addWidget(NameLabel, 1);
  account->addWidget(SearchButton);
  qobject_cast<QVBoxLayout*>(layout())->insertLayout(0, account);
  connect(Edit1, &QLineEdit::returnPressed, this, Guarded([this] { AccountEntered(); }));

  search_query_ = &Component<TSDBQuery>();
  search_query_->SetName("Query3");
  search_query_->SetDatabaseName(Alias());
  search_query_->RequestLive = false;
  search_source_ = &Component<TSDBDataSource>();
  search_source_->SetName("DataSource3");
  search_source_->SetDataSet(search_query_);
  // The order of the kinds matters: index 0 is the number and index 1 the name, which the
  // KindButton calls and the kindChosen handler below rely on.
  SearchPanel = new TSearchPanel(
      {.Name = "SearchPanel",
       .ByCaption = QStringLiteral(" ค้นหาโดย "),
       .Kinds = {QStringLiteral("เลขบัญชี"), QStringLiteral("ชื่อบัญชี")},
       .KindNames = {"SearchByNumber", "SearchByName"},
       .PromptName = "SearchPrompt",
       .EntryName = "SearchEdit",
       .GridName = "SearchGrid",
       .Columns = {{"cust_no", QStringLiteral("เลขบัญชี")}, {"cust_name", QStringLiteral("ชื่อบัญชี")}},
       .Buttons = {{"BackButton", QStringLiteral("กลับ")}}},
      search_source_, this);
  // These pointers are short cuts to widgets that the panel made; nothing here creates a second
  // set.
  SearchByNumber = qobject_cast<QRadioButton*>(SearchPanel->KindButton(0));
  SearchByName = qobject_cast<QRadioButton*>(SearchPanel->KindButton(1));
  SearchPrompt = SearchPanel->Prompt();
  SearchEdit = SearchPanel->Entry();
  SearchGrid = SearchPanel->Grid();
  BackButton = SearchPanel->Button(0);
  SearchPanel->setVisible(false);
  qobject_cast<QVBoxLayout*>(layout())->addWidget(SearchPanel);

  connect(SearchButton, &QPushButton::clicked, this, Guarded([this] { SearchClick(); }));
  connect(SearchPanel, &TSearchPanel::kindChosen, this,
          [this](int kind) { RunHandler([this, kind] { SetSearchByName(kind == 1); }); });
  connect(SearchPanel, &TSearchPanel::entered, this, Guarded([this] { SearchEntered(); }));
  connect(SearchPanel, &TSearchPanel::rowClicked, this, [this](int row) {
    RunHandler([this, row] {
      // The dataset has to be moved to the clicked row first, because SearchGridPicked reads the
      // query's current record and not the grid.
      SearchPanel->Model().SetCurrentRow(row);
      SearchGridPicked();
    });
  });
  connect(SearchPanel, &TSearchPanel::rowActivated, this, [this](int row) {
    RunHandler([this, row] {
      SearchPanel->Model().SetCurrentRow(row);
      SearchGridPicked();
      // Activating a row also moves the focus to BackButton, the step that takes the chosen
      // account over; a plain click leaves the focus alone.
      BackButton->setFocus();
    });
  });
  connect(BackButton, &QPushButton::clicked, this, Guarded([this] { BackClick(); }));
}

void Trep_statement_acc::FirstActivation() {
  TStatementWindow::FirstActivation();
  Edit1->clear();
  // The base version has just put the focus on the process button; here the account number comes
  // first, so the focus is moved after that call.
  Edit1->setFocus();
}

// The panel is a child widget and lives until the Qt base destructor, so it is detached from
// search_source_ while that source still exists.
Trep_statement_acc::~Trep_statement_acc() { SearchPanel->SetDataSource(nullptr); }

void Trep_statement_acc::SearchClick() {
  SearchPanel->setVisible(true);
  // Keeps the search kind chosen last time, but reopens the list, so accounts added since then
  // appear.
  SetSearchByName(SearchByName->isChecked());
}

void Trep_statement_acc::SetSearchByName(bool by_name) {
  (by_name ? SearchByName : SearchByNumber)->setChecked(true);
  SearchPrompt->setText(by_name ? QStringLiteral("ใส่ชื่อบัญชีที่ต้องการค้นหา แล้วกด Enter")
                                : QStringLiteral("ใส่เลขบัญชีที่ต้องการค้นหา แล้วกด Enter"));
  // The list is sorted by the column being searched, so SearchEntered stops at the first match in
  // the order the user sees, and the matches with the same beginning follow it.
  search_query_->Close();
  search_query_->SetSQL(std::string(" select  cust_no , cust_name from customer ") +
                        (by_name ? " order by cust_name " : " order by cust_no "));
  search_query_->Open();
  SearchEdit->clear();
  SearchEdit->setFocus();
}

// Walks the list from the top and compares code page 874 bytes, so upper and lower case differ.
// With accounts 0100, 1002 and 1005 the entry 10 stops at 1002. An empty entry matches the first
// row.
bool Trep_statement_acc::SearchEntered() {
  const std::string prefix = ToCp874(SearchEdit->text());
  const char* column = SearchByName->isChecked() ? "cust_name" : "cust_no";
  TSDBQuery& query = *search_query_;
  const TBookmark start = query.GetBookmark();
  for (query.First(); !query.Eof(); query.Next()) {
    if (query.FieldByName(column).AsString().starts_with(prefix)) {
      SearchGrid->setFocus();
      return true;
    }
  }
  // The walk has run to the end without a match, so the bookmark brings back the row that was
  // current before.
  query.GotoBookmark(start);
  return false;
}

void Trep_statement_acc::SearchGridPicked() {
  if (search_query_->IsEmpty()) return;
  const char* column = SearchByName->isChecked() ? "cust_name" : "cust_no";
  SearchEdit->setText(FromCp874(search_query_->FieldByName(column).AsString()));
}

void Trep_statement_acc::BackClick() {
  // The number must be read before the search query is closed below. With an empty list the
  // account entry keeps its text, and the statement runs for that.
  if (!search_query_->IsEmpty())
    Edit1->setText(FromCp874(search_query_->FieldByName("cust_no").AsString()));
  SearchPanel->setVisible(false);
  search_query_->Close();
  FillNames(Edit1->text());
  RunStatement();
}

// Both outcomes close the query, ready for the next call. An unknown number shows the message and
// returns an empty text, which also clears the label and report names filled from it.
QString Trep_statement_acc::AccountName(const QString& number) {
  TSDBQuery& query = *name_query_;
  query.Close();
  query.SetSQL(" select cust_name from customer  where cust_no = :mCust ");
  query.ParamByName("mCust").SetAsString(ToCp874(number));
  query.Open();
  QString name;
  if (query.IsEmpty()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgEntryNotFound));
  } else {
    name = QStringLiteral("ชื่อบัญชี  ") + FromCp874(query.FieldByName("cust_name").AsString());
  }
  query.Close();
  return name;
}

void Trep_statement_acc::AccountEntered() {
  // Names first, then the statement; it runs even if no name was found, as the movements are
  // selected by number alone.
  FillNames(Edit1->text());
  RunStatement();
}

void Trep_statement_acc::FillNames(const QString& number) {
  // One lookup per text: an unknown number is told three times.
  NameLabel->setText(AccountName(number));
  ReportName1 = AccountName(number);
  ReportName2 = AccountName(number);
}

void Trep_statement_acc::SetAccountParameter(TSDBQuery& query) {
  // Takes the entry's text at the moment of the run, converted to the code page used for the
  // stored account numbers. RunStatement calls this after Prepare and before Open.
  query.ParamByName("mCust").SetAsString(ToCp874(Edit1->text()));
}

void Trep_statement_acc::AccountTexts(TRunTimeTexts& texts, int report) {
  // The statement's rows are the one account's: its number as the rows hold it.
  texts["account_no"] =
      Query1->IsEmpty() ? QString() : FromCp874(Query1->FieldByName("CUST_NO").AsString());
  // Each report has its own name text, both filled by FillNames; any number other than 1 takes the
  // second.
  texts["account_name"] = report == 1 ? ReportName1 : ReportName2;
}

// Registers factories only: a window, and its queries with it, is made when its class name is
// asked for.
void RegisterStatementWindows() {
  RegisterWindowClass("Trep_statement_all", [] { return new Trep_statement_all; });
  RegisterWindowClass("Trep_statement_acc", [] { return new Trep_statement_acc; });
}

}  // namespace sdb::app
