// Labels: sqlddl restructure
// ALTER TABLE MODIFY of a text column over a table with rows and an index on that column, on
// a MEMORY table and on a table of a database file: widening keeps every text as it was,
// narrowing cuts each text to the new width (as writing the column cuts it) and keeps every
// row, and either way the index finds the rows by their new texts.  A narrowing whose cut
// texts would meet under a unique index is refused and leaves the table as it was.  The
// club's settings table, as the data-file creator makes it with its one row, narrows its
// branch key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/sql/sql_test_util.h"

namespace sdb::sql_test {
namespace {

enum class Kind { kMemory, kDisk };

// "กขคง" in code page 874: four characters, one byte each.
const std::string kThai = "\xA1\xA2\xA4\xA7";

class AlterModifyTextTest : public SqlFixture, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    SqlFixture::SetUp();
    if (GetParam() == Kind::kDisk) {
      TSDBDatabase& db = UseDiskDatabase(folder_ / "alter.sdb");
      db.CreateDatabase();
      db.Open();
    }
  }

  // The width of column `column` of table `name` as its definition holds it.
  int32_t Width(const std::string& name, const std::string& column) {
    processor_.reset();
    TSDBTable table(&window_);
    table.SetDatabaseName(query_.database_name);
    table.SetTableName(name);
    table.Open();
    int32_t size = -1;
    for (int32_t i = 0; i < table.AdvFieldDefs().Count(); ++i)
      if (table.AdvFieldDefs().GetItem(i)->Name == column)
        size = table.AdvFieldDefs().GetItem(i)->Size;
    table.Close();
    return size;
  }

  platform::ScratchFolder folder_;
};

TEST_P(AlterModifyTextTest, WideningAndNarrowingKeepEveryRowAndTheIndexFindsThem) {
  for (const char* type : {"char", "varchar"}) {
    SCOPED_TRACE(type);
    const std::string t = type;
    Text("create table t (k integer, code " + t + "(5), name varchar(10), primary key (k))");
    Text("create unique index t_code on t (code)");
    for (const std::string& values : std::vector<std::string>{
             "1, 'AB123', 'one'", "2, 'CD4', 'two'", "3, 'EF', 'three'", "4, NULL, 'four'",
             "5, '" + kThai + "', 'five'", "6, 'GHI99', NULL"})
      Text("insert into t values (" + values + ")");
    const std::string all = "select k, code, name from t order by k";
    const std::string kept =
        "1|AB123|one 2|CD4|two 3|EF|three 4|~|four 5|" + kThai + "|five 6|GHI99|~";
    ASSERT_EQ(Text(all), kept);

    Text("alter table t modify (code " + t + "(8))");
    EXPECT_EQ(Width("t", "code"), 8);
    EXPECT_EQ(Text(all), kept);
    EXPECT_EQ(Text("select k from t where code = 'GHI99'"), "6");
    EXPECT_EQ(Text("select code from t where code > 'C' order by code"), "CD4 EF GHI99");
    Text("insert into t values (7, 'LONGER01', 'seven')");
    EXPECT_EQ(Text("select k, code from t where code = 'LONGER01'"), "7|LONGER01");

    Text("alter table t modify (code " + t + "(3))");
    EXPECT_EQ(Width("t", "code"), 3);
    EXPECT_EQ(Text(all), "1|AB1|one 2|CD4|two 3|EF|three 4|~|four 5|" + kThai.substr(0, 3) +
                             "|five 6|GHI|~ 7|LON|seven");
    EXPECT_EQ(Text("select k from t where code = 'AB1'"), "1");
    EXPECT_EQ(Text("select k from t where code = 'AB123'"), "");
    // Thai sorts before Latin letters.
    EXPECT_EQ(Text("select code from t order by code desc"),
              "LON GHI EF CD4 AB1 " + kThai.substr(0, 3) + " ~");
    EXPECT_EQ(Text("select k from t where code is null"), "4");
    // The unique index holds the cut texts: a second "CD4" is refused.
    const std::string refused =
        MessageOf([&] { Text("insert into t values (8, 'CD4', 'again')"); });
    EXPECT_NE(refused.find("Duplicate found"), std::string::npos) << refused;
    processor_.reset();
    Text("drop table t");
  }
}

TEST_P(AlterModifyTextTest, ANarrowingThatWouldDuplicateAUniqueKeyLeavesTheTableAsItWas) {
  Text("create table t (k integer, code char(5))");
  Text("create unique index t_code on t (code)");
  Text("insert into t values (1, 'AB123')");
  Text("insert into t values (2, 'AB199')");
  EXPECT_NE(MessageOf([&] { Text("alter table t modify (code char(3))"); }).find("Duplicate found"),
            std::string::npos);
  EXPECT_EQ(Width("t", "code"), 5);
  EXPECT_EQ(Text("select k, code from t order by code"), "1|AB123 2|AB199");
  EXPECT_EQ(Text("select k from t where code = 'AB199'"), "2");
}

// The settings table as the data-file creator writes it (its columns, their widths, its
// unique branch key) with the settings row: the branch key narrows to three characters.
TEST_P(AlterModifyTextTest, TheSettingsTableNarrowsItsBranchKeyKeepingItsRow) {
  std::vector<std::string> columns = {"OF_NAME char(80)", "OF_ADD1 char(80)",  "OF_ADD2 char(80)",
                                      "OF_ADD3 char(80)", "OF_ADD4 char(80)",  "OF_ZIP char(5)",
                                      "OF_ADD5 char(1)",  "OF_TAXID char(13)", "OF_TEL char(25)",
                                      "OF_FAX char(25)",  "OF_EMAIL char(50)", "OF_MENU graphic",
                                      "OF_PHEAD char(1)", "OF_STATE char(1)"};
  const auto numbered = [&](const std::string& prefix, int last, const std::string& type) {
    for (int n = 1; n <= last; ++n) columns.push_back(prefix + std::to_string(n) + " " + type);
  };
  numbered("PREFIX", 9, "char(4)");
  numbered("LINE", 5, "char(1)");
  numbered("VIEW", 4, "char(1)");
  numbered("HEAD", 4, "char(80)");
  numbered("FOOT", 4, "char(80)");
  for (const char* column :
       {"OF_LOGO graphic",   "PRN_TOP float",       "PRN_LEFT float",        "PRN_PREVIEW char(1)",
        "PRN_LOGO char(1)",  "COM_PORT char(1)",    "SKIN_BUSINESS char(1)", "SKIN_SERVICE char(1)",
        "SKIN_RENT char(1)", "TYPE_VAT char(1)",    "OF_NO char(5)",         "APP_PATH char(100)",
        "PACK char(1)",      "POS_CHK_STK char(1)", "POS_PRINT char(1)",     "LINE6 char(1)",
        "HAVE_VAT char(1)",  "HIDE_DATE char(1)",   "PREFIX0 char(4)",       "BILL_IN char(1)",
        "BILL_OUT char(1)",  "NO_COPY smallint",    "OPEN_CASH char(1)",     "CARD_TYPE char(1)"})
    columns.push_back(column);
  Text("create table tovansys (" + Joined(columns, ", ") + ")");
  Text("create unique index tovansys_OF_NO on tovansys (OF_NO)");
  // "สโมสร", the club, in code page 874.
  const std::string club = "\xCA\xE2\xC1\xCA\xC3";
  Text(
      "insert into tovansys (OF_NO, OF_NAME, PREFIX1, PREFIX2, LINE1, HIDE_DATE, PACK, "
      "PRN_TOP, PRN_LEFT, NO_COPY, TYPE_VAT) values ('00000', '" +
      club + "', 'SALN', 'SALV', '1', '1', '1', 0, 0, 1, '0')");

  Text("ALTER TABLE tovansys MODIFY (OF_NO char(3))");
  EXPECT_EQ(Width("tovansys", "OF_NO"), 3);
  const std::string row =
      "select of_no, of_name, prefix1, prefix2, line1, hide_date, pack, "
      "prn_top, no_copy, type_vat from tovansys";
  EXPECT_EQ(Text(row), "000|" + club + "|SALN|SALV|1|1|1|0|1|0");
  EXPECT_EQ(Text("select of_name from tovansys where of_no = '000'"), club);
  // And wide again: the row keeps the three characters it has.
  Text("ALTER TABLE tovansys MODIFY (OF_NO char(5))");
  EXPECT_EQ(Text(row), "000|" + club + "|SALN|SALV|1|1|1|0|1|0");
  EXPECT_EQ(Text("select count(*) from tovansys where of_no = '000'"), "1");
}

INSTANTIATE_TEST_SUITE_P(Tables, AlterModifyTextTest, ::testing::Values(Kind::kMemory, Kind::kDisk),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::kMemory ? "Memory" : "File";
                         });

}  // namespace
}  // namespace sdb::sql_test
