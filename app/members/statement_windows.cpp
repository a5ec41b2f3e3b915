#include "app/members/statement_windows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <span>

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

// A column of a report: heading and value at `left`, or right-aligned to `right` when set.
// Computed texts ("date", "time", "kind") are labels the detail band fills per row.
struct TColumn {
  const char* heading;
  const char* field;
  double left;
  double right;  // 0: left-aligned at `left`
};

constexpr double kValueWidth = 30;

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
  RadioGroup1 = new QGroupBox(QStringLiteral(" ประเภท "), this);
  RadioGroup1->setObjectName("RadioGroup1");
  auto* kinds = new QHBoxLayout(RadioGroup1);
  const char* kind_captions[] = {"ฝาก", "ถอน", "สินค้า", "ทั้งหมด"};
  for (int i = 0; i < 4; ++i) {
    KindButtons[i] = new QRadioButton(QString::fromUtf8(kind_captions[i]), RadioGroup1);
    KindButtons[i]->setObjectName(QStringLiteral("KindButton%1").arg(i + 1));
    kinds->addWidget(KindButtons[i]);
  }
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
  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] { RunStatement(); }));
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
  qobject_cast<QVBoxLayout*>(layout())->insertLayout(0, choices);
  // Over all accounts the total is printed only.
  total_caption->setVisible(one_account_);
  TotalLabel->setVisible(one_account_);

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
  for (QPushButton* button : ReportButtons) button->setVisible(false);
  SetKind(TKind::kAll);
  AllDatesButton->setChecked(true);
  SetRanged(false);
  ProcessButton->setFocus();
}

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
  for (int i = 0; i < 3; ++i)
    if (KindButtons[i]->isChecked()) return static_cast<TKind>(i);
  return TKind::kAll;
}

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
  if (one_account_) sql.Add(" and cust_no = :mCust ");
  if (Ranged()) sql.Add(" and tran_date between :mBegin and :mEnd ");
  sql.Add(" order by tran_date ");
}

void TStatementWindow::RunStatement() {
  Query1->Close();
  for (QPushButton* button : ReportButtons) button->setVisible(false);
  total_.Clear();
  TotalLabel->setText(TotalText());
  Query1->SQL().BeginUpdate();
  Query1->SQL().Clear();
  StatementLines(Query1->SQL());
  Query1->SQL().EndUpdate();
  Query1->Prepare();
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
    const std::unique_ptr<TSDBDataSource, void (*)(TSDBDataSource*)> enable_again(
        DataSource1, [](TSDBDataSource* source) { source->SetEnabled(true); });
    for (Query1->First(); !Query1->Eof(); Query1->Next()) {
      const std::string kind = Query1->FieldByName("FG_TRAN").AsString();
      const double amount = Query1->FieldByName("AMOUNT").AsFloat();
      if (kind == "0")
        total_.Add(amount);
      else if (kind == "1" || kind == "2")
        total_.Add(-amount);
    }
    Query1->First();
  }
  TotalLabel->setText(TotalText());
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
  static const TColumn kAll1[] = {{"เลขบัญชี", "CUST_NO", 0.5, 0},
                                  {"เลขที่ฝาก/ถอน", "AUTO", 32.5, 0},
                                  {"เลขใบสำคัญจำหน่าย", "INV_NO", 65.4, 0},
                                  {"วันที่", "date", 101.1, 0},
                                  {"เวลา", "time", 122.0, 0},
                                  {"จำนวนเงิน", "AMOUNT", 0, 165.3},
                                  {"ประเภท", "kind", 0, 194.4}};
  static const TColumn kAll2[] = {{"เลขบัญชี", "CUST_NO", 0.5, 0},
                                  {"วันที่", "date", 65.4, 0},
                                  {"เวลา", "time", 87.3, 0},
                                  {"จำนวนเงิน", "AMOUNT", 0, 154.5},
                                  {"ประเภท", "kind", 0, 194.4}};
  static const TColumn kAcc1[] = {
      {"เลขใบสำคัญ", "INV_NO", 0.8, 0},  {"เลขที่ฝาก/ถอน", "AUTO", 37.8, 0},
      {"วันที่", "date", 81.2, 0},         {"เวลา", "time", 103.2, 0},
      {"จำนวนเงิน", "AMOUNT", 0, 157.6}, {"ประเภท", "kind", 0, 194.4}};
  static const TColumn kAcc2[] = {{"เลขที่ฝาก/ถอน", "AUTO", 0.8, 0},
                                  {"วันที่", "date", 60.1, 0},
                                  {"เวลา", "time", 82.0, 0},
                                  {"จำนวนเงิน", "AMOUNT", 0, 154.5},
                                  {"ประเภท", "kind", 0, 194.4}};
  std::span<const TColumn> columns =
      one_account_
          ? (report == 1 ? std::span<const TColumn>(kAcc1) : std::span<const TColumn>(kAcc2))
          : (report == 1 ? std::span<const TColumn>(kAll1) : std::span<const TColumn>(kAll2));
  const double page_width = 195.9;

  TReportLayout layout;
  PrepareLayout(layout);
  const double header_height = one_account_ ? (report == 1 ? 32.5 : 31.0) : 24;
  TReportBand& header = layout.AddBand(TBandKind::kPageHeader, header_height, "PageHeader");
  TReportElement title;
  title.Name = "Title";
  title.Caption = QStringLiteral("รายการเดินบัญชี ( STATEMENT )");
  title.Width = page_width;
  title.Height = 9;
  title.Alignment = TTextAlign::kCenter;
  title.Font.Size = 18;
  title.Font.Underline = true;
  header.Add(title);
  TReportElement period;
  period.Name = "PeriodLine";
  period.Caption = PeriodLine();
  period.Top = 10;
  period.Width = page_width;
  period.Height = 7;
  period.Alignment = TTextAlign::kCenter;
  header.Add(period);
  TReportElement printed;
  printed.Name = "Printed";
  printed.Kind = TElementKind::kSysData;
  printed.Sys = TSysData::kDateTime;
  printed.Left = page_width - 50;
  printed.Top = 10;
  printed.Width = 50;
  printed.Height = 6;
  printed.Alignment = TTextAlign::kRight;
  printed.Font.Size = 12;
  header.Add(printed);
  AddAccountHeader(header, 18, report);

  TReportBand& column_header = layout.AddBand(TBandKind::kColumnHeader, 9, "ColumnHeader");
  TReportElement box;
  box.Name = "HeadingBox";
  box.Kind = TElementKind::kShape;
  box.Width = page_width;
  box.Height = 8;
  column_header.Add(box);
  TReportBand& detail = layout.AddBand(TBandKind::kDetail, 7.7, "Detail");
  // Where each column begins; a left-aligned column spans up to the next one, so a heading
  // wider than a value ("เลขใบสำคัญจำหน่าย") prints whole.
  auto start_of = [](const TColumn& column) {
    return column.right > 0 ? column.right - kValueWidth : column.left;
  };
  for (size_t i = 0; i < columns.size(); ++i) {
    const TColumn& column = columns[i];
    const double room =
        (i + 1 < columns.size() ? start_of(columns[i + 1]) : page_width) - column.left - 0.5;
    TReportElement heading;
    heading.Name = std::string("Heading_") + column.field;
    heading.Caption = QString::fromUtf8(column.heading);
    heading.Top = 1;
    heading.Height = 6;
    heading.Font.Bold = true;
    TReportElement value;
    value.Name = std::string("Value_") + column.field;
    const std::string field = column.field;
    if (field == "date" || field == "time" || field == "kind") {
      value.Kind = TElementKind::kLabel;
    } else {
      value.Kind = TElementKind::kDBText;
      value.DataField = field;
      if (field == "AMOUNT") value.Mask = kAmountMask;
    }
    value.Top = 1;
    value.Height = 6;
    value.Font.Size = 12;
    for (TReportElement* element : {&heading, &value}) {
      element->Width = kValueWidth;
      if (column.right > 0) {
        element->Left = column.right - kValueWidth;
        element->Alignment = TTextAlign::kRight;
      } else {
        element->Left = column.left;
        element->Width = std::max(kValueWidth, room);
      }
    }
    column_header.Add(std::move(heading));
    detail.Add(std::move(value));
  }
  detail.BeforePrint = [this](TReportBand& band, bool&) {
    for (TReportElement& element : band.Elements) {
      const TSDBField& date = Query1->FieldByName("TRAN_DATE");
      if (element.Name == "Value_date") element.Caption = DateText(date);
      if (element.Name == "Value_time") element.Caption = TimeText(date);
      if (element.Name == "Value_kind")
        element.Caption = MovementKindText(FromCp874(Query1->FieldByName("FG_TRAN").AsString()));
    }
  };

  TReportBand& summary = layout.AddBand(TBandKind::kSummary, 9, "Summary");
  TReportElement caption;
  caption.Name = "TotalCaption";
  caption.Caption = QStringLiteral("จำนวนเงินคงเหลือ");
  caption.Left = page_width - 100;
  caption.Top = 1;
  caption.Width = 40;
  caption.Height = 7;
  caption.Font.Bold = true;
  summary.Add(caption);
  TReportElement total;
  total.Name = "Total";
  total.Caption = total_.Format(kAmountMask);
  total.Left = page_width - 60;
  total.Top = 1;
  total.Width = 60;
  total.Height = 7;
  total.Font.Bold = true;
  total.Alignment = TTextAlign::kRight;
  summary.Add(total);
  AddPageNumber(layout.AddBand(TBandKind::kPageFooter, 8, "PageFooter"), page_width - 30, 1);
  PreviewLayout(layout);
}

Trep_statement_all::Trep_statement_all(QWidget* parent)
    : TStatementWindow("Trep_statement_all", "d_stm", false, parent) {}

Trep_statement_acc::Trep_statement_acc(QWidget* parent)
    : TStatementWindow("Trep_statement_acc", "d_sta", true, parent) {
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
      SearchPanel->Model().SetCurrentRow(row);
      SearchGridPicked();
    });
  });
  connect(SearchPanel, &TSearchPanel::rowActivated, this, [this](int row) {
    RunHandler([this, row] {
      SearchPanel->Model().SetCurrentRow(row);
      SearchGridPicked();
      BackButton->setFocus();
    });
  });
  connect(BackButton, &QPushButton::clicked, this, Guarded([this] { BackClick(); }));
}

void Trep_statement_acc::FirstActivation() {
  TStatementWindow::FirstActivation();
  Edit1->clear();
  Edit1->setFocus();
}

Trep_statement_acc::~Trep_statement_acc() { SearchPanel->SetDataSource(nullptr); }

void Trep_statement_acc::SearchClick() {
  SearchPanel->setVisible(true);
  SetSearchByName(SearchByName->isChecked());
}

void Trep_statement_acc::SetSearchByName(bool by_name) {
  (by_name ? SearchByName : SearchByNumber)->setChecked(true);
  SearchPrompt->setText(by_name ? QStringLiteral("ใส่ชื่อบัญชีที่ต้องการค้นหา แล้วกด Enter")
                                : QStringLiteral("ใส่เลขบัญชีที่ต้องการค้นหา แล้วกด Enter"));
  search_query_->Close();
  search_query_->SetSQL(std::string(" select  cust_no , cust_name from customer ") +
                        (by_name ? " order by cust_name " : " order by cust_no "));
  search_query_->Open();
  SearchEdit->clear();
  SearchEdit->setFocus();
}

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
  query.GotoBookmark(start);
  return false;
}

void Trep_statement_acc::SearchGridPicked() {
  if (search_query_->IsEmpty()) return;
  const char* column = SearchByName->isChecked() ? "cust_name" : "cust_no";
  SearchEdit->setText(FromCp874(search_query_->FieldByName(column).AsString()));
}

void Trep_statement_acc::BackClick() {
  if (!search_query_->IsEmpty())
    Edit1->setText(FromCp874(search_query_->FieldByName("cust_no").AsString()));
  SearchPanel->setVisible(false);
  search_query_->Close();
  FillNames(Edit1->text());
  RunStatement();
}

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
  query.ParamByName("mCust").SetAsString(ToCp874(Edit1->text()));
}

void Trep_statement_acc::AddAccountHeader(TReportBand& header, double top, int report) {
  TReportElement caption;
  caption.Name = "AccountCaption";
  caption.Caption = QStringLiteral("เลขบัญชี");
  caption.Top = top;
  caption.Width = 20;
  caption.Height = 7;
  header.Add(caption);
  TReportElement number;
  number.Name = "AccountNo";
  number.Kind = TElementKind::kDBText;
  number.DataField = "CUST_NO";
  number.Left = 21;
  number.Top = top;
  number.Width = 40;
  number.Height = 7;
  header.Add(number);
  TReportElement name;
  name.Name = "AccountName";
  name.Caption = report == 1 ? ReportName1 : ReportName2;
  name.Left = 62;
  name.Top = top;
  name.Width = 120;
  name.Height = 7;
  header.Add(name);
}

void RegisterStatementWindows() {
  RegisterWindowClass("Trep_statement_all", [] { return new Trep_statement_all; });
  RegisterWindowClass("Trep_statement_acc", [] { return new Trep_statement_acc; });
}

}  // namespace sdb::app
