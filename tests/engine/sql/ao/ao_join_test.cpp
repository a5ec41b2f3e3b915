// Labels: sqljoin
// The join operator, run through SELECT over MEMORY tables and built directly: the creation
// errors, the input swap, and a randomised run of every join type and form against a nested-loop
// reference written here.  The fixture checks after each test that no working table is left in
// TEMP.  The edge cases, keys of several columns and tables, column names and the statement
// errors are cases of cases/ao_join.cases.
#include "engine/sql/ao/ao_join.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/platform/codepage.h"
#include "engine/sql/ao/ao_table.h"
#include "engine/sql/expr/expression.h"
#include "tests/engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

std::string SortedRows(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return Joined(rows);
}

class JoinTest : public SqlFixture {
 protected:
  // Tables L (K, N) and R (K, M) with the given rows; K an integer, N and M texts.
  void LeftRight(const std::vector<TSDBValues>& left, const std::vector<TSDBValues>& right) {
    DropIfThere("l");
    DropIfThere("r");
    CreateTable("l", {{"K", AT::kInteger}, {"N", AT::kString, 10}});
    CreateTable("r", {{"K", AT::kInteger}, {"M", AT::kString, 10}});
    Fill("l", left);
    Fill("r", right);
  }
  // A base-table operator of MEMORY table `name`.
  std::unique_ptr<TSDBAO> TableOp(const std::string& name) {
    return std::make_unique<TSDBAOTable>(name, "", "MEMORY", "", "", false, true, "", &window_);
  }
};

// --- The operator built directly ---------------------------------------------------------------

TEST_F(JoinTest, ErrorsOfTheOperatorsOwnLists) {
  CreateTable("l", {{"K", AT::kInteger}, {"N", AT::kString, 10}});
  CreateTable("r", {{"K", AT::kInteger}, {"M", AT::kString, 10}});
  auto item = [](std::string table, std::string column) {
    TSDBSelectListItem i;
    i.TableName = std::move(table);
    i.ColumnName = std::move(column);
    return i;
  };
  TSDBFields one, two, same_side;
  one.Add(item("l", "k"));
  two.Add(item("r", "k"));
  two.Add(item("r", "m"));
  same_side.Add(item("l", "n"));
  struct Case {
    const TSDBFields* left;
    const TSDBFields* right;
    Err code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {&one, &two, Err::kJoinListsLength, "Error - different lists length. L1 = 1, L2 = 2"},
      {&one, &same_side, Err::kJoinKeysSameInput,
       "Both join fields are from the same table. Field1 = 'K', Field2 = 'N', No1 = 0, "
       "No2 = 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const testing::Raised raised = RaisedBy([&] {
      TSDBAOJoin join(TableOp("l"), TableOp("r"), TSDBJoinType::kInner, false, c.left, c.right,
                      nullptr);
    });
    EXPECT_EQ(raised.code, ErrNumber(c.code));
    EXPECT_EQ(raised.message, c.message + " - Native error: " + std::to_string(ErrNumber(c.code)));
  }
}

TEST_F(JoinTest, TheSmallerInputOfAnInnerOrFullJoinIsReadFirst) {
  LeftRight({{1, "a"}, {2, "b"}, {3, "c"}}, {{2, "x"}});
  TSDBFields left, right;
  TSDBSelectListItem k;
  k.TableName = "l";
  k.ColumnName = "k";
  left.Add(k);
  k.TableName = "r";
  right.Add(k);
  struct Case {
    TSDBJoinType type;
    bool swapped;
    int64_t rows;
  };
  for (const Case& c : {Case{TSDBJoinType::kInner, true, 1}, Case{TSDBJoinType::kFull, true, 3},
                        Case{TSDBJoinType::kLeft, false, 3}}) {
    SCOPED_TRACE(static_cast<int>(c.type));
    TSDBAOJoin join(TableOp("l"), TableOp("r"), c.type, false, &left, &right, nullptr);
    join.Open(true, TSDBOuterReferences{});
    EXPECT_EQ(join.Swapped(), c.swapped);
    EXPECT_EQ(join.Count(), c.rows);
  }
}

// --- Randomised against nested loops ---------------------------------------------------------

// A row of the random tables: K1 and K2 (the keys, either NULL) and a value.
struct RandomRow {
  std::optional<int> k1;
  std::optional<std::string> k2;
  int value = 0;
};

std::string Show(const std::optional<int>& v) { return v ? std::to_string(*v) : "~"; }
std::string Show(const std::optional<std::string>& v) { return v ? *v : "~"; }

TEST_F(JoinTest, RandomJoinsAgainstNestedLoops) {
  // Keys from small domains with duplicates, NULLs, Thai texts (a leading vowel among them)
  // and texts differing in case; WHERE terms that go down to the inputs; ON remainders.
  std::mt19937 random(23);
  const std::vector<std::string> texts = {"\xA1", "\xE0\xA1", "\xA1\xD2", "a", "A"};
  enum class Type { kInner, kLeft, kRight, kFull };
  using Pair = std::function<bool(const RandomRow&, const RandomRow&)>;
  struct Form {
    std::string sql;  // the FROM clause and what follows it; WHERE terms are joined with " where"
                      // or " and" as `joiner` says
    Type type;
    bool two_keys;
    Pair remainder;   // the ON remainder of an outer join; null: none
    const char* joiner = " where";
  };
  std::vector<Form> forms;
  for (bool two : {false, true}) {
    const std::string keys = std::string(" a.k1 = b.k1") + (two ? " and b.k2 = a.k2" : "");
    forms.push_back({"from a, b where" + keys, Type::kInner, two, nullptr, " and"});
    forms.push_back({std::string("from a join b using (k1") + (two ? ", k2)" : ")"), Type::kInner,
                     two, nullptr});
    forms.push_back({"from a inner join b on" + keys, Type::kInner, two, nullptr});
    forms.push_back({"from a left join b on" + keys, Type::kLeft, two, nullptr});
    forms.push_back({"from a right outer join b on" + keys, Type::kRight, two, nullptr});
    forms.push_back({"from a full join b on" + keys, Type::kFull, two, nullptr});
    forms.push_back({"from a left join b on" + keys + " and b.w > 4", Type::kLeft, two,
                     [](const RandomRow&, const RandomRow& y) { return y.value > 4; }});
    forms.push_back({"from a full join b on a.v < 5 and" + keys, Type::kFull, two,
                     [](const RandomRow& x, const RandomRow&) { return x.value < 5; }});
  }
  forms.push_back({"from a natural join b", Type::kInner, true, nullptr});
  forms.push_back({"from a natural right join b", Type::kRight, true, nullptr});
  // One common name between two FROM subqueries.
  forms.push_back({"from (select k1, k2, v from a) a natural left join "
                   "(select k1, k2 kb, w from b) b",
                   Type::kLeft, false, nullptr});

  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<RandomRow> a, b;
    auto make = [&](std::vector<RandomRow>& rows) {
      const int count = static_cast<int>(random() % 8);
      for (int i = 0; i < count; ++i) {
        RandomRow row;
        if (random() % 5 != 0) row.k1 = static_cast<int>(random() % 3);
        if (random() % 5 != 0) row.k2 = texts[random() % texts.size()];
        row.value = static_cast<int>(random() % 10);
        rows.push_back(row);
      }
    };
    make(a);
    make(b);
    DropIfThere("a");
    DropIfThere("b");
    // The columns of b in another order than a's: keys are found by name.
    CreateTable("a", {{"K1", AT::kInteger}, {"K2", AT::kString, 4}, {"V", AT::kInteger}});
    CreateTable("b", {{"W", AT::kInteger}, {"K2", AT::kString, 4}, {"K1", AT::kInteger}});
    auto value = [](const auto& v) { return v ? TSDBValue(*v) : TSDBValue(); };
    for (const RandomRow& r : a) Fill("a", {{value(r.k1), value(r.k2), r.value}});
    for (const RandomRow& r : b) Fill("b", {{r.value, value(r.k2), value(r.k1)}});

    for (const Form& form : forms) {
      for (bool with_where : {false, true}) {
        // The subquery form shows b's K2 as KB.
        const bool renamed = form.sql.find(" kb,") != std::string::npos;
        std::string sql = std::string("select a.k1, a.k2, a.v, b.k1, ") +
                          (renamed ? "b.kb" : "b.k2") + ", b.w " + form.sql;
        if (with_where) sql += std::string(form.joiner) + " a.v > 2 and b.w < 7";
        SCOPED_TRACE(sql);
        // The reference: nested loops over the pairs of equal, non-NULL keys.
        auto match = [&](const RandomRow& x, const RandomRow& y) {
          if (!x.k1 || !y.k1 || *x.k1 != *y.k1) return false;
          if (form.two_keys && (!x.k2 || !y.k2 || *x.k2 != *y.k2)) return false;
          return !form.remainder || form.remainder(x, y);
        };
        auto side = [](const RandomRow* r) {
          return r == nullptr ? std::string("~|~|~")
                              : Show(r->k1) + "|" + Show(r->k2) + "|" + std::to_string(r->value);
        };
        std::vector<std::string> expected;
        std::vector<bool> b_matched(b.size(), false);
        for (const RandomRow& x : a) {
          bool matched = false;
          for (size_t j = 0; j < b.size(); ++j) {
            if (!match(x, b[j])) continue;
            matched = true;
            b_matched[j] = true;
            // WHERE a.v > 2 and b.w < 7 over the joined rows: a NULL side fails it.
            if (!with_where || (x.value > 2 && b[j].value < 7))
              expected.push_back(side(&x) + "|" + side(&b[j]));
          }
          if (!matched && !with_where && (form.type == Type::kLeft || form.type == Type::kFull))
            expected.push_back(side(&x) + "|" + side(nullptr));
        }
        if (!with_where && (form.type == Type::kRight || form.type == Type::kFull))
          for (size_t j = 0; j < b.size(); ++j)
            if (!b_matched[j]) expected.push_back(side(nullptr) + "|" + side(&b[j]));
        EXPECT_EQ(SortedRows(Run(sql).rows), SortedRows(expected));
      }
    }
  }
}

TEST_F(JoinTest, RestrictedJoinsSeekTheOtherSideAgainstNestedLoops) {
  // Larger tables with indexes on the join keys, one side restricted by WHERE: the merge
  // moves the other side to the next key through its index instead of stepping over rows.
  // Every join kind, keyed on a number or on a text (Thai with leading vowels and tone marks,
  // cases), the restriction on either side; rows against nested loops.
  std::mt19937 random(8089);
  const std::vector<std::string> texts = {"\xA1",     "\xE0\xA1", "\xA1\xD2", "a",      "A",
                                          "\xA1\xE8", "b",        "\xE1\xA2", "\xA2\xE9"};
  const struct {
    const char* from;
    bool left_alone, right_alone;
  } kinds[] = {{"from a, b where a.%K = b.%K and", false, false},
               {"from a inner join b on a.%K = b.%K where", false, false},
               {"from a left join b on a.%K = b.%K where", true, false},
               {"from a right join b on b.%K = a.%K where", false, true},
               {"from a full join b on a.%K = b.%K where", true, true}};
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    std::vector<RandomRow> a, b;
    auto make = [&](std::vector<RandomRow>& rows, int count) {
      for (int i = 0; i < count; ++i) {
        RandomRow row;
        if (random() % 9 != 0) row.k1 = static_cast<int>(random() % 120);
        if (random() % 9 != 0) row.k2 = texts[random() % texts.size()] + std::to_string(random() % 4);
        row.value = static_cast<int>(random() % 10);
        rows.push_back(row);
      }
    };
    make(a, 60 + static_cast<int>(random() % 60));
    make(b, 150 + static_cast<int>(random() % 150));
    DropIfThere("a");
    DropIfThere("b");
    CreateTable("a", {{"K1", AT::kInteger}, {"K2", AT::kString, 4}, {"V", AT::kInteger}}, {},
                {"K1", "K2"});
    CreateTable("b", {{"W", AT::kInteger}, {"K2", AT::kString, 4}, {"K1", AT::kInteger}}, {},
                round % 2 == 0 ? std::vector<std::string>{"K1", "K2"}
                               : std::vector<std::string>{"K1;W", "K2"});
    auto value = [](const auto& v) { return v ? TSDBValue(*v) : TSDBValue(); };
    std::vector<TSDBValues> rows;
    for (const RandomRow& r : a) rows.push_back({value(r.k1), value(r.k2), r.value});
    Fill("a", rows);
    rows.clear();
    for (const RandomRow& r : b) rows.push_back({r.value, value(r.k2), value(r.k1)});
    Fill("b", rows);
    for (const auto& kind : kinds) {
      for (const char* key : {"k1", "k2"}) {
        for (bool restrict_a : {true, false}) {
          std::string from = kind.from;
          for (size_t at; (at = from.find("%K")) != std::string::npos;) from.replace(at, 2, key);
          const std::string sql = "select a.k1, a.k2, a.v, b.k1, b.k2, b.w " + from +
                                  (restrict_a ? " a.v = 3" : " b.w between 4 and 5");
          SCOPED_TRACE(sql);
          const bool by_text = key[1] == '2';
          auto match = [&](const RandomRow& x, const RandomRow& y) {
            return by_text ? x.k2 && y.k2 && *x.k2 == *y.k2 : x.k1 && y.k1 && *x.k1 == *y.k1;
          };
          // WHERE over the joined rows: a NULL side fails it.
          auto where = [&](const RandomRow* x, const RandomRow* y) {
            return restrict_a ? x != nullptr && x->value == 3
                              : y != nullptr && y->value >= 4 && y->value <= 5;
          };
          auto side = [](const RandomRow* r) {
            return r == nullptr ? std::string("~|~|~")
                                : Show(r->k1) + "|" + Show(r->k2) + "|" + std::to_string(r->value);
          };
          std::vector<std::string> expected;
          std::vector<bool> b_matched(b.size(), false);
          for (const RandomRow& x : a) {
            bool matched = false;
            for (size_t j = 0; j < b.size(); ++j) {
              if (!match(x, b[j])) continue;
              matched = true;
              b_matched[j] = true;
              if (where(&x, &b[j])) expected.push_back(side(&x) + "|" + side(&b[j]));
            }
            if (!matched && kind.left_alone && where(&x, nullptr))
              expected.push_back(side(&x) + "|" + side(nullptr));
          }
          if (kind.right_alone)
            for (size_t j = 0; j < b.size(); ++j)
              if (!b_matched[j] && where(nullptr, &b[j]))
                expected.push_back(side(nullptr) + "|" + side(&b[j]));
          EXPECT_EQ(SortedRows(Run(sql).rows), SortedRows(expected));
        }
      }
    }
  }
}

TEST_F(JoinTest, ASideWhosePartnersLieFarApartSeeksAfterOneStep) {
  // A product's lines among many notes: the restricted lines drive, the notes are moved to
  // each line's note.  Where the partners lie far apart, once a few were sought, the notes are
  // sought at once instead of after a run of steps over a record each; where they lie close
  // together, or now close and now far, the notes are stepped over as before.  Notes may share a
  // key (a group replayed), and a line may have no note.  Rows against nested loops; the steps over
  // notes counted.
  struct Line {
    int k, p, q;
  };
  const struct {
    const char* name;
    std::function<int(int)> key;  // the key of the product's line `i`
    bool far;
  } patterns[] = {
      {"far apart", [](int i) { return 25 + 60 * i; }, true},
      {"close together", [](int i) { return 700 + i; }, false},
      {"blocks far apart", [](int i) { return 40 + 90 * (i / 5) + i % 5; }, false},
      {"every third, then far", [](int i) { return i < 20 ? 3 * i : 200 + 70 * i; }, false},
  };
  std::mt19937 random(5150);
  for (const auto& pattern : patterns) {
    SCOPED_TRACE(pattern.name);
    std::vector<std::pair<int, int>> notes;  // (K, D)
    for (int k = 0; k < 3500; ++k) {
      if (k % 211 == 13) continue;  // a key without a note
      notes.emplace_back(k, static_cast<int>(random() % 100));
      if (k % 97 == 0) notes.emplace_back(k, static_cast<int>(random() % 100));
    }
    std::vector<Line> lines;
    for (int i = 0; i < 40; ++i) {
      const int k = pattern.key(i);
      lines.push_back({k, 7, i});
      if (i % 6 == 0) lines.push_back({k, 7, 100 + i});  // two lines on one note
    }
    for (int i = 0; i < 400; ++i)
      lines.push_back({static_cast<int>(random() % 3500), static_cast<int>(random() % 6), i});
    DropIfThere("h");
    DropIfThere("l");
    CreateTable("h", {{"K", AT::kInteger}, {"D", AT::kInteger}}, {}, {"K"});
    CreateTable("l", {{"K", AT::kInteger}, {"P", AT::kInteger}, {"Q", AT::kInteger}}, {},
                {"P", "K"});
    std::vector<TSDBValues> rows;
    for (const auto& [k, d] : notes) rows.push_back({k, d});
    Fill("h", rows);
    rows.clear();
    for (const Line& line : lines) rows.push_back({line.k, line.p, line.q});
    Fill("l", rows);
    std::vector<std::string> expected;
    int matched = 0;
    for (const auto& [k, d] : notes)
      for (const Line& line : lines)
        if (line.p == 7 && line.k == k) {
          expected.push_back(std::to_string(k) + "|" + std::to_string(d) + "|" +
                             std::to_string(line.q));
          ++matched;
        }
    for (const char* from : {"h inner join l on h.k = l.k", "h left join l on h.k = l.k",
                             "l, h where h.k = l.k and"}) {
      const std::string where = std::string(from).back() == 'd' ? " l.p = 7" : " where l.p = 7";
      const std::string sql = std::string("select h.k, h.d, l.q from ") + from + where;
      SCOPED_TRACE(sql);
      const int64_t steps = TSDBAOJoin::CatchUpSteps();
      EXPECT_EQ(SortedRows(Run(sql).rows), SortedRows(expected));
      // Stepping over notes costs a record read each: a run of them per line before a seek
      // was about six a line.
      if (pattern.far) EXPECT_LT(TSDBAOJoin::CatchUpSteps() - steps, 2 * matched);
    }
  }
}

TEST_F(JoinTest, ASideWhosePartnersLieFarApartStepsNoMoreOnceItSeeks) {
  // A product's lines far apart among many notes: once two catch-ups had to seek, each next
  // note is sought at once, without a step over the note after the last one first (the step
  // that ended the last note's group has read it).  Only the runs of steps before those first
  // two seeks are counted; the rows against nested loops.
  std::vector<TSDBValues> notes, lines;
  std::vector<std::string> expected;
  for (int k = 0; k < 3000; ++k) notes.push_back({k, k % 100});
  for (int i = 0; i < 40; ++i) {
    const int k = 25 + 70 * i;
    lines.push_back({k, 7, i});
    expected.push_back(std::to_string(k) + "|" + std::to_string(k % 100) + "|" + std::to_string(i));
  }
  for (int i = 0; i < 300; ++i) lines.push_back({(i * 53) % 3000, i % 5, 1000 + i});
  DropIfThere("h");
  DropIfThere("l");
  CreateTable("h", {{"K", AT::kInteger}, {"D", AT::kInteger}}, {}, {"K"});
  CreateTable("l", {{"K", AT::kInteger}, {"P", AT::kInteger}, {"Q", AT::kInteger}}, {}, {"P", "K"});
  Fill("h", notes);
  Fill("l", lines);
  for (const char* sql : {"select h.k, h.d, l.q from l, h where h.k = l.k and l.p = 7",
                          "select h.k, h.d, l.q from h left join l on h.k = l.k where l.p = 7"}) {
    SCOPED_TRACE(sql);
    const int64_t steps = TSDBAOJoin::CatchUpSteps();
    EXPECT_EQ(SortedRows(Run(sql).rows), SortedRows(expected));
    EXPECT_LE(TSDBAOJoin::CatchUpSteps() - steps, 16);
  }
}

TEST_F(JoinTest, ATwoKeyJoinWhosePartnersLieFarApartEndsWithEveryRow) {
  // On two keys the seek goes by the first: after a few partners far apart, a line whose note
  // lies inside a long run of notes of its first key, below it on the second, must still be
  // reached (a seek that lands back on the run's first note each time never ends).
  std::vector<TSDBValues> notes, lines;
  std::vector<std::string> expected;
  for (int k = 0; k < 2000; ++k) {
    const bool run = k % 50 == 25;
    for (int s = 0; s < (run ? 14 : 1); ++s) notes.push_back({k, s, (k + s) % 10});
  }
  int q = 0;
  for (int k = 25; k < 2000; k += 50) {
    const int s = q % 3 == 0 ? 0 : 9 + q % 4;  // now the run's first note, now deep inside
    lines.push_back({k, s, 7, q});
    expected.push_back(std::to_string(k) + "|" + std::to_string(s) + "|" +
                       std::to_string((k + s) % 10) + "|" + std::to_string(q));
    ++q;
  }
  for (int i = 0; i < 300; ++i) lines.push_back({(i * 37) % 2000, 0, i % 5, 1000 + i});
  DropIfThere("h");
  DropIfThere("l");
  CreateTable("h", {{"K", AT::kInteger}, {"S", AT::kInteger}, {"D", AT::kInteger}}, {},
              {"K;S"});
  CreateTable("l", {{"K", AT::kInteger}, {"S", AT::kInteger}, {"P", AT::kInteger},
                    {"Q", AT::kInteger}},
              {}, {"P", "K;S"});
  Fill("h", notes);
  Fill("l", lines);
  EXPECT_EQ(SortedRows(Run("select h.k, h.s, h.d, l.q from h inner join l on h.k = l.k and "
                           "h.s = l.s where l.p = 7")
                           .rows),
            SortedRows(expected));
}

TEST_F(JoinTest, AfterAGroupTheNextNoteOfAUniqueKeyIsNotReadAndEveryRowStillComes) {
  // A product's lines drive and their notes are sought.  Where the notes' key is unique, the
  // note after a group is not read (it cannot have the group's key), whichever side of the
  // join the notes are on; where notes share a key, each group ends where the next key begins
  // as before.  Lines close together and far apart,
  // lines without a note, lines without a key; one statement run again for several products
  // while another session deletes and changes notes between the runs.  Rows against nested
  // loops, with the skip on and off; the skipped reads counted.
  struct Note {
    int k, d;
  };
  struct Line {
    std::optional<int> k;
    int p, q;
  };
  for (const bool unique : {true, false}) {
    SCOPED_TRACE(unique ? "unique notes" : "notes sharing keys");
    std::mt19937 random(unique ? 6101 : 6102);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<Note> notes;
    for (int k = 0; k < 2500; ++k) {
      if (pick(9) == 0) continue;  // a key without a note
      notes.push_back({k, pick(100)});
      if (!unique && pick(12) == 0) notes.push_back({k, pick(100)});
    }
    std::vector<Line> lines;
    for (int i = 0; i < 600; ++i) {
      Line line{std::nullopt, pick(4), i};
      if (pick(15) != 0) line.k = line.p == 0 ? 2 * pick(60) + 1000 : pick(2600);
      lines.push_back(line);
      if (pick(8) == 0) lines.push_back({line.k, line.p, 1000 + i});  // two lines on one note
    }
    DropIfThere("h");
    DropIfThere("l");
    CreateTable("h", {{"K", AT::kInteger}, {"D", AT::kInteger}},
                unique ? std::vector<std::string>{"K"} : std::vector<std::string>{},
                unique ? std::vector<std::string>{} : std::vector<std::string>{"K"});
    CreateTable("l", {{"K", AT::kInteger}, {"P", AT::kInteger}, {"Q", AT::kInteger}}, {},
                {"P", "K"});
    std::vector<TSDBValues> rows;
    for (const Note& note : notes) rows.push_back({note.k, note.d});
    Fill("h", rows);
    rows.clear();
    for (const Line& line : lines)
      rows.push_back({line.k ? TSDBValue(*line.k) : TSDBValue(), line.p, line.q});
    Fill("l", rows);

    // The rows of product `p`: with `alone`, a line without a note comes with NULLs.
    auto expected = [&](int p, bool alone) {
      std::vector<std::string> out;
      for (const Line& line : lines) {
        if (line.p != p) continue;
        bool matched = false;
        for (const Note& note : notes)
          if (line.k && note.k == *line.k) {
            out.push_back(std::to_string(note.k) + "|" + std::to_string(note.d) + "|" +
                          std::to_string(line.q));
            matched = true;
          }
        if (!matched && alone) out.push_back("~|~|" + std::to_string(line.q));
      }
      return SortedRows(out);
    };
    // Another session deletes a note and changes another one's value.
    auto change_notes = [&]() {
      const size_t gone = static_cast<size_t>(pick(static_cast<int>(notes.size())));
      const size_t changed = static_cast<size_t>(pick(static_cast<int>(notes.size())));
      const int gone_k = notes[gone].k, changed_k = notes[changed].k;
      InOtherSession("h", [&](TSDBTable& table) {
        table.Open();
        bool deleted = false, edited = false;
        for (table.First(); !table.Eof();) {
          const int k = table.FieldByName("K").AsInteger();
          if (!deleted && k == gone_k) {
            table.Delete();
            deleted = true;
            continue;
          }
          if (!edited && k == changed_k) {
            table.Edit();
            table.FieldByName("D").SetAsInteger(500 + k % 7);
            table.Post();
            edited = true;
          }
          table.Next();
        }
        table.Close();
      });
      for (Note& note : notes)
        if (note.k == changed_k) {
          note.d = 500 + changed_k % 7;
          break;
        }
      for (auto it = notes.begin(); it != notes.end(); ++it)
        if (it->k == gone_k) {
          notes.erase(it);
          break;
        }
    };
    // The notes are read on the join's right side, and on its left in the right join.
    const struct {
      const char* sql;
      bool alone;
    } forms[] = {
        {"select h.k, h.d, l.q from h inner join l on h.k = l.k where l.p = :p", false},
        {"select h.k, h.d, l.q from h left join l on h.k = l.k where l.p = :p", false},
        {"select h.k, h.d, l.q from h right join l on h.k = l.k where l.p = :p", true},
        {"select h.k, h.d, l.q from l, h where h.k = l.k and l.p = :p", false},
    };
    for (const auto& form : forms) {
      SCOPED_TRACE(form.sql);
      for (const bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "skip on" : "skip off");
        TSDBAOJoin::SetUniqueKeyGroupEnds(skip);
        const int64_t skipped = TSDBAOJoin::UniqueKeyGroupEnds();
        TSDBSQLProcessor& kept = Processor(form.sql);
        for (int run = 0; run < 4; ++run) {
          const int p = run % 4;
          SCOPED_TRACE(p);
          kept.Params().Clear();
          IntParam(kept.Params(), "p", p);
          EXPECT_EQ(SortedRows(ReadResult(kept, kept.ExecuteAndOpen()).rows),
                    expected(p, form.alone));
          change_notes();
        }
        TSDBAOJoin::SetUniqueKeyGroupEnds(true);
        if (unique && skip)
          EXPECT_GT(TSDBAOJoin::UniqueKeyGroupEnds(), skipped);
        else
          EXPECT_EQ(TSDBAOJoin::UniqueKeyGroupEnds(), skipped);
      }
    }
  }
}

TEST_F(JoinTest, OuterJoinsWhoseWhereRejectsTheNullSideAgainstNestedLoops) {
  // A left (right) join whose WHERE turns down every row with the other side NULL gives an
  // inner join's rows, and is read as one: the WHERE's condition restricts that side, read
  // through an index of its own (W) in the join key's order.  Conditions that a NULL side can
  // pass ("<>", IS NULL, OR) keep the outer join.  The restricted side is large enough that
  // its moves leave the key index's walk to the search; rows against nested loops.
  std::mt19937 random(4141);
  std::vector<RandomRow> a, b;
  for (int i = 0; i < 300; ++i) {
    RandomRow row;
    if (random() % 9 != 0) row.k1 = static_cast<int>(random() % 400);
    row.value = static_cast<int>(random() % 10);
    a.push_back(row);
  }
  for (int i = 0; i < 3000; ++i) {
    RandomRow row;
    if (random() % 9 != 0) row.k1 = static_cast<int>(random() % 400);
    if (random() % 15 != 0) row.k2 = std::to_string(random() % 200);
    row.value = static_cast<int>(random() % 200);
    b.push_back(row);
  }
  DropIfThere("a");
  DropIfThere("b");
  CreateTable("a", {{"K1", AT::kInteger}, {"V", AT::kInteger}}, {}, {"K1"});
  CreateTable("b", {{"W", AT::kInteger}, {"K1", AT::kInteger}, {"T", AT::kString, 4}}, {},
              {"K1", "W"});
  auto value = [](const auto& v) { return v ? TSDBValue(*v) : TSDBValue(); };
  std::vector<TSDBValues> rows;
  for (const RandomRow& r : a) rows.push_back({value(r.k1), r.value});
  Fill("a", rows);
  rows.clear();
  for (const RandomRow& r : b) rows.push_back({r.value, value(r.k1), value(r.k2)});
  Fill("b", rows);
  // The WHERE on b, and what it says of a row of b (null: b's side NULL).
  const struct {
    const char* where;
    std::function<bool(const RandomRow*)> holds;
  } conditions[] = {
      {"b.w = 17", [](const RandomRow* y) { return y && y->value == 17; }},
      {"17 = b.w and a.v < 8", [](const RandomRow* y) { return y && y->value == 17; }},
      {"b.w >= 190", [](const RandomRow* y) { return y && y->value >= 190; }},
      {"b.t = '42'", [](const RandomRow* y) { return y && y->k2 && *y->k2 == "42"; }},
      {"b.w <> 17", [](const RandomRow* y) { return !y || y->value != 17; }},
      {"b.w is null", [](const RandomRow* y) { return !y; }},
      {"(b.w = 17 or a.v = 3)", nullptr},
  };
  for (bool left_join : {true, false}) {
    for (const auto& c : conditions) {
      const std::string sql =
          std::string("select a.k1, a.v, b.k1, b.w from ") +
          (left_join ? "a left join b on a.k1 = b.k1" : "b right join a on b.k1 = a.k1") +
          " where " + c.where;
      SCOPED_TRACE(sql);
      auto where = [&](const RandomRow& x, const RandomRow* y) {
        if (c.holds) return c.holds(y) && (std::string(c.where).find("a.v < 8") ==
                                               std::string::npos ||
                                           x.value < 8);
        return (y && y->value == 17) || x.value == 3;
      };
      auto side = [](const RandomRow* y) {
        return y == nullptr ? std::string("~|~") : Show(y->k1) + "|" + std::to_string(y->value);
      };
      std::vector<std::string> expected;
      for (const RandomRow& x : a) {
        bool matched = false;
        for (const RandomRow& y : b) {
          if (!x.k1 || !y.k1 || *x.k1 != *y.k1) continue;
          matched = true;
          if (where(x, &y)) expected.push_back(Show(x.k1) + "|" + std::to_string(x.value) + "|" + side(&y));
        }
        if (!matched && where(x, nullptr))
          expected.push_back(Show(x.k1) + "|" + std::to_string(x.value) + "|" + side(nullptr));
      }
      EXPECT_EQ(SortedRows(Run(sql).rows), SortedRows(expected));
    }
  }
  // With a condition of its own in ON: the rows of the inner join on both.
  std::vector<std::string> expected;
  for (const RandomRow& x : a)
    for (const RandomRow& y : b)
      if (x.k1 && y.k1 && *x.k1 == *y.k1 && y.k2 && *y.k2 == "42" && y.value >= 100)
        expected.push_back(Show(x.k1) + "|" + std::to_string(y.value));
  EXPECT_EQ(SortedRows(Run("select a.k1, b.w from a left join b on a.k1 = b.k1 and b.t = '42' "
                           "where b.w >= 100")
                           .rows),
            SortedRows(expected));
}

TEST_F(JoinTest, NotesSoughtByTextKeysGiveThePlainPlansRows) {
  // The stock card's shape: notes LEFT JOIN lines on a text note number, WHERE a product of the
  // lines and a computed test of the notes' dates no index serves, so the lines drive and the
  // notes are sought at each line's number (far apart: at once after a few).  Numbers with
  // case-only differences, trailing blanks, Thai, NULLs, repeats on both sides, a line without
  // its note; the rows against the plain plan, in which every locate plans a search.
  std::mt19937 random(7321);
  const std::vector<std::string> heads = {"iv",       "IV",   "Iv",       "\xA1\xD2",
                                          "\xE0\xA1", "\xA1", "\xA2\xE9", "iv "};
  std::vector<std::string> numbers;
  for (int i = 0; i < 900; ++i)
    numbers.push_back(heads[random() % heads.size()] + std::to_string(1000 + random() % 700));
  std::vector<TSDBValues> notes, lines;
  for (const std::string& number : numbers) {
    const int day = 1 + static_cast<int>(random() % 28);
    const std::string date = (day < 10 ? "0" : "") + std::to_string(day) + "/0" +
                             std::to_string(1 + random() % 9) + "/2025";
    notes.push_back({random() % 17 == 0 ? TSDBValue() : TSDBValue(number), date});
  }
  for (int i = 0; i < 1500; ++i) {
    const bool far_product = i % 25 == 0;  // the product read: few lines, far apart
    const std::string& number = numbers[random() % numbers.size()];
    const TSDBValue key = random() % 19 == 0   ? TSDBValue()
                          : random() % 23 == 0 ? TSDBValue(number + "x")  // no such note
                                               : TSDBValue(number);
    lines.push_back({key, far_product ? "P7" : "P" + std::to_string(random() % 6), i});
    if (far_product && i % 3 == 0) lines.push_back({key, "P7", 5000 + i});  // two on one note
  }
  DropIfThere("h");
  DropIfThere("l");
  CreateTable("h", {{"INV_NO", AT::kString, 8}, {"INV_DATE", AT::kString, 10}}, {}, {"INV_NO"});
  CreateTable("l", {{"INV_NO", AT::kString, 8}, {"PRO_NO", AT::kString, 4}, {"Q", AT::kInteger}},
              {}, {"PRO_NO", "INV_NO"});
  Fill("h", notes);
  Fill("l", lines);
  for (const char* product : {"P7", "P2"}) {
    for (const char* date_test : {"< '20250615'", "between '20250301' and '20250720'"}) {
      const std::string sql =
          std::string(
              "select h.inv_no, h.inv_date, l.q from h left outer join l on h.inv_no = "
              "l.inv_no where l.pro_no = '") +
          product +
          "' and (substring(h.inv_date from 7 for 4) + substring(h.inv_date from 4 for 2) + "
          "substring(h.inv_date from 1 for 2) " +
          date_test + ")";
      SCOPED_TRACE(sql);
      TSDBLocalCursor::SetLocateSeeks(false);
      const std::vector<std::string> plain = Run(sql).rows;
      TSDBLocalCursor::SetLocateSeeks(true);
      const int64_t seeks = TSDBLocalCursor::LocateSeeks();
      const std::vector<std::string> sought = Run(sql).rows;
      EXPECT_EQ(SortedRows(sought), SortedRows(plain));
      EXPECT_FALSE(plain.empty());
      if (std::string(product) == "P7") EXPECT_GT(TSDBLocalCursor::LocateSeeks(), seeks);
    }
  }
}

// Column names match as their upper-case forms do (ASCII letters only; other bytes, the
// code page's Thai letters among them, as they are): random names, some the same name in
// another case, some one byte apart, against UpperCaseA of both.
TEST(ColumnNameMatch, NamesMatchAsTheirUpperCaseFormsDo) {
  std::mt19937 random(20261215);
  const std::string alphabet = "abcxyzABCXYZ_09@[`{\xa1\xe0\xc0\xff";
  auto name = [&](size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
  };
  int matches = 0;
  for (int round = 0; round < 4000; ++round) {
    const std::string a = name(random() % 6);
    std::string b = round % 3 == 0 ? name(random() % 6) : a;
    for (char& c : b)
      if (random() % 2 == 0) c = static_cast<char>(c ^ 0x20);  // a case flip, or another byte
    const bool expected =
        a.size() == b.size() && platform::UpperCaseA(a) == platform::UpperCaseA(b);
    EXPECT_EQ(SameName(a, b), expected) << a << " / " << b;
    EXPECT_EQ(SameName(b, a), expected) << b << " / " << a;
    matches += expected ? 1 : 0;
  }
  EXPECT_GT(matches, 100);  // the table has names that match
}

}  // namespace
}  // namespace sdb::sql_test
