// Labels: sqlexpr
// Randomised: conditions pushed down to indexes find exactly what a full scan finds.
//
// Each round makes a MEMORY table with random rows (Thai and Latin texts in several cases,
// NULLs) and random indexes (one and two columns, either direction, unique or not, case-
// insensitive texts), and a copy of it without indexes.  Random conditions (the six
// comparisons either way round, BETWEEN, IN, LIKE, IS [NOT] NULL, AND, OR, NOT, literals and
// parameters) filter a cursor on the indexed table, ordered by one of its indexes or by none,
// walked forwards and backwards; it must show exactly the rows the copy's full scan shows, in
// the order the index shows all rows.  The condition must read the same after every search.
// Conditions over the integer columns are also evaluated by a plain C++ predicate.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/sql/expr/expression.h"
#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

struct Row {
  int32_t id;
  std::optional<int32_t> a, b;
  std::optional<std::string> s;  // UTF-8 as written here
};

const char* const kTexts[] = {"สมชาย", "สมหญิง", "ก", "ขวด", "abc", "ABC", "Abd", "a", "b"};
const char* const kPatterns[] = {"a%", "%b%", "ส%", "_b_", "ABC", "%", "ก"};

// A value written in a condition.
struct Literal {
  bool null = false;
  bool param = false;
  int32_t number = 0;
  std::string text;  // UTF-8; empty for numbers
};

struct Cond {
  enum Kind { kCompare, kBetween, kIn, kLike, kIsNull, kIsNotNull, kAnd, kOr, kNot } kind;
  char column = 'A';
  Op op = Op::kEqual;
  bool reversed = false;  // literal op column
  bool negated = false;   // NOT BETWEEN, NOT IN, NOT LIKE
  std::vector<Literal> values;
  std::vector<Cond> children;
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }

  std::vector<Row> Rows(int count) {
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
      Row r;
      r.id = i + 1;
      if (!Chance(15)) r.a = Pick(10);
      if (!Chance(20)) r.b = Pick(6);
      if (!Chance(15)) r.s = kTexts[Pick(static_cast<int>(std::size(kTexts)))];
      rows.push_back(r);
    }
    return rows;
  }

  Literal Value(char column) {
    Literal v;
    if (Chance(8)) {
      v.null = true;
    } else if (column == 'S') {
      v.text = kTexts[Pick(static_cast<int>(std::size(kTexts)))];
    } else {
      v.number = Pick(12) - 1;
    }
    v.param = Chance(25);
    return v;
  }

  Cond Atom() {
    Cond c;
    const char columns[] = {'A', 'A', 'B', 'S'};
    c.column = columns[Pick(4)];
    switch (Pick(9)) {
      case 0:
      case 1:
      case 2:
      case 3:
        c.kind = Cond::kCompare;
        c.op = static_cast<Op>(1 + Pick(6));
        c.reversed = Chance(25);
        c.values.push_back(Value(c.column));
        break;
      case 4:
        c.kind = Cond::kBetween;
        c.negated = Chance(25);
        c.values = {Value(c.column), Value(c.column)};
        break;
      case 5:
        c.kind = Cond::kIn;
        c.negated = Chance(25);
        for (int i = 1 + Pick(3); i > 0; --i) c.values.push_back(Value(c.column));
        break;
      case 6:
        c.kind = Cond::kLike;
        c.column = 'S';
        c.negated = Chance(20);
        c.values.push_back(Literal{});
        c.values[0].text = kPatterns[Pick(static_cast<int>(std::size(kPatterns)))];
        break;
      case 7:
        c.kind = Cond::kIsNull;
        break;
      default:
        c.kind = Cond::kIsNotNull;
        break;
    }
    return c;
  }

  Cond Condition(int depth) {
    if (depth == 0 || Chance(35)) return Atom();
    Cond c;
    const int k = Pick(10);
    c.kind = k < 5 ? Cond::kAnd : k < 8 ? Cond::kOr : Cond::kNot;
    const int n = c.kind == Cond::kNot ? 1 : 2 + Pick(2);
    for (int i = 0; i < n; ++i) c.children.push_back(Condition(depth - 1));
    return c;
  }

 private:
  std::mt19937 random_;
};

// The condition's text; parameters go to `params` as :P1, :P2, ...
std::string Render(const Cond& c, TSDBSQLParams& params) {
  auto literal = [&](const Literal& v, char column) {
    if (v.param) {
      TSDBSQLParam& p = params.AddParam();
      p.SetName("P" + std::to_string(params.GetCount()));
      if (v.null)
        p.Clear();
      else if (column == 'S')
        p.SetAsString(Tis(v.text.c_str()));
      else
        p.SetAsInteger(v.number);
      return ":" + p.Name();
    }
    if (v.null) return std::string("NULL");
    if (column == 'S') return "'" + v.text + "'";
    return std::to_string(v.number);  // a negative number is a negation
  };
  const std::string column(1, c.column);
  const std::string no = c.negated ? "NOT " : "";
  switch (c.kind) {
    case Cond::kCompare: {
      const std::string op(OperatorName(c.op)), value = literal(c.values[0], c.column);
      return c.reversed ? value + " " + op + " " + column : column + " " + op + " " + value;
    }
    case Cond::kBetween:
      return column + " " + no + "BETWEEN " + literal(c.values[0], c.column) + " AND " +
             literal(c.values[1], c.column);
    case Cond::kIn: {
      std::string text = column + " " + no + "IN (";
      for (size_t i = 0; i < c.values.size(); ++i)
        text += (i ? ", " : "") + literal(c.values[i], c.column);
      return text + ")";
    }
    case Cond::kLike:
      return column + " " + no + "LIKE '" + c.values[0].text + "'";
    case Cond::kIsNull:
      return column + " IS NULL";
    case Cond::kIsNotNull:
      return column + " IS NOT NULL";
    case Cond::kNot:
      return "NOT (" + Render(c.children[0], params) + ")";
    default: {
      std::string text;
      for (size_t i = 0; i < c.children.size(); ++i)
        text += (i ? (c.kind == Cond::kAnd ? " AND " : " OR ") : "") + std::string("(") +
                Render(c.children[i], params) + ")";
      return text;
    }
  }
}

bool UsesText(const Cond& c) {
  if (c.column == 'S' && c.kind != Cond::kAnd && c.kind != Cond::kOr && c.kind != Cond::kNot)
    return true;
  return std::any_of(c.children.begin(), c.children.end(), UsesText);
}

// The engine's rules for integer columns: a comparison with NULL is false except "<>";
// BETWEEN and IN are unknown for a NULL value (a NULL item never matches); three-valued
// AND, OR and NOT.
std::optional<bool> Evaluate(const Cond& c, const Row& r) {
  const std::optional<int32_t> x = c.column == 'A' ? r.a : r.b;
  auto value = [](const Literal& v) {
    return v.null ? std::optional<int32_t>() : std::optional<int32_t>(v.number);
  };
  auto negate = [](std::optional<bool> t) { return t ? std::optional<bool>(!*t) : std::nullopt; };
  switch (c.kind) {
    case Cond::kCompare: {
      std::optional<int32_t> left = x, right = value(c.values[0]);
      if (c.reversed) std::swap(left, right);
      if (!left || !right) return c.op == Op::kNotEqual;
      switch (c.op) {
        case Op::kEqual:
          return *left == *right;
        case Op::kNotEqual:
          return *left != *right;
        case Op::kGreater:
          return *left > *right;
        case Op::kLess:
          return *left < *right;
        case Op::kGreaterOrEqual:
          return *left >= *right;
        default:
          return *left <= *right;
      }
    }
    case Cond::kBetween: {
      const auto low = value(c.values[0]), high = value(c.values[1]);
      if (!x || !low || !high) return std::nullopt;
      const bool in = *low <= *x && *x <= *high;
      return c.negated ? !in : in;
    }
    case Cond::kIn: {
      if (!x) return std::nullopt;
      bool in = false;
      for (const Literal& v : c.values) in = in || (!v.null && v.number == *x);
      return c.negated ? !in : in;
    }
    case Cond::kIsNull:
      return !x.has_value();
    case Cond::kIsNotNull:
      return x.has_value();
    case Cond::kNot:
      return negate(Evaluate(c.children[0], r));
    case Cond::kAnd:
    case Cond::kOr: {
      const bool is_and = c.kind == Cond::kAnd;
      bool unknown = false;
      for (const Cond& child : c.children) {
        const std::optional<bool> t = Evaluate(child, r);
        if (!t)
          unknown = true;
        else if (*t != is_and)
          return !is_and;
      }
      return unknown ? std::nullopt : std::optional<bool>(is_and);
    }
    default:
      return std::nullopt;
  }
}

struct IndexPlan {
  std::vector<std::string> columns, directions, cases;
  bool unique;
};

class PushDownPropertyTest : public ::testing::Test {
 protected:
  static void Create(MemoryDatabase& db, const std::string& name, const std::vector<Row>& rows,
                     const std::vector<IndexPlan>& plans) {
    TSDBFieldDefs fields;
    MemoryDatabase::AddField(fields, "ID", AT::kInteger);
    MemoryDatabase::AddField(fields, "A", AT::kInteger);
    MemoryDatabase::AddField(fields, "B", AT::kInteger);
    MemoryDatabase::AddField(fields, "S", AT::kString, 12);
    TSDBIndexDefs indexes;
    for (size_t i = 0; i < plans.size(); ++i) {
      TSDBIndexDef* def = indexes.AddIndexDef();
      def->Name = "I" + std::to_string(i);
      def->SetColumns(plans[i].columns, plans[i].directions, plans[i].cases);
      def->Unique = plans[i].unique ? 255 : 0;
    }
    db.Create(name, fields, plans.empty() ? nullptr : &indexes);
    TSDBLocalCursor& c = db.Open(name);
    for (const Row& r : rows)
      MemoryDatabase::Insert(c, [&](TSDBLocalCursor& x) {
        MemoryDatabase::Set(x, "ID", [&](TSDBVariant& v) { v.SetAsInteger(r.id); });
        if (r.a) MemoryDatabase::Set(x, "A", [&](TSDBVariant& v) { v.SetAsInteger(*r.a); });
        if (r.b) MemoryDatabase::Set(x, "B", [&](TSDBVariant& v) { v.SetAsInteger(*r.b); });
        if (r.s)
          MemoryDatabase::Set(x, "S", [&](TSDBVariant& v) { v.SetAsString(Tis(r.s->c_str())); });
      });
  }

  static std::vector<IndexPlan> RandomIndexes(Generator& g) {
    auto dir = [&] { return g.Chance(50) ? "ASC" : "DESC"; };
    auto kase = [&] { return g.Chance(50) ? "CASE" : "NO_CASE"; };
    std::vector<IndexPlan> all = {
        {{"A"}, {dir()}, {"CASE"}, false},
        {{"A", "B"}, {dir(), dir()}, {"CASE", "CASE"}, false},
        {{"B", "A"}, {dir(), dir()}, {"CASE", "CASE"}, false},
        {{"S"}, {dir()}, {kase()}, false},
        {{"A", "ID"}, {dir(), dir()}, {"CASE", "CASE"}, true},
        {{"S", "ID"}, {dir(), dir()}, {kase(), "CASE"}, true},
        {{"ID"}, {dir()}, {"CASE"}, true},
    };
    std::vector<IndexPlan> chosen;
    for (IndexPlan& plan : all)
      if (g.Chance(55)) chosen.push_back(plan);
    return chosen;
  }

  static int32_t Id(TSDBLocalCursor& c) {
    TSDBVariant v;
    c.GetFieldValue(v, 0, true);
    return v.GetAsInteger();
  }
  static std::vector<int32_t> Walk(TSDBLocalCursor& c, bool forward) {
    std::vector<int32_t> ids;
    if (forward) {
      c.First();
      while (c.GetRecord(grmNext) == grrRecord) ids.push_back(Id(c));
    } else {
      c.Last();
      while (c.GetRecord(grmPrior) == grrRecord) ids.push_back(Id(c));
    }
    return ids;
  }
  // `text` parsed over `cursor` with `params`, as the cursor's filter.
  static TSDBExpression* SetFilter(TSDBLocalCursor& cursor, const std::string& text,
                                   const TSDBSQLParams& params, bool case_insensitive) {
    auto e = std::make_unique<TSDBExpression>();
    e->Cursor = &cursor;
    e->CaseInsensitive = case_insensitive;
    TSDBLexer lexer(text, &params);
    lexer.NextCommand();
    e->ParseCondition(nullptr, lexer);
    e->Lexer = nullptr;
    TSDBExpression* raw = e.get();
    cursor.FilterExpression = std::move(e);
    cursor.ResetRecordBitmap();
    return raw;
  }
};

TEST_F(PushDownPropertyTest, IndexedSearchesFindWhatAFullScanFinds) {
  int checked_by_predicate = 0, conditions = 0, used_index = 0;
  for (uint32_t round = 0; round < 24; ++round) {
    Generator g(1000 + round);
    MemoryDatabase db;
    const std::vector<Row> rows = g.Rows(30 + g.Pick(150));
    const std::vector<IndexPlan> plans = RandomIndexes(g);
    Create(db, "IDX", rows, plans);
    Create(db, "PLAIN", rows, {});
    TSDBLocalCursor& indexed = db.Open("IDX");
    TSDBLocalCursor& plain = db.Open("PLAIN");
    std::map<int32_t, const Row*> by_id;
    for (const Row& r : rows) by_id[r.id] = &r;

    for (int n = 0; n < 30; ++n) {
      const Cond cond = g.Condition(3);
      TSDBSQLParams params;
      const std::string text = Render(cond, params);
      const bool case_insensitive = g.Chance(30);
      SCOPED_TRACE("round " + std::to_string(round) + ": " + text);
      ++conditions;

      // The reference: a full scan of the copy.
      plain.SetIndexName("");
      SetFilter(plain, text, params, case_insensitive);
      std::vector<int32_t> expected = Walk(plain, true);
      std::sort(expected.begin(), expected.end());
      if (!UsesText(cond)) {
        std::vector<int32_t> predicate;
        for (const Row& r : rows)
          if (Evaluate(cond, r).value_or(false)) predicate.push_back(r.id);
        ASSERT_EQ(predicate, expected);
        ++checked_by_predicate;
      }

      // In the order of an index (or of none), both ways.
      const int order = plans.empty() ? -1 : g.Pick(static_cast<int>(plans.size()) + 1) - 1;
      indexed.CancelFilter();
      indexed.SetIndexName(order < 0 ? "" : "I" + std::to_string(order));
      std::vector<int32_t> in_order;
      const std::set<int32_t> wanted(expected.begin(), expected.end());
      for (int32_t id : Walk(indexed, true))
        if (wanted.count(id)) in_order.push_back(id);
      TSDBExpression* filter = SetFilter(indexed, text, params, case_insensitive);
      const std::string printed = Print(*filter);
      ASSERT_EQ(Walk(indexed, true), in_order);
      ASSERT_EQ(Print(*filter), printed);
      std::vector<int32_t> backwards = Walk(indexed, false);
      std::reverse(backwards.begin(), backwards.end());
      ASSERT_EQ(backwards, in_order);
      ASSERT_EQ(Print(*filter), printed);

      // The same condition offered to the indexes directly: does any index take it?
      TSDBScanSearchConditionArray array;
      array.AddExpression(filter);
      array.PrepareIndexes(*indexed.IndexDefs, 0);
      if (array.Count() > 1) ++used_index;
    }
  }
  // The generator must reach both kinds of checks and the indexes.
  EXPECT_GT(checked_by_predicate, conditions / 4);
  EXPECT_GT(used_index, conditions / 4);
}

}  // namespace
}  // namespace sdb::expr_test
