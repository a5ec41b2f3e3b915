/*
 * Lists the purchase or sale lines of a period for one tax kind, totals them, and hands the same
 * rows to the printed reports and the CSV export. The hooks inherited from TReportWindow feed one
 * TBuySaleLodModel: StatementLines writes the SQL, ClearTotals and AddToTotals build the sums, and
 * ShowTotals adds the header discounts and fills the labels. The tax kind is fixed when the
 * statement is written, so a later click on a radio button changes which totals pairs show but not
 * the sums.
 */
#include "app/reports/buy_sale_lod.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/platform/app_services.h"
#include "app/platform/csv_file.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/handler_guard.h"
#include "app/platform/report/report_layout.h"
#include "app/reports/buy_sale_layouts.h"
#include "app/reports/report_messages.h"
#include "app/shell/app_state.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"

namespace sdb::app {
namespace {
constexpr const char* kMask = "###,###,##0.00";
}

Trbuy_sale_lod::Trbuy_sale_lod(QWidget* parent)
    : TReportWindow("Trbuy_sale_lod", "d_lod", TDefaultPeriod::kToday, parent) {
  SetPickerCaptions(QStringLiteral("ตั้งแต่วันที่"), QStringLiteral("ถึงวันที่"));
  ProcessButton->setObjectName("SpeedButton3");
  ProcessButton->setText(QStringLiteral("&ประมวลผล"));
  CloseButton->setObjectName("SpeedButton1");
  CloseButton->setText(QStringLiteral("เ&ลิก"));
  // Query2 reads the header discounts apart from Query1, whose open rows the reports and the
  // export still need after ReadDiscounts has closed this one.
  Query2 = NamedQuery("Query2");
  Query2->RequestLive = false;

  RadioGroup1 = new QGroupBox(this);
  RadioGroup1->setObjectName("RadioGroup1");
  TaxKinds = new QButtonGroup(this);
  auto* kinds = new QHBoxLayout(RadioGroup1);
  const QString names[] = {QStringLiteral("ภาษีเหมาจ่าย"), QStringLiteral("ภาษีมูลค่าเพิ่ม")};
  for (int i = 0; i < 2; ++i) {
    auto* button = new QRadioButton(names[i], RadioGroup1);
    TaxKinds->addButton(button, i);
    kinds->addWidget(button);
  }
  TaxKinds->button(0)->setChecked(true);
  SpeedButton4 = AddReportButton("SpeedButton4", QStringLiteral("รายงาน 1"),
                                 [this] { PreviewReport(false, "1"); });
  SpeedButton5 = AddReportButton("SpeedButton5", QStringLiteral("รายงานสรุป 1"),
                                 [this] { PreviewReport(false, "2"); });
  SpeedButton6 = AddReportButton("SpeedButton6", QStringLiteral("รายงาน 2"),
                                 [this] { PreviewReport(true, "1"); });
  SpeedButton7 = AddReportButton("SpeedButton7", QStringLiteral("รายงานสรุป 2"),
                                 [this] { PreviewReport(true, "2"); });
  SpeedButton8 = new QPushButton(QStringLiteral("Export"), this);
  SpeedButton8->setObjectName("SpeedButton8");
  SpeedButton8->setEnabled(false);
  // Expects the first item of the window's layout to be the button row; otherwise the cast gives
  // null and neither widget is placed. Export goes in just before the row's last item.
  if (auto* row = qobject_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())) {
    row->insertWidget(row->indexOf(Picker2) + 1, RadioGroup1);
    row->insertWidget(row->count() - 1, SpeedButton8);
  }

  auto* totals = new QGridLayout;
  // Each pair takes two neighbouring grid columns: pair 3 puts its caption in column 6 and its
  // value in column 7.
  const auto pair = [&](int column, const char* caption_name, const QString& caption,
                        const char* value_name) {
    auto* title = new QLabel(caption, this);
    title->setObjectName(caption_name);
    auto* value = new QLabel(QStringLiteral("0.00"), this);
    value->setObjectName(value_name);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totals->addWidget(title, 0, column * 2);
    totals->addWidget(value, 0, column * 2 + 1);
    return std::pair{title, value};
  };
  Label12 = pair(0, "Caption12", QStringLiteral("รวม"), "Label12").second;
  std::tie(Caption10, Label10) = pair(1, "Caption10", QStringLiteral("ส่วนลดรวม"), "Label10");
  std::tie(Caption7, Label7) = pair(2, "Caption7", QStringLiteral("หลังหักส่วนลดรวม"), "Label7");
  std::tie(Caption6, Label6) = pair(3, "Caption6", QStringLiteral("ภาษี"), "Label6");
  Label8 = pair(4, "Caption8", QStringLiteral("รวมสุทธิ"), "Label8").second;
  if (auto* box = qobject_cast<QVBoxLayout*>(layout())) box->addLayout(totals);

  // SetUpByKind renames column 2 by its position, so cust_no must stay third. The UNIT_PRICE
  // column shows the line amount, since LineAmountText multiplies by the quantity.
  GridModel->SetColumns({{"inv_no", QStringLiteral("เลขใบสำคัญ")},
                         {"inv_date", QStringLiteral("วันที่")},
                         {"cust_no", QStringLiteral("ลูกค้า")},
                         {"PRO_NAME", QStringLiteral("รายการสินค้า")},
                         {"PRO_QTY", QStringLiteral("จำนวน")},
                         {"UNIT_PRICE", QStringLiteral("เป็นเงิน"), LineAmountText},
                         {"DISCOUNT_1", QStringLiteral("ลด%"), LineFigureText},
                         {"PRICE", QStringLiteral("รวม"), LineFigureText},
                         {"TAX_1", QStringLiteral("มูลค่าภาษี"), LineFigureText},
                         {"TOTAL_1", QStringLiteral("รวมสุทธิ"), LineFigureText}});

  connect(TaxKinds, &QButtonGroup::idClicked, this,
          [this](int id) { RunHandler([this, id] { ChooseTaxKind(id); }); });
  connect(SpeedButton8, &QPushButton::clicked, this, Guarded([this] { SpeedButton8Click(); }));
}

const QString* Trbuy_sale_lod::KindText() const { return &AppState().LineReportKind; }

// With no button checked, checkedId is -1, which counts as kind 0.
int Trbuy_sale_lod::TaxKind() const { return TaxKinds->checkedId() == 1 ? 1 : 0; }

// Replacing the model sets the side for the statements, the type digit and the CSV name together,
// and drops the former sums. Export stays off until a processing finds rows.
void Trbuy_sale_lod::SetUpByKind() {
  const bool purchases = Tag == 0;
  model_ = TBuySaleLodModel(purchases ? TLineSide::kPurchases : TLineSide::kSales);
  setWindowTitle(purchases ? QStringLiteral("รายการซื้อ-นำเข้า") : QStringLiteral("รายการขาย-จำหน่าย"));
  GridModel->SetHeader(2, purchases ? QStringLiteral("ผู้ขาย") : QStringLiteral("ลูกค้า"));
  ApplyTotalsDisplay();
  SpeedButton8->setEnabled(false);
}

// setChecked does not emit idClicked, so calling this from that signal cannot loop. An index
// without a button leaves the choice unchanged.
void Trbuy_sale_lod::ChooseTaxKind(int index) {
  if (QAbstractButton* button = TaxKinds->button(index)) button->setChecked(true);
  ApplyTotalsDisplay();
}

void Trbuy_sale_lod::ApplyTotalsDisplay() {
  const int kind = TaxKind();
  const bool discount = TBuySaleLodModel::DiscountPairsShown(kind);
  const bool tax = TBuySaleLodModel::TaxPairShown(kind);
  for (QLabel* label : {Caption10, Label10, Caption7, Label7}) label->setVisible(discount);
  for (QLabel* label : {Caption6, Label6}) label->setVisible(tax);
}

void Trbuy_sale_lod::StatementLines(TSDBSQLLines& sql) {
  SpeedButton8->setEnabled(false);
  // Keeps the kind used for this statement, so ShowTotals reads the discounts of the same
  // documents even if a radio button is clicked in between.
  processed_tax_kind_ = TaxKind();
  model_.LineStatement(sql, processed_tax_kind_);
}

void Trbuy_sale_lod::ClearTotals() { model_.ClearTotals(); }

void Trbuy_sale_lod::AddToTotals(TSDBQuery& query) { model_.AddLine(query); }

void Trbuy_sale_lod::ShowTotals() {
  // The discounts have to be read first, because AfterDiscount subtracts them. With a net of
  // 500.00 and discounts of 20.00, Label7 and Label8 both show 480.00.
  model_.ReadDiscounts(*Query2, PeriodFrom(), PeriodTo(), processed_tax_kind_);
  Label12->setText(model_.BeforeTax().Format(kMask));
  Label10->setText(model_.Discount().Format(kMask));
  Label7->setText(model_.AfterDiscount().Format(kMask));
  Label6->setText(model_.Vat().Format(kMask));
  Label8->setText(model_.AfterDiscount().Format(kMask));
  ApplyTotalsDisplay();
}

// Besides answering, it sets the Export button to match; no other method of this class enables
// that button.
bool Trbuy_sale_lod::ReportButtonsAvailable() {
  const bool rows = Query1->Active() && Query1->RecordCount() > 0;
  SpeedButton8->setEnabled(rows);
  return rows;
}

void Trbuy_sale_lod::SpeedButton8Click() {
  if (!Query1->Active() || Query1->RecordCount() == 0) return;
  std::string text;
  {
    // CsvText walks every row, so the walk runs inside the quiet scope; the braces end it before
    // Last moves the cursor to the final row.
    TQuietDataSetScope quiet(Query1);
    text = model_.CsvText(*Query1);
  }
  Query1->Last();
  const QString name = QString::fromStdString(model_.CsvFileName());
  // A failure raises: the default error box, and no word of success.
  WriteFileReplacing(std::filesystem::path(AppServices().DataFolder.File(name).toStdString()),
                     text);
  AppServices().Dialogs.Info(QString::fromUtf8(kMsgExportedTo).arg(name));
}

void Trbuy_sale_lod::PreviewReport(bool landscape, const QString& layout_kind) {
  TReportLayout layout;
  BuildLayout(layout, landscape, layout_kind);
  PreviewLayout(layout);
}

void Trbuy_sale_lod::BuildLayout(TReportLayout& layout, bool landscape,
                                 const QString& layout_kind) {
  LayoutKind = layout_kind;
  TLineLayoutOptions options;
  options.title = windowTitle();
  options.party_title = Tag == 0 ? QStringLiteral("ผู้ขาย") : QStringLiteral("ลูกค้า");
  // Taken from the labels, so the printed totals match the last figures shown in the window.
  options.sum_before_tax = Label12->text();
  options.sum_discount = Label10->text();
  options.sum_after_discount = Label7->text();
  options.sum_tax = Label6->text();
  options.sum_net = Label8->text();
  options.discount_pairs = TBuySaleLodModel::DiscountPairsShown(TaxKind());
  // The object name doubles as the window class in the list's name: portrait with kind 1 looks up
  // Trbuy_sale_lod.portrait.lines.
  const TLineListLayout* form =
      FindLineListLayout(LineListLayoutName(objectName().toStdString(), landscape, layout_kind));
  BuildLineListLayout(layout, *Query1, *form, options);
}

void RegisterBuySaleLodWindow() {
  RegisterWindowClass("Trbuy_sale_lod", [] { return new Trbuy_sale_lod; });
}

}  // namespace sdb::app
