// Labels: utils
// The shared state: its values at start, the names the printed layouts use for the same
// values, and the start-up copies taken from a settings row read from a table by column name.
#include "app/shell/app_state.h"

#include <gtest/gtest.h>

#include <QString>

#include "app/shell/settings_row.h"
#include "engine/access/component.h"
#include "engine/access/data_access.h"
#include "engine/access/local_session.h"
#include "engine/access/query/query.h"
#include "engine/platform/codepage.h"
#include "engine/sql/sql_engine.h"

namespace sdb::app {
namespace {

std::string Cp874(const char* utf8) { return platform::Utf8ToCp874(utf8); }

TEST(AppStateTest, StartValuesAliasesAndReset) {
  TScopedAppStateReset reset;
  TAppState& state = AppState();
  EXPECT_EQ(&state, &AppState());
  EXPECT_TRUE(state.AppDataPath.isEmpty());
  EXPECT_EQ(state.CopyCount, 0);
  EXPECT_FALSE(state.DbMultiUser);
  EXPECT_TRUE(state.ServerUserName.isEmpty() && state.ServerPassword.isEmpty() &&
              state.ServerHost.isEmpty() && state.ServerPortText.isEmpty());
  for (int n = 1; n <= 30; ++n) EXPECT_FALSE(state.LabelPosition(n));

  // The label tool writes the offsets under the layouts' names; the slips read them back.
  state.PrnTop = 4.5;
  state.PrnLeft = 2.25;
  state.NoCopy = 3;
  state.CreditNoteOpen = true;
  state.TimeReportKind = "1";
  state.NameReportKind = "1";
  state.LabelPosition(30) = true;
  EXPECT_EQ(state.PrintTopOffset, 4.5);
  EXPECT_EQ(state.PrintLeftOffset, 2.25);
  EXPECT_EQ(state.CopyCount, 3);
  EXPECT_TRUE(state.CreditNoteWindowOpen);
  EXPECT_EQ(state.SaleTimeReportKind, "1");
  EXPECT_EQ(state.SaleStaffReportKind, "1");
  EXPECT_TRUE(state.LabelPositions[29]);
  EXPECT_THROW(state.LabelPosition(31), std::out_of_range);

  state.Reset();
  EXPECT_EQ(state.PrnTop, 0);
  EXPECT_EQ(state.NoCopy, 0);
  EXPECT_FALSE(state.CreditNoteOpen);
  EXPECT_FALSE(state.LabelPosition(30));
  state.NoCopy = 2;  // the aliases still name the members after a reset
  EXPECT_EQ(state.CopyCount, 2);
}

// A settings table in a MEMORY database, read through a query as the main window reads it.
class SettingsRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSQLEngine();
    keeper_.DatabaseName = "MEMORY";
    keeper_.SetConnected(true);
    Exec("create table tovansys (OF_NAME char(80), OF_ADD1 char(80), OF_ZIP char(5), "
         "PREFIX1 char(4), LINE4 char(1), PRN_TOP float, PRN_LEFT float, OF_NO char(3), "
         "HAVE_VAT char(1), BILL_IN char(1), BILL_OUT char(1), NO_COPY smallint)");
  }
  void TearDown() override {
    window_.FreeComponents();
    keeper_.SetConnected(false);
    ReleaseSQLEngine();
  }

  TSDBQuery& NewQuery(const std::string& sql) {
    TSDBQuery& query = window_.Create<TSDBQuery>();
    query.SetDatabaseName("MEMORY");
    query.SetSQL(sql);
    return query;
  }
  void Exec(const std::string& sql) { NewQuery(sql).ExecSQL(); }

  void InsertRow(const char* name, double top, int copies) {
    TSDBQuery& insert = NewQuery(
        "insert into tovansys (OF_NAME, OF_ADD1, OF_ZIP, PREFIX1, LINE4, PRN_TOP, PRN_LEFT, "
        "OF_NO, HAVE_VAT, BILL_IN, BILL_OUT, NO_COPY) values (:name, :add1, :zip, :prefix, "
        "'1', :top, 12.5, '01', '1', '2', '3', :copies)");
    insert.ParamByName("name").SetAsString(Cp874(name));
    insert.ParamByName("add1").SetAsString(Cp874(" 12 ถนนสุขุมวิท "));
    insert.ParamByName("zip").SetAsString("10110");
    insert.ParamByName("prefix").SetAsString("SA01");
    insert.ParamByName("top").SetAsFloat(top);
    insert.ParamByName("copies").SetAsInteger(copies);
    insert.ExecSQL();
  }

  TSDBDataAccess data_access_;
  TSDBLocalSession keeper_;  // keeps the MEMORY tables for the test
  TSDBComponentOwner window_;
};

TEST_F(SettingsRowTest, FirstRowByColumnNameIntoTheStartupCopies) {
  TScopedAppStateReset reset;
  InsertRow("ชมรมสมาชิก", 7.25, 0);
  InsertRow("second", 1, 1);
  TSDBQuery& query = NewQuery(" select * from tovansys ");
  query.Open();
  query.Last();
  const std::optional<SettingsRow> row = ReadSettingsRow(query);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->OF_NAME, QString::fromUtf8("ชมรมสมาชิก"));
  EXPECT_EQ(row->OF_ADD1, QString::fromUtf8(" 12 ถนนสุขุมวิท "));  // as stored, untrimmed
  EXPECT_EQ(row->PREFIX1, "SA01");
  EXPECT_EQ(row->OF_NO, "01");
  EXPECT_EQ(row->PRN_TOP, 7.25);
  EXPECT_EQ(row->PRN_LEFT, 12.5);
  EXPECT_EQ(row->NO_COPY, 0);
  EXPECT_TRUE(row->OF_TAXID.isEmpty());  // a column the table lacks

  AppState().TakeStartupSettings(*row);
  EXPECT_EQ(AppState().CompanyName, QString::fromUtf8("ชมรมสมาชิก"));
  EXPECT_EQ(AppState().CompanyAdd1, QString::fromUtf8(" 12 ถนนสุขุมวิท "));
  EXPECT_EQ(AppState().CompanyZip, "10110");
  EXPECT_EQ(AppState().HaveVat, "1");
  EXPECT_EQ(AppState().PrintLogo, "1");
  EXPECT_EQ(AppState().PrnTop, 7.25);
  EXPECT_EQ(AppState().PrnLeft, 12.5);
  EXPECT_EQ(AppState().CopyCount, 0);  // NO_COPY 0 stays 0
  AppState().TakeSlipLayouts(row);
  EXPECT_EQ(AppState().DepositSlipLayout, "2");
  EXPECT_EQ(AppState().WithdrawalSlipLayout, "3");

  // A later change of the row leaves the start-up copies as they are.
  Exec("update tovansys set OF_NAME = 'renamed'");
  query.Close();
  query.Open();
  EXPECT_EQ(ReadSettingsRow(query)->OF_NAME, "renamed");
  EXPECT_EQ(AppState().CompanyName, QString::fromUtf8("ชมรมสมาชิก"));
}

TEST_F(SettingsRowTest, NoRowGivesNothingAndSlipLayoutsZero) {
  TScopedAppStateReset reset;
  TSDBQuery& query = NewQuery(" select * from tovansys ");
  query.Open();
  EXPECT_FALSE(ReadSettingsRow(query).has_value());
  AppState().TakeSlipLayouts(ReadSettingsRow(query));
  EXPECT_EQ(AppState().DepositSlipLayout, "0");
  EXPECT_EQ(AppState().WithdrawalSlipLayout, "0");
}

}  // namespace
}  // namespace sdb::app
