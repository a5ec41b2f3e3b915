// TStockCardModel: the stock card of one product over a period, rebuilt from the purchase lines
// (order0/order1) and the sale lines (invoice/invoice1) at every processing; stock is never
// stored per movement.
//
// A line's direction is the type digit of its document number: "3"/"4" in, "1"/"2" out (a
// credit note numbered "2" counts as out: its returned quantity, stored negative, comes back in
// once, as the stock rule of every stock figure counts it, document_stock.h), any other digit
// listed but counted nowhere.  Lines
// dated before the period make the brought-forward balance; the period's lines go into a working
// MEMORY table, one per model (the engine's MEMORY tables are process-wide, so two windows
// never drop each other's table), with columns as wide as the document columns, so that a
// 13-character product code or a 100-character name is kept whole.  The listing is in date
// order (the date's year-month-day key, then insertion order), and its running in, out and
// balance are computed once per listing by position: the screen and the printed card show the
// same figures whatever was scrolled before.
//
// `PACK` of the settings row chooses the columns: "1" in / out / running balance from the
// brought-forward balance, "0" the quantity under both in and out (balance 0), any other value
// no computed columns.  Quantities are summed in fixed point.
//
// The model's statements have fixed texts, each in a query of its own (movements before the
// period, the period's movements, the row insert, the listing), prepared at the first
// processing and kept prepared until Close: a later processing only binds new values, so its
// statements are not cut again and their working tables and table components serve again.  A
// prepared query that is closed holds no table open and no lock, and sees every change made
// meanwhile.  The two movement statements read the same tables one after the other through
// shared table components.  The working table is made at the first processing, emptied at each
// later one, and dropped at Close.
//
// Engine errors propagate.  Components are made on the owner under the window's alias; the
// queries only read, outside transactions.  User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <string>

#include "app/reports/report_rules.h"
#include "engine/access/component.h"

namespace sdb {
class TSDBQuery;
}

namespace sdb::app {

// The computed columns of one listed line; `Shown` false leaves them empty.
struct TStockRunning {
  bool Shown = false;
  double In = 0, Out = 0, Balance = 0;
};

class TStockCardModel {
 public:
  TStockCardModel(TSDBComponentOwner& owner, const std::string& alias);
  ~TStockCardModel();
  TStockCardModel(const TStockCardModel&) = delete;
  TStockCardModel& operator=(const TStockCardModel&) = delete;

  // `PACK` of the settings row (read once, as the window is created).
  void ReadPack();
  const std::string& Pack() const { return pack_; }
  void SetPack(std::string pack) { pack_ = std::move(pack); }
  // OF_NAME, OF_TAXID and OF_NO of the settings row (the printed heading).
  void ReadOffice();
  const QString& OfName() const { return of_name_; }
  const QString& OfTaxId() const { return of_taxid_; }
  const QString& OfNo() const { return of_no_; }

  // An empty item, then every code on a sale or purchase line, ascending.
  QStringList ProductList();

  // The card of `product` (trimmed) from `from_text` to `to_text` ("dd/mm/yyyy").
  void Run(const QString& product, const QString& from_text, const QString& to_text);
  // Closes and unprepares the queries and drops the working table (the window closing).
  void Close();

  // The working table's name (upper case, unique in the process).
  const std::string& TableName() const { return table_; }
  TSDBQuery& Movements() const { return *query1_; }  // Query1: left on the first period row
  TSDBQuery& Listing() const { return *memory_; }    // Query_Memory
  // The computed columns of a listed line by its AUTO number.
  TStockRunning Running(int64_t auto_no) const;

  const TFixed4Sum& BroughtForward() const { return bf_balance_; }
  TFixed4Sum Closing() const;
  int64_t PeriodRows() const { return period_rows_; }
  const QString& BeginText() const { return begin_text_; }  // of the last processing
  // Of the first period row (the printed heading).
  const QString& FirstDate() const { return first_date_; }
  const QString& FirstProName() const { return first_pro_name_; }
  const QString& FirstProUnit() const { return first_pro_unit_; }

 private:
  // The movement statement's lines into `query`: before the period, or the period's.
  void MovementLines(TSDBQuery& query, bool period);
  void ComputeRunning();

  TSDBComponentOwner& owner_;
  std::string alias_;
  std::string table_;
  TSDBQuery* brought_;  // the movements before the period
  TSDBQuery* query1_;
  TSDBQuery* memory_;
  TSDBQuery* scratch_;  // the settings row, the product list, DROP and CREATE
  TSDBQuery* insert_;
  std::string pack_;
  QString of_name_, of_taxid_, of_no_;
  bool table_made_ = false;
  TFixed4Sum bf_in_, bf_out_, bf_balance_, period_in_, period_out_;
  int64_t period_rows_ = 0;
  QString begin_text_, first_date_, first_pro_name_, first_pro_unit_;
  std::map<int64_t, TStockRunning> running_;
};

}  // namespace sdb::app
