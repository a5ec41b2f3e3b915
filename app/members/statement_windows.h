// The account statements: the movements of the prepaid accounts (table `bank`) with their net
// total, over all accounts (Trep_statement_all) or one account (Trep_statement_acc).  Both are
// report windows on the shared frame: own connection, read only, nothing written.
//
// The statement: kind "ฝาก" (FG_TRAN "0"), "ถอน" ("1"), "สินค้า" ("2") or "ทั้งหมด" (every
// kind but "3"); a range from the first picker's day up to and including the day after the
// second picker's day at midnight (date-time parameters against TRAN_DATE); one account by a
// parameter, so a typed number with quotes or ";" only finds its own rows.  Rows in movement
// time order.
//
// Net total: deposits minus withdrawals and sales ("1" and "2"); other kinds count nothing.
// Exact: each AMOUNT is read as whole ten-thousandths.
//
// Errors: an engine error while running ends the handler and shows the default error box.
// User-interface thread only.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <string>

#include "app/platform/search_panel.h"
#include "app/reports/report_rules.h"
#include "app/reports/report_tables.h"
#include "app/reports/report_window.h"

namespace sdb::app {

// The kind text of a movement: "ฝาก" for "0", "ถอน" for "1", "สินค้า" for any other.
QString MovementKindText(const QString& fg_tran);

// What both statement windows share.
class TStatementWindow : public TReportWindow {
  Q_OBJECT

 public:
  enum class TKind { kDeposit, kWithdrawal, kGoods, kAll };  // the order of the choice

  TStatementWindow(const QString& object_name, std::string_view alias, bool one_account,
                   QWidget* parent = nullptr);

  // Builds and opens the statement, walks the net total, shows the report buttons when the
  // result has rows.
  void RunStatement();
  // "กำหนด" (true) shows the pickers; "ทั้งหมด" hides them.
  void SetRanged(bool ranged);
  bool Ranged() const { return RangeButton->isChecked(); }
  void SetKind(TKind kind);
  TKind Kind() const;
  // The net total as shown ("###,###,##0.00").
  QString TotalText() const { return total_.Format("###,###,##0.00"); }
  // The period line of the reports: "รายการทั้งหมด" or "ตั้งแต่วันที่ … ถึงวันที่ …".
  QString PeriodLine() const;
  // Previews report 1 or 2.
  void PreviewReport(int report);

  QGroupBox* RadioGroup1;  // " ประเภท "
  QRadioButton* KindButtons[4];
  QGroupBox* RadioGroup2;  // " กำหนดช่วงเวลา "
  QRadioButton* RangeButton;
  QRadioButton* AllDatesButton;
  QLabel* Picker1Label;  // "ตั้งแต่วันที่"
  QLabel* Picker2Label;  // "ถึงวันที่"
  QPushButton* Report1;  // "รายงาน 1"
  QPushButton* Report2;  // "รายงาน 2"
  QLabel* TotalLabel;    // the on-screen total (one account only)

 protected:
  void FirstActivation() override;
  void StatementLines(TSDBSQLLines& sql) override;
  // The account condition's parameter (one account).
  virtual void SetAccountParameter(TSDBQuery& /*query*/) {}
  // The account texts of a report's page header (one account).
  virtual void AccountTexts(TRunTimeTexts& /*texts*/, int /*report*/) {}

 private:
  bool one_account_;
  TFixed4Sum total_;
};

class Trep_statement_all : public TStatementWindow {
  Q_OBJECT

 public:
  explicit Trep_statement_all(QWidget* parent = nullptr);
};

class Trep_statement_acc : public TStatementWindow {
  Q_OBJECT

 public:
  explicit Trep_statement_acc(QWidget* parent = nullptr);
  ~Trep_statement_acc() override;

  // "ชื่อบัญชี  " + the account's name, or shows "ไม่พบรายการนี้..." and answers an empty text.
  // The number is a parameter.
  QString AccountName(const QString& number);
  // Enter in the account entry: the name label and both report name texts, then the statement.
  void AccountEntered();

  // --- The search panel ("ค้นหา") -------------------------------------------------------------
  // Opens the panel: the entry emptied and focused, the accounts by number or by name.
  void SearchClick();
  void SetSearchByName(bool by_name);
  // Enter in the search entry: the grid to the first account whose number (or name) begins
  // with the entry; false when none does (the grid stays).
  bool SearchEntered();
  // Enter or a click in the search grid: the row's number (or name) into the search entry.
  void SearchGridPicked();
  // "กลับ": the grid row's number into the account entry, the name texts, the statement.
  void BackClick();

  TSearchPanel* SearchPanel;
  QRadioButton* SearchByNumber;  // " ค้นหาโดย ": "เลขบัญชี"
  QRadioButton* SearchByName;    // "ชื่อบัญชี"
  QLabel* SearchPrompt;
  QLineEdit* SearchEdit;
  QTableView* SearchGrid;
  QPushButton* BackButton;  // "กลับ"

  QLineEdit* Edit1;                  // "เลขบัญชี"
  QLabel* NameLabel;                 // beside the entry
  QPushButton* SearchButton;         // "ค้นหา"
  QString ReportName1, ReportName2;  // the name texts of the two report headers

 protected:
  void FirstActivation() override;
  void SetAccountParameter(TSDBQuery& query) override;
  void AccountTexts(TRunTimeTexts& texts, int report) override;

 private:
  void FillNames(const QString& number);

  TSDBQuery* name_query_;    // AccountName's
  TSDBQuery* search_query_;  // the search panel's accounts
  TSDBDataSource* search_source_;
};

// Registers "Trep_statement_all" and "Trep_statement_acc" for the main menu.
void RegisterStatementWindows();

}  // namespace sdb::app
