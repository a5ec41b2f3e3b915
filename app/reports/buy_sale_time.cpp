/*
 * Lists the sale lines of a period narrowed by sale time or by salesperson, and prints them
 * through the shared line lists. One class serves both windows: by_time_ picks the captions, the
 * radio choices and whether a second box exists, and two thin subclasses pass their name and that
 * flag. StatementLines fixes the filter and writes the SQL, SetParameters fills it from the boxes
 * under that same filter, and the totals methods pass rows to TSaleLinesModel. Clicking a grid row
 * can copy its time or salesperson into the boxes for the next processing.
 */
#include "app/reports/buy_sale_time.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/platform/handler_guard.h"
#include "app/platform/report/report_layout.h"
#include "app/platform/text_bridge.h"
#include "app/reports/buy_sale_layouts.h"
#include "app/shell/app_state.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {
constexpr const char* kMask = "###,###,##0.00";
}

TSaleLinesWindow::TSaleLinesWindow(const QString& object_name, bool by_time, QWidget* parent)
    : TReportWindow(object_name, by_time ? "d_stime" : "d_sname", TDefaultPeriod::kToday, parent),
      by_time_(by_time) {
  SetPickerCaptions(QStringLiteral("ตั้งแต่วันที่"), QStringLiteral("ถึงวันที่"));
  ProcessButton->setObjectName("SpeedButton3");
  ProcessButton->setText(QStringLiteral("&ประมวลผล"));
  CloseButton->setObjectName("SpeedButton1");
  CloseButton->setText(QStringLiteral("เ&ลิก"));

  RadioGroup1 = new QGroupBox(QStringLiteral("  โดย  "), this);
  RadioGroup1->setObjectName("RadioGroup1");
  Filters = new QButtonGroup(this);
  auto* choices = new QHBoxLayout(RadioGroup1);
  const QStringList captions =
      by_time ? QStringList{QStringLiteral("กำหนดเวลา"), QStringLiteral("เวลาทั้งหมด")}
              : QStringList{QStringLiteral("รหัส"), QStringLiteral("ชื่อ"), QStringLiteral("ทั้งหมด")};
  // The ids follow the order of the captions, and Filter reads them by number, so a caption moved
  // here must be moved there too. Nothing is checked yet; SetUpByKind does that.
  for (int i = 0; i < captions.size(); ++i) {
    auto* button = new QRadioButton(captions[i], RadioGroup1);
    Filters->addButton(button, i);
    choices->addWidget(button);
  }
  SpeedButton4 = AddReportButton("SpeedButton4", QStringLiteral("รายงาน 1"),
                                 [this] { PreviewReport(false, "1"); });
  SpeedButton5 = AddReportButton("SpeedButton5", QStringLiteral("รายงานสรุป 1"),
                                 [this] { PreviewReport(false, "2"); });
  SpeedButton6 = AddReportButton("SpeedButton6", QStringLiteral("รายงาน 2"),
                                 [this] { PreviewReport(true, "1"); });
  SpeedButton7 = AddReportButton("SpeedButton7", QStringLiteral("รายงานสรุป 2"),
                                 [this] { PreviewReport(true, "2"); });
  auto* boxes = new QHBoxLayout;
  Label13 =
      new QLabel(by_time ? QStringLiteral("เวลาเริ่มต้น") : QStringLiteral("ข้อมูลที่ต้องการค้นหา"), this);
  Label13->setObjectName("Label13");
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  boxes->addWidget(Label13);
  boxes->addWidget(Edit1);
  // Only the time window gets a second box, so code that runs in both windows tests Label14 and
  // Edit2 for null.
  if (by_time) {
    Label14 = new QLabel(QStringLiteral("เวลาสิ้นสุด"), this);
    Label14->setObjectName("Label14");
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    boxes->addWidget(Label14);
    boxes->addWidget(Edit2);
  }
  boxes->addStretch();
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout()))
    row->insertWidget(row->indexOf(Picker2) + 1, RadioGroup1);
  auto* totals = new QHBoxLayout;
  const auto pair = [&](const QString& caption, const char* name) {
    totals->addWidget(new QLabel(caption, this));
    auto* value = new QLabel(QStringLiteral("0.00"), this);
    value->setObjectName(name);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totals->addWidget(value);
    return value;
  };
  Label12 = pair(QStringLiteral("รวม"), "Label12");
  Label6 = pair(QStringLiteral("ภาษี"), "Label6");
  Label8 = pair(QStringLiteral("รวมสุทธิ"), "Label8");
  if (auto* box = qobject_cast<QVBoxLayout*>(layout())) {
    box->insertLayout(1, boxes);
    box->addLayout(totals);
  }

  GridModel->SetColumns({{"inv_no", QStringLiteral("เลขใบสำคัญ")},
                         {"inv_date", QStringLiteral("วันที่")},
                         {"inv_time", QStringLiteral("เวลา")},
                         {"sale_no", QStringLiteral("พนักงาน")},
                         {"PRO_NAME", QStringLiteral("รายการสินค้า")},
                         {"PRO_QTY", QStringLiteral("จำนวน")},
                         {"UNIT_PRICE", QStringLiteral("เป็นเงิน"), LineAmountText},
                         {"DISCOUNT_1", QStringLiteral("ลด%"), LineFigureText},
                         {"PRICE", QStringLiteral("รวม"), LineFigureText},
                         {"TAX_1", QStringLiteral("ภาษี"), LineFigureText},
                         {"TOTAL_1", QStringLiteral("รวมสุทธิ"), LineFigureText}});

  connect(Filters, &QButtonGroup::idClicked, this,
          [this](int id) { RunHandler([this, id] { ChooseFilter(id); }); });
  connect(Edit1, &QLineEdit::returnPressed, this, Guarded([this] { Process(); }));
  if (Edit2 != nullptr)
    connect(Edit2, &QLineEdit::returnPressed, this, Guarded([this] { Process(); }));
  // A Qt date editor has a calendar widget only while its calendar popup is on, so both pickers
  // need it before this point. Picking a day runs the list at once, as Enter in a box does.
  connect(Picker1->calendarWidget(), &QCalendarWidget::clicked, this,
          Guarded([this] { Process(); }));
  connect(Picker2->calendarWidget(), &QCalendarWidget::clicked, this,
          Guarded([this] { Process(); }));
  connect(DBGrid1, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    RunHandler([this, row = index.row()] { GridRowClick(row); });
  });
}

const QString* TSaleLinesWindow::KindText() const {
  return by_time_ ? &AppState().TimeReportKind : &AppState().NameReportKind;
}

// Starts on the last choice, all times or all salespeople, with the boxes hidden. setChecked does
// not emit idClicked, so ChooseFilter is not run and the hiding has to be done here.
void TSaleLinesWindow::SetUpByKind() {
  setWindowTitle(by_time_ ? QStringLiteral("รายการขาย-จำหน่าย ตามวันที่และเวลา")
                          : QStringLiteral("รายการขาย-จำหน่าย ตามวันที่และพนักงาน"));
  const int all = by_time_ ? 1 : 2;
  Filters->button(all)->setChecked(true);
  for (QWidget* widget : {static_cast<QWidget*>(Label13), static_cast<QWidget*>(Edit1),
                          static_cast<QWidget*>(Label14), static_cast<QWidget*>(Edit2)})
    if (widget != nullptr) widget->setVisible(false);
}

// With nothing checked the id is -1 and falls through to the window's "all" filter, which needs no
// text from the boxes.
TSaleLineFilter TSaleLinesWindow::Filter() const {
  const int id = Filters->checkedId();
  if (by_time_) return id == 0 ? TSaleLineFilter::kTimeRange : TSaleLineFilter::kAllTimes;
  if (id == 0) return TSaleLineFilter::kSalesperson;
  if (id == 1) return TSaleLineFilter::kNamePrefix;
  return TSaleLineFilter::kAllSalespeople;
}

// Changes only the boxes; the listed rows stay until the next Process. The boxes are emptied
// whenever a filter that uses them is chosen, so a salesperson's number is not left behind to be
// searched for as a name.
void TSaleLinesWindow::ChooseFilter(int index) {
  if (QAbstractButton* button = Filters->button(index)) button->setChecked(true);
  const TSaleLineFilter filter = Filter();
  const bool boxes =
      filter != TSaleLineFilter::kAllTimes && filter != TSaleLineFilter::kAllSalespeople;
  for (QWidget* widget : {static_cast<QWidget*>(Label13), static_cast<QWidget*>(Edit1),
                          static_cast<QWidget*>(Label14), static_cast<QWidget*>(Edit2)})
    if (widget != nullptr) widget->setVisible(boxes);
  if (boxes) {
    Edit1->clear();
    if (Edit2 != nullptr) Edit2->clear();
    Edit1->setFocus();
  }
}

// Grid rows count from 0 and records from 1, so row 4 is record 5. The range test drops a row that
// the open result does not have. Nothing is run here, as setText does not emit returnPressed.
void TSaleLinesWindow::GridRowClick(int row) {
  if (!Query1->Active() || row < 0 || row >= Query1->RecordCount()) return;
  Query1->SetRecNo(row + 1);
  const auto text = [this](const char* name) {
    return FromCp874(Query1->FieldByName(name).AsString());
  };
  // Edit2 is used without a null test because Filter returns the two time filters only in the time
  // window, where that box exists. Both boxes get the same time, so processing under kTimeRange
  // then lists sales of exactly that time until one end is edited.
  switch (Filter()) {
    case TSaleLineFilter::kTimeRange:
    case TSaleLineFilter::kAllTimes:
      Edit1->setText(text("inv_time"));
      Edit2->setText(text("inv_time"));
      break;
    case TSaleLineFilter::kSalesperson:
      Edit1->setText(text("sale_no"));
      break;
    case TSaleLineFilter::kNamePrefix:
      Edit1->setText(text("sale_name"));
      break;
    case TSaleLineFilter::kAllSalespeople:
      break;
  }
}

void TSaleLinesWindow::StatementLines(TSDBSQLLines& sql) {
  // Remembers the filter for SetParameters, which has to name the parameters of this very
  // statement and must therefore run after this method.
  filter_ = Filter();
  model_.Statement(sql, filter_);
}

void TSaleLinesWindow::SetParameters(TSDBQuery& query) {
  TSaleLinesModel::SetParameters(query, filter_, Edit1->text(),
                                 Edit2 != nullptr ? Edit2->text() : QString());
}

void TSaleLinesWindow::ClearTotals() { model_.ClearTotals(); }

void TSaleLinesWindow::AddToTotals(TSDBQuery& query) { model_.AddLine(query); }

void TSaleLinesWindow::ShowTotals() {
  Label12->setText(model_.Net().Format(kMask));
  Label6->setText(model_.Vat().Format(kMask));
  Label8->setText(model_.Net().Format(kMask));
}

bool TSaleLinesWindow::ReportButtonsAvailable() {
  return Query1->Active() && Query1->RecordCount() > 0;
}

void TSaleLinesWindow::PreviewReport(bool landscape, const QString& layout_kind) {
  TReportLayout layout;
  BuildLayout(layout, landscape, layout_kind);
  PreviewLayout(layout);
}

void TSaleLinesWindow::BuildLayout(TReportLayout& layout, bool landscape,
                                   const QString& layout_kind) {
  LayoutKind = layout_kind;
  // The list is looked up before the title is made, because its summary flag chooses the title's
  // first words. Portrait with kind 2 in the time window finds Trbuy_sale_time.portrait.summary.
  const TLineListLayout* form =
      FindLineListLayout(LineListLayoutName(objectName().toStdString(), landscape, layout_kind));
  TLineLayoutOptions options;
  const QString what =
      by_time_ ? QStringLiteral("ตามวันที่และเวลา") : QStringLiteral("ตามวันที่และพนักงาน");
  options.title =
      (form->summary ? QStringLiteral("รายงานสรุปการขาย") : QStringLiteral("รายงานการขาย")) + what;
  BuildLineListLayout(layout, *Query1, *form, options);
}

// The name passed to the base becomes the object name, from which BuildLayout forms the list's
// name, so it has to stay equal to the window class used in the line lists.
Trbuy_sale_time::Trbuy_sale_time(QWidget* parent)
    : TSaleLinesWindow("Trbuy_sale_time", true, parent) {}
Trbuy_sale_name::Trbuy_sale_name(QWidget* parent)
    : TSaleLinesWindow("Trbuy_sale_name", false, parent) {}

void RegisterSaleLinesWindows() {
  RegisterWindowClass("Trbuy_sale_time", [] { return new Trbuy_sale_time; });
  RegisterWindowClass("Trbuy_sale_name", [] { return new Trbuy_sale_name; });
}

}  // namespace sdb::app
