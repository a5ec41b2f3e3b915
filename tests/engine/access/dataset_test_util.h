// Datasets for tests: DataSetFixture starts the data-access layer with a "MEMORY" database whose
// tables live as long as the test and opens them through table components, and
// FakeExpressionBuilder stands in for the SQL expressions
// behind filters and locates (texts "FIELD op value [and ...]" over INTEGER and STRING fields,
// op one of = <> < > <= >=, value an integer or a text in single quotes).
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
#include "engine/access/dataset.h"
#include "engine/access/local_cursor.h"
#include "engine/access/local_session.h"
#include "engine/access/table.h"
#include "engine/platform/codepage.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/sdb_variant.h"
#include "engine/storage/table/expression_interface.h"
#include "engine/storage/table/index_def_to_constraints.h"
#include "engine/storage/table/record_field_data.h"

namespace sdb::dataset_test {

using AT = TSDBAdvancedFieldType;

// One comparison of a table field with a constant.
struct FakeComparison {
  int32_t field_no = 0;  // table field
  std::string op;
  bool is_text = false;
  int64_t number = 0;
  std::string text;
};

class FakeCondition : public ISDBExpression {
 public:
  FakeCondition(const TSDBCursor& cursor, std::vector<FakeComparison> terms, bool ignore_case,
                bool partial)
      : fields_(*cursor.TableFieldDefs), terms_(std::move(terms)), ignore_case_(ignore_case),
        partial_(partial) {}
  void BindToCursor(TSDBCursor&, ISDBAO*, TSDBCursor*) override {}
  void SetRecordBuffer(const uint8_t* buffer) override { buffer_ = buffer; }
  bool IsEmpty() const override { return terms_.empty(); }
  bool GetAsBoolean() override {
    for (const FakeComparison& term : terms_)
      if (!Holds(term)) return false;
    return true;
  }

 private:
  bool Holds(const FakeComparison& term) const {
    const TSDBFieldDef& def = *fields_.GetItem(term.field_no);
    std::vector<uint8_t> bytes(static_cast<size_t>(def.DataSize) + 1, 0);
    if (!GetRecordFieldData(term.field_no, fields_, bytes.data(), buffer_)) return false;
    int compared = 0;
    if (term.is_text) {
      std::string value(reinterpret_cast<const char*>(bytes.data()));
      std::string key = term.text;
      if (ignore_case_) {
        value = platform::UpperCaseA(value);
        key = platform::UpperCaseA(key);
      }
      if (partial_ && term.op == "=") value = value.substr(0, key.size());
      compared = value.compare(key);
    } else {
      int32_t v = 0;
      std::memcpy(&v, bytes.data(), sizeof v);
      compared = v < term.number ? -1 : (v > term.number ? 1 : 0);
    }
    if (term.op == "=") return compared == 0;
    if (term.op == "<>") return compared != 0;
    if (term.op == "<") return compared < 0;
    if (term.op == ">") return compared > 0;
    if (term.op == "<=") return compared <= 0;
    return compared >= 0;
  }

  const TSDBFieldDefs& fields_;
  std::vector<FakeComparison> terms_;
  bool ignore_case_, partial_;
  const uint8_t* buffer_ = nullptr;
};

class FakeExpressionBuilder : public ISDBExpressionBuilder {
 public:
  std::unique_ptr<ISDBExpression> ParseFilter(TSDBCursor& cursor, std::string_view text,
                                              bool case_insensitive, bool partial) override {
    ++filters_parsed;
    std::vector<FakeComparison> terms;
    std::string rest(text);
    for (;;) {
      const size_t and_at = rest.find(" and ");
      const std::string part = rest.substr(0, and_at);
      terms.push_back(ParseTerm(cursor, part));
      if (and_at == std::string::npos) break;
      rest = rest.substr(and_at + 5);
    }
    return std::make_unique<FakeCondition>(cursor, std::move(terms), case_insensitive, partial);
  }
  std::unique_ptr<ISDBExpression> BuildLocate(TSDBCursor& cursor, std::string_view field_names,
                                              const std::vector<const TSDBVariant*>& key_values,
                                              bool case_insensitive, bool partial) override {
    std::vector<FakeComparison> terms;
    std::string names(field_names);
    size_t i = 0;
    for (size_t start = 0; start <= names.size(); ++i) {
      size_t end = names.find(';', start);
      if (end == std::string::npos) end = names.size();
      FakeComparison term;
      term.field_no = cursor.TableFieldDefs->IndexOfName(names.substr(start, end - start));
      term.op = "=";
      const TSDBVariant& key = *key_values.at(i);
      term.is_text = key.IsString();
      if (term.is_text)
        term.text = key.GetAsString();
      else
        term.number = key.GetAsLargeInt();
      terms.push_back(term);
      start = end + 1;
    }
    return std::make_unique<FakeCondition>(cursor, std::move(terms), case_insensitive, partial);
  }
  std::unique_ptr<ISDBExpression> BuildFieldComparison(TSDBCursor& cursor, std::string_view name,
                                                       int32_t, const TSDBVariant& value) override {
    std::vector<const TSDBVariant*> keys{&value};
    return BuildLocate(cursor, name, keys, false, false);
  }

  int filters_parsed = 0;

 private:
  static FakeComparison ParseTerm(TSDBCursor& cursor, const std::string& part) {
    FakeComparison term;
    const size_t first_blank = part.find(' ');
    const size_t second_blank = part.find(' ', first_blank + 1);
    term.field_no = cursor.TableFieldDefs->IndexOfName(part.substr(0, first_blank));
    term.op = part.substr(first_blank + 1, second_blank - first_blank - 1);
    const std::string value = part.substr(second_blank + 1);
    term.is_text = !value.empty() && value.front() == '\'';
    if (term.is_text)
      term.text = value.substr(1, value.size() - 2);
    else
      term.number = std::stoll(value);
    return term;
  }
};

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

// The data-access layer, a "MEMORY" database that keeps its tables for the whole test, the fake
// expression builder, and a window (owner) for the components.  Table T: ID INTEGER (unique
// index PK), NAME STRING(20), NOTE BLOB.
class DataSetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    keeper_.DatabaseName = "MEMORY";
    keeper_.SetConnected(true);
    SetExpressionBuilder(&builder_);
  }
  void TearDown() override {
    window_.FreeComponents();
    SetExpressionBuilder(nullptr);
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
  FakeExpressionBuilder builder_;
  TSDBComponentOwner window_;
};

}  // namespace sdb::dataset_test
