// Labels: table dataset query multiuser
// A table component kept between runs of a statement (TSDBTable::SuspendForRerun /
// ResumeForRerun, as the SQL operator over a base table keeps it) closes its table and gives
// its locks back while it waits, and opens again without its first fetch.  Between a
// suspension and the resumption another process (the command child, lock_test_child.cpp)
// inserts, changes and deletes rows, adds and drops a column, makes and drops an index, drops
// the table and makes it again with the same or another shape, and this process changes the
// table through SQL; the resumed component must show what a component opened for the first
// time shows (fields, rows, errors), and it must resume in place whenever only rows changed.
// While suspended it holds nothing: the other process opens the table exclusively, this
// process drops it, and its database component may close meanwhile.  The resumed component's
// definitions (its cursor's engine lists, object ids, index roots and versions among them, and
// its converted index list) are a fresh component's too.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/local_cursor.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/sql/shared_table_fixture.h"
#include "tests/engine/access/query/dataset_text_test_util.h"

namespace sdb::sql_test {
namespace {

// Everything of the definitions an open component's cursor holds, and the index list the
// component converted from them.
std::string Definitions(TSDBTable& t) {
  const TSDBLocalCursor* cursor = t.Cursor();
  if (cursor == nullptr) return "no cursor";
  std::string text;
  auto add = [&text](auto... parts) { ((text += std::to_string(parts) + ","), ...); };
  auto fields = [&](const char* title, const TSDBFieldDefs* list) {
    text += std::string("\n") + title + ":";
    for (int32_t i = 0; list != nullptr && i < list->GetCount(); ++i) {
      const TSDBFieldDef& f = *list->GetItem(i);
      text += " " + f.Name + "=";
      add(f.ObjectID, static_cast<int>(f.BaseType), f.Size, f.DataSize, f.StoredOffset,
          f.BufferOffset, f.FieldNo);
    }
  };
  fields("table", cursor->TableFieldDefs.get());
  fields("visible", cursor->FieldDefs.get());
  text += "\nindexes:";
  for (int32_t i = 0; cursor->IndexDefs && i < cursor->IndexDefs->GetCount(); ++i) {
    const TSDBIndexDef& x = *cursor->IndexDefs->GetItem(i);
    text += " " + x.Name + "=";
    add(x.ObjectID, x.Unique, x.Primary, x.RootPageNo, x.Version);
    for (const TSDBIndexColumn& c : x.Columns) text += c.FieldName + ",";
  }
  text += "\nconstraints:";
  for (int32_t i = 0; cursor->ConstraintDefs && i < cursor->ConstraintDefs->GetCount(); ++i) {
    const TSDBConstraintDef& c = *cursor->ConstraintDefs->GetItem(i);
    text += " " + c.Name + "=" + c.TargetName + ",";
    add(c.ObjectID, static_cast<int>(c.ConstraintType), c.TargetObjectID);
  }
  text += "\nconverted:";
  for (int32_t i = 0; i < t.IndexDefs().Count(); ++i)
    text += " " + t.IndexDefs().Items(i).Name + "=" + t.IndexDefs().Items(i).Fields;
  return text;
}

// What an open component shows and the definitions it holds.
std::string Seen(TSDBTable& t) { return Shown(t) + Definitions(t); }

class TableSuspendTest : public SharedTableFixture {
 protected:
  void SetUp() override {
    SharedTableFixture::SetUp();
    if (HasFatalFailure()) return;
    kept_.SetDatabaseName("club");
    kept_.SetTableName("T");
    kept_.KeepConvertedDefinitions = true;
    // As its operator opens it: with the read lock the statement reads under.
    kept_.ReadLockOnOpen = true;
  }
  void TearDown() override {
    kept_.Close();
    SharedTableFixture::TearDown();
  }

  // T through a component opened for the first time: what it shows, or the open's error.
  std::string Fresh() {
    TSDBTable t(&window_);
    t.SetDatabaseName("club");
    t.SetTableName("T");
    const std::string error = ErrorOf([&] { t.Open(); });
    if (!error.empty()) return error;
    return Seen(t);
  }
  // The kept component resumed (else opened afresh, as its operator does): what it shows, or
  // the open's error; `resumed` tells which.
  std::string Resumed(bool* resumed) {
    *resumed = kept_.ResumeForRerun();
    EXPECT_FALSE(kept_.SuspendedForRerun());
    if (!*resumed) {
      EXPECT_FALSE(kept_.Active());
      const std::string error = ErrorOf([&] { kept_.Open(); });
      if (!error.empty()) return error;
    }
    return Seen(kept_);
  }
  void Suspend() {
    if (!kept_.Active()) kept_.Open();
    kept_.SuspendForRerun();
    EXPECT_TRUE(kept_.SuspendedForRerun());
    EXPECT_TRUE(kept_.Active());
  }

  TSDBTable kept_{&window_};
};

TEST_F(TableSuspendTest, AResumedComponentShowsWhatAFreshOneShowsWhileBothProcessesChangeTheTable) {
  std::mt19937 random(5150);
  const std::vector<std::string> names = {"one", "two", "n1", "Ab", "zz", "n12"};
  int32_t next_id = 3;
  bool has_index = false;
  bool dropped = false;
  int resumed_count = 0;
  ASSERT_EQ(Ask("db-open c T"), "ok");
  // A step of the other process that needs the table to itself; the suspended component must
  // not keep it from going ahead.
  auto alone = [&](const std::string& command) {
    EXPECT_EQ(Ask("db-close c"), "ok");
    EXPECT_TRUE(ChildOpensExclusively());
    const std::string answer = Ask(command);
    EXPECT_TRUE(answer == "ok" || answer == "true") << command << ": " << answer;
    if (command.rfind("drop ", 0) != 0) {
      EXPECT_EQ(Ask("db-open c T"), "ok");
    }
  };
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (dropped) {
      EXPECT_EQ(Ask("recreate " + path_ + " T " + (random() % 2 ? "20" : "30")), "ok");
      EXPECT_EQ(Ask("db-open c T"), "ok");
      dropped = false;
      next_id = 3;
      has_index = false;
      kept_.Close();
    }
    Suspend();
    const int what = static_cast<int>(random() % 22);
    bool rows_only = true;
    if (what < 6) {
      EXPECT_EQ(Ask("db-insert c " + std::to_string(next_id++) + " " +
                    names[random() % names.size()]),
                "0");
    } else if (what < 10) {
      const int32_t id = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(next_id));
      if (Ask("db-find c 0 " + std::to_string(id)).rfind("rec ", 0) == 0) {
        if (what < 8) {
          EXPECT_EQ(Ask("db-edit c"), "0");
          EXPECT_EQ(Ask("db-set c 1 " + names[random() % names.size()]), "ok");
          EXPECT_EQ(Ask("db-post c"), "0");
        } else {
          EXPECT_EQ(Ask("db-delete c"), "0");
        }
      }
    } else if (what < 12) {
      // This process's own statement writes rows through the same table object.
      Exec("insert into T (ID, NAME) values (" + std::to_string(next_id++) + ", 'sql')");
    } else if (what < 14) {
      rows_only = false;
      alone("restructure " + path_ + " T -1");
    } else if (what < 16) {
      rows_only = false;
      alone(has_index ? "index-drop " + path_ + " T BYNAME"
                      : "index-add " + path_ + " T BYNAME NAME");
      has_index = !has_index;
    } else if (what < 18) {
      rows_only = false;
      alone("recreate " + path_ + " T " + (random() % 2 ? "20" : "30"));
      next_id = 3;
      has_index = false;
    } else if (what == 18) {
      rows_only = false;
      alone("drop " + path_ + " T");
      dropped = true;
    } else if (what == 19) {
      // This process restructures the table (the other process's cursor closed meanwhile).
      rows_only = false;
      EXPECT_EQ(Ask("db-close c"), "ok");
      Exec("alter table T add (PRICE integer)");
      Exec("alter table T drop column PRICE");
      EXPECT_EQ(Ask("db-open c T"), "ok");
    }
    bool resumed = false;
    const std::string shown = Resumed(&resumed);
    EXPECT_EQ(shown, Fresh());
    if (rows_only) {
      EXPECT_TRUE(resumed) << "only rows changed, yet the component was opened afresh";
    }
    if (resumed) ++resumed_count;
    if (dropped) {
      EXPECT_FALSE(resumed);
      EXPECT_FALSE(kept_.Active());
    }
  }
  EXPECT_GT(resumed_count, 40);
  if (!dropped) {
    EXPECT_EQ(Ask("db-close c"), "ok");
  }
}

// Changes that leave this process's table object in place (another component holds the table
// open meanwhile), and a table dropped and made again here exactly as before (a new object made
// the same way, only the object ids new), reach a resumed component's definitions as they
// reach a fresh component's: rows stored (the indexes' versions and roots move), a unique
// index with its constraint added and dropped through the open table, the other process
// adding and dropping an index.
TEST_F(TableSuspendTest, AResumedComponentHasAFreshOnesDefinitionsAfterEveryKindOfChange) {
  TSDBTable holder(&window_);
  holder.SetDatabaseName("club");
  holder.SetTableName("T");
  int32_t next_id = 3;
  auto insert_rows = [&](int count) {
    for (int i = 0; i < count; ++i, ++next_id) {
      const std::string id = std::to_string(next_id);
      Exec("insert into T (ID, NAME) values (" + id + ", 'n" + id + "')");
    }
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Step> steps = {
      {"rows stored", [&] { insert_rows(60); }},
      {"a unique index added", [&] { holder.AddIndex("UX", "NAME", {TIndexOption::ixUnique}); }},
      {"more rows stored", [&] { insert_rows(3); }},
      {"the unique index dropped", [&] { holder.DeleteIndex("UX"); }},
      {"the other process adds an index",
       [&] {
         holder.Close();
         EXPECT_EQ(Ask("index-add " + path_ + " T BYNAME NAME"), "ok");
         holder.Open();
       }},
      {"the other process drops it",
       [&] {
         holder.Close();
         EXPECT_EQ(Ask("index-drop " + path_ + " T BYNAME"), "ok");
         holder.Open();
       }},
  };
  holder.Open();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Suspend();
    step.change();
    bool resumed = false;
    EXPECT_EQ(Resumed(&resumed), Fresh());
  }
  holder.Close();

  // T made again as the fixture made it, without rows; this process keeps no object of it.
  auto remake = [&] {
    Exec("drop table T");
    CreateTableT();
  };
  kept_.Close();
  remake();
  Suspend();
  remake();
  bool resumed = false;
  EXPECT_EQ(Resumed(&resumed), Fresh());
  EXPECT_FALSE(resumed) << "the table was made anew";
}

// While suspended the component holds no table and no lock: the other process opens the
// table exclusively, this process drops it and makes it again, or closes the database
// component; the next resumption then shows what a fresh component shows, and fails as a
// fresh opening fails while the other process holds a write lock.  A component that
// is closed, or that goes, while suspended leaves nothing behind.
TEST_F(TableSuspendTest, ASuspendedComponentHoldsNothing) {
  Suspend();
  EXPECT_TRUE(ChildOpensExclusively());
  bool resumed = false;
  EXPECT_EQ(Resumed(&resumed), Fresh());
  EXPECT_TRUE(resumed);

  // Locked for writing by the other process: the opening fails as a fresh component's does.
  Suspend();
  ASSERT_EQ(Ask("db-open c T"), "ok");
  ASSERT_EQ(Ask("db-lock c 4 1"), "true");
  const std::string locked = Resumed(&resumed);
  EXPECT_FALSE(resumed);
  EXPECT_EQ(locked.rfind("error ", 0), 0u) << locked;
  EXPECT_EQ(locked, Fresh());
  EXPECT_EQ(Ask("db-unlock c 4"), "true");
  ASSERT_EQ(Ask("db-close c"), "ok");

  // Dropped by this process while suspended: the open's error, then the table made again.
  Suspend();
  Exec("drop table T");
  const std::string missing = Resumed(&resumed);
  EXPECT_FALSE(resumed);
  EXPECT_EQ(missing.rfind("error ", 0), 0u) << missing;
  EXPECT_EQ(missing, Fresh());
  Exec("create table T (ID integer, NAME varchar(20))");
  Exec("insert into T (ID, NAME) values (7, 'seven')");
  EXPECT_EQ(Resumed(&resumed), Fresh());

  // The database component closes while the component waits.
  Suspend();
  TSDBDatabase* database = query_.database;
  ASSERT_NE(database, nullptr);
  database->Close();
  EXPECT_TRUE(ChildOpensExclusively());
  const std::string after_close = Resumed(&resumed);
  EXPECT_EQ(after_close, Fresh());
  EXPECT_NE(after_close.find("seven"), std::string::npos) << after_close;

  // Closed while suspended, then opened as usual.
  Suspend();
  kept_.Close();
  EXPECT_FALSE(kept_.SuspendedForRerun());
  EXPECT_TRUE(ChildOpensExclusively());
  kept_.Open();
  EXPECT_EQ(Seen(kept_), Fresh());
  kept_.Close();

  // Goes while suspended.
  {
    TSDBTable gone(&window_);
    gone.SetDatabaseName("club");
    gone.SetTableName("T");
    gone.KeepConvertedDefinitions = true;
    gone.Open();
    gone.SuspendForRerun();
    EXPECT_TRUE(gone.SuspendedForRerun());
  }
  EXPECT_TRUE(ChildOpensExclusively());
}

// Components that cannot keep their cursor between runs close instead, as Close does: one in
// a range of its index, one without kept definitions, one with a filter.
TEST_F(TableSuspendTest, ComponentsThatCannotBeKeptClose) {
  Exec("create index IX on T (NAME)");
  TSDBTable ranged(&window_), plain(&window_), filtered(&window_);
  for (TSDBTable* t : {&ranged, &plain, &filtered}) {
    t->SetDatabaseName("club");
    t->SetTableName("T");
  }
  ranged.KeepConvertedDefinitions = true;
  ranged.SetIndexName("IX");
  filtered.KeepConvertedDefinitions = true;
  filtered.SetFilter("ID = 1");
  filtered.SetFiltered(true);
  for (TSDBTable* t : {&ranged, &plain, &filtered}) {
    t->Open();
    if (t == &ranged) {
      t->SetRangeStart();
      t->FieldByName("NAME").SetAsString("a");
      t->SetRangeEnd();
      t->FieldByName("NAME").SetAsString("p");
      t->ApplyRange();
    }
    t->SuspendForRerun();
    EXPECT_FALSE(t->SuspendedForRerun());
    EXPECT_FALSE(t->Active());
    EXPECT_FALSE(t->ResumeForRerun());
  }
  EXPECT_TRUE(ChildOpensExclusively());
}

// A component on an index resumes on it while the indexes are defined as they were: it shows
// what a component opened afresh on that index shows (rows in the index's order), while the
// other process changes rows.  Once the index is dropped, or made again under its name on
// another column, it opens afresh, as a fresh one does (or fails as a fresh one fails).
TEST_F(TableSuspendTest, AComponentOnAnIndexResumesOnItWhileTheIndexesStay) {
  std::mt19937 random(7307);
  const std::vector<std::string> names = {"one", "two", "n1", "Ab", "zz", "n12"};
  Exec("create index IX on T (NAME)");
  kept_.SetIndexName("IX");
  auto fresh = [&] {
    TSDBTable t(&window_);
    t.SetDatabaseName("club");
    t.SetTableName("T");
    t.SetIndexName("IX");
    const std::string error = ErrorOf([&] { t.Open(); });
    return error.empty() ? Seen(t) + "\n" + t.Cursor()->IndexName : error;
  };
  int32_t next_id = 3;
  int state = 0;  // IX on NAME, none, on ID
  int resumed_count = 0;
  ASSERT_EQ(Ask("db-open c T"), "ok");
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (kept_.Active() || state != 1) Suspend();
    const int what = static_cast<int>(random() % 10);
    bool rows_only = true;
    if (what < 4) {
      EXPECT_EQ(Ask("db-insert c " + std::to_string(next_id++) + " " +
                    names[random() % names.size()]),
                "0");
    } else if (what < 7) {
      const int32_t id = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(next_id));
      if (Ask("db-find c 0 " + std::to_string(id)).rfind("rec ", 0) == 0) {
        EXPECT_EQ(Ask("db-edit c"), "0");
        EXPECT_EQ(Ask("db-set c 1 " + names[random() % names.size()]), "ok");
        EXPECT_EQ(Ask("db-post c"), "0");
      }
    } else if (what < 9) {
      rows_only = false;
      EXPECT_EQ(Ask("db-close c"), "ok");
      EXPECT_TRUE(ChildOpensExclusively());
      if (state != 1) {
        EXPECT_EQ(Ask("index-drop " + path_ + " T IX"), "ok");
      }
      state = (state + 1) % 3;
      if (state == 0) {
        EXPECT_EQ(Ask("index-add " + path_ + " T IX NAME"), "ok");
      } else if (state == 2) {
        EXPECT_EQ(Ask("index-add " + path_ + " T IX ID"), "ok");
      }
      EXPECT_EQ(Ask("db-open c T"), "ok");
    }
    bool resumed = false;
    std::string shown;
    if (kept_.SuspendedForRerun()) {
      shown = Resumed(&resumed);
      if (kept_.Active()) shown += "\n" + kept_.Cursor()->IndexName;
    } else {
      shown = ErrorOf([&] { kept_.Open(); });
      if (shown.empty()) shown = Seen(kept_) + "\n" + kept_.Cursor()->IndexName;
    }
    EXPECT_EQ(shown, fresh());
    if (rows_only && state != 1) {
      EXPECT_TRUE(resumed) << "only rows changed, yet the component was opened afresh";
    }
    if (resumed) ++resumed_count;
  }
  EXPECT_GT(resumed_count, 10);
  EXPECT_EQ(Ask("db-close c"), "ok");
}

}  // namespace
}  // namespace sdb::sql_test
