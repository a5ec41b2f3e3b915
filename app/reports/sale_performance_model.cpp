/*
 * Builds the period statements, runs them and works out the commissions in whole numbers. Run
 * opens the documents, adds each row's total and commission to the two sums and rewinds the result
 * for its readers; a run for everyone also collects the distinct names. The same CommissionOf
 * serves the sums here and the single rows on screen and paper, so rows and total follow one
 * rounding.
 */
#include "app/reports/sale_performance_model.h"

#include <cmath>

#include "app/platform/money.h"
#include "app/platform/text_bridge.h"
#include "engine/access/query/query.h"
#include "engine/storage/core/arithmetic_error.h"

namespace sdb::app {
namespace {

constexpr const char* kJoin =
    "select * from  invoice left outer join sale on invoice.sale_no = sale.sale_no ";

// A rate carries at most six decimals (2.5 % is 2500000 millionths).
constexpr int kRateScale = 6;
// Must stay ten to the power of kRateScale: CommissionCount scales the rate by one and divides by
// the other.
constexpr int64_t kRateUnit = 1000000;

double FloatOf(const TSDBDataSetBase& query, std::string_view name) {
  const TSDBField* field = query.FindField(name);
  // A missing column and a NULL both count as zero, so a document without a rate adds its total
  // but no commission.
  return field == nullptr || field->IsNull() ? 0.0 : field->AsFloat();
}

// n / d rounded to the nearest integer, ties to even; d > 0.
int64_t DivideHalfEven(__int128 n, __int128 d) {
  __int128 q = n / d;
  __int128 r = n % d;
  // C++ division truncates toward zero; this turns it into rounding down, so negative amounts use
  // the same tie test. For -5 / 2, q goes from -2 to -3 with r 1, and the tie then gives -2.
  if (r < 0) {
    r += d;
    q -= 1;
  }
  if (2 * r > d || (2 * r == d && (q % 2 != 0))) q += 1;
  // Checked before the cast, which would otherwise lose the high bits.
  if (q > INT64_MAX || q < INT64_MIN) throw EIntOverflow();
  return static_cast<int64_t>(q);
}

}  // namespace

// 333.33 at 2.5 % becomes 3333300 times 2500000, divided by 100000000: 83332.5, a tie that goes to
// the even 83332, or 8.3332. The product is formed in 128 bits because two 64-bit counts can
// exceed 64.
int64_t CommissionCount(double total, double rate_percent) {
  TFixed4Sum base;
  base.Add(total);
  const int64_t rate = RoundToScale(rate_percent, kRateScale);
  return DivideHalfEven(static_cast<__int128>(base.Count()) * rate,
                        static_cast<__int128>(100) * kRateUnit);
}

int64_t CommissionOf(const TSDBDataSetBase& row) {
  return CommissionCount(FloatOf(row, "TOTAL"), FloatOf(row, "SALE_COM"));
}

// The dates are dd/mm/yyyy texts, so the pieces are joined as year, month, day to make text order
// equal date order: 05/03/2567 compares as 25670305. The bounds from PeriodKey must have the same
// form.
QString TSaleRModel::Statement(TDateBasis basis, bool one) {
  const bool due = basis == TDateBasis::kDue;
  QString sql = kJoin;
  if (!one) {
    sql += due ? " Where substring(due_date from 7 for 4)+ "
               : " Where substring(inv_date from 7 for 4)+ ";
    sql += due ? " substring(due_date from 4 for 2)+substring(due_date from 1 for 2)  "
               : " substring(inv_date from 4 for 2)+substring(inv_date from 1 for 2)  ";
  } else {
    sql += " where invoice.sale_name = :mmCust_Name ";
    sql +=
        due ? " and substring(due_date from 7 for 4)+ " : " and substring(inv_date from 7 for 4)+ ";
    sql += due ? " substring(due_date from 4 for 2)+substring(due_date from 1 for 2) "
               : " substring(inv_date from 4 for 2)+substring(inv_date from 1 for 2)  ";
  }
  sql += " between :mBegin and :mEnd order by inv_No ";
  return sql;
}

QString TSaleRModel::NamesStatement(TDateBasis basis) {
  const bool due = basis == TDateBasis::kDue;
  QString sql = kJoin;
  sql += due ? " Where substring(Due_date from 7 for 4)+ "
             : " Where substring(inv_date from 7 for 4)+ ";
  sql += due ? " substring(due_date from 4 for 2)+substring(due_date from 1 for 2)  "
             : " substring(inv_date from 4 for 2)+substring(inv_date from 1 for 2) ";
  // Sorting by name puts equal names next to each other, which Run needs to drop repeats.
  sql += " between :mBegin and :mEnd order by invoice.sale_name ";
  return sql;
}

bool TSaleRModel::Run(TSDBQuery& documents, TSDBQuery& names, const QString& from_text,
                      const QString& to_text, TDateBasis basis, bool one, const QString& name) {
  sales_.Clear();
  commission_.Clear();
  found_ = false;
  // A run for one name keeps the list of the last run for everyone, from which that name was
  // chosen.
  if (!one) names_.clear();
  const auto open = [&](TSDBQuery& query, const QString& sql) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(ToCp874(sql));
    query.Prepare();
    query.ParamByName("mBegin").SetAsString(ToCp874(PeriodKey(from_text)));
    query.ParamByName("mEnd").SetAsString(ToCp874(PeriodKey(to_text)));
    // Only the statement for one name has this parameter; the names query is opened only when
    // `one` is false.
    if (one) query.ParamByName("mmCust_Name").SetAsString(ToCp874(name));
    query.Open();
  };
  open(documents, Statement(basis, one));
  // Read before the loop below, which leaves the result at its end.
  found_ = !documents.Eof();
  if (!one) open(names, NamesStatement(basis));
  for (; !documents.Eof(); documents.Next()) {
    sales_.Add(FloatOf(documents, "TOTAL"));
    commission_.AddCount(CommissionOf(documents));
  }
  documents.First();
  if (!one) {
    // Name order: each name once, empty names left out.
    QString last;
    for (; !names.Eof(); names.Next()) {
      const TSDBField& field = names.FieldByName("SALE_NAME");
      const QString sale_name = field.IsNull() ? QString() : FromCp874(field.AsString());
      // Comparing with the previous name alone is enough in sorted rows: A, A, B gives A, B.
      if (sale_name != last && !sale_name.isEmpty()) {
        names_.append(sale_name);
        last = sale_name;
      }
    }
    names.First();
  }
  return found_;
}

QString TSaleRModel::DateCaption(TDateBasis basis) {
  return basis == TDateBasis::kDue ? QStringLiteral("วันที่ครบชำระตั้งแต่")
                                   : QStringLiteral("วันที่ส่งของตั้งแต่");
}

QString TSaleRModel::PeriodLine(TDateBasis basis, const QString& from_text,
                                const QString& to_text) {
  return (basis == TDateBasis::kDue ? QStringLiteral("วันที่ครบชำระ ตั้งแต่วันที่ ")
                                    : QStringLiteral("วันที่ส่งของ ตั้งแต่วันที่ ")) +
         from_text + QStringLiteral(" ถึงวันที่  ") + to_text;
}

QString SaleRegisterStatement() { return QStringLiteral("select * from Sale order by sale_Name"); }

}  // namespace sdb::app
