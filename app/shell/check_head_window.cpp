/*
 * Builds the numbering window around a TCheckHeadModel and binds read-only fields to it. The
 * constructor creates the components and ties one field per numbered sequence to its column of
 * `que`; FirstActivation then opens the query that supplies the values. The adjust button runs the
 * model's transaction, after which the reopened row reaches the fields through the shared data
 * source, so no code here copies numbers into widgets.
 */
#include "app/shell/check_head_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/platform/text_bridge.h"
#include "app/shell/shared_database_settings.h"

namespace sdb::app {

namespace {

// The grid's columns, left to right: purchase, sale, purchase order, quotation; in each the
// flat-rate sequence above the VAT one.  Indexes into kNumberedSequences.
constexpr int kGridColumns[4][2] = {{2, 3}, {0, 1}, {4, 5}, {6, 7}};

// The hourglass while it lives.
class TWaitCursor {
 public:
  // Qt keeps override cursors on a stack, so each set needs exactly one restore; a copied guard
  // would restore twice.
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

Tcheck_head::Tcheck_head(QWidget* parent) : Tcheck_head(SharedDatabaseSettings(), parent) {}

Tcheck_head::Tcheck_head(const TDatabaseSettings& settings, QWidget* parent)
    : TMdiChildWindow("Tcheck_head", parent) {
  setWindowTitle(QString::fromUtf8(" กำหนดเลขใบสำคัญ"));
  BeginSetup();
  model_ = std::make_unique<TCheckHeadModel>(*this, settings);
  source_ = &Component<TSDBDataSource>();
  source_->SetDataSet(&model_->Que());
  EndSetup();

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* heading = new QLabel(QString::fromUtf8("กำหนดเลขใบสำคัญ"), this);
  heading->setObjectName("Label1");
  BitBtn2 = new QPushButton(QString::fromUtf8("เลิก"), this);
  BitBtn2->setObjectName("BitBtn2");
  top->addWidget(heading);
  top->addStretch();
  top->addWidget(BitBtn2);
  layout->addLayout(top);

  auto* grid = new QGridLayout;
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 2; ++row) {
      // Each sequence takes two grid rows: column 0, row 1 gives index 3, with its caption in grid
      // row 2 and its field in grid row 3. Fields is filled by that index, so it stays in sequence
      // order whatever the layout.
      const int index = kGridColumns[column][row];
      const TNumberedSequence& sequence = kNumberedSequences[static_cast<size_t>(index)];
      auto* caption = new QLabel(QString::fromUtf8(sequence.Caption), this);
      auto* field = new TDbEdit(this);
      field->setObjectName(QString::fromLatin1(sequence.QueColumn));
      field->setReadOnly(true);
      field->SetDataSource(source_);
      field->SetDataField(QString::fromLatin1(sequence.QueColumn));
      grid->addWidget(caption, row * 2, column);
      grid->addWidget(field, row * 2 + 1, column);
      Fields[static_cast<size_t>(index)] = field;
    }
  layout->addLayout(grid);
  BitBtn1 = new QPushButton(QString::fromUtf8("ปรับปัจจุบัน"), this);
  BitBtn1->setObjectName("BitBtn1");
  layout->addWidget(BitBtn1);

  connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
  connect(BitBtn2, &QPushButton::clicked, this, [this] { CloseWindow(); });
}

void Tcheck_head::FirstActivation() { model_->Open(); }

void Tcheck_head::BitBtn1Click() {
  // Declared before the adjustment so that its destructor restores the cursor also when Adjust
  // throws.
  TWaitCursor wait;
  // A failed adjustment is rolled back whole: the fields keep showing what `que` holds.
  model_->Adjust();
}

}  // namespace sdb::app
