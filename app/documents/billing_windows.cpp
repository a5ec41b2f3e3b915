/*
 * Builds two Qt windows that list bills, show the documents under the chosen row and set a payment
 * status over them. A run hands the choices on screen to the window's model, then refreshes
 * totals, caption and buttons; after that, row changes in the data sources drive the display.
 * Three flags tie the handlers together: running_ mutes choices and list row changes during a run,
 * run_ says whether a changed choice may start one, and editing_ leaves the Edit button alone
 * while a status edit is open. For printing, each window walks its list and returns the rows and
 * totals as values.
 */
#include "app/documents/billing_windows.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "app/documents/document_pages.h"
#include "app/platform/app_services.h"
#include "app/platform/data_link_signals.h"
#include "app/platform/dataset_table_model.h"
#include "app/platform/save_retry.h"
#include "app/platform/text_bridge.h"
#include "app/platform/thai_date.h"
#include "app/platform/thai_date_edit.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/window_registry.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

const QString kSupplierCaption = QStringLiteral("การรับวางบิล / จ่ายเงิน  ");
const QString kCustomerCaption = QStringLiteral("การวางบิล / เก็บเงิน  ");
const QString kRunning = QStringLiteral("....กำลังประมวลผล....");

// The hourglass for the life of the object.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  // Qt keeps override cursors on a stack, one restore for each set; a copy would restore twice.
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The grids off their data sources for the life of the object (and a flag set meanwhile).
class TDetached {
 public:
  // The flag goes up before the first source is disabled, so a row change raised by the disabling
  // already finds it set and the list handlers ignore it.
  TDetached(std::initializer_list<TSDBDataSource*> sources, bool& flag)
      : sources_(sources), flag_(flag) {
    flag_ = true;
    for (TSDBDataSource* source : sources_) source->SetEnabled(false);
  }
  // The reverse order matters: the sources come back on while the flag is still set, so row
  // changes raised by enabling them do not start a second load. Being a destructor, it also runs
  // when the model throws.
  ~TDetached() {
    for (TSDBDataSource* source : sources_) source->SetEnabled(true);
    flag_ = false;
  }
  TDetached(const TDetached&) = delete;
  TDetached& operator=(const TDetached&) = delete;

 private:
  // Held as a vector because the array behind a braced initializer_list ends with the statement
  // that built the object, long before the destructor needs the pointers.
  std::vector<TSDBDataSource*> sources_;
  bool& flag_;
};

// Grid cells and total labels share this one mask, so an amount reads the same in both places.
QString Money(TCurrency amount) {
  return QString::fromStdString(FormatCurrency(kBillTotalMask, amount));
}

// A radio group: `items` checkable in a box titled `title`, ids from 0.
QGroupBox* RadioGroup(const QString& title, const char* name, const QStringList& items,
                      QButtonGroup*& group, QWidget* parent) {
  // The ids carry meaning: KindCaption tests for 1, and the kind, filter and status ids go to the
  // models as they are, so the order of `items` must not change. No button is checked here;
  // checkedId() is -1 until the caller or the user picks one.
  auto* box = new QGroupBox(title, parent);
  box->setObjectName(name);
  group = new QButtonGroup(box);
  group->setExclusive(true);
  auto* layout = new QVBoxLayout(box);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], box);
    group->addButton(button, i);
    layout->addWidget(button);
  }
  return box;
}

QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  return button;
}

QTableView* Grid(const char* name, TDatasetTableModel* model, QWidget* parent) {
  auto* grid = new QTableView(parent);
  grid->setObjectName(name);
  // Cells stay closed to typing; a status changes only through the panel's SaveClick.
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  ShowGrid(*grid, *model);
  return grid;
}

// A null amount shows as an empty cell, not as zero. The printed rows differ: BillingPrintRows
// turns a null into 0.
QString MoneyField(const TSDBField& field) {
  return field.IsNull() ? QString() : Money(TCurrency::FromDouble(field.AsFloat()));
}

QDateEdit* Picker(const char* name, QWidget* parent) {
  auto* picker = new TThaiDateEdit(parent);
  picker->setObjectName(name);
  HoldRoomFor(picker, THeld::kDate);
  return picker;
}

// Picker1CloseUp cuts this text by position: two characters from index 3 are the month, four from
// index 6 the year. A text such as 15/02/2567 gives 2 and 2567, so a change of layout in TextOf
// must be followed there.
QString PickerText(const QDateEdit& picker) { return TThaiDateEdit::TextOf(picker.date()); }
void SetPicker(QDateEdit& picker, const QString& text) {
  picker.setDate(TThaiDateEdit::DateOf(text));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TBillStatusPanel::TBillStatusPanel(const QString& title, const QString& status_title,
                                   QWidget* parent)
    : QGroupBox(title, parent) {
  setObjectName("StatusPanel");
  StatusBox = RadioGroup(status_title, "RadioGroup2",
                         {QStringLiteral("&0 : ยังไม่ดำเนินการ"), QStringLiteral("&1 : ได้รับเงินแล้ว"),
                          QStringLiteral("&2 : รอเรียกเก็บ")},
                         StatusGroup, this);
  EditButton = Button(QStringLiteral("แก้ไข"), "EditButton", this);
  SaveButton = Button(QStringLiteral("บันทึก"), "SaveButton", this);
  CancelButton = Button(QStringLiteral("ยกเลิก"), "CancelButton", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(EditButton);
  buttons->addWidget(SaveButton);
  buttons->addWidget(CancelButton);

  // Shown as the payment record would be, bound to nothing.
  auto* payment = new QGridLayout;
  // This order is also the order in which Enter walks the fields, since eventFilter goes by the
  // position in PaymentFields.
  const char* names[] = {"M_PRICE", "C_PRICE", "BANK", "BRANCH", "CHE_NO", "C_DATE"};
  const QString captions[] = {QStringLiteral("เงินสด"),   QStringLiteral("เช็ค "),
                              QStringLiteral("ธนาคาร"),  QStringLiteral("สาขา"),
                              QStringLiteral("เลขที่เช็ค"), QStringLiteral("สั่งจ่ายวันที่")};
  for (int i = 0; i < 6; ++i) {
    auto* field = new QLineEdit(this);
    field->setObjectName(names[i]);
    field->setReadOnly(true);
    // The panel filters the keys of its own fields, so Enter can move the focus without a subclass
    // of QLineEdit.
    field->installEventFilter(this);
    PaymentFields.push_back(field);
    payment->addWidget(new QLabel(captions[i], this), i, 0);
    payment->addWidget(field, i, 1);
    // Only the first two fields, M_PRICE and C_PRICE, hold amounts and get the currency label.
    if (i < 2) payment->addWidget(new QLabel(QStringLiteral("บาท"), this), i, 2);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StatusBox);
  layout->addLayout(payment);
  layout->addLayout(buttons);
}

void TBillStatusPanel::SetStatus(int status) {
  // Ids other than 0, 1 and 2 have no button: button() returns null and the earlier choice stays
  // checked.
  if (QAbstractButton* button = StatusGroup->button(status)) button->setChecked(true);
}

void TBillStatusPanel::SetStatusEnabled(bool enabled) { StatusBox->setEnabled(enabled); }

bool TBillStatusPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Qt reports the main key as Key_Return and the keypad key as Key_Enter; both count.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      for (size_t i = 0; i < PaymentFields.size(); ++i) {
        if (PaymentFields[i] != watched) continue;
        // From index 1 the focus goes to index 2; from index 5, the last, it goes to after_last_.
        // With no after_last_ set the focus stays where it is.
        QWidget* next = i + 1 < PaymentFields.size() ? PaymentFields[i + 1] : after_last_;
        if (next != nullptr) next->setFocus(Qt::OtherFocusReason);
        // The key is consumed even when there is nowhere to go, so it does not travel on to the
        // field or the window.
        return true;
      }
    }
  }
  return QGroupBox::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

QString TBillWindow::KindCaption() const {
  // Only id 1 selects the first caption; id 0 and "none checked" (-1) both give the second, in
  // line with the runs, which turn -1 into 0.
  return KindGroup->checkedId() == 1 ? QStringLiteral("ประเภทใบกำกับภาษี")
                                     : QStringLiteral("ประเภทใบส่งของ");
}

void TBillWindow::ConnectStatusPanel() {
  // Called from the constructors once StatusPanel exists. CancelClick is virtual and is looked up
  // at the click, so each window's own version runs.
  connect(StatusPanel->EditButton, &QPushButton::clicked, this, Guarded([this] { EditClick(); }));
  connect(StatusPanel->SaveButton, &QPushButton::clicked, this, Guarded([this] { SaveClick(); }));
  connect(StatusPanel->CancelButton, &QPushButton::clicked, this,
          Guarded([this] { CancelClick(); }));
}

void TBillWindow::EditClick() {
  // From here until EndStatusEdit, row changes no longer touch the Edit button.
  editing_ = true;
  StatusPanel->SetStatusEnabled(true);
  // The edit starts from the status the model holds now, not from whatever the radio buttons were
  // left at.
  StatusPanel->SetStatus(status_model_->CurrentStatus());
  StatusPanel->EditButton->setEnabled(false);
  StatusPanel->SaveButton->setEnabled(true);
  StatusPanel->CancelButton->setEnabled(true);
}

void TBillWindow::SaveClick() {
  // On failure the edit stays open with the choice intact, so the user can save again or cancel. A
  // conflict gets its own message.
  if (!status_model_->SaveStatus(StatusPanel->Status())) {
    AppServices().Dialogs.Info(
        QString::fromUtf8(status_model_->Conflicted() ? kMsgSaveConflict : kMsgStatusNotSaved));
    return;
  }
  EndStatusEdit(true);
}

void TBillWindow::EndStatusEdit(bool lock_status) {
  editing_ = false;
  // With false the status choice is left as it was, still open after EditClick; TR_Bill cancels
  // that way, while a save in either window locks it.
  if (lock_status) StatusPanel->SetStatusEnabled(false);
  StatusPanel->SaveButton->setEnabled(false);
  StatusPanel->CancelButton->setEnabled(false);
  StatusPanel->EditButton->setEnabled(true);
}

void TBillWindow::closeEvent(QCloseEvent* event) {
  // The model closes before the connection it was built on. Each close has its own RunHandler, so
  // an engine error in the first is shown and the second still runs.
  RunHandler([this] { status_model_->Close(); });
  if (Database() != nullptr) RunHandler([this] { Database()->Close(); });
  TMdiChildWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------

TR_Bill::TR_Bill(const TDatabaseSettings& settings, QWidget* parent)
    : TBillWindow(QStringLiteral("TR_Bill"), parent) {
  // The connection and model come before any widget, because the grids and the row signals below
  // are built on the model's data sources.
  BeginSetup();
  TSDBDatabase& database = MakeDatabase("d_rbill", settings, "Database1");
  model_ = std::make_unique<TSupplierBillModel>(*this, database);
  // The base class only borrows this pointer, for status edits and closeEvent; model_ owns the
  // object.
  SetStatusModel(model_.get());
  EndSetup();

  QGroupBox* kind_box =
      RadioGroup(QString(), "RadioGroup1", {QStringLiteral("ใบส่งของ"), QStringLiteral("ใบกำกับภาษี")},
                 KindGroup, this);
  // The starting kind, month and year are set before the signals are connected, so none of them
  // reaches ChoiceChanged.
  KindGroup->button(0)->setChecked(true);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  for (int month = 1; month <= 12; ++month)
    ComboBox1->addItem(QStringLiteral("%1").arg(month, 2, 10, QChar('0')));
  ComboBox2 = new QComboBox(this);
  ComboBox2->setObjectName("ComboBox2");
  ComboBox2->setEditable(true);
  // The list is only a set of ready picks. The box is editable, so setCurrentText below can show a
  // current year beyond 2555, which a fixed list would ignore.
  for (int year = 2539; year <= 2555; ++year) ComboBox2->addItem(QString::number(year));
  const QDate today = AppServices().Clock->Today();
  // Months count from 1 and combo indexes from 0: March is index 2, the item "03".
  ComboBox1->setCurrentIndex(today.month() - 1);
  ComboBox2->setCurrentText(QString::number(today.year() + kBuddhistEraOffset));

  BitBtn1 = Button(QStringLiteral("ประมวลผล"), "BitBtn1", this);
  BitBtn2 = Button(QStringLiteral("รายงานรับวางบิล / จ่ายเงิน"), "BitBtn2", this);
  BitBtn3 = Button(QStringLiteral("เลิก"), "BitBtn3", this);

  groups_grid_ = new TDatasetTableModel(
      &model_->GroupsSource(),
      {HeldColumn("p_bill", QStringLiteral("เลขที่บิล"), THeld::kBillNumber),
       HeldColumn("mcustname", QStringLiteral("ชื่อผู้ขาย"), THeld::kPartyName),
       HeldColumn("s_total", QStringLiteral("รวมเงิน"), THeld::kAmount, MoneyField)},
      this);
  DBGrid1 = Grid("DBGrid1", groups_grid_, this);
  documents_grid_ = new TDatasetTableModel(
      &model_->DocumentsSource(),
      {HeldColumn("INV_NO", QStringLiteral("เลขที่บิล"), THeld::kDocumentNumber),
       HeldColumn("INV_DATE", QStringLiteral("วันที่บิล"), THeld::kDate),
       HeldColumn("DUE_DATE", QStringLiteral("วันครบชำระ"), THeld::kDate),
       HeldColumn("SUM_TOTAL", QStringLiteral("รวม"), THeld::kAmount, MoneyField),
       HeldColumn("FG_OK", QStringLiteral("สถานะ"), THeld::kFlag)},
      this);
  DBGrid2 = Grid("DBGrid2", documents_grid_, this);
  TotalLabel = new QLabel(Money({}), this);
  TotalLabel->setObjectName("TotalLabel");
  StatusPanel = new TBillStatusPanel(QString(), QStringLiteral(" สถานะเงิน "), this);
  // Enter in the last payment field leads back to the kind choice, so KindGroup must be filled
  // before this.
  StatusPanel->SetAfterLast(KindGroup->button(0));

  auto* period = new QFormLayout;
  period->addRow(QStringLiteral("ครบชำระเดือน"), ComboBox1);
  period->addRow(QStringLiteral("พ.ศ."), ComboBox2);
  auto* top = new QHBoxLayout;
  top->addWidget(kind_box);
  top->addLayout(period);
  top->addWidget(BitBtn1);
  top->addWidget(BitBtn2);
  top->addStretch();
  top->addWidget(BitBtn3);
  auto* groups = new QGroupBox(QStringLiteral("รายละเอียดการรับวางบิล"), this);
  auto* groups_layout = new QVBoxLayout(groups);
  groups_layout->addWidget(DBGrid1);
  auto* total = new QHBoxLayout;
  total->addStretch();
  total->addWidget(new QLabel(QStringLiteral("ยอดรวมทั้งหมด"), this));
  total->addWidget(TotalLabel);
  groups_layout->addLayout(total);
  auto* documents = new QGroupBox(QStringLiteral("รายละเอียดใบส่งของ"), this);
  auto* documents_layout = new QVBoxLayout(documents);
  documents_layout->addWidget(DBGrid2);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(documents, 2);
  bottom->addWidget(StatusPanel, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(groups);
  layout->addLayout(bottom);

  group_signals_ = new TDataLinkSignals(&model_->GroupsSource(), this);
  document_signals_ = new TDataLinkSignals(&model_->DocumentsSource(), this);
  // The documents follow the chosen group. During a run the sources are being switched off and on,
  // and those row changes must not open documents one by one.
  connect(group_signals_, &TDataLinkSignals::currentRowChanged, this, Guarded([this] {
            if (!running_) model_->OpenDocuments();
          }));
  connect(document_signals_, &TDataLinkSignals::currentRowChanged, this,
          [this] { UpdateEditButton(); });
  connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
  connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
  connect(BitBtn3, &QPushButton::clicked, this, [this] { CloseWindow(); });
  // An exclusive group emits this twice for one change, for the button going off and the one
  // coming on; taking only the checked one gives a single run.
  connect(KindGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) RunHandler([this] { ChoiceChanged(); });
  });
  connect(ComboBox1, &QComboBox::currentTextChanged, this, Guarded([this] { ChoiceChanged(); }));
  // This fires for typed text as well as for picked items, which is how years outside the list
  // reach a run.
  connect(ComboBox2, &QComboBox::currentTextChanged, this, Guarded([this] { ChoiceChanged(); }));
  ConnectStatusPanel();

  setWindowTitle(kSupplierCaption + KindCaption());
  StatusPanel->EditButton->setEnabled(false);
  StatusPanel->SaveButton->setEnabled(false);
  StatusPanel->CancelButton->setEnabled(false);
  BitBtn2->setEnabled(false);
  // Unlike TP_Bill2, which locks it on first activation, this window leaves the status choice open
  // from the start.
  StatusPanel->SetStatusEnabled(true);
}

TR_Bill::~TR_Bill() {
  // model_ is destroyed when this body ends, but the grids, table models and signal objects are
  // child objects that live until the base destructor. Without these calls they would outlast the
  // data sources they point to. The views let go of their models first, so they take no part in
  // the detaching.
  DBGrid1->setModel(nullptr);
  DBGrid2->setModel(nullptr);
  groups_grid_->SetDataSource(nullptr);
  documents_grid_->SetDataSource(nullptr);
  group_signals_->SetDataSource(nullptr);
  document_signals_->SetDataSource(nullptr);
}

void TR_Bill::BitBtn1Click() {
  // Set before the run, so later choices rerun by themselves even if this one finds nothing.
  run_ = true;
  RunGroups(false);
}

void TR_Bill::ChoiceChanged() {
  if (running_) return;
  // Until the first press of the button a choice changes only the caption.
  if (!run_) {
    setWindowTitle(kSupplierCaption + KindCaption());
    return;
  }
  RunGroups(true);
}

void TR_Bill::RunGroups(bool from_choice) {
  setWindowTitle(from_choice ? kRunning : kSupplierCaption + KindCaption() + "  " + kRunning);
  // Declared outside the block so that the message box below opens after the grids are attached
  // again and the hourglass is gone.
  TBillRunResult result;
  {
    TWaitCursor wait;
    TDetached detached({&model_->GroupsSource(), &model_->DocumentsSource()}, running_);
    // The model takes code page 874 text while the widgets hold QString, so text is converted on
    // the way in here and back in BillingPrintRows. The year goes first, then the month.
    result = model_->Run(TSupplierBillModel::PeriodOf(ToCp874(ComboBox2->currentText()),
                                                      ToCp874(ComboBox1->currentText())),
                         std::max(KindGroup->checkedId(), 0));
  }
  if (result == TBillRunResult::kNotFound)
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNoBillGroup));
  TotalLabel->setText(Money(model_->Total()));
  setWindowTitle(kSupplierCaption + KindCaption());
  // Printing is allowed after a run with no groups too; BillingPrintRows then returns an empty
  // list with the total.
  BitBtn2->setEnabled(true);
  UpdateEditButton();
}

void TR_Bill::UpdateEditButton() {
  // During a status edit the button must stay off, or a click on another row would turn it on
  // again halfway through.
  if (!editing_) StatusPanel->EditButton->setEnabled(model_->HasDocuments());
}

void TR_Bill::BitBtn2Click() { PrintBillingForm("TrPbill1", *this); }

void TR_Bill::CancelClick() { EndStatusEdit(false); }

TBillingPrintRows TR_Bill::BillingPrintRows() const {
  TBillingPrintRows rows;
  rows.ListTotal = model_->Total();
  if (!model_->HasGroups()) return rows;
  TSDBQuery& groups = model_->Groups();
  TQuietDataSetScope quiet(&groups);
  // The walk moves the query's own cursor, so the record number is kept and put back afterwards,
  // inside the same quiet scope.
  const int64_t current = groups.RecNo();
  for (groups.First(); !groups.Eof(); groups.Next()) {
    const TSDBField& total = groups.FieldByName("s_total");
    rows.List.push_back({FromCp874(groups.FieldByName("p_bill").AsString()),
                         FromCp874(groups.FieldByName("mcustname").AsString()),
                         TCurrency::FromDouble(total.IsNull() ? 0.0 : total.AsFloat())});
  }
  groups.SetRecNo(current);
  // Record numbers start at 1 and the printed rows at 0: record 3 becomes row 2.
  rows.CurrentRow = static_cast<int>(current) - 1;
  return rows;
}

// ---------------------------------------------------------------------------------------------

TP_Bill2::TP_Bill2(const TDatabaseSettings& settings, QWidget* parent)
    : TBillWindow(QStringLiteral("TP_Bill2"), parent) {
  BeginSetup();
  TSDBDatabase& database = MakeDatabase("d_pbill", settings, "Database1");
  model_ = std::make_unique<TCustomerBillModel>(*this, database);
  SetStatusModel(model_.get());
  EndSetup();

  QGroupBox* kind_box =
      RadioGroup(QStringLiteral(" ประเภท"), "RadioGroup1",
                 {QStringLiteral("ใบส่งของ"), QStringLiteral("ใบกำกับภาษี")}, KindGroup, this);
  KindGroup->button(0)->setChecked(true);
  // Captions and ids match the status panel's 0, 1 and 2. Nothing is checked at first, so the
  // filter passes -1 to the model until the user picks one.
  QGroupBox* filter_box = RadioGroup(
      QStringLiteral(" กรองข้อมูลเฉพาะที่ "), "RadioGroup3",
      {QStringLiteral("ยังไม่ดำเนินการ"), QStringLiteral("ได้รับเงินแล้ว"), QStringLiteral("รอเรียกเก็บ")},
      FilterGroup, this);
  DateTimePicker1 = Picker("DateTimePicker1", this);
  DateTimePicker2 = Picker("DateTimePicker2", this);
  const QString today = TThaiDateEdit::TextOf(AppServices().Clock->Today());
  // The range starts as the whole current month, with month and year cut from the date text by the
  // same positions as in Picker1CloseUp.
  const int month = today.mid(3, 2).toInt();
  const int year = today.mid(6, 4).toInt();
  SetPicker(*DateTimePicker1, MonthFirstDayText(month, year));
  SetPicker(*DateTimePicker2, MonthLastDayText(month, year));

  BitBtn1 = Button(QStringLiteral("ประมวลผล"), "BitBtn1", this);
  BillButton = Button(QStringLiteral("ใบวางบิล"), "BillButton", this);
  ReceiptButton = Button(QStringLiteral("ใบเสร็จ"), "ReceiptButton", this);
  ReportButton = Button(QStringLiteral("รายงาน"), "ReportButton", this);
  CloseButton = Button(QStringLiteral("เลิก"), "CloseButton", this);

  list_grid_ = new TDatasetTableModel(
      &model_->ListSource(),
      {HeldColumn("p_Bill", QStringLiteral("เลขใบวางบิล"), THeld::kBillNumber),
       HeldColumn("cust_name", QStringLiteral("ชื่อลูกค้า"), THeld::kPartyName),
       HeldColumn("sum_total", QStringLiteral("เป็นเงิน"), THeld::kAmount, MoneyField)},
      this);
  DBGrid1 = Grid("DBGrid1", list_grid_, this);
  bill_grid_ = new TDatasetTableModel(
      &model_->DocumentsSource(),
      {HeldColumn("INV_NO", QStringLiteral("เลขที่ใบสำคัญ"), THeld::kDocumentNumber),
       HeldColumn("INV_DATE", QStringLiteral("วันที่"), THeld::kDate),
       HeldColumn("DUE_DATE", QStringLiteral("วันครบชำระ"), THeld::kDate),
       HeldColumn("SUM_TOTAL", QStringLiteral("รวมเงิน"), THeld::kAmount, MoneyField),
       HeldColumn("FG_OK", QStringLiteral("สถานะ"), THeld::kFlag)},
      this);
  DBGrid2 = Grid("DBGrid2", bill_grid_, this);
  ListTotalLabel = new QLabel(Money({}), this);
  ListTotalLabel->setObjectName("ListTotalLabel");
  BillTotalLabel = new QLabel(Money({}), this);
  BillTotalLabel->setObjectName("BillTotalLabel");
  StatusPanel =
      new TBillStatusPanel(QStringLiteral("บันทึกการรับเงิน"), QStringLiteral("สถานะเงิน"), this);
  StatusPanel->SetAfterLast(KindGroup->button(0));

  auto* range = new QFormLayout;
  range->addRow(QStringLiteral("ครบชำระวันที่"), DateTimePicker1);
  range->addRow(QStringLiteral("ถึงวันที่"), DateTimePicker2);
  auto* top = new QHBoxLayout;
  top->addWidget(kind_box);
  top->addWidget(filter_box);
  top->addLayout(range);
  for (QPushButton* button : {BitBtn1, BillButton, ReceiptButton, ReportButton})
    top->addWidget(button);
  top->addStretch();
  top->addWidget(CloseButton);
  auto* list_total = new QHBoxLayout;
  list_total->addStretch();
  list_total->addWidget(new QLabel(QStringLiteral("ยอดรวมทั้งหมด"), this));
  list_total->addWidget(ListTotalLabel);
  auto* bill = new QGroupBox(QStringLiteral("ใบส่งของ"), this);
  auto* bill_layout = new QVBoxLayout(bill);
  bill_layout->addWidget(DBGrid2);
  auto* bill_total = new QHBoxLayout;
  bill_total->addStretch();
  bill_total->addWidget(new QLabel(QStringLiteral("รวมเงิน"), this));
  bill_total->addWidget(BillTotalLabel);
  bill_layout->addLayout(bill_total);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(bill, 2);
  bottom->addWidget(StatusPanel, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(DBGrid1);
  layout->addLayout(list_total);
  layout->addLayout(bottom);

  list_signals_ = new TDataLinkSignals(&model_->ListSource(), this);
  bill_signals_ = new TDataLinkSignals(&model_->DocumentsSource(), this);
  // A run detaches both sources, and the row changes from that must not load a bill; RunList
  // refreshes the labels and buttons itself at the end.
  connect(list_signals_, &TDataLinkSignals::currentRowChanged, this, Guarded([this] {
            if (!running_) ShowBill();
          }));
  connect(bill_signals_, &TDataLinkSignals::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
  connect(BillButton, &QPushButton::clicked, this, Guarded([this] { BillClick(); }));
  connect(ReceiptButton, &QPushButton::clicked, this, Guarded([this] { ReceiptClick(); }));
  connect(ReportButton, &QPushButton::clicked, this, Guarded([this] { ReportClick(); }));
  connect(CloseButton, &QPushButton::clicked, this, [this] { CloseWindow(); });
  for (QButtonGroup* group : {KindGroup, FilterGroup}) {
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
      if (checked) RunHandler([this] { ChoiceChanged(); });
    });
  }
  // Both signals are needed: clicked covers the mouse, activated also covers Enter and a double
  // click. When both arrive, the second sets the same date again. A date typed into the field
  // moves nothing, and no date change starts a run.
  connect(DateTimePicker1->calendarWidget(), &QCalendarWidget::clicked, this,
          Guarded([this] { Picker1CloseUp(); }));
  connect(DateTimePicker1->calendarWidget(), &QCalendarWidget::activated, this,
          Guarded([this] { Picker1CloseUp(); }));
  ConnectStatusPanel();

  setWindowTitle(kCustomerCaption + KindCaption());
  for (QPushButton* button : {BillButton, ReceiptButton, ReportButton, StatusPanel->EditButton,
                              StatusPanel->SaveButton, StatusPanel->CancelButton})
    button->setEnabled(false);
}

TP_Bill2::~TP_Bill2() {
  DBGrid1->setModel(nullptr);
  DBGrid2->setModel(nullptr);
  list_grid_->SetDataSource(nullptr);
  bill_grid_->SetDataSource(nullptr);
  list_signals_->SetDataSource(nullptr);
  bill_signals_->SetDataSource(nullptr);
}

void TP_Bill2::FirstActivation() {
  // Opens the gate for ChoiceChanged: from now on a kind or filter choice runs the list even if
  // the button was never pressed, whereas TR_Bill waits for its button.
  StatusPanel->SetStatusEnabled(false);
  run_ = true;
}

void TP_Bill2::BitBtn1Click() { RunList(false); }

void TP_Bill2::ChoiceChanged() {
  if (running_ || !run_) return;
  RunList(true);
}

void TP_Bill2::Picker1CloseUp() {
  const QString from = PickerText(*DateTimePicker1);
  SetPicker(*DateTimePicker2, MonthLastDayText(from.mid(3, 2).toInt(), from.mid(6, 4).toInt()));
}

void TP_Bill2::RunList(bool from_choice) {
  setWindowTitle(from_choice ? kRunning : kCustomerCaption + KindCaption() + "  " + kRunning);
  TBillRunResult result;
  {
    TWaitCursor wait;
    TDetached detached({&model_->ListSource(), &model_->DocumentsSource()}, running_);
    // The kind falls back to 0 when none is checked, but the filter goes through unchanged, so -1
    // reaches the model.
    result =
        model_->Run(ToCp874(PickerText(*DateTimePicker1)), ToCp874(PickerText(*DateTimePicker2)),
                    std::max(KindGroup->checkedId(), 0), FilterGroup->checkedId());
  }
  if (result == TBillRunResult::kNotFound)
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgNoCustomerBill));
  ListTotalLabel->setText(Money(model_->ListTotal()));
  setWindowTitle(kCustomerCaption + KindCaption());
  UpdateButtons();
}

void TP_Bill2::ShowBill() {
  model_->ShowBill();
  UpdateButtons();
}

void TP_Bill2::UpdateButtons() {
  // Reads only the model's state, so it can be called after a run, after a new bill or on a
  // document row change. The print buttons follow the list, the Edit button the documents of the
  // bill.
  BillTotalLabel->setText(Money(model_->BillTotal()));
  const bool listed = model_->HasRows();
  for (QPushButton* button : {BillButton, ReceiptButton, ReportButton}) button->setEnabled(listed);
  if (!editing_) StatusPanel->EditButton->setEnabled(model_->HasDocuments());
}

// The three forms get the same row source; BillingPrintRows fills list, documents, totals and
// address whichever one is printed.
void TP_Bill2::BillClick() { PrintBillingForm("TprnBill1", *this); }
void TP_Bill2::ReceiptClick() { PrintBillingForm("TReceipt", *this); }
void TP_Bill2::ReportClick() { PrintBillingForm("TrBillRE", *this); }

// Cancelling locks the status choice again, the state FirstActivation set.
void TP_Bill2::CancelClick() { EndStatusEdit(true); }

TBillingPrintRows TP_Bill2::BillingPrintRows() const {
  TBillingPrintRows rows;
  rows.ListTotal = model_->ListTotal();
  rows.GroupTotal = model_->BillTotal();
  // An empty list skips only this part; the documents and the receipt address are still filled in
  // below.
  if (model_->HasRows()) {
    TSDBQuery& list = model_->List();
    TQuietDataSetScope quiet(&list);
    const int64_t current = list.RecNo();
    for (list.First(); !list.Eof(); list.Next()) {
      const TSDBField& total = list.FieldByName("sum_total");
      // Amounts are rounded to the satang, a hundredth of a baht, here; the list of TR_Bill is
      // converted without that step.
      rows.List.push_back({FromCp874(list.FieldByName("p_Bill").AsString()),
                           FromCp874(list.FieldByName("cust_name").AsString()),
                           RoundedToSatang(total.IsNull() ? 0.0 : total.AsFloat())});
    }
    list.SetRecNo(current);
    rows.CurrentRow = static_cast<int>(current) - 1;
  }
  {
    TQuietDataSetScope quiet(&model_->Documents());
    for (const TBillDocument& document : model_->DocumentRows())
      rows.Documents.push_back({FromCp874(document.InvNo), FromCp874(document.InvDate),
                                FromCp874(document.DueDate), document.SumTotal});
  }
  rows.ReceiptAddress = FromCp874(model_->ReceiptAddress());
  return rows;
}

// ---------------------------------------------------------------------------------------------

void RegisterBillingWindows() {
  // The factories read the shared settings when a window is made, not at registration, and each
  // window then builds its own connection from them.
  RegisterWindowClass("TR_Bill", [] { return new TR_Bill(SharedDatabaseSettings()); });
  RegisterWindowClass("TP_Bill2", [] { return new TP_Bill2(SharedDatabaseSettings()); });
}

}  // namespace sdb::app
