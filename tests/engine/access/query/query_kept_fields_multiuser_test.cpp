// Labels: query dataset multiuser
// A query closed and opened again for new parameter values takes its default fields of the
// last opening again while the result's columns are the same (names, types, sizes): a field
// the caller holds then stays the field it reads.  Between the runs a real second process
// (the command child, lock_test_child.cpp) changes the table's shape: a column retyped,
// renamed, widened, added and dropped, and the table made again.  After every change the kept
// query must show what a query opened for the first time shows: the same fields with every
// property, the same values, the same errors, and the same events in the same order.  A field
// a caller changed a setting of, calculated fields and persistent fields are made or kept as
// they always were.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/query/query.h"
#include "engine/sql/shared_table_fixture.h"
#include "tests/engine/access/query/dataset_text_test_util.h"

namespace sdb::sql_test {
namespace {

constexpr const char* kQuery = "select * from T where ID = :i";

// Every property of every field of an open dataset, then the values of its rows.
std::string Described(TSDBDataSet& ds) {
  std::string text;
  for (int32_t i = 0; i < ds.FieldCount(); ++i) {
    const TSDBField& f = ds.Fields(i);
    text += f.FieldName() + ":" + std::to_string(static_cast<int>(f.DataType())) + ":" +
            std::to_string(f.Size()) + ":" + std::to_string(f.DataSize()) + ":" +
            std::to_string(f.FieldNo()) + ":" + std::to_string(f.Index()) + ":" +
            std::to_string(static_cast<int>(f.ValueType())) + ":" +
            std::to_string(static_cast<int>(f.FieldKind())) + ":" + f.DisplayName() +
            (f.Required ? " req" : "") + (f.ReadOnly ? " ro" : "") + (f.Visible ? "" : " hidden") +
            (f.OnChange || f.OnValidate ? " handlers" : "") + "\n";
  }
  for (ds.First(); !ds.Eof(); ds.Next()) {
    for (int32_t i = 0; i < ds.FieldCount(); ++i) {
      const TSDBField& f = ds.Fields(i);
      text += (f.IsNull() ? std::string("<null>") : f.AsString()) + "|";
    }
    text += "\n";
  }
  return text;
}

// The events of a dataset in order, written into `log`.
void LogEvents(TSDBDataSet& ds, std::string& log) {
  auto note = [&log](const char* name) { return [&log, name](TSDBDataSetBase&) { log += name; }; };
  ds.BeforeOpen = note("BO ");
  ds.AfterOpen = note("AO ");
  ds.BeforeClose = note("BC ");
  ds.AfterClose = note("AC ");
  ds.BeforeScroll = note("BS ");
  ds.AfterScroll = note("AS ");
}

class QueryKeptFieldsTest : public SharedTableFixture {
 protected:
  void SetUp() override {
    SharedTableFixture::SetUp();
    if (HasFatalFailure()) return;
    Exec("alter table T add (PRICE integer)");
    Exec("update T set PRICE = ID * 10");
    Setup(kept_, kept_log_);
    kept_.Prepare();
  }
  void TearDown() override {
    kept_.Close();
    kept_.UnPrepare();
    SharedTableFixture::TearDown();
  }

  static void Setup(TSDBQuery& q, std::string& log) {
    LogEvents(q, log);
    q.SetDatabaseName("club");
    q.SetSQL(kQuery);
  }
  // Opens `q` for ID = id: what it shows or the error, then the events of the opening and
  // of reading it.
  static std::string Run(TSDBQuery& q, std::string& log, int id) {
    log.clear();
    q.ParamByName("i").SetAsInteger(id);
    const std::string error = ErrorOf([&] { q.Open(); });
    const std::string shown = error.empty() ? Described(q) : error;
    return shown + "events " + log;
  }
  // A query opened for the first time.
  std::string Fresh(int id) {
    std::string log;
    TSDBQuery q(&window_);
    Setup(q, log);
    return Run(q, log, id);
  }
  // The kept query closed and run again; left on its first row.
  std::string Kept(int id) {
    kept_.Close();
    std::string shown = Run(kept_, kept_log_, id);
    if (kept_.Active()) kept_.First();
    return shown;
  }

  std::string kept_log_;  // before the query: its events write here until it goes
  TSDBQuery kept_{&window_};
};

TEST_F(QueryKeptFieldsTest, KeptFieldsFollowEveryShapeChangeOfAnotherProcess) {
  auto child = [&](const std::string& command) {
    const std::string answer = Ask(command);
    ASSERT_TRUE(answer == "ok" || answer.substr(0, 4) == "true") << command << ": " << answer;
  };
  const std::string p = path_ + " T ";
  struct Step {
    std::string name;
    std::function<void()> change;
    bool same_shape;  // the columns stay as they were: the held fields serve on
  };
  const std::vector<Step> steps = {
      {"values only", [&] { Exec("update T set PRICE = PRICE + 1, NAME = 'changed' where ID = 2"); },
       true},
      {"integer to float", [&] { child("alter-field " + p + "PRICE PRICE float 0"); }, false},
      {"renamed", [&] { child("alter-field " + p + "PRICE COST float 0"); }, false},
      {"wider", [&] { child("alter-field " + p + "NAME NAME string 30"); }, false},
      {"float to text", [&] { child("alter-field " + p + "COST COST string 12"); }, false},
      {"column added", [&] { child("restructure " + p + "-1"); }, false},
      {"column dropped", [&] { child("restructure " + p + "-1"); }, false},
      {"made again", [&] { child("recreate " + p + "20"); }, false},
      {"made again alike", [&] { child("recreate " + p + "20"); }, true},
      {"dropped", [&] { child("drop " + p); }, false},
      {"made again after the drop", [&] { child("recreate " + p + "20"); }, false},
  };
  ASSERT_EQ(Kept(1), Fresh(1));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The fields the caller holds from the run before the change.
    std::vector<TSDBField*> held;
    for (int32_t i = 0; i < kept_.FieldCount(); ++i) held.push_back(&kept_.Fields(i));
    step.change();
    if (HasFatalFailure()) return;
    bool same_shape = step.same_shape;
    for (int id : {2, 1, 3}) {
      EXPECT_EQ(Kept(id), Fresh(id)) << "ID " << id;
      if (!kept_.Active()) {
        held.clear();
        continue;
      }
      if (same_shape && !held.empty()) {
        // The held fields are the query's fields, reading the row shown.
        ASSERT_EQ(static_cast<size_t>(kept_.FieldCount()), held.size());
        for (size_t i = 0; i < held.size(); ++i)
          EXPECT_EQ(held[i], &kept_.Fields(static_cast<int32_t>(i)));
        if (!kept_.Eof()) {
          EXPECT_EQ(held[0]->AsInteger(), id);
        }
      }
      // The next run of this step has the same columns.
      same_shape = true;
      held.clear();
      for (int32_t i = 0; i < kept_.FieldCount(); ++i) held.push_back(&kept_.Fields(i));
    }
    // The idle query holds nothing of T.
    if (step.name != "dropped") {
      EXPECT_TRUE(ChildOpensExclusively());
    }
  }
}

TEST_F(QueryKeptFieldsTest, AFieldACallerChangedIsMadeAfreshAsAlways) {
  ASSERT_EQ(Kept(1), Fresh(1));
  // Settings a window may give a default field while the query is open.
  const std::vector<std::pair<std::string, std::function<void(TSDBField&)>>> settings = {
      {"label", [](TSDBField& f) { f.DisplayLabel = "Price"; }},
      {"read-only", [](TSDBField& f) { f.ReadOnly = true; }},
      {"required", [](TSDBField& f) { f.Required = true; }},
      {"hidden", [](TSDBField& f) { f.Visible = false; }},
      {"on change", [](TSDBField& f) { f.OnChange = [](TSDBField&) {}; }},
      {"on validate", [](TSDBField& f) { f.OnValidate = [](TSDBField&) {}; }},
      {"lookup keys", [](TSDBField& f) { f.KeyFields = "ID"; }},
  };
  for (const auto& [name, set] : settings) {
    SCOPED_TRACE(name);
    set(kept_.FieldByName("PRICE"));
    EXPECT_EQ(Kept(2), Fresh(2));
    // And the run after it takes the fields made then again, unchanged.
    const TSDBField* price = &kept_.FieldByName("PRICE");
    EXPECT_EQ(Kept(1), Fresh(1));
    EXPECT_EQ(price, &kept_.FieldByName("PRICE"));
    EXPECT_EQ(price->AsInteger(), 10);
  }
}

TEST_F(QueryKeptFieldsTest, PersistentAndCalculatedFieldsAreAsBefore) {
  // A window's declared fields: two columns and a calculated one.
  auto declare = [](TSDBQuery& q) {
    q.AddField("ID", TFieldType::ftInteger);
    q.AddField("PRICE", TFieldType::ftInteger);
    q.AddField("DOUBLE", TFieldType::ftInteger, 0, TFieldKind::fkCalculated);
    q.OnCalcFields = [](TSDBDataSetBase& ds) {
      ds.FieldByName("DOUBLE").SetAsInteger(ds.FieldByName("PRICE").AsInteger() * 2);
    };
  };
  auto fresh = [&](int id) {
    std::string log;
    TSDBQuery q(&window_);
    Setup(q, log);
    declare(q);
    return Run(q, log, id);
  };
  kept_.Close();
  kept_.UnPrepare();
  declare(kept_);
  kept_.Prepare();
  const TSDBField* doubled = &kept_.FieldByName("DOUBLE");
  for (int id : {1, 2, 1, 3}) {
    EXPECT_EQ(Kept(id), fresh(id)) << "ID " << id;
    EXPECT_EQ(&kept_.FieldByName("DOUBLE"), doubled);
    EXPECT_EQ(kept_.FieldCount(), 3);
  }
  // A column the declared fields name is gone: the error of a fresh query.
  EXPECT_EQ(Ask("alter-field " + path_ + " T PRICE COST integer 0").substr(0, 4), "true");
  const std::string error = fresh(1);
  EXPECT_EQ(error.substr(0, 6), "error ");
  EXPECT_EQ(Kept(1), error);
  EXPECT_EQ(kept_.FieldCount(), 3);
}

}  // namespace
}  // namespace sdb::sql_test
