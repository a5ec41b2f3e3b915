// Labels: sqlselect query multiuser
// The distinct codes of a shared table's lines read from its index's keys alone: another
// process (the command child) adds, changes and deletes lines between runs, and every run,
// through a new processor and through one kept from run to run, must list the codes the table
// holds after the change, as a run that reads every record gives them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/sql/shared_table_fixture.h"
#include "engine/storage/table/table_data.h"

namespace sdb::sql_test {
namespace {

// The second term's condition has it read its records: the two ways meet in one union.
constexpr const char* kCodes =
    " select distinct(code) from u union  select distinct(code) from u where id > 2 "
    " order by code ";

class SelectDistinctKeysMultiUserTest : public SharedTableFixture {
 protected:
  void SetUp() override {
    SharedTableFixture::SetUp();
    if (HasFatalFailure()) return;
    TSDBTable u(&window_);
    u.SetDatabaseName("club");
    u.SetTableName("U");
    u.FieldDefs().Add("ID", TFieldType::ftInteger);
    u.FieldDefs().Add("CODE", TFieldType::ftString, 10);
    u.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
    u.IndexDefs().Add("BYCODE", "CODE", {});
    u.CreateTable();
    u.Open();
    for (const auto& [id, code] : lines_) u.AppendRecord({id, code});
    u.Close();
    ASSERT_EQ(Ask("db-open c U"), "ok");
  }

  // What the statement must list: the codes of U, once each.
  std::string Expected() {
    std::set<std::string> codes;
    for (const auto& [id, code] : lines_) codes.insert(code);
    std::string text;
    for (const std::string& code : codes) text += " " + code;
    return text;
  }
  // The codes a run lists, sorted as Expected lists them (the collation's order is held to
  // that of a run reading its records by the comparison in the test).
  static std::string Listed(const std::string& outcome) {
    std::set<std::string> codes;
    size_t at = outcome.find(": ");
    if (at == std::string::npos) return outcome;
    std::string rest = outcome.substr(at + 2) + " ";
    for (size_t from = 0, end; (end = rest.find(' ', from)) != std::string::npos; from = end + 1)
      if (end > from) codes.insert(rest.substr(from, end - from));
    std::string text;
    for (const std::string& code : codes) text += " " + code;
    return text;
  }

  std::map<int, std::string> lines_ = {{1, "B1"}, {2, "A7"}, {3, "B1"}, {4, "C3"}};
};

TEST_F(SelectDistinctKeysMultiUserTest, EachRunListsTheCodesAfterTheOtherProcessChanged) {
  TSDBSQLProcessor kept(&query_);
  kept.SetSQLText(kCodes);
  const std::vector<std::vector<std::string>> changes = {
      {"db-insert c 5 A0"},
      {"db-find c 0 2", "db-edit c", "db-set c 1 Z5", "db-post c"},
      {"db-find c 0 4", "db-delete c"},
      {"db-start", "db-insert c 6 C3", "db-insert c 7 D0", "db-commit"},
      {"db-find c 0 1", "db-delete c", "db-find c 0 3", "db-delete c"},
  };
  for (size_t step = 0; step <= changes.size(); ++step) {
    SCOPED_TRACE(step);
    if (step > 0) {
      for (const std::string& command : changes[step - 1])
        ASSERT_NE(Ask(command).rfind("error", 0), 0u) << command;
      if (step == 1) lines_[5] = "A0";
      if (step == 2) lines_[2] = "Z5";
      if (step == 3) lines_.erase(4);
      if (step == 4) lines_[6] = "C3", lines_[7] = "D0";
      if (step == 5) lines_.erase(1), lines_.erase(3);
    }
    const int64_t before = TSDBTableData::DistinctKeyMoves();
    const std::string by_kept = Outcome(kept);
    EXPECT_GT(TSDBTableData::DistinctKeyMoves(), before);
    const std::string by_fresh = Outcome(Processor(kCodes));
    TSDBTableData::SetDistinctKeyMoves(false);
    const std::string by_records = Outcome(Processor(kCodes));
    TSDBTableData::SetDistinctKeyMoves(true);
    EXPECT_EQ(by_kept, by_records);
    EXPECT_EQ(by_fresh, by_records);
    EXPECT_EQ(Listed(by_records), Expected()) << by_records;
  }
}

}  // namespace
}  // namespace sdb::sql_test
