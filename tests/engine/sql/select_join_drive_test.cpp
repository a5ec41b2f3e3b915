// Labels: sqljoin sqlselect
// An inner join of two restricted tables where one table's condition is a test of computed
// values no index can serve (a note's period key made from its date text) and the other's
// names a field an index begins (a line's product code): the computed test moves onto the
// join, so the product's lines drive the join and reach their notes through the notes' key
// index, instead of every note's date being tested first.  Every statement runs twice on the
// same random rows, as it runs now and with each table keeping its own condition
// (TSDBAOJoin::SetLiftUnservedConditions(false)): the same rows (in the same order where the
// statement sorts them), or the same error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/ao/ao_join.h"
#include "engine/storage/table/scan_search.h"
#include "sql_test_util.h"

namespace sdb::sql_test {
namespace {

struct LiftingOn {
  ~LiftingOn() { TSDBAOJoin::SetLiftUnservedConditions(true); }
};

// The period key of a "dd/mm/yyyy" date text, as the club's statements compute it.
std::string Key(const std::string& column) {
  return "substring(" + column + " from 7 for 4)+substring(" + column +
         " from 4 for 2)+substring(" + column + " from 1 for 2)";
}

class JoinDriveTest : public SqlFixture {
 protected:
  // Notes `h` (key INV_NO, a date text, a customer) and lines `l` (indexes on INV_NO and
  // PRO_NO): lines without a note, notes without lines, NULL codes, dates and quantities.
  void FillTables(std::mt19937& random, int notes, int lines, bool lines_in_note_order = false) {
    DropIfThere("h");
    DropIfThere("l");
    CreateTable("h",
                {{"INV_NO", AT::kString, 11},
                 {"INV_DATE", AT::kString, 10},
                 {"CUST_NO", AT::kString, 15},
                 {"SUM_TOTAL", AT::kFloat}},
                {"INV_NO"});
    CreateTable("l",
                {{"AUTO", AT::kAutoInc},
                 {"INV_NO", AT::kString, 11},
                 {"PRO_NO", AT::kString, 15},
                 {"PRO_QTY", AT::kFloat},
                 {"PRICE", AT::kFloat}},
                {"AUTO"}, {"INV_NO", "PRO_NO"});
    auto maybe = [&](TSDBValue value) { return random() % 11 == 0 ? TSDBValue() : value; };
    auto number = [](int n) {
      char text[16];
      std::snprintf(text, sizeof text, "N%04d", n);
      return std::string(text);
    };
    std::vector<TSDBValues> header_rows, line_rows;
    for (int n = 1; n <= notes; ++n) {
      char date[16];
      std::snprintf(date, sizeof date, "%02d/%02d/%04d", 1 + static_cast<int>(random() % 28),
                    1 + static_cast<int>(random() % 12), 2022 + static_cast<int>(random() % 4));
      header_rows.push_back({number(n), maybe(std::string(date)),
                             "C" + std::to_string(random() % 9),
                             static_cast<double>(random() % 100000) / 100});
    }
    for (int i = 0; i < lines; ++i)
      line_rows.push_back({TSDBValue(), maybe(number(1 + static_cast<int>(random() % (notes + 9)))),
                           maybe("P" + std::to_string(random() % 12)),
                           maybe(static_cast<double>(random() % 1000) / 10),
                           static_cast<double>(random() % 10000) / 100});
    // Lines written note by note, as the program writes them (their product's index then
    // meets them in the notes' order), or in any order.
    if (lines_in_note_order)
      std::stable_sort(line_rows.begin(), line_rows.end(),
                       [](const TSDBValues& a, const TSDBValues& b) {
                         return !a[1].IsNull() && (b[1].IsNull() ||
                                                   a[1].AsString() < b[1].AsString());
                       });
    Fill("h", header_rows);
    Fill("l", line_rows);
  }

  // `sql` with the lift and without: the same outcome (rows compared as a set unless
  // `ordered`).  Returns whether the run with the lift lifted a condition.
  bool ExpectSameAsKept(const std::string& sql, bool ordered,
                        const std::function<void(TSDBSQLParams&)>& params) {
    SCOPED_TRACE(sql);
    LiftingOn restore;
    auto outcome = [&] {
      return Outcome([&] {
        Rows rows = Run(sql, params);
        if (!ordered) std::sort(rows.rows.begin(), rows.rows.end());
        return rows;
      });
    };
    const int64_t before = TSDBAOJoin::LiftedConditions();
    const std::string lifted = outcome();
    processor_.reset();
    const bool moved = TSDBAOJoin::LiftedConditions() != before;
    TSDBAOJoin::SetLiftUnservedConditions(false);
    const std::string kept = outcome();
    processor_.reset();
    EXPECT_EQ(lifted, kept);
    EXPECT_NE(kept.rfind("error", 0), 0u) << kept;
    return moved;
  }
};

TEST_F(JoinDriveTest, ComputedHeaderTestOnTheJoinedRowsGivesTheSameRows) {
  std::mt19937 random(6701);
  const std::string head =
      "select h.inv_no, h.inv_date, h.cust_no, l.auto, l.pro_no, l.pro_qty, " + Key("h.inv_date") +
      " as fdate ";
  struct Case {
    std::string sql;
    bool ordered;
    bool lifts;
  };
  const std::vector<Case> cases = {
      // The stock card's two statements: the period, and what came before it.
      {head + "from h left outer join l on h.inv_no = l.inv_no where l.pro_no = :p and (" +
           Key("inv_date") + " between :b and :e)",
       false, true},
      {head + "from h left outer join l on h.inv_no = l.inv_no where pro_no = :p and (" +
           Key("inv_date") + " < :b) order by pro_no, l.auto",
       true, true},
      // Written lines first, and as a join of FROM items.
      {head + "from l join h on l.inv_no = h.inv_no where l.pro_no = :p and " +
           Key("h.inv_date") + " >= :b order by l.auto",
       true, true},
      {head + "from h, l where h.inv_no = l.inv_no and l.pro_no = :p and " + Key("h.inv_date") +
           " between :b and :e and h.sum_total > 10",
       false, true},
      // A code range and LIKE on the lines; a computed test of the lines' own.
      {head + "from h join l on h.inv_no = l.inv_no where l.pro_no >= :p and " +
           Key("h.inv_date") + " <= :e",
       false, true},
      {head + "from h join l on h.inv_no = l.inv_no where l.pro_no like 'P1%' and " +
           Key("h.inv_date") + " <= :e and l.pro_qty * 2 > 30",
       false, true},
      // Both sides of the union of the stock card.
      {head + "from h left join l on h.inv_no = l.inv_no where l.pro_no = :p and (" +
           Key("inv_date") + " between :b and :e) union " + head +
           "from h left join l on h.inv_no = l.inv_no where l.pro_no = :p and (" +
           Key("inv_date") + " < :b)",
       false, true},
      // Grouped over the join.
      {"select l.pro_no, count(*) as n, sum(l.pro_qty) as q from h join l on h.inv_no = "
       "l.inv_no where l.pro_no >= :p and " +
           Key("h.inv_date") + " between :b and :e group by l.pro_no order by l.pro_no",
       true, true},
      // The header's condition an index serves, or no index serving the lines': kept.
      {head + "from h join l on h.inv_no = l.inv_no where l.pro_no = :p and h.inv_no < 'N0030'",
       false, false},
      {head + "from h join l on h.inv_no = l.inv_no where l.pro_qty > 20 and " +
           Key("h.inv_date") + " < :b",
       false, false},
      // An outer join the WHERE leaves outer keeps its sides' conditions.
      {head + "from h left join l on h.inv_no = l.inv_no and l.pro_no = :p where " +
           Key("h.inv_date") + " < :b",
       false, false},
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    FillTables(random, 20 + 40 * round, 150 + 300 * round);
    for (const char* product : {"P3", "P11", "P0", "Q"}) {
      for (const auto& [b, e] : std::vector<std::pair<std::string, std::string>>{
               {"20230101", "20231231"}, {"20240315", "20250630"}, {"20260101", "20200101"}}) {
        for (const Case& c : cases) {
          // A statement is given the parameters it names.
          auto named = [&, b = b, e = e](TSDBSQLParams& p) {
            for (const auto& [name, value] :
                 {std::pair<std::string, std::string>{"p", product}, {"b", b}, {"e", e}})
              if (c.sql.find(":" + name) != std::string::npos) Param(p, name, value);
          };
          EXPECT_EQ(ExpectSameAsKept(c.sql, c.ordered, named), c.lifts) << c.sql;
        }
      }
    }
  }
}

struct ListingOn {
  ~ListingOn() { SetListedOtherIndexMoves(true); }
};

// A product's lines read in their notes' order through the product's index: the first move
// places every line in the notes' order once and keeps them, and each next move takes the
// next one, where the bitmap of places finds each line's place in the notes' index for every
// move.  The same rows either way: few lines of a product and many (a code range), notes
// holding a product twice (lines of one note key, placed by their entries), lines without a
// note or with NULL keys, nothing matching, lines written in note order or not, the order
// ascending and descending.
TEST_F(JoinDriveTest, LinesListedInNoteOrderGiveTheRowsOfTheBitmapOfPlaces) {
  std::mt19937 random(7103);
  const std::string head =
      "select h.inv_no, h.inv_date, h.cust_no, l.auto, l.pro_no, l.pro_qty, " + Key("h.inv_date") +
      " as fdate ";
  const std::vector<std::pair<std::string, bool>> statements = {
      {head + "from h left outer join l on h.inv_no = l.inv_no where l.pro_no = :p and (" +
           Key("inv_date") + " between :b and :e)",
       false},
      {head + "from h left outer join l on h.inv_no = l.inv_no where pro_no = :p and (" +
           Key("inv_date") + " < :b) order by pro_no, l.auto",
       true},
      {head + "from h join l on h.inv_no = l.inv_no where l.pro_no >= :p and " +
           Key("h.inv_date") + " <= :e",
       false},
      {"select inv_no, auto, pro_no, pro_qty from l where pro_no = :p order by inv_no", true},
      {"select inv_no, auto, pro_no from l where pro_no >= :p order by inv_no", true},
      // Two products' lines: lines of one note come from both, to be placed by their entries.
      {"select inv_no, auto, pro_no from l where pro_no between 'P10' and 'P11' order by inv_no",
       true},
      {head + "from h join l on h.inv_no = l.inv_no where l.pro_no between 'P0' and 'P10' "
              "order by h.inv_no",
       true},
      {"select inv_no, auto, pro_no from l where pro_no >= :p order by inv_no desc", true},
      {"select inv_no, pro_no, count(*) as n from l where pro_no = :p group by inv_no, pro_no",
       true},
  };
  ListingOn restore;
  const int64_t lists_before = ListedOtherIndexMoves();
  struct Fill {
    int notes;
    int lines;
    bool in_order;
  };
  for (const Fill& fill : {Fill{0, 0, false}, Fill{30, 0, true}, Fill{40, 400, false},
                           Fill{60, 900, true}, Fill{15, 600, true}}) {
    SCOPED_TRACE(std::to_string(fill.notes) + " notes, " + std::to_string(fill.lines) +
                 " lines" + (fill.in_order ? " in note order" : ""));
    FillTables(random, fill.notes, fill.lines, fill.in_order);
    for (const char* product : {"P3", "P11", "P0", "Q"}) {
      for (const auto& [sql, ordered] : statements) {
        SCOPED_TRACE(sql + " / " + product);
        const std::vector<std::pair<std::string, std::string>> values{
            {"p", product}, {"b", "20240315"}, {"e", "20250630"}};
        SetListedOtherIndexMoves(true);
        const std::string listed = FreshOutcome(sql, ordered, values);
        SetListedOtherIndexMoves(false);
        const std::string placed = FreshOutcome(sql, ordered, values);
        EXPECT_EQ(listed, placed);
        EXPECT_NE(placed.rfind("error", 0), 0u) << placed;
      }
    }
  }
  // The lines were listed (not every run fell back to the bitmap).
  EXPECT_GT(ListedOtherIndexMoves(), lists_before);
}

}  // namespace
}  // namespace sdb::sql_test
