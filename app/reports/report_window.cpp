/*
 * Runs a report over a chosen period: two date pickers and a process button feed a query, whose
 * rows fill a grid and are then printed through a layout. Process drives it, calling hooks for the
 * statement, extra parameters and totals that differ between reports, and it must succeed before
 * the report buttons appear. The grid, the totals and the printed layout share the one cursor of
 * Query1, so each walk over the rows detaches the grid first and ends back at the first row.
 */
#include "app/reports/report_window.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "app/platform/app_services.h"
#include "app/platform/format.h"
#include "app/platform/report/report_sink.h"
#include "app/platform/text_bridge.h"
#include "app/platform/thai_date_edit.h"
#include "app/reports/layout_parts.h"
#include "app/reports/report_busy.h"
#include "app/reports/report_rules.h"
#include "app/shell/app_state.h"
#include "app/shell/ruvifunc.h"

namespace sdb::app {
namespace {

TThaiDateEdit* MakePicker(QWidget* parent, const char* name) {
  auto* picker = new TThaiDateEdit(parent);
  picker->setObjectName(name);
  return picker;
}

}  // namespace

// Builds the data components first, because the grid's model needs DataSource1, and sets the
// pickers last from the default period.
TReportWindow::TReportWindow(const QString& object_name, std::string_view alias,
                             TDefaultPeriod period, QWidget* parent)
    : TMdiChildWindow(object_name, parent), default_period_(period) {
  const TAppState& state = AppState();
  BeginSetup();
  Database1 = &MakeDatabase(
      alias, {state.DatabaseFilePath.toStdString(), state.DbMaxConnections, state.DbMultiUser},
      "Database1");
  Query1 = &Component<TSDBQuery>();
  Query1->SetName("Query1");
  Query1->SetDatabaseName(Alias());
  Query1->RequestLive = false;  // read-only
  DataSource1 = &Component<TSDBDataSource>();
  DataSource1->SetName("DataSource1");
  DataSource1->SetDataSet(Query1);
  EndSetup();

  Picker1 = MakePicker(this, "Picker1");
  Picker2 = MakePicker(this, "Picker2");
  PickerCaption1 = new QLabel(this);
  PickerCaption1->setObjectName("PickerCaption1");
  // As buddy, a shortcut letter in the caption moves the focus to the picker; the caption stays
  // hidden until SetPickerCaptions gives it a text.
  PickerCaption1->setBuddy(Picker1);
  PickerCaption1->hide();
  PickerCaption2 = new QLabel(this);
  PickerCaption2->setObjectName("PickerCaption2");
  PickerCaption2->setBuddy(Picker2);
  PickerCaption2->hide();
  ProcessButton = new QPushButton(QStringLiteral("ประมวลผล"), this);
  ProcessButton->setObjectName("ProcessButton");
  CloseButton = new QPushButton(QStringLiteral("เลิก"), this);
  CloseButton->setObjectName("CloseButton");
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridModel = new TDatasetTableModel(DataSource1, {}, this);
  ShowGrid(*DBGrid1, *GridModel);

  auto* top = new QHBoxLayout;
  top->addWidget(PickerCaption1);
  top->addWidget(Picker1);
  top->addWidget(PickerCaption2);
  top->addWidget(Picker2);
  top->addWidget(ProcessButton);
  top->addStretch();
  top->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(DBGrid1);

  connect(ProcessButton, &QPushButton::clicked, this, Guarded([this] { Process(); }));
  connect(CloseButton, &QPushButton::clicked, this, [this] { CloseWindow(); });
  if (default_period_ == TDefaultPeriod::kCurrentMonth) {
    connect(Picker1->calendarWidget(), &QCalendarWidget::clicked, this,
            Guarded([this] { Picker1CloseUp(); }));
  }

  // The default period.
  const QDate today = AppServices().Clock->Today();
  if (default_period_ == TDefaultPeriod::kToday) {
    Picker1->setDate(today);
    Picker2->setDate(today);
  } else {
    // The month is read at position 3 and the year at position 6 of the text. Any day in March
    // gives month 3, so the pickers run from 1 to 31 March; the year goes back into text in the
    // same era it came from.
    const QString text = DateToThaiText(DateValue(today));
    const int month = text.mid(3, 2).toInt();
    const int year = text.mid(6, 4).toInt();
    SetPicker(*Picker1, MonthFirstDayText(month, year));
    SetPicker(*Picker2, MonthLastDayText(month, year));
  }
}

// The grid and its model are children of the window and outlive this body, so the links between
// grid, model and data source are cut here first.
TReportWindow::~TReportWindow() {
  DBGrid1->setModel(nullptr);
  GridModel->SetDataSource(nullptr);
}

void TReportWindow::SetPicker(QDateEdit& picker, const QString& date_text) {
  picker.setDate(DateOfValue(ThaiTextToDate(date_text)));
}

QString TReportWindow::PickerText(const QDateEdit& picker) {
  return DateToThaiText(DateValue(picker.date()));
}

void TReportWindow::SetPickerCaptions(const QString& from, const QString& to) {
  PickerCaption1->setText(from);
  PickerCaption2->setText(to);
  // isHidden tells whether the picker itself was hidden; isVisible would also be false while the
  // window is not yet shown, and the caption would then stay hidden.
  PickerCaption1->setVisible(!from.isEmpty() && !Picker1->isHidden());
  PickerCaption2->setVisible(!to.isEmpty() && !Picker2->isHidden());
}

// Stops at the first picker that can't take its typed text and puts the focus there; false means
// the caller must not go on.
bool TReportWindow::TakePickerTypings() {
  for (TThaiDateEdit* picker : {Picker1, Picker2}) {
    if (!picker->FinishTyping()) {
      picker->setFocus();
      return false;
    }
  }
  return true;
}

void TReportWindow::FirstActivation() {
  // Tag is set before SetUpByKind so that the set-up can depend on it; without a kind text it
  // keeps its value.
  if (const QString* kind = KindText()) Tag = StrToInt(ToCp874(*kind));
  SetUpByKind();
  ShowReportButtons();
}

QPushButton* TReportWindow::AddReportButton(const QString& object_name, const QString& caption,
                                            std::function<void()> handler) {
  auto* button = new QPushButton(caption, this);
  button->setObjectName(object_name);
  button->setVisible(false);
  button->setEnabled(false);
  // Inserts before the row's last item, the close button. The row starts with seven items, so the
  // first button goes in at index 6, after the stretch, and the next at 7, to its right.
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout()))
    row->insertWidget(row->count() - 1, button);
  connect(button, &QPushButton::clicked, this, Guarded(std::move(handler)));
  ReportButtons.push_back(button);
  return button;
}

void TReportWindow::ShowReportButtons() {
  // ReportButtonsAvailable is asked only once a run has succeeded, so it can count on processed
  // rows.
  const bool available = processed_ && ReportButtonsAvailable();
  for (QPushButton* button : ReportButtons) {
    button->setVisible(available);
    button->setEnabled(available);
  }
}

// Moves the end of the period to the last day of the month clicked in the first calendar; a click
// on 10 April sets 30 April. Dates set by code or typed don't come through here.
void TReportWindow::Picker1CloseUp() {
  if (default_period_ != TDefaultPeriod::kCurrentMonth) return;
  const QString text = PickerText(*Picker1);
  SetPicker(*Picker2, MonthLastDayText(text.mid(3, 2).toInt(), text.mid(6, 4).toInt()));
}

void TReportWindow::Process() {
  if (!TakePickerTypings()) return;
  // The period is kept as it was when the query ran; later changes in the pickers don't alter it.
  period_from_ = PickerText(*Picker1);
  period_to_ = PickerText(*Picker2);
  // Cleared before anything can fail: if the statement or the opening throws, the report buttons
  // stay hidden.
  processed_ = false;
  Query1->Close();
  ShowReportButtons();
  {
    TReportBusy busy(ProcessButton);
    Query1->SQL().BeginUpdate();
    Query1->SQL().Clear();
    StatementLines(Query1->SQL());
    Query1->SQL().EndUpdate();
    Query1->Prepare();
    // The period goes in as text keys, so the statement from StatementLines must have the
    // parameters mBegin and mEnd; SetParameters follows to fill any others.
    Query1->ParamByName("mBegin").SetAsString(ToCp874(PeriodKey(period_from_)));
    Query1->ParamByName("mEnd").SetAsString(ToCp874(PeriodKey(period_to_)));
    SetParameters(*Query1);
    Query1->Open();
  }
  ClearTotals();
  {
    // With the grid detached it doesn't follow every step of the walk. With no rows the loop adds
    // nothing and the totals show as ClearTotals left them.
    TGridSourceOff off(*DataSource1);
    for (Query1->First(); !Query1->Eof(); Query1->Next()) AddToTotals(*Query1);
    Query1->First();
  }
  ShowTotals();
  processed_ = true;
  ShowReportButtons();
}

void TReportWindow::PrepareLayout(TReportLayout& layout, bool landscape) {
  LetterPageLayout(layout, landscape);
  // The layout prints from the same query the grid shows, not from a copy of its rows.
  layout.DataSet = Query1;
}

void TReportWindow::AddPageNumber(TReportBand& band, double left, double top, double width) {
  band.Add(LayoutPageNumber(left, top, width));
}

void TReportWindow::PreviewLayout(TReportLayout& layout) {
  // The report's window names it where the layout has no Thai name of its own.
  if (DocumentName(layout).isEmpty()) layout.Title = windowTitle().trimmed();
  // The grid does not follow the layout's walk over the rows.
  TGridSourceOff off(*DataSource1);
  InstalledReportSink().Preview(layout);
  // Runs while the grid is still detached, so the grid comes back at the first row and not where
  // the printing stopped.
  Query1->First();
}

// Closes the query before its database; closed_ makes a second call do nothing.
void TReportWindow::FormClose() {
  if (closed_) return;
  closed_ = true;
  Query1->Close();
  Database1->Close();
}

void TReportWindow::closeEvent(QCloseEvent* event) {
  RunHandler([this] { FormClose(); });
  TMdiChildWindow::closeEvent(event);
}

}  // namespace sdb::app
