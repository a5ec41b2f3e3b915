// TReportWindow: the frame of every report window.  A child window with its own connection
// (Database1: its alias with an instance suffix, so two windows of one report never share a
// connection or a result), read-only queries run outside transactions, two date pickers for the
// period, a processing button, report buttons that preview a layout over the window's open
// result, a grid (DBGrid1) and the report's totals.
//
// Lifecycle: created (default period: today, or the current month), set up at the first
// activation (the kind text into Tag, captions by kind, report buttons unavailable), processed
// (rows and totals; report buttons as the report decides), closed (queries and Database1 closed,
// window freed).  A derived report gives its statement lines, parameters and totals.
//
// Errors: an engine error while preparing or opening ends the handler and shows the default
// error box; the grid stays empty and the window usable until the next processing.
// User-interface thread only.
#pragma once

#include <QDateEdit>
#include <QPushButton>
#include <QString>
#include <QTableView>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/dataset_table_model.h"
#include "app/platform/mdi_child_window.h"
#include "app/platform/report/report_layout.h"
#include "app/platform/thai_date_edit.h"
#include "engine/access/data_source.h"
#include "engine/access/query/query.h"

class QCloseEvent;
class QLabel;

namespace sdb::app {

enum class TDefaultPeriod {
  kToday,         // both pickers today
  kCurrentMonth,  // the first and the last day of today's month; Picker1 couples Picker2
};

class TReportWindow : public TMdiChildWindow {
  Q_OBJECT

 public:
  // `alias`: the connection's alias before its suffix ("d_lod").  The connection settings come
  // from the shared state.
  TReportWindow(const QString& object_name, std::string_view alias, TDefaultPeriod period,
                QWidget* parent = nullptr);
  ~TReportWindow() override;

  // --- Handlers ------------------------------------------------------------------------------
  // The processing button: take the period, build and run the statement, walk the totals.
  // A typing left in a picker is taken first; one that names no day stops the processing
  // (told by the picker, which keeps the focus).
  void Process();
  // Picker1's calendar closed: Picker2 to the last day of Picker1's month (current-month
  // windows only).
  void Picker1CloseUp();
  // Closes the window's queries and its connection (the window is freed with its sub-window).
  void FormClose();

  // --- State ---------------------------------------------------------------------------------
  int Tag = 0;  // the report kind
  bool Processed() const { return processed_; }
  // The period texts last taken from the pickers ("dd/mm/yyyy", Buddhist-era year).
  const QString& PeriodFrom() const { return period_from_; }
  const QString& PeriodTo() const { return period_to_; }
  // Sets a picker to the day of a date text.
  static void SetPicker(QDateEdit& picker, const QString& date_text);
  static QString PickerText(const QDateEdit& picker);

  TSDBDatabase* Database1;
  TSDBQuery* Query1;  // the main result
  TSDBDataSource* DataSource1;
  TThaiDateEdit* Picker1;
  TThaiDateEdit* Picker2;
  // The captions before the pickers (empty and hidden until a report names them).
  QLabel* PickerCaption1;
  QLabel* PickerCaption2;
  QPushButton* ProcessButton;  // "ประมวลผล"
  QPushButton* CloseButton;    // "เลิก"
  QTableView* DBGrid1;
  TDatasetTableModel* GridModel;
  std::vector<QPushButton*> ReportButtons;

 protected:
  // The kind text the menu set (converted to Tag at the first activation); null: none.
  virtual const QString* KindText() const { return nullptr; }
  // Captions, titles and initial choices by kind (first activation).
  virtual void SetUpByKind() {}
  // The statement's lines, in order (the query's text is cleared before).
  virtual void StatementLines(TSDBSQLLines& sql) = 0;
  // Parameters besides mBegin and mEnd, as strings.
  virtual void SetParameters(TSDBQuery& /*query*/) {}
  // Totals: cleared, one call per row of the result, then shown.
  virtual void ClearTotals() {}
  virtual void AddToTotals(TSDBQuery& /*query*/) {}
  virtual void ShowTotals() {}
  // Whether the report buttons may be pressed once processed (default: always).
  virtual bool ReportButtonsAvailable() { return true; }

  // Names the two pickers by captions placed before each of them.
  void SetPickerCaptions(const QString& from, const QString& to);
  // Takes the typings left in the pickers: false when one named no day (told; focus there).
  bool TakePickerTypings();
  // A report button (hidden until a processing allows it).
  QPushButton* AddReportButton(const QString& object_name, const QString& caption,
                               std::function<void()> handler);
  // The report conventions on a layout: Letter (landscape when asked), millimetres, 10 mm
  // margins, first-page header and last-page footer, over Query1.
  void PrepareLayout(TReportLayout& layout, bool landscape = false);
  // "หน้า" and the page number, right-aligned in a box of `band`.
  static void AddPageNumber(TReportBand& band, double left, double top, double width = 30);
  // The modal preview of `layout` (printing from it); returns when it closes.
  void PreviewLayout(TReportLayout& layout);

  void FirstActivation() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowReportButtons();

  TDefaultPeriod default_period_;
  bool processed_ = false;
  bool closed_ = false;
  QString period_from_, period_to_;
};

}  // namespace sdb::app
