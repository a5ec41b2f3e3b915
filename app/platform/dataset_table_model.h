// TDatasetTableModel: a grid's rows over the dataset of a TSDBDataSource.
//
// The rows are the dataset's records (RecordCount); the columns the fields named (data,
// calculated or lookup fields alike: a calculated column is a calculated field of the dataset,
// computed by its OnCalcFields), or every visible field.  Only the rows a view asks for are
// read, a block around the row at a time (the dataset goes to the block's record number, reads
// forward and returns to its current record, its links silent meanwhile), and kept as display
// texts until the dataset changes; a grid over 100,000 rows reads the few dozen it shows.  Rows
// are read only while the dataset browses: during an edit the rows already read are shown.
// A dataset reopened, refreshed or changed inside a window's TQuietDataSetScope is read again
// when the scope ends, so the grid shows its rows after every such change.
//
// The current row follows the dataset (currentRowChanged) and SetCurrentRow moves the dataset
// (through RunHandler: an error is the default error box).  Texts are code page 874, shown as
// QString; a column may have a formatter of its own (money, dates).
//
// A view shown through ShowGrid and its dataset keep one current row both ways: every change
// of the view's current row (a click, the arrow keys, a program's setCurrentIndex, all through
// its selection model) moves the dataset there before the view's clicked or activated signals
// come, so a button or a handler acting on "the current record" acts on the row the user sees
// chosen; a move of the dataset (a Locate, a navigator, a reopen) makes its row the view's
// current one.  While the dataset does not browse (an edit or insert open on it), or while the
// window's move gate (SetMoveGate) says no, the view goes back to the dataset's row instead.
//
// A grid is described once, as a list of TGridColumn (field, header, text, room), and shown
// through ShowGrid, which keeps the widths also when the rows are read again:
//
//   model_ = new TDatasetTableModel(source, {{"PRO_NO", "รหัส", {}, {120}}, {"PRO_NAME", "ชื่อ"}},
//   this); ShowGrid(*grid, *model_);
//
// Borrows the data source; UI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "engine/access/data_source.h"

class QTableView;

namespace sdb::app {

// The room a grid column is given: a width of its own, or the room the view's style needs to
// draw the widest text the column can show whole in a cell beside its caption.  The rest
// column (one at most) also takes what the others leave of the view's width: it holds the text
// that gains most from room, a name, and the grid stays as wide as the view.
struct TColumnRoom {
  int Width = 0;     // pixels; 0: as `Widest` needs, or the view's default without it
  QString Widest{};  // the widest text the column shows
  bool Rest = false;
};

// One column of a grid.
struct TGridColumn {
  QString Field;                                      // the dataset's field shown
  QString Header;                                     // empty: the field's display name
  std::function<QString(const TSDBField&)> Format{};  // empty: the field's own text
  TColumnRoom Room{};
};
using TGridColumns = std::vector<TGridColumn>;

class TDatasetTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using TFormatter = std::function<QString(const TSDBField&)>;

  // Columns: the fields named in `field_names`, or every visible field when empty.
  explicit TDatasetTableModel(TSDBDataSource* source, QStringList field_names,
                              QObject* parent = nullptr);
  // Columns as described; every visible field when the list is empty.
  explicit TDatasetTableModel(TSDBDataSource* source,
                              std::initializer_list<TGridColumn> columns = {},
                              QObject* parent = nullptr);
  ~TDatasetTableModel() override;

  void SetDataSource(TSDBDataSource* source);
  void SetFieldNames(const QStringList& field_names);
  // The grid described afresh: fields, headers, texts and widths together.
  void SetColumns(const TGridColumns& columns);
  // Header of column `column` (default: the field's display name): for a header that changes
  // with what the window shows.
  void SetHeader(int column, const QString& text);
  void SetFormatter(int column, TFormatter formatter);
  // The room described for `column` (nothing described: the view's default width).
  TColumnRoom ColumnRoom(int column) const;
  // Rows read per block (at least 1).
  void SetBlockSize(int rows) { block_size_ = rows < 1 ? 1 : rows; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // The dataset's current record as a row; -1 when none.
  int CurrentRow() const;
  // Moves the dataset to `row`.
  void SetCurrentRow(int row);
  // A window's say on whether a change of the view's current row may move the dataset now (a
  // window in its own add or edit state keeps the record it works on); empty: always.
  void SetMoveGate(std::function<bool()> gate) { move_gate_ = std::move(gate); }
  // The view's current row became `row`: the dataset goes there when it may (true); false
  // when the dataset stays where it is (the view is to go back to CurrentRow()).
  bool ViewMovedTo(int row);
  // Records read into the model so far (tests).
  int64_t RowsRead() const { return rows_read_; }

 signals:
  void currentRowChanged(int row);

 private:
  class Link;
  friend class Link;

  void Reset();
  void ScrollOrRecordChanged(bool field_change);
  // The dataset still has the rows counted when they were last read.
  bool SameRowCount() const;
  TSDBField* ColumnField(int column) const;
  QString Text(const TSDBField& field, int column) const;
  // Reads the block of `row` into the cache; false when the dataset cannot move now.
  bool ReadBlock(int row) const;

  std::unique_ptr<Link> link_;
  QStringList field_names_;
  QStringList columns_;  // the field names shown
  std::map<int, QString> headers_;
  std::map<int, TFormatter> formatters_;
  std::map<int, TColumnRoom> rooms_;
  int block_size_ = 32;
  std::function<bool()> move_gate_;
  mutable int row_count_ = -1;  // -1: ask the dataset
  mutable std::map<int, std::vector<QString>> rows_;
  mutable int64_t rows_read_ = 0;
  mutable bool reading_ = false;
  bool moving_ = false;  // SetCurrentRow is moving the dataset
};

// `view` shows `model` with the columns' rooms described (HoldColumns), keeps its current row
// and the dataset's one (above), and paints its column captions whole whenever the header
// grows.
void ShowGrid(QTableView& view, TDatasetTableModel& model);

// The width a column of `view` needs to draw `text` whole in a cell: what the view's style
// lays out for an item of that text in the view's font, and the grid line beside the cell.
int CellWidthToHold(const QTableView& view, const QString& text);
// Gives `view`'s columns the room `room` describes for each (by column number), now and again
// whenever its model is reset (a view forgets its column widths then) or the view changes its
// width.  A column given no room keeps the width it has.
void HoldColumns(QTableView& view, std::function<TColumnRoom(int column)> room);

}  // namespace sdb::app
