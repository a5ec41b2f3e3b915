// Scope guards of the report windows' processing: the hourglass and the hidden processing
// button while a statement runs, and a grid that does not follow the cursor while the totals
// walk the result.  Each gives back what it took when its scope ends, an engine error included,
// so no path leaves the window without its button or with the hourglass.
// User-interface thread only.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "engine/access/data_source.h"

namespace sdb::app {

class TReportBusy {
 public:
  // `button` (may be null) is hidden and shown again as it was; `window` (may be null) gets
  // `caption` back at the end (the processing caption never outlives the processing).
  explicit TReportBusy(QPushButton* button, QWidget* window = nullptr, const QString& caption = {})
      : button_(button), window_(window), caption_(caption) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (button_ != nullptr) {
      was_visible_ = !button_->isHidden();
      button_->setVisible(false);
    }
  }
  ~TReportBusy() {
    if (button_ != nullptr) button_->setVisible(was_visible_);
    if (window_ != nullptr) window_->setWindowTitle(caption_);
    QApplication::restoreOverrideCursor();
  }
  TReportBusy(const TReportBusy&) = delete;
  TReportBusy& operator=(const TReportBusy&) = delete;

 private:
  QPointer<QPushButton> button_;
  QPointer<QWidget> window_;
  QString caption_;
  bool was_visible_ = true;
};

// The data source off (its grid does not follow the cursor) for the life of the object; on
// again at the end, which redraws the grid once.
class TGridSourceOff {
 public:
  explicit TGridSourceOff(TSDBDataSource& source) : source_(source) { source_.SetEnabled(false); }
  ~TGridSourceOff() { source_.SetEnabled(true); }
  TGridSourceOff(const TGridSourceOff&) = delete;
  TGridSourceOff& operator=(const TGridSourceOff&) = delete;

 private:
  TSDBDataSource& source_;
};

}  // namespace sdb::app
