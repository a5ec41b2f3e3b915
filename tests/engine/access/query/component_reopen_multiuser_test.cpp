// Labels: table dataset query multiuser
// Components opened and closed again and again take over the definition lists their last
// cursor left where those still hold.  Between the openings the table's definitions change: in
// this session (ALTER TABLE add, modify, rename and drop column, an index made and dropped, the
// table dropped and made again with other column types), in a second session of this process,
// and in a real second process (the command child, lock_test_child.cpp, restructuring the table
// through its own table component).  After every change a kept table component, a kept table
// component on an index, and a prepared query (whose statement keeps its base-table components)
// must show the fields, rows and errors that components opened for the first time show.  A
// projection or a renamed field on one component never shows on the next opening, nor on
// another component.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "engine/sql/shared_table_fixture.h"
#include "tests/engine/access/query/dataset_text_test_util.h"

namespace sdb::sql_test {
namespace {

// Opens `ds` with `open`, reads it and closes it again: what it shows, or the error.
std::string OpenAndRead(TSDBDataSet& ds, const std::function<void()>& open) {
  const std::string error = ErrorOf(open);
  if (!error.empty()) return error;
  std::string shown = Shown(ds);
  ds.Close();
  return shown;
}

constexpr const char* kQuery = "select * from T where ID > :i";

class ComponentReopenTest : public SharedTableFixture {
 protected:
  void SetUp() override {
    SharedTableFixture::SetUp();
    if (HasFatalFailure()) return;
    for (TSDBTable* t : {&kept_, &kept_on_index_}) {
      t->SetDatabaseName("club");
      t->SetTableName("T");
    }
    kept_on_index_.SetIndexName("IX");
    kept_query_.SetDatabaseName("club");
    kept_query_.SetSQL(kQuery);
    kept_query_.Prepare();
  }
  void TearDown() override {
    kept_query_.Close();
    kept_query_.UnPrepare();
    kept_.Close();
    kept_on_index_.Close();
    SharedTableFixture::TearDown();
  }

  // A table component of T opened for the first time (on `index` when given).
  std::string Fresh(const std::string& index) {
    TSDBTable t(&window_);
    t.SetDatabaseName("club");
    t.SetTableName("T");
    t.SetIndexName(index);
    return OpenAndRead(t, [&] { t.Open(); });
  }
  std::string FreshQuery() {
    TSDBQuery q(&window_);
    q.SetDatabaseName("club");
    q.SetSQL(kQuery);
    q.ParamByName("i").SetAsInteger(0);
    return OpenAndRead(q, [&] { q.Open(); });
  }
  std::string KeptQuery() {
    kept_query_.Close();
    kept_query_.ParamByName("i").SetAsInteger(0);
    return OpenAndRead(kept_query_, [&] { kept_query_.Open(); });
  }
  // Each kept component, opened twice, against a fresh one.
  void ExpectAsFresh(const std::string& step) {
    SCOPED_TRACE(step);
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(OpenAndRead(kept_, [&] { kept_.Open(); }), Fresh(""));
      EXPECT_EQ(OpenAndRead(kept_on_index_, [&] { kept_on_index_.Open(); }), Fresh("IX"));
      EXPECT_EQ(KeptQuery(), FreshQuery());
    }
  }

  TSDBTable kept_{&window_};
  TSDBTable kept_on_index_{&window_};
  TSDBQuery kept_query_{&window_};
};

TEST_F(ComponentReopenTest, KeptComponentsShowWhatFreshOnesShowAfterEveryDefinitionChange) {
  // A second session of this process on the same file, as another user's window would be.
  OtherSession other(path_, "club_other");
  auto in_other_session = [&](const std::string& sql) {
    TSDBQuery q(nullptr);
    q.SetSessionName("other");
    q.SetDatabaseName("club_other");
    q.SetSQL(sql);
    q.ExecSQL();
  };
  auto in_child = [&](const std::string& expected_start) {
    const std::string answer = Ask("restructure " + path_ + " T -1");
    ASSERT_EQ(answer.substr(0, expected_start.size()), expected_start) << answer;
  };
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"start", [] {}},
      {"add column", [&] { Exec("alter table T add (PRICE integer)"); }},
      {"rows", [&] { Exec("insert into T (ID, NAME, PRICE) values (3, 'three', 30)"); }},
      {"index made", [&] { Exec("create index IX on T (NAME)"); }},
      {"modify column", [&] { Exec("alter table T modify (PRICE varchar(6))"); }},
      {"rename column", [&] { Exec("alter table T rename column NAME to LABEL"); }},
      {"other session adds", [&] { in_other_session("alter table T add (QTY float)"); }},
      {"other session rows",
       [&] { in_other_session("insert into T (ID, LABEL, QTY) values (4, 'four', 1.5)"); }},
      {"other process adds", [&] { in_child("true"); }},
      {"other process drops", [&] { in_child("true"); }},
      {"other session drops", [&] { in_other_session("alter table T drop column QTY"); }},
      {"index dropped", [&] { Exec("drop index T.IX"); }},
      {"drop column", [&] { Exec("alter table T drop column PRICE"); }},
      {"table dropped", [&] { Exec("drop table T"); }},
      // The same names again, in other types and sizes.
      {"table made again",
       [&] {
         Exec("create table T (ID varchar(5), LABEL integer)");
         Exec("insert into T (ID, LABEL) values ('a', 1)");
         Exec("create index IX on T (LABEL)");
       }},
      {"size changed", [&] { Exec("alter table T modify (ID varchar(9))"); }},
  };
  for (const auto& [name, change] : steps) {
    change();
    if (HasFatalFailure()) return;
    ExpectAsFresh(name);
  }
}

TEST_F(ComponentReopenTest, AProjectionOrARenameShowsNeitherOnTheNextOpeningNorOnAnotherComponent) {
  TSDBTable other(&window_);
  other.SetDatabaseName("club");
  other.SetTableName("T");
  const std::string plain = Fresh("");

  kept_.Open();
  kept_.ProjectFields({"NAME", "ID"}, {"LABEL", ""});
  ASSERT_EQ(kept_.FieldCount(), 2);
  EXPECT_EQ(kept_.Fields(0).FieldName(), "LABEL");
  EXPECT_EQ(OpenAndRead(other, [&] { other.Open(); }), plain);
  kept_.Close();
  EXPECT_EQ(OpenAndRead(kept_, [&] { kept_.Open(); }), plain);

  // A rename through a component changes the table: every component shows the new name.
  kept_.RenameField("NAME", "LABEL");
  const std::string renamed = Fresh("");
  EXPECT_NE(renamed, plain);
  EXPECT_EQ(OpenAndRead(kept_, [&] { kept_.Open(); }), renamed);
  EXPECT_EQ(OpenAndRead(other, [&] { other.Open(); }), renamed);
  EXPECT_EQ(KeptQuery(), FreshQuery());
}

}  // namespace
}  // namespace sdb::sql_test
