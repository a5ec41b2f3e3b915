// Datasets for tests: DataSetFixture starts the data-access layer with a "MEMORY" database whose
// tables live as long as the test and opens them through table components; filters and locates
// go through the SQL engine's expressions.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "access_test_engine.h"
#include "engine/access/data_access.h"
#include "engine/access/database_error.h"
#include "engine/access/database.h"
#include "engine/sql/sql_engine.h"
#include "engine/access/dataset.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/access/table.h"
#include "engine/platform/codepage.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/table/index_def_to_constraints.h"
#include "engine/storage/table/record_field_data.h"

namespace sdb::dataset_test {

using AT = TSDBAdvancedFieldType;

using access_test::AddField;
using access_test::AddIndex;

// The message of the ESDBDatabaseError `f` raises ("" when none).
inline std::string DatabaseErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESDBDatabaseError& e) {
    return e.what();
  }
  return {};
}

// Code and message of the ESDBEngineError `f` raises ({0, ""} when none).
inline std::pair<int32_t, std::string> EngineErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESDBEngineError& e) {
    return {e.ErrorCode(), e.what()};
  }
  return {0, {}};
}

// Creates table `name` in the database `session` is connected to.  The memory engine is given
// the key constraints of the unique indexes (the scripted disk engine makes them itself).
inline void CreateTable(TSDBLocalSession& session, const std::string& name,
                        const TSDBFieldDefs& fields, const TSDBIndexDefs* indexes = nullptr,
                        bool index_constraints = true) {
  TSDBConstraintDefs constraints;
  if (indexes != nullptr && index_constraints)
    for (int32_t i = 0; i < indexes->GetCount(); ++i)
      IndexDefToConstraints(*indexes->GetItem(i), constraints);
  TSDBLocalCursor creator;
  creator.Session = &session;
  creator.TableName = name;
  creator.CreateTable(&fields, indexes, &constraints);
}

// The data-access layer, a "MEMORY" database that keeps its tables for the whole test, the SQL
// engine's expressions, and a window (owner) for the components.  Table T: ID INTEGER (unique
// index PK), NAME STRING(20), NOTE BLOB.
class DataSetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    keeper_.DatabaseName = "MEMORY";
    keeper_.SetConnected(true);
    InstallSQLEngine();
  }
  void TearDown() override {
    window_.FreeComponents();
    ReleaseSQLEngine();
  }

  void CreateT() {
    TSDBFieldDefs fields;
    AddField(fields, "ID", AT::kInteger);
    AddField(fields, "NAME", AT::kString, 20);
    AddField(fields, "NOTE", AT::kBlob);
    TSDBIndexDefs indexes;
    AddIndex(indexes, "PK", {"ID"}, true);
    CreateTable(keeper_, "T", fields, &indexes);
  }

  // A dataset of the window over MEMORY table `table`.
  TSDBTable& NewTable(const std::string& table = "T", const std::string& index = "") {
    TSDBTable& ds = window_.Create<TSDBTable>();
    ds.SetDatabaseName("MEMORY");
    ds.SetTableName(table);
    ds.SetIndexName(index);
    return ds;
  }

  // Rows (id, name) appended through a second dataset of its own.
  void Fill(const std::vector<std::pair<int, std::string>>& rows, const std::string& table = "T") {
    TSDBTable& ds = NewTable(table);
    ds.Open();
    for (const auto& [id, name] : rows) ds.AppendRecord({id, name});
    window_.FreeComponent(ds);
  }

  // Two datasets on the record 1 "anna" of T: `theirs` changes it while `mine` edits it; the
  // post of `mine` is refused with -4 and keeps the edit, and succeeds after a refresh.
  static void ExpectLostUpdateKeepsTheEdit(TSDBTable& mine, TSDBTable& theirs) {
    mine.Edit();
    mine.FieldByName("NAME").SetAsString("mine");
    theirs.Edit();
    theirs.FieldByName("NAME").SetAsString("theirs");
    theirs.Post();
    const auto lost = EngineErrorOf([&] { mine.Post(); });
    EXPECT_EQ(lost.first, -4);
    EXPECT_EQ(lost.second,
              "Engine Error # -4 Error updating record - record was modified by other process");
    EXPECT_EQ(mine.State(), TDataSetState::dsEdit);
    EXPECT_EQ(mine.FieldByName("NAME").AsString(), "mine");
    mine.Cancel();
    mine.Refresh();
    EXPECT_EQ(mine.FieldByName("NAME").AsString(), "theirs");
    mine.Edit();
    mine.FieldByName("NAME").SetAsString("mine");
    mine.Post();
    theirs.Refresh();
    EXPECT_EQ(theirs.FieldByName("NAME").AsString(), "mine");
  }

  // "id:name" of every row from the first, joined by blanks.
  static std::string Rows(TSDBDataSetBase& ds) {
    std::string out;
    ds.First();
    while (!ds.Eof()) {
      out += (out.empty() ? "" : " ") + ds.FieldByName("ID").AsString() + ":" +
             ds.FieldByName("NAME").AsString();
      ds.Next();
    }
    return out;
  }

  TSDBDataAccess access_;
  TSDBLocalSession keeper_;
  TSDBComponentOwner window_;
};

}  // namespace sdb::dataset_test
