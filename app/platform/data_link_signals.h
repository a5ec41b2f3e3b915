// TDataLinkSignals: a dataset's changes as Qt signals, through a TSDBDataLink on a data source.
// Windows connect their data-change handlers (the current record moved, a field was written,
// the state changed) to it instead of polling the dataset.
//
// TQuietDataSetScope: while a grid reads rows it moves its dataset and puts it back; the
// signals of that dataset stay silent meanwhile (the current record is the same afterwards).
//
// Borrows the data source; a data source that goes first unlinks itself.  UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "engine/access/data_source.h"

namespace sdb::app {

// Silences the links of `dataset` while it lives (nestable).
class TQuietDataSetScope {
 public:
  explicit TQuietDataSetScope(const TSDBDataSetBase* dataset);
  ~TQuietDataSetScope();
  TQuietDataSetScope(const TQuietDataSetScope&) = delete;
  TQuietDataSetScope& operator=(const TQuietDataSetScope&) = delete;
  static bool IsQuiet(const TSDBDataSetBase* dataset);

 private:
  const TSDBDataSetBase* dataset_;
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
