// The member reports, on the report-window frame (own connection, read only, nothing written):
//
// - TRep_Member: the members still members ("ยังอยู่") or no longer members ("สิ้นสุดแล้ว") at a
//   reference date, of one type or all, in one of five orders, names only or names and
//   addresses.  "รายงาน" runs the statement and previews the register layout.
// - TRep_Expire: the members whose membership ends on or before a date, in a grid; "พิมพ์"
//   previews the expiry layout.
// - TRep_Use / TRep_Accessory: the uses of group "1" products (one use per unit sold) by one
//   member or of one product, or by all, within the two dates, with the count of uses.
//
// Dates are compared and sorted as their key yyyymmdd (report_rules.h), so the order by begin
// or end date is the order of the days.  A membership without an end date (NULL, or the empty
// date text "  /  /    ") counts as ended at every date and is listed by every expiry run.  The
// member or product chosen in a use report is one item of the list each, carrying its own code,
// so two members of one name are told apart.  Every value reaches SQL as a parameter.
//
// Errors: an engine error ends the handler and shows the default error box.
// User-interface thread only.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <memory>

#include "app/reports/report_rules.h"
#include "app/reports/report_window.h"

namespace sdb::app {

// The register layout's address line of the current row of `row` (a dataset over `customer`):
// the trimmed CUST_ADD1, then the trimmed CUST_ADD2, CUST_ADD4 and CUST_ZIP each after " ", and
// " Tel. " and the trimmed CUST_TEL, each only when not empty.
QString MemberAddressLine(TSDBDataSetBase& row);

class TRep_Member : public TReportWindow {
  Q_OBJECT

 public:
  enum class TSort { kCode, kName, kBegin, kEnd, kType };  // the order of the sort choice

  explicit TRep_Member(QWidget* parent = nullptr);

  // "รายงาน": runs the statement over the choices and previews the layout.
  void ReportClick();
  // Runs the statement only (the result stays in Query1).
  void RunStatement();
  // The register layout over Query1.
  std::unique_ptr<TReportLayout> MakeLayout();

  QLabel* Picker1Label;  // "วันที่อ้างอิง" (Picker1 is the reference date)
  QComboBox* TypeChoice;  // "ประเภท 1" .. "ประเภท 5.", "ทั้งหมดทุกประเภท", ""
  QComboBox* StatusChoice;  // "ยังอยู่", "สิ้นสุดแล้ว"
  QComboBox* ShowChoice;  // "เฉพาะชื่อ", "ชื่อ และที่อยู่"
  QComboBox* SortChoice;  // "รหัส", "ชื่อ", "วันเริ่มต้น", "วันสิ้นสุด", "ประเภท"

 protected:
  void FirstActivation() override;
  void StatementLines(TSDBSQLLines& sql) override;
};

class TRep_Expire : public TReportWindow {
  Q_OBJECT

 public:
  explicit TRep_Expire(QWidget* parent = nullptr);

  // "ประมวลผล" (or the calendar closed): the members ending on or before Picker2's day.
  void RunStatement();
  // "พิมพ์": previews the expiry layout over the result.
  void PrintClick();
  std::unique_ptr<TReportLayout> MakeLayout();
  QString TitleLine() const;

  QLabel* Picker2Label;  // "สมาชิกที่สิ้นสุดตั้งแต่วันที่" (Picker1, the from-date, is hidden)
  QPushButton* PrintButton;

 protected:
  void FirstActivation() override;
  void StatementLines(TSDBSQLLines& sql) override;
};

// What TRep_Use and TRep_Accessory share.
class TUseReportWindow : public TReportWindow {
  Q_OBJECT

 public:
  // Choosing an item shows its code.
  void ChoiceMade();
  // The code the run takes: the chosen item's, or for a typed text the code of the first row
  // of that name; empty when none.
  QString ChosenCode();
  bool AllChosen() const;
  QString CountText() const;
  std::unique_ptr<TReportLayout> MakeLayout();
  void ReportClick();

  QLabel* NameLabel;          // "ชื่อสมาชิก"
  QComboBox* Choice;          // "ทั้งหมด", then the names (each carrying its code)
  QLabel* CodeDisplay;        // the chosen code
  QLabel* CountLabel;         // the count of uses
  QPushButton* ReportButton;  // "รายงาน"

  // What one kind of use report names.
  struct TUseKind {
    const char* ClassName;
    const char* Caption;
    const char* Alias;
    const char* ListSql;    // code, name: the choice list
    const char* ByNameSql;  // code, name of :q_t_name
    const char* PartyLine;  // the condition on :q_t_no
    bool ProductFirst;      // the column order of TRep_Accessory
  };

 protected:
  TUseReportWindow(const TUseKind& kind, QWidget* parent);

  void FirstActivation() override;
  void StatementLines(TSDBSQLLines& sql) override;
  void SetParameters(TSDBQuery& query) override;
  void ClearTotals() override { count_.Clear(); }
  void AddToTotals(TSDBQuery& query) override;
  void ShowTotals() override { CountLabel->setText(CountText()); }

 private:
  const TUseKind& kind_;
  TSDBQuery* Query2;  // the choice list and the name look-up
  QString code_;      // the code of the run
  TFixed4Sum count_;
};

class TRep_Use : public TUseReportWindow {
  Q_OBJECT

 public:
  explicit TRep_Use(QWidget* parent = nullptr);
};

class TRep_Accessory : public TUseReportWindow {
  Q_OBJECT

 public:
  explicit TRep_Accessory(QWidget* parent = nullptr);
};

// Registers the four member reports for the main menu.
void RegisterMemberReportWindows();

}  // namespace sdb::app
