#include "app/platform/dataset_table_model.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>
#include <algorithm>

#include "app/platform/data_link_signals.h"
#include "app/platform/handler_guard.h"
#include "app/platform/text_bridge.h"
#include "engine/access/dataset_base.h"
#include "engine/access/field.h"

namespace sdb::app {

namespace {
// Blocks kept before the cache starts afresh.
constexpr size_t kBlocksKept = 8;
}  // namespace

class TDatasetTableModel::Link : public TSDBDataLink {
 public:
  explicit Link(TDatasetTableModel& model) : model_(model) {}

 protected:
  void ActiveChanged() override { Changed(); }
  void DataSetChanged() override { Changed(); }
  void LayoutChanged() override { Changed(); }
  void DataSetScrolled(int /*distance*/) override {
    if (!Quiet()) model_.ScrollOrRecordChanged(false);
  }
  void RecordChanged(const TSDBField* /*field*/) override {
    if (!Quiet()) model_.ScrollOrRecordChanged(true);
  }

 private:
  // Silent for the model's own reading and for a walk that keeps the rows.  A window that
  // reopens, refreshes or changes the dataset quietly may leave other rows and another current
  // record: the rows are read again once the dataset speaks again.
  bool Quiet() {
    if (model_.reading_) return true;
    const TSDBDataSetBase* dataset = DataSet();
    if (!TQuietDataSetScope::IsQuiet(dataset)) return false;
    if (TQuietDataSetScope::RowsMayChange(dataset)) {
      TDatasetTableModel* model = &model_;
      TQuietDataSetScope::AfterQuiet(dataset, model, [model] { model->Reset(); });
    }
    return true;
  }
  void Changed() {
    if (Quiet()) return;
    // The dataset moved to the row the view chose: its rows are the ones shown, and a reset
    // would take from the view the press of the click that chose the row (no clicked()).
    if (model_.moving_ && model_.SameRowCount())
      model_.ScrollOrRecordChanged(false);
    else
      model_.Reset();
  }
  TDatasetTableModel& model_;
};

TDatasetTableModel::TDatasetTableModel(TSDBDataSource* source, QStringList field_names,
                                       QObject* parent)
    : QAbstractTableModel(parent),
      link_(std::make_unique<Link>(*this)),
      field_names_(std::move(field_names)) {
  SetDataSource(source);
}

TDatasetTableModel::TDatasetTableModel(TSDBDataSource* source,
                                       std::initializer_list<TGridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<Link>(*this)) {
  link_->SetDataSource(source);
  SetColumns(TGridColumns(columns));
}

TDatasetTableModel::~TDatasetTableModel() { TQuietDataSetScope::CancelAfterQuiet(this); }

void TDatasetTableModel::SetDataSource(TSDBDataSource* source) {
  link_->SetDataSource(source);
  Reset();
}

void TDatasetTableModel::SetFieldNames(const QStringList& field_names) {
  field_names_ = field_names;
  Reset();
}

void TDatasetTableModel::SetColumns(const TGridColumns& columns) {
  field_names_.clear();
  headers_.clear();
  formatters_.clear();
  rooms_.clear();
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    const TGridColumn& column = columns[i];
    field_names_.push_back(column.Field);
    if (!column.Header.isEmpty()) headers_[i] = column.Header;
    if (column.Format) formatters_[i] = column.Format;
    if (column.Room.Width > 0 || !column.Room.Widest.isEmpty()) rooms_[i] = column.Room;
  }
  Reset();
}

TColumnRoom TDatasetTableModel::ColumnRoom(int column) const {
  const auto room = rooms_.find(column);
  return room == rooms_.end() ? TColumnRoom{} : room->second;
}

void TDatasetTableModel::SetHeader(int column, const QString& text) {
  headers_[column] = text;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void TDatasetTableModel::SetFormatter(int column, TFormatter formatter) {
  formatters_[column] = std::move(formatter);
  Reset();
}

void TDatasetTableModel::Reset() {
  beginResetModel();
  rows_.clear();
  row_count_ = -1;
  columns_.clear();
  TSDBDataSetBase* dataset = link_->DataSet();
  if (!field_names_.isEmpty()) {
    columns_ = field_names_;
  } else if (dataset != nullptr && dataset->Active()) {
    for (int32_t i = 0; i < dataset->FieldCount(); ++i)
      if (dataset->Fields(i).Visible)
        columns_.push_back(QString::fromStdString(dataset->Fields(i).FieldName()));
  }
  endResetModel();
  emit currentRowChanged(CurrentRow());
}

void TDatasetTableModel::ScrollOrRecordChanged(bool field_change) {
  const int row = CurrentRow();
  if (field_change && row >= 0) {
    rows_.erase(row);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return;
  }
  emit currentRowChanged(row);
}

int TDatasetTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  if (row_count_ < 0) {
    row_count_ = 0;
    TSDBDataSetBase* dataset = link_->DataSet();
    if (dataset != nullptr && dataset->Active()) {
      try {
        row_count_ = static_cast<int>(dataset->RecordCount());
      } catch (const std::exception&) {
        row_count_ = 0;
      }
    }
  }
  return row_count_;
}

bool TDatasetTableModel::SameRowCount() const {
  TSDBDataSetBase* dataset = link_->DataSet();
  if (row_count_ < 0 || dataset == nullptr || !dataset->Active()) return false;
  try {
    return dataset->RecordCount() == row_count_;
  } catch (const std::exception&) {
    return false;
  }
}

int TDatasetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

TSDBField* TDatasetTableModel::ColumnField(int column) const {
  TSDBDataSetBase* dataset = link_->DataSet();
  if (dataset == nullptr || column < 0 || column >= columns_.size()) return nullptr;
  return dataset->FindField(columns_.at(column).toStdString());
}

QString TDatasetTableModel::Text(const TSDBField& field, int column) const {
  const auto formatter = formatters_.find(column);
  if (formatter != formatters_.end()) return formatter->second(field);
  return FromCp874(field.AsString());
}

QVariant TDatasetTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const int row = index.row();
  auto cached = rows_.find(row);
  if (cached == rows_.end() && ReadBlock(row)) cached = rows_.find(row);
  if (cached != rows_.end()) {
    const auto& texts = cached->second;
    return index.column() < static_cast<int>(texts.size()) ? QVariant(texts[index.column()])
                                                           : QVariant();
  }
  // Not readable now (an edit in progress): the current record shows its live values.
  if (row == CurrentRow())
    if (TSDBField* field = ColumnField(index.column())) {
      try {
        return Text(*field, index.column());
      } catch (const std::exception&) {
      }
    }
  return {};
}

QVariant TDatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  const auto header = headers_.find(section);
  if (header != headers_.end()) return header->second;
  if (const TSDBField* field = ColumnField(section))
    return QString::fromStdString(field->DisplayName());
  return section < columns_.size() ? QVariant(columns_.at(section)) : QVariant();
}

int TDatasetTableModel::CurrentRow() const {
  TSDBDataSetBase* dataset = link_->DataSet();
  if (dataset == nullptr || !dataset->Active() || dataset->IsEmpty()) return -1;
  try {
    const int64_t rec_no = dataset->RecNo();
    return rec_no > 0 ? static_cast<int>(rec_no - 1) : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

void TDatasetTableModel::SetCurrentRow(int row) {
  TSDBDataSetBase* dataset = link_->DataSet();
  if (dataset == nullptr || !dataset->Active() || row < 0 || row == CurrentRow()) return;
  moving_ = true;
  RunHandler([&] { dataset->SetRecNo(row + 1); });
  moving_ = false;
}

bool TDatasetTableModel::ViewMovedTo(int row) {
  TSDBDataSetBase* dataset = link_->DataSet();
  if (dataset == nullptr || !dataset->Active() || row < 0 || reading_) return true;
  if (row == CurrentRow()) return true;
  if (dataset->State() != TDataSetState::dsBrowse || (move_gate_ && !move_gate_())) return false;
  SetCurrentRow(row);
  return CurrentRow() == row;
}

bool TDatasetTableModel::ReadBlock(int row) const {
  TSDBDataSetBase* dataset = link_->DataSet();
  if (reading_ || dataset == nullptr || dataset->State() != TDataSetState::dsBrowse ||
      dataset->IsEmpty() || row < 0 || row >= rowCount())
    return false;
  if (rows_.size() >= kBlocksKept * static_cast<size_t>(block_size_)) rows_.clear();
  reading_ = true;
  std::vector<TSDBField*> fields;
  for (int column = 0; column < columns_.size(); ++column) fields.push_back(ColumnField(column));

  // The dataset's own scroll events belong to moves the user makes, not to the grid's reading.
  TSDBDataSetBase::TNotifyEvent before_scroll = std::move(dataset->BeforeScroll);
  TSDBDataSetBase::TNotifyEvent after_scroll = std::move(dataset->AfterScroll);
  dataset->BeforeScroll = nullptr;
  dataset->AfterScroll = nullptr;
  bool ok = true;
  {
    TQuietDataSetScope quiet(dataset, TQuietDataSetScope::kRowsKept);
    dataset->DisableControls();
    TBookmark current;
    try {
      current = dataset->GetBookmark();
      const int first = row - row % block_size_;
      dataset->SetRecNo(first + 1);
      for (int r = first; r < first + block_size_; ++r) {
        std::vector<QString> texts;
        texts.reserve(fields.size());
        for (size_t column = 0; column < fields.size(); ++column)
          texts.push_back(fields[column] != nullptr
                              ? Text(*fields[column], static_cast<int>(column))
                              : QString());
        rows_[r] = std::move(texts);
        ++rows_read_;
        dataset->Next();
        if (dataset->Eof()) break;
      }
    } catch (const std::exception&) {
      ok = false;
    }
    try {
      if (!current.IsEmpty()) dataset->GotoBookmark(current);
    } catch (const std::exception&) {
      ok = false;
    }
    dataset->EnableControls();
  }
  dataset->BeforeScroll = std::move(before_scroll);
  dataset->AfterScroll = std::move(after_scroll);
  reading_ = false;
  return ok;
}

namespace {

// `view`'s current row made `row`, its column kept (the first when it had none).
void ShowCurrentRow(QTableView& view, TDatasetTableModel& model, int row) {
  if (view.model() != &model || row < 0 || row >= model.rowCount()) return;
  const QModelIndex current = view.currentIndex();
  if (current.isValid() && current.row() == row) return;
  const int column = current.isValid() ? current.column() : 0;
  if (column >= model.columnCount()) return;
  view.setCurrentIndex(model.index(row, column));
}

// Paints a part of a grid whole after it grows: its column captions, and the cells' area.  On an
// X display a header shown while its window is still being laid out (80 px wide) and then
// widened with the grid repaints only the part it had: the captions beyond it stay unpainted
// until the model is reset, which for an empty grid (a document without lines) does not happen
// until a row comes.  The cells' area of an empty grid opened over another window was reported
// keeping that window's picture the same way; it is repainted whole as well.
class TRepaintOnResize : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize)
      if (auto* widget = qobject_cast<QWidget*>(watched)) widget->update();
    return false;
  }
};

// `widget` repainted whole whenever it is resized; once however often a grid is shown.
void RepaintOnResize(QWidget* widget) {
  static const QString kName = QStringLiteral("RepaintOnResize");
  if (widget->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly) != nullptr) return;
  auto* filter = new TRepaintOnResize(widget);
  filter->setObjectName(kName);
  widget->installEventFilter(filter);
}

// Keeps the columns of a view at the room described for each.
class TColumnHolder : public QObject {
 public:
  TColumnHolder(QTableView& view, std::function<TColumnRoom(int)> room)
      : QObject(&view), view_(view), room_(std::move(room)) {
    view.viewport()->installEventFilter(this);
  }

  void Hold() {
    const QAbstractItemModel* model = view_.model();
    if (model == nullptr || holding_) return;
    holding_ = true;
    const QHeaderView* header = view_.horizontalHeader();
    int rest = -1;
    int rest_least = 0;
    int taken = 0;  // by the shown columns other than the rest column
    for (int column = 0; column < model->columnCount(); ++column) {
      const TColumnRoom room = room_(column);
      int width = room.Width;
      if (width <= 0 && !room.Widest.isEmpty())
        width = std::max(CellWidthToHold(view_, room.Widest), header->sectionSizeHint(column));
      if (room.Rest && rest < 0) {
        rest = column;
        rest_least = width;
        continue;
      }
      if (width > 0) view_.setColumnWidth(column, width);
      if (!view_.isColumnHidden(column)) taken += view_.columnWidth(column);
    }
    if (rest >= 0)
      view_.setColumnWidth(rest, std::max(rest_least, view_.viewport()->width() - taken));
    holding_ = false;
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Resize) Hold();
    return false;
  }

 private:
  QTableView& view_;
  std::function<TColumnRoom(int)> room_;
  bool holding_ = false;  // widths being set: the view's own resizes change nothing more
};

}  // namespace

int CellWidthToHold(const QTableView& view, const QString& text) {
  // As a view asks its style for an item's size: the text of one line in the view's font, laid
  // out with the style's text margins either side.
  QStyleOptionViewItem option;
  option.initFrom(&view);
  option.rect = QRect();
  option.font = view.font();
  option.fontMetrics = view.fontMetrics();
  option.features = QStyleOptionViewItem::HasDisplay;
  option.text = text;
  option.textElideMode = view.textElideMode();
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  QStyle* style = view.style();
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, &view) + 1;
  const int item =
      style->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view).width();
  // The laid-out width and the font's advance may round apart by a pixel: room for both.
  const int advance = option.fontMetrics.horizontalAdvance(text) + 2 * margin;
  return std::max(item, advance) + (view.showGrid() ? 1 : 0);
}

void HoldColumns(QTableView& view, std::function<TColumnRoom(int column)> room) {
  // One holder a view: the last description holds.
  static const QString kHolderName = QStringLiteral("ColumnHolder");
  delete view.findChild<QObject*>(kHolderName, Qt::FindDirectChildrenOnly);
  auto* holder = new TColumnHolder(view, std::move(room));
  holder->setObjectName(kHolderName);
  holder->Hold();
  // After the header's own handling of a reset, which sets every section to the default.
  QObject::connect(view.model(), &QAbstractItemModel::modelReset, holder,
                   [holder] { holder->Hold(); });
}

void ShowGrid(QTableView& view, TDatasetTableModel& model) {
  RepaintOnResize(view.horizontalHeader()->viewport());
  RepaintOnResize(view.viewport());
  view.setModel(&model);
  // The view's moves go to the dataset at once: a click's clicked() and the buttons after it
  // find the dataset on the row clicked.  A row the dataset may not go to now takes the view
  // back once the view has finished its own handling of the click or key.
  QObject::connect(view.selectionModel(), &QItemSelectionModel::currentRowChanged, &view,
                   [&view, &model](const QModelIndex& current) {
                     if (view.model() != &model || !current.isValid()) return;
                     if (model.ViewMovedTo(current.row())) return;
                     QTimer::singleShot(0, &view, [&view, &model] {
                       ShowCurrentRow(view, model, model.CurrentRow());
                     });
                   });
  QObject::connect(&model, &TDatasetTableModel::currentRowChanged, &view,
                   [&view, &model](int row) { ShowCurrentRow(view, model, row); });
  ShowCurrentRow(view, model, model.CurrentRow());
  HoldColumns(view, [&view, &model](int column) {
    return view.model() == &model ? model.ColumnRoom(column) : TColumnRoom{};
  });
}

}  // namespace sdb::app
