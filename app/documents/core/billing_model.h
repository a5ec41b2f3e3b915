// The rules of the two billing windows without any window: the supplier bill groups of
// purchases (`order0`, TR_Bill) and the customer bills of sales (`invoice`, TP_Bill2).
//
// A bill-group key `P_BILL` is "0", the due year's last two Buddhist-era digits, the due month,
// the document's mode digit and the party code; the column holds 11 characters, so only the
// first five characters of the code are kept and two parties whose codes share them ("12345A",
// "12345B") share a key.  A group, the documents shown for it and the status written over them
// are therefore always those of the key AND the party code of the chosen row.
//
// Totals are exact: the supplier list sums its amounts in ten-thousandths; the customer list and
// bill round each document amount to the satang first.  Every run starts its totals from 0.
//
// Setting the payment status `FG_OK` of the documents shown is one transaction of the window's
// own connection: all of them or none.  PBILL is opened with the lists but never written.
//
// Texts are code page 874.  Engine errors of the reads propagate; the status save catches its
// own.  One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/platform/money.h"
#include "engine/access/component.h"

namespace sdb {
class TSDBDatabase;
class TSDBQuery;
class TSDBDataSource;
}  // namespace sdb

namespace sdb::app {

inline constexpr char kMsgNoBillGroup[] = "ไม่พบข้อมูลการรับวางบิลนี้..";
inline constexpr char kMsgNoCustomerBill[] = "ไม่พบข้อมูลการวางบิลนี้..";
inline constexpr char kMsgStatusNotSaved[] = "ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ ";
// The amounts' display mask.
inline constexpr char kBillTotalMask[] = "###,###,##0.00";

// How a run ended.
enum class TBillRunResult {
  kListed,    // rows found (the list is open)
  kEmpty,     // no rows: empty lists, total 0.00
  kNotFound,  // the engine's single row without a key: the message, the list closed
};

// One document of a bill as the grids and the forms show it.
struct TBillDocument {
  std::string InvNo, InvDate, DueDate;
  TCurrency SumTotal;  // rounded to the satang
  int FgOk = 0;
};

// What both windows share: the documents of the chosen group and the status written over them.
class TBillStatusModel {
 public:
  // Called before each status statement with its index from 0 (tests raise from it to fail a
  // save half way).
  using TStatementHook = std::function<void(int index)>;

  virtual ~TBillStatusModel() = default;
  TBillStatusModel(const TBillStatusModel&) = delete;
  TBillStatusModel& operator=(const TBillStatusModel&) = delete;

  TSDBQuery& Documents() const { return *documents_; }  // Query2: the chosen group's documents
  TSDBDataSource& DocumentsSource() const { return *documents_source_; }
  bool HasDocuments() const;
  // The documents of the chosen group, first to last (the list's position is kept).
  std::vector<TBillDocument> DocumentRows() const;
  // FG_OK of the current document (0 without one).
  int CurrentStatus() const;

  // Writes `status` into FG_OK of every document shown, in one transaction, then reads the
  // documents again (first row).  Made again while another workstation is in the way
  // (RetrySave).  False after a failure: rolled back, nothing changed, the error text in
  // LastError(); Conflicted() when every try was refused for another workstation.
  bool SaveStatus(int status);
  const std::string& LastError() const { return last_error_; }
  bool Conflicted() const { return conflicted_; }
  void SetStatementHook(TStatementHook hook) { hook_ = std::move(hook); }

  // Closes every query (the window closing).
  virtual void Close();

 protected:
  TBillStatusModel(TSDBComponentOwner& owner, TSDBDatabase& database, std::string table);
  TSDBQuery& MakeQuery(const char* name = "");
  // Opens the documents of key `p_bill` and party `cust_no` (closed with an empty key).
  virtual void OpenDocumentsOf(const std::string& p_bill, const std::string& cust_no) = 0;

  TSDBComponentOwner& owner_;
  TSDBDatabase& database_;
  TSDBQuery* documents_ = nullptr;
  TSDBDataSource* documents_source_ = nullptr;
  std::string shown_key_, shown_party_;  // of the documents open

 private:
  std::string table_;
  TSDBQuery* update_ = nullptr;
  TStatementHook hook_;
  std::string last_error_;
  bool conflicted_ = false;
};

// TR_Bill: the bill groups of purchases falling due in one month, of one kind.
class TSupplierBillModel : public TBillStatusModel {
 public:
  TSupplierBillModel(TSDBComponentOwner& owner, TSDBDatabase& database);

  // The due period's key: characters 3-4 of the year text and the month text ("2567", "03"
  // give "6703").
  static std::string PeriodOf(const std::string& year_text, const std::string& month_text);

  // Lists the groups of `period` and kind `kind` (0 flat-rate purchases, 1 VAT purchases), sums
  // the total from 0 and opens the first group's documents.
  TBillRunResult Run(const std::string& period, int kind);
  // Opens the documents of the group list's current row.
  void OpenDocuments();

  TSDBQuery& Groups() const { return *groups_; }  // Query1: p_bill, cust_No, s_total, mcustname
  TSDBDataSource& GroupsSource() const { return *groups_source_; }
  bool HasGroups() const;
  TCurrency Total() const { return total_; }
  // The supplier's name (empty when no supplier has the code).
  std::string SupplierName(const std::string& cust_no);

  void Close() override;

 protected:
  void OpenDocumentsOf(const std::string& p_bill, const std::string& cust_no) override;

 private:
  TSDBQuery* groups_ = nullptr;
  TSDBDataSource* groups_source_ = nullptr;
  TSDBQuery* pbill_ = nullptr;
  TSDBQuery* supply_ = nullptr;
  TSDBQuery* name_ = nullptr;
  std::map<std::string, std::string> names_;  // of the current run
  TCurrency total_;
};

// TP_Bill2: the sales documents falling due in a date range, of one kind and one status, and
// the bill of the chosen document.
class TCustomerBillModel : public TBillStatusModel {
 public:
  TCustomerBillModel(TSDBComponentOwner& owner, TSDBDatabase& database);

  // "dd/mm/yyyy" as "yyyymmdd".
  static std::string DateKey(const std::string& date_text);

  // Lists the documents due from `from_text` to `to_text` ("dd/mm/yyyy", Buddhist era) of kind
  // `kind` (0 sales notes, 1 tax invoices) and status `status` (-1: none chosen, nothing
  // matches), sums the list total from 0 and shows the first row's bill.
  TBillRunResult Run(const std::string& from_text, const std::string& to_text, int kind,
                     int status);
  // The bill of the list's current row: every document of its key and party due within the
  // range, FG_BILL not 1, whatever its status or kind; its total summed from 0.
  void ShowBill();

  TSDBQuery& List() const { return *list_; }  // Query1: p_Bill, cust_name, sum_total, cust_no
  TSDBDataSource& ListSource() const { return *list_source_; }
  bool HasRows() const;
  TCurrency ListTotal() const { return list_total_; }
  TCurrency BillTotal() const { return bill_total_; }
  // The receipt's address line of the customer of the bill's current document: cust_add1, then
  // " " and each of cust_add2, cust_add4 and cust_zip that is not empty.
  std::string ReceiptAddress();

  void Close() override;

 protected:
  void OpenDocumentsOf(const std::string& p_bill, const std::string& cust_no) override;

 private:
  TSDBQuery* list_ = nullptr;
  TSDBDataSource* list_source_ = nullptr;
  TSDBQuery* pbill_ = nullptr;
  TSDBQuery* customer_ = nullptr;
  std::string begin_, end_;  // the range of the last run, yyyymmdd
  TCurrency list_total_, bill_total_;
};

// An amount rounded to the satang first (the customer bill's totals).
TCurrency RoundedToSatang(double amount);

}  // namespace sdb::app
