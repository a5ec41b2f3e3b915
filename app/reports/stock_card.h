// TrStock_Card: the stock-card window over TStockCardModel.  The current month by default
// (Picker1's calendar couples Picker2), a product box (ComboBox1: an empty item, then every
// moved code; typed codes stand), "ประมวลผล" (SpeedButton1) runs the card and from then on
// every close-up of the product list runs it again, "พิมพ์" (SpeedButton3) prints the card
// straight to the printer when the period has rows, "เลิก" (SpeedButton2) closes.  Label7 the
// brought-forward balance, Label4 the closing balance.
//
// The hourglass and the hidden processing button come back on every path, an engine error
// included (its message is the default error box).  User-interface thread only.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <memory>

#include "app/reports/report_window.h"
#include "app/reports/stock_card_model.h"

namespace sdb::app {

class TrStock_Card : public TReportWindow {
  Q_OBJECT

 public:
  explicit TrStock_Card(QWidget* parent = nullptr);
  ~TrStock_Card() override;

  void SpeedButton1Click();  // processing
  void ComboBox1CloseUp();
  void DBGrid1CellClick();
  void SpeedButton3Click();  // print
  // The printed card over the current listing (also for tests and PDFs).
  void BuildLayout(TReportLayout& layout);

  TStockCardModel& Model() { return *model_; }

  QComboBox* ComboBox1;
  QLabel* Label7;  // brought forward
  QLabel* Label4;  // closing
  QPushButton* SpeedButton3;

 protected:
  void StatementLines(TSDBSQLLines& sql) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void RunStockCard();

  std::unique_ptr<TStockCardModel> model_;
  bool processed_once_ = false;
};

void RegisterStockCardWindow();

}  // namespace sdb::app
