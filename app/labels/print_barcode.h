// Tprint_barcode: the barcode label tool.  The user picks a product from the list (own
// connection "d_barcode" + suffix, read-only Query1 over product), sees its code as EAN-13 and
// Code 128 (Ean1, Ean2), ticks the positions of a sheet size and prints one of the six sheets
// (label_sheet.h) through a preview.  The tool writes nothing to the database.
//
// Rules (LabelCodeProblem, TakeLabelMargins) are free functions; the window forwards its
// handlers to them.  A print hands over, in AppState(): LabelCode, LabelName, LabelPositions,
// LabelDottedLines, LabelShowName, LabelNameAlignment and the margins LabelTop / LabelLeft (the
// slips' PrnTop / PrnLeft stay as the settings row gave them).  Both margins are converted
// before anything is handed over: a margin that is no number raises EConvertError (the
// handler shows it) and nothing changes.  Handlers run through RunHandler.  UI thread only.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <array>
#include <utility>

#include "app/labels/barcode_view.h"
#include "app/labels/label_sheet.h"
#include "app/platform/mdi_child_window.h"

namespace sdb {
class TSDBDataSource;
class TSDBQuery;
}  // namespace sdb

namespace sdb::app {

class TDatasetTableModel;

// Empty when sheets of `symbology` print `code`; else the message: the length first (EAN-13
// exactly 13 characters; Code 128 2, 4, 6, 8, 10 or 12), then the characters
// (BarcodeCodeProblem).
QString LabelCodeProblem(TBarcodeSymbology symbology, const QString& code);

// The margin texts as millimetres, (top, left).  Raises EConvertError for a text that is no
// decimal number.
std::pair<double, double> TakeLabelMargins(const QString& top, const QString& left);

// A radio group: a framed set of exclusive choices numbered from 0.
class TLabelRadioGroup : public QGroupBox {
 public:
  TLabelRadioGroup(const char* name, const QString& caption, const QStringList& items, int columns,
                   int index, QWidget* parent);
  int ItemIndex() const { return buttons_.checkedId(); }
  void SetItemIndex(int index);
  QButtonGroup& Buttons() { return buttons_; }

 private:
  QButtonGroup buttons_;
};

class Tprint_barcode : public TMdiChildWindow {
  Q_OBJECT

 public:
  explicit Tprint_barcode(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~Tprint_barcode() override;

  // Handlers.
  void RadioGroup6Click();
  void Edit5Enter();
  void DBGrid1CellClick(int row);
  void Edit1Exit();
  // The print buttons: the sheet `kind` from the ticks of its page.
  void PrintSheet(TLabelSheetKind kind);

  // Check box CheckBox<number>, 1 to 84.
  QCheckBox* CheckBox(int number) const { return check_boxes_.at(static_cast<size_t>(number - 1)); }
  TSDBQuery& Query1() const { return *query_; }

  QTabWidget* PageControl1;
  QWidget *Tab_Data, *TabSheet5, *TabSheet1, *TabSheet2;
  QLineEdit *Edit1, *Edit4, *Edit2, *Edit3, *Edit5;
  BarcodeView *Ean1, *Ean2;
  TLabelRadioGroup *RadioGroup1, *RadioGroup2, *RadioGroup3, *RadioGroup4, *RadioGroup6;
  QTableView* DBGrid1;
  QPushButton *Button1, *Button6, *Button2, *Button7, *Button3, *Button4;

 protected:
  void FirstActivation() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OpenList();
  void TakeCurrentProduct();

  TSDBQuery* query_ = nullptr;
  TSDBDataSource* source_ = nullptr;
  TDatasetTableModel* list_model_ = nullptr;
  std::array<QCheckBox*, 84> check_boxes_{};
};

}  // namespace sdb::app
