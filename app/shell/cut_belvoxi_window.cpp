/*
 * Runs the period close from a window that also lists the products. First activation opens the
 * close's connection and, on success, fills the list and the mode digit; on refusal only the exit
 * button stays enabled. The close button checks the prefix, gathers the other inputs from the
 * fields, the application state and the clock, and hands them to TPeriodClose::Run, whose result
 * chooses the message. The grid reads the model's product dataset through one data source, which
 * must be detached before the model goes.
 */
#include "app/shell/cut_belvoxi_window.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "app/platform/app_services.h"
#include "app/platform/format.h"
#include "app/platform/message_box_service.h"
#include "app/platform/save_retry.h"
#include "app/platform/text_bridge.h"
#include "app/shell/app_state.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/shared_database_settings.h"
#include "app/shell/shell_messages.h"

namespace sdb::app {

namespace {

// Hands the widget back so that creation, naming and assignment fit in one expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

void Inform(const char* text) {
  MessageBoxes().Show(TMsgKind::kInformation, QString(), QString::fromUtf8(text), TMsgButtons::kOk);
}

// The hourglass while it lives.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

TCut_Belvoxi::TCut_Belvoxi(QWidget* parent) : TCut_Belvoxi(SharedDatabaseSettings(), parent) {}

TCut_Belvoxi::TCut_Belvoxi(const TDatabaseSettings& settings, QWidget* parent)
    : TMdiChildWindow("TCut_Belvoxi", parent) {
  setWindowTitle(QStringLiteral("Cut_Belvoxi"));
  model_ = std::make_unique<TPeriodClose>(settings);
  source_ = &Create<TSDBDataSource>();
  source_->SetDataSet(&model_->Products());

  auto* layout = new QVBoxLayout(this);
  for (const char* line : {"การตัดข้อมูลต้องทำหลังจบการขาย และต้องทำก่อนวันที่จะเริ่มใช้ข้อมูลใหม่ 1 วัน เท่านั้น",
                           "ต้องทำรายงานซื้อ-ขาย และสำรองข้อมูลเก็บไว้ในที่ปลอดภัย   ก่อนที่จะทำการตัดข้อมูล",
                           "เพื่อดูรายงานย้อนหลัง  และหากเกิดข้อผิดพลาดจะได้นำกลับมาใช้ได้"})
    layout->addWidget(new QLabel(QString::fromUtf8(line), this));

  auto* number = new QHBoxLayout;
  number->addWidget(Named(new QLabel(QString::fromUtf8("หมวดนำหน้าใหม่"), this), "Label4"));
  Edit1 = Named(new QLineEdit(QString::fromLatin1(kDefaultClosePrefix), this), "Edit1");
  Edit1->setMaxLength(4);
  Edit2 = Named(new QLineEdit(this), "Edit2");
  Edit2->setReadOnly(true);
  // For display only: BitBtn1Click does not pass this number to the close.
  Edit3 = Named(new QLineEdit(QString::fromLatin1(kOpeningStockRunningNumber), this), "Edit3");
  Edit3->setReadOnly(true);
  for (QLineEdit* edit : {Edit1, Edit2, Edit3}) number->addWidget(edit);
  BitBtn1 = Named(new QPushButton(QString::fromUtf8("ตัดข้อมูล"), this), "BitBtn1");
  number->addWidget(BitBtn1);
  layout->addLayout(number);

  DBGrid1 = Named(new QTableView(this), "DBGrid1");
  // The third column shows the movement worked out from the row's code.
  const auto movement = [this](const TSDBField& code) {
    // The `pro_no` field serves here as the key for Movement, which is why the column list below
    // names it twice.
    return QString::fromStdString(FloatToStr(model_->Movement(code.AsString())));
  };
  grid_ = new TDatasetTableModel(source_,
                                 {{"pro_no", QStringLiteral("รหัสสินค้า")},
                                  {"pro_name", QStringLiteral("ชื่อสินค้า")},
                                  {"pro_no", QStringLiteral("คงเหลือ"), movement}},
                                 this);
  ShowGrid(*DBGrid1, *grid_);
  layout->addWidget(DBGrid1);

  auto* bottom = new QHBoxLayout;
  Label_Progress = Named(new QLabel(this), "Label_Progress");
  BitBtn2 = Named(new QPushButton(QString::fromUtf8("เลิก"), this), "BitBtn2");
  bottom->addWidget(Label_Progress);
  bottom->addStretch();
  bottom->addWidget(BitBtn2);
  layout->addLayout(bottom);
  StatusBar1 = Named(new QLabel(this), "StatusBar1");
  layout->addWidget(StatusBar1);

  SetReady(true);
  connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
  connect(BitBtn2, &QPushButton::clicked, this, [this] { CloseWindow(); });
}

// Members are destroyed before the base class and its child widgets, so without this the source
// and the grid would outlive the dataset they point to.
TCut_Belvoxi::~TCut_Belvoxi() { source_->SetDataSet(nullptr); }

// Keeps exactly one of the two buttons enabled, so the exit button is off for as long as the close
// can still be started.
void TCut_Belvoxi::SetReady(bool ready) {
  BitBtn1->setEnabled(ready);
  BitBtn2->setEnabled(!ready);
}

void TCut_Belvoxi::ShowProducts() {
  const int count = model_->OpenProducts();
  StatusBar1->setText(QString::fromUtf8(kMsgProductCount) + QString::number(count));
}

void TCut_Belvoxi::FirstActivation() {
  if (model_->Open() != TPeriodCloseOpen::kOpened) {
    SetReady(false);
    Inform(kCloseFileInUseText);
    return;
  }
  SetReady(true);
  ShowProducts();
  Edit2->setText(FromCp874(model_->ModeDigit()));
}

void TCut_Belvoxi::BitBtn1Click() {
  // Covers a press that comes before the connection is held or after its opening was refused.
  if (!model_->Opened()) return;
  const std::string prefix = ToCp874(Edit1->text());
  // Edit1 limits the text to 4 characters but accepts fewer, so a prefix such as "AB" gets this
  // far and is refused before anything is written.
  if (!ValidClosePrefix(prefix)) {
    Inform(kClosePrefixText);
    return;
  }
  TPeriodCloseInput input;
  input.Prefix = prefix;
  input.ModeDigit = ToCp874(Edit2->text());
  input.HaveVat = ToCp874(AppState().HaveVat);
  input.TypeVat = ToCp874(AppState().TypeVat);
  // The date goes in as a count of days from 30 December 1899, so 1 January 1900 would be 2.
  input.DateText = ToCp874(DateToThaiText(
      static_cast<double>(QDate(1899, 12, 30).daysTo(AppServices().Clock->Today()))));
  TPeriodCloseResult result;
  {
    // The inner block ends the hourglass before the message box appears, and also when Run throws.
    TWaitCursor wait;
    result = model_->Run(input, [this](int row) {
      Label_Progress->setText(QString::number(row));
      // setText alone leaves the painting to the event loop, which does not run until Run returns;
      // repaint draws the row number at once.
      Label_Progress->repaint();
    });
  }
  // Set before the list is read again, so the close button is already off if that reading fails.
  SetReady(false);
  ShowProducts();
  // A conflict has its own message; every other result except kClosed falls to the general failure
  // text.
  Inform(result == TPeriodCloseResult::kClosed     ? kCloseDoneText
         : result == TPeriodCloseResult::kConflict ? kMsgSaveConflict
                                                   : kCloseFailedText);
}

}  // namespace sdb::app
