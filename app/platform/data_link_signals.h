// TDataLinkSignals: a dataset's changes as Qt signals, through a TSDBDataLink on a data source.
// Windows connect their data-change handlers (the current record moved, a field was written,
// the state changed) to it instead of polling the dataset.
//
// TQuietDataSetScope: while a grid reads rows it moves its dataset and puts it back; the
// signals of that dataset stay silent meanwhile (the current record is the same afterwards).
// A window also silences a dataset while it reopens, refreshes or changes it, so that its
// handlers do not run on every step; the rows may differ afterwards, so what shows them (a
// grid) asks to be told when the last scope of the dataset ends (AfterQuiet) and shows the
// rows then.
//
// Borrows the data source; a data source that goes first unlinks itself.  UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "engine/access/data_source.h"

namespace sdb::app {

// Silences the links of `dataset` while it lives (nestable).
class TQuietDataSetScope {
 public:
  enum TKind {
    kRowsMayChange,  // a reopen, refresh or change: what shows the rows reads them again after
    kRowsKept,       // a read that walks the rows and puts the dataset back as it was
  };
  explicit TQuietDataSetScope(const TSDBDataSetBase* dataset, TKind kind = kRowsMayChange);
  ~TQuietDataSetScope();
  TQuietDataSetScope(const TQuietDataSetScope&) = delete;
  TQuietDataSetScope& operator=(const TQuietDataSetScope&) = delete;
  static bool IsQuiet(const TSDBDataSetBase* dataset);
  // True while a scope of `dataset` may change its rows.
  static bool RowsMayChange(const TSDBDataSetBase* dataset);
  // Runs `action` once when the last scope of `dataset` ends (one action per `owner` and
  // dataset: a later call replaces it).  Nothing runs for an owner that cancelled.
  static void AfterQuiet(const TSDBDataSetBase* dataset, const void* owner,
                         std::function<void()> action);
  static void CancelAfterQuiet(const void* owner);

 private:
  const TSDBDataSetBase* dataset_;
  TKind kind_;
};

class TDataLinkSignals : public QObject {
  Q_OBJECT

 public:
  explicit TDataLinkSignals(TSDBDataSource* source = nullptr, QObject* parent = nullptr);
  ~TDataLinkSignals() override;

  void SetDataSource(TSDBDataSource* source);
  TSDBDataSource* DataSource() const;
  TSDBDataSetBase* DataSet() const;

 signals:
  // The current record, the dataset's rows or its layout changed (a DataChange with no field).
  void currentRowChanged();
  // A field of the current record was written.
  void fieldChanged(const QString& field_name);
  // Opened, closed, edit, insert or browse.
  void stateChanged();

 private:
  class Link;
  std::unique_ptr<Link> link_;
};

}  // namespace sdb::app
