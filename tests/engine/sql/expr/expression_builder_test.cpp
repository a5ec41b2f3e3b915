// Labels: sqlexpr
// Filters, locates and field comparisons through TSDBLocalCursor on a MEMORY table, with the
// SQL side's builder installed as the program installs it.
#include "engine/sql/expr/expression_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/sql_engine.h"
#include "tests/engine/sql/expr/expr_test_util.h"

namespace sdb::expr_test {
namespace {

// MEMBERS (ID, NAME, CITY, AGE) with an index on AGE descending:
//   1 สมชาย  Bangkok     30
//   2 abc    Chiang Mai  NULL
//   3 ABC    NULL        25
//   4 Abd    Bangkok     41
//   5 NULL   Phuket      30
//   6 A      Bangkok     18
class CursorFilterTest : public ::testing::Test {
 protected:
  // Rows go in by ascending ID, so with no index set the expected lists below follow insertion
  // order. The engine is installed first, as the filters of these tests need it.
  void SetUp() override {
    InstallSQLEngine();
    TSDBFieldDefs fields;
    MemoryDatabase::AddField(fields, "ID", AT::kInteger);
    MemoryDatabase::AddField(fields, "NAME", AT::kString, 30);
    MemoryDatabase::AddField(fields, "CITY", AT::kString, 20);
    MemoryDatabase::AddField(fields, "AGE", AT::kInteger);
    TSDBIndexDefs indexes;
    TSDBIndexDef* by_age = indexes.AddIndexDef();
    by_age->Name = "BY_AGE";
    // The three lists run in parallel: one column, its direction, its case option. Descending
    // order puts the NULL age last, which the BY_AGE expectations rely on.
    by_age->SetColumns({"AGE"}, {"DESC"}, {"CASE"});
    db_.Create("MEMBERS", fields, &indexes);
    cursor_ = &db_.Open("MEMBERS");
    struct Row {
      int id;
      const char* name;
      const char* city;
      int age;  // 0: NULL
    };
    // nullptr marks a NULL name or city. IDs start at 1 and no member has a real age of 0, so 0
    // stays free to mean NULL here and "not found" in Located.
    const Row rows[] = {{1, "สมชาย", "Bangkok", 30}, {2, "abc", "Chiang Mai", 0},
                        {3, "ABC", nullptr, 25},     {4, "Abd", "Bangkok", 41},
                        {5, nullptr, "Phuket", 30},  {6, "A", "Bangkok", 18}};
    for (const Row& r : rows)
      MemoryDatabase::Insert(*cursor_, [&](TSDBLocalCursor& c) {
        MemoryDatabase::Set(c, "ID", [&](TSDBVariant& v) { v.SetAsInteger(r.id); });
        // A field that is skipped here is never assigned and stays NULL; that is how rows 2, 3 and
        // 5 get their NULL age, city and name.
        if (r.name)
          MemoryDatabase::Set(c, "NAME", [&](TSDBVariant& v) { v.SetAsString(Tis(r.name)); });
        if (r.city) MemoryDatabase::Set(c, "CITY", [&](TSDBVariant& v) { v.SetAsString(r.city); });
        if (r.age) MemoryDatabase::Set(c, "AGE", [&](TSDBVariant& v) { v.SetAsInteger(r.age); });
      });
  }
  // Undoes the install of SetUp. A test that releases the engine itself must install it again
  // before it ends, so that the two calls stay paired.
  void TearDown() override { ReleaseSQLEngine(); }

  int32_t CurrentId() {
    TSDBVariant id;
    // Field 0 is ID, because SetUp adds it first; a field added before it would break every
    // expected id.
    cursor_->GetFieldValue(id, 0, true);
    return id.GetAsInteger();
  }
  // The ids the cursor shows, from its first record in its order.
  std::string Ids() {
    std::string out;
    // First stands before the first record, so the first grmNext fetches that record and the loop
    // skips none.
    cursor_->First();
    while (cursor_->GetRecord(grmNext) == grrRecord)
      out += (out.empty() ? "" : " ") + std::to_string(CurrentId());
    return out;
  }
  // The filter stays on the cursor after the call: the next Filtered replaces it, and a later
  // Locate or Ids still works within it.
  std::string Filtered(const std::string& text, bool case_insensitive = false,
                       bool partial = false) {
    cursor_->SetFilterText(text, case_insensitive, partial);
    return Ids();
  }
  // The id Locate stands on, or 0 when it finds nothing.
  int32_t Located(const char* fields, const std::vector<const TSDBVariant*>& keys,
                  bool case_insensitive = false, bool partial = false) {
    return cursor_->Locate(fields, keys, case_insensitive, partial) ? CurrentId() : 0;
  }
  int32_t LocatedBy(const char* field, Op op, int32_t value) {
    TSDBVariant v;
    v.SetAsInteger(value);
    // The operator travels as a plain integer, which lets a test pass a number that the cursor
    // must reject.
    return cursor_->LocateByValue(field, static_cast<int32_t>(op), v) ? CurrentId() : 0;
  }

  MemoryDatabase db_;
  TSDBLocalCursor* cursor_ = nullptr;
};

TEST_F(CursorFilterTest, FiltersWithTheCaseAndPartialOptions) {
  EXPECT_EQ(Ids(), "1 2 3 4 5 6");
  // Row 3 is exactly 25 and row 2 has a NULL age; neither passes a strict comparison.
  EXPECT_EQ(Filtered("AGE > 25"), "1 4 5");
  EXPECT_EQ(Filtered("NAME = 'abc'"), "2");
  EXPECT_EQ(Filtered("NAME = 'abc'", true), "2 3");
  // With the partial option the star ends a prefix. Row 4, 'Abd', matches, and so does row 6,
  // whose 'A' is shorter than 'Ab' but agrees with it as far as it goes.
  EXPECT_EQ(Filtered("NAME = 'Ab*'", false, true), "4 6");
  EXPECT_EQ(Filtered("NAME = 'Ab*'", true, true), "2 3 4 6");
  // Without the partial option the star is an ordinary character, and no name is literally 'Ab*'.
  EXPECT_EQ(Filtered("NAME = 'Ab*'"), "");
  EXPECT_EQ(Filtered(Tis("NAME = 'สมชาย' OR CITY IS NULL")), "1 3");
  EXPECT_EQ(Filtered("NAME LIKE 'A%' AND NOT (AGE IS NULL)"), "3 4 6");
  EXPECT_EQ(Filtered("CITY || '/' || NAME = 'Bangkok/A'"), "6");
  // In the order of the cursor's index (ages descending, NULL last).
  cursor_->SetIndexName("BY_AGE");
  // Ages 41, 30, 30, 25, NULL: rows 1 and 5 tie at 30 and come out in insertion order.
  EXPECT_EQ(Filtered("AGE >= 25 OR AGE IS NULL"), "4 1 5 3 2");
  EXPECT_EQ(Filtered("AGE < 30"), "3 6");
  cursor_->CancelFilter();
  EXPECT_EQ(Ids(), "4 1 5 3 6 2");
}

TEST_F(CursorFilterTest, AFilterThatDoesNotParseLeavesThePreviousOne) {
  // This is the filter that must survive: each call below raises while it sets its text, and the
  // last line still lists the ages above 25.
  cursor_->SetFilterText("AGE > 25", false, false);
  EXPECT_EQ(RaisedBy([&] { cursor_->SetFilterText("NOPE = 1", false, false); }).message,
            "Field 'NOPE' not found - Native error: 30115");
  EXPECT_EQ(CodeOf([&] { cursor_->SetFilterText("AGE >", false, false); }), 30066);
  EXPECT_EQ(CodeOf([&] { cursor_->SetFilterText("ID IN (SELECT ID FROM MEMBERS)", false, false); }),
            30070);
  // An empty text is an error, not a way to remove the filter; CancelFilter does that.
  EXPECT_EQ(CodeOf([&] { cursor_->SetFilterText("", false, false); }), 30119);
  EXPECT_EQ(Ids(), "1 4 5");
}

TEST_F(CursorFilterTest, LocateOverOneAndThreeFields) {
  // null is never assigned, so it serves as the NULL key.
  TSDBVariant three, abd, bangkok, forty_one, null, chiang_mai, che;
  three.SetAsInteger(3);
  abd.SetAsString("Abd");
  bangkok.SetAsString("Bangkok");
  forty_one.SetAsInteger(41);
  chiang_mai.SetAsString("Chiang Mai");
  che.SetAsString("Chi");
  EXPECT_EQ(Located("ID", {&three}), 3);
  EXPECT_EQ(Located("NAME;CITY;AGE", {&abd, &bangkok, &forty_one}), 4);
  // Spaces around the semicolon and lower-case field names are accepted: the answer is "not
  // found", as Abd lives in Bangkok, and not error 30115 for an unknown field.
  EXPECT_EQ(Located("name ; city", {&abd, &chiang_mai}), 0);
  EXPECT_EQ(CurrentId(), 4);  // a locate that finds nothing leaves the position
  // A NULL key finds a NULL field.
  EXPECT_EQ(Located("CITY", {&null}), 3);
  // A null pointer in the key list counts as a NULL key, so it finds row 2 by its missing age.
  EXPECT_EQ(Located("AGE;CITY", {nullptr, &chiang_mai}), 2);
  TSDBVariant abd_lower;
  abd_lower.SetAsString("abd");
  EXPECT_EQ(Located("NAME", {&abd_lower}), 0);
  EXPECT_EQ(Located("NAME", {&abd_lower}, true), 4);
  EXPECT_EQ(Located("CITY", {&che}, false, true), 2);
  // Within the cursor's filter and in its order.
  cursor_->SetFilterText("AGE < 20", false, false);
  // Unfiltered, the first Bangkok in insertion order is row 1; the filter leaves only row 6, aged
  // 18.
  EXPECT_EQ(Located("CITY", {&bangkok}), 6);
  cursor_->CancelFilter();
  cursor_->SetIndexName("BY_AGE");
  EXPECT_EQ(Located("CITY", {&bangkok}), 4);

  EXPECT_EQ(RaisedBy([&] { Located("NOPE", {&three}); }).message,
            "Field 'NOPE' not found - Native error: 30115");
  // Two fields with one key: the counts must agree.
  EXPECT_EQ(CodeOf([&] { Located("ID;AGE", {&three}); }), 30112);
}

TEST_F(CursorFilterTest, LocateByValueWithEachOperator) {
  // Storage order; NULL sorts below every value, as in an index.
  struct Case {
    Op op;
    int32_t value;
    int32_t found;
  };
  // Row 2 with its NULL age comes before rows 3 and 6, so it answers "not equal 30", "less than
  // 30" and even "at most 18", which only row 6 would meet by a real value.
  const Case cases[] = {
      {Op::kEqual, 30, 1},       {Op::kEqual, 31, 0},   {Op::kNotEqual, 30, 2},
      {Op::kGreater, 30, 4},     {Op::kLess, 30, 2},    {Op::kGreaterOrEqual, 41, 4},
      {Op::kLessOrEqual, 18, 2}, {Op::kGreater, 41, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocatedBy("AGE", c.op, c.value), c.found) << CodeName(c.op) << " " << c.value;
  // In the order of the cursor's index.
  cursor_->SetIndexName("BY_AGE");
  // Now row 3, aged 25, is reached before row 2, whose NULL comes last in this order.
  EXPECT_EQ(LocatedBy("AGE", Op::kLess, 30), 3);
  EXPECT_EQ(LocatedBy("AGE", Op::kGreaterOrEqual, 0), 4);
  EXPECT_EQ(CodeOf([&] { LocatedBy("NOPE", Op::kEqual, 1); }), 30115);
  EXPECT_EQ(CodeOf([&] { LocatedBy("AGE", static_cast<Op>(7), 1); }), 30117);
}

TEST_F(CursorFilterTest, WithoutTheSqlEngineFiltersAreAbstract) {
  ReleaseSQLEngine();
  EXPECT_THROW(cursor_->SetFilterText("AGE > 1", false, false), std::exception);
  // The cursor opened in SetUp can filter again once the engine is back, and the release in
  // TearDown has an install to undo.
  InstallSQLEngine();
  EXPECT_EQ(Filtered("AGE > 40"), "4");
}

}  // namespace
}  // namespace sdb::expr_test
