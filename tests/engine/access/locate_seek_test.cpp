// Labels: sqljoin search
// LocateByValue's ">=" on the first field of the cursor's own index is a seek in that index (a
// merge join moves its side to each key so): it must land where the planned search lands, and
// the cursor's next move must go on from there.  Run over the memory, temporary and disk
// engines through local sessions and cursors with the SQL engine's expressions: each tested
// cursor has a twin restricted alike that locates with the seek switched off, both put on the
// same record before every locate.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/access/local_cursor.h"
#include "engine/access/local_engines.h"
#include "engine/access/local_session.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_engine.h"
#include "tests/engine/access/access_test_util.h"
#include "tests/engine/access/local_engine_kinds.h"
#include "tests/engine/storage/table/table_test_util.h"

namespace sdb {
namespace {

using access_test::CreateTestTable;
using access_test::OpenCursor;
using table_test::AddField;
using table_test::AddIndex;
using table_test::GetInt;
using table_test::GetText;
using table_test::SetInt;
using table_test::SetNull;
using table_test::SetText;
using AT = TSDBAdvancedFieldType;

// Table SEEKS: K INTEGER, NAME STRING(6), V INTEGER, N INTEGER (a number of its own per record).
constexpr int32_t kK = 0, kName = 1, kV = 2, kN = 3;
constexpr const char* kTable = "SEEKS";

// The names: case-only differences, trailing blanks, Thai with a leading vowel and a tone
// mark, and the empty text (stored as NULL).
const std::vector<std::string> kNames = {"a",        "A",        "a ",   "ab",       "AB",
                                         "Ab ",      "b",        "\xA1", "\xE0\xA1", "\xA1\xD2",
                                         "\xA1\xE8", "\xA2\xE9", ""};

template <typename Engine>
class LocateSeekTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallLocalEngines();
    InstallSQLEngine();
    platform::SetSleepScale(0.0001);
    Engine::Connect(session_);
    if (session_.TableExists(kTable)) Drop();
    TSDBFieldDefs fields;
    AddField(fields, "K", AT::kInteger);
    AddField(fields, "NAME", AT::kString, 6);
    AddField(fields, "V", AT::kInteger);
    AddField(fields, "N", AT::kInteger);
    TSDBIndexDefs indexes;
    AddIndex(indexes, "BY_N", {"N"}, true);
    AddIndex(indexes, "BY_K", {"K"}, false);
    AddIndex(indexes, "BY_NAME", {"NAME"}, false);
    AddIndex(indexes, "BY_KN", {"K", "NAME"}, false);
    AddIndex(indexes, "BY_NK", {"NAME", "K"}, false);
    AddIndex(indexes, "BY_K_DESC", {"K"}, false, {"DESC"});
    TSDBIndexDef* no_case = indexes.AddIndexDef();
    no_case->Name = "BY_NAME_NO_CASE";
    no_case->SetColumns({"NAME"}, {"ASC"}, {"NO_CASE"});
    CreateTestTable(session_, kTable, fields, &indexes);
    writer_ = OpenCursor(session_, kTable);
    tested_ = OpenCursor(session_, kTable);
    twin_ = OpenCursor(session_, kTable);
  }
  void TearDown() override {
    TSDBLocalCursor::SetLocateSeeks(true);
    if (tested_ && twin_) Restrict("", "", false, 0, 0);
    writer_.reset();
    tested_.reset();
    twin_.reset();
    Drop();
    session_.SetConnected(false);
    ReleaseSQLEngine();
    ReleaseLocalEngines();
    platform::SetSleepScale(1.0);
  }
  void Drop() { access_test::DropTestTable(session_, kTable); }

  void Insert(std::optional<int32_t> k, const std::string* name, int32_t v) {
    TSDBLocalCursor& c = *writer_;
    c.InitRecord(c.RecordBuffer, true);
    if (k)
      SetInt(c, kK, *k);
    else
      SetNull(c, kK);
    if (name != nullptr)
      SetText(c, kName, *name);
    else
      SetNull(c, kName);
    SetInt(c, kV, v);
    SetInt(c, kN, next_n_++);
    c.Post(true);
    ASSERT_EQ(c.Status(), TSDBCursorStatus::kDone);
  }

  // Order, filter and (on BY_K, K between low and high) range, alike on both cursors.
  void Restrict(const std::string& index, const std::string& filter, bool range, int32_t low,
                int32_t high) {
    for (TSDBLocalCursor* c : {tested_.get(), twin_.get()}) {
      c->CancelRange();
      c->CancelFilter();
      c->SetIndexName(index);
      if (!filter.empty()) c->SetFilterText(filter, false, false);
      uint8_t*(&keys)[2] = c == tested_.get() ? tested_keys_ : twin_keys_;
      for (uint8_t*& key : keys)
        if (key != nullptr) c->FreeRecordBuffer(key);
      if (!range) continue;
      for (uint8_t*& key : keys) {
        key = c->AllocWorkBuffer();
        c->InitRecordBuffer(key);
      }
      SetInt(*c, kK, low, keys[0]);
      SetInt(*c, kK, high, keys[1]);
      c->SetRange(keys[0], keys[1], 1, 1, false, false);
    }
  }
  // Where a cursor stands: "N=<n>" on a record, else "BOF" / "EOF".
  static std::string Place(TSDBLocalCursor& c) {
    if (c.BOF) return "BOF";
    if (c.EOF_) return "EOF";
    return "N=" + std::to_string(GetInt(c, kN));
  }

  TSDBLocalSession session_;
  std::unique_ptr<TSDBLocalCursor> writer_, tested_, twin_;
  uint8_t* tested_keys_[2] = {nullptr, nullptr};
  uint8_t* twin_keys_[2] = {nullptr, nullptr};
  int32_t next_n_ = 1;
};

TYPED_TEST_SUITE(LocateSeekTest, access_test::LocalEngineKinds, access_test::EngineNames);

// Random rows (NULL keys, repeats, case-only differences, trailing blanks, Thai) under every
// order, with and without a filter no index serves and a range; locates by integers, fractions,
// NULL, texts longer than the field and every name.  The seek and the planned search must find
// the same record (or both none, the position kept), and the next move from it the same one;
// now and then a record comes between the locate and the move.
TYPED_TEST(LocateSeekTest, TheSeekFindsWhatThePlannedSearchFinds) {
  std::mt19937 rng(4242);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  for (int i = 0; i < 160; ++i) {
    const std::optional<int32_t> k = pick(8) == 0 ? std::nullopt : std::optional<int32_t>(pick(40));
    const std::string* name = pick(9) == 0 ? nullptr : &kNames[static_cast<size_t>(pick(13))];
    this->Insert(k, name, pick(10));
    if (::testing::Test::HasFatalFailure()) return;
  }
  const char* orders[] = {"BY_K",      "BY_NAME",         "BY_KN", "BY_NK",
                          "BY_K_DESC", "BY_NAME_NO_CASE", "BY_N"};
  const char* filters[] = {"", "V < 5", "V = 3 or NAME = 'a'"};
  TSDBLocalCursor& tested = *this->tested_;
  TSDBLocalCursor& twin = *this->twin_;
  const int64_t seeks_before = TSDBLocalCursor::LocateSeeks();
  for (const char* order : orders) {
    for (const char* filter : filters) {
      for (const bool range : {false, true}) {
        if (range && std::string(order) != "BY_K") continue;
        const std::string context =
            std::string(order) + " filter '" + filter + "'" + (range ? " range 5..30" : "");
        SCOPED_TRACE(context);
        this->Restrict(order, filter, range, 5, 30);
        const bool by_name =
            std::string(order).find("NAME") == 3 || std::string(order).rfind("BY_NK", 0) == 0;
        for (int probe = 0; probe < 40; ++probe) {
          TSDBVariant value;
          const int kind = pick(10);
          if (kind == 0) {
            // NULL
          } else if (by_name) {
            if (kind == 1)
              value.SetAsString("abcdefgh");  // longer than the field
            else if (kind == 2)
              value.SetAsString("a  ");
            else
              value.SetAsString(kNames[static_cast<size_t>(pick(13))]);
          } else if (kind == 1) {
            value.SetAsDouble(pick(40) + 0.5);  // no integer holds it
          } else if (kind == 2) {
            value.SetAsDouble(pick(40));
          } else {
            value.SetAsInteger(pick(44) - 2);
          }
          const char* field = by_name ? "NAME" : "K";
          // Both from the same place: the edge or a record of the walk.
          tested.First();
          twin.First();
          const int steps = pick(4);
          for (int s = 0; s < steps; ++s) {
            tested.GetRecord(grmNext);
            twin.GetRecord(grmNext);
          }
          TSDBLocalCursor::SetLocateSeeks(true);
          const bool found = tested.LocateByValue(field, 5, value);
          TSDBLocalCursor::SetLocateSeeks(false);
          const bool twin_found = twin.LocateByValue(field, 5, value);
          TSDBLocalCursor::SetLocateSeeks(true);
          const std::string what =
              std::string(field) + " >= " + (value.IsNull() ? "NULL" : value.GetAsString());
          ASSERT_EQ(found, twin_found) << what;
          ASSERT_EQ(this->Place(tested), this->Place(twin)) << what;
          ASSERT_TRUE(tested.RecordID == twin.RecordID) << what;
          if (found) {
            EXPECT_EQ(GetText(tested, kName), GetText(twin, kName)) << what;
            EXPECT_EQ(GetInt(tested, kK), GetInt(twin, kK)) << what;
          }
          if (pick(5) == 0)
            this->Insert(pick(40), &kNames[static_cast<size_t>(pick(13))], pick(10));
          for (int s = 0; s < 2; ++s) {
            const TSDBGetRecordResult a = tested.GetRecord(grmNext);
            const TSDBGetRecordResult b = twin.GetRecord(grmNext);
            ASSERT_EQ(a, b) << what << " then next";
            ASSERT_EQ(this->Place(tested), this->Place(twin)) << what << " then next";
          }
        }
      }
    }
  }
  // The orders whose first field is ascending with its case kept were sought.
  EXPECT_GT(TSDBLocalCursor::LocateSeeks(), seeks_before);
}

// Which locates seek: ">=" on the first field of the cursor's index, ascending with its case
// kept, by a value the field holds unchanged; the others plan their search.  Each case's
// record is the one the rows give.
TYPED_TEST(LocateSeekTest, OnlyTheIndexsOwnOrderIsSought) {
  const std::string a = "a", upper_a = "A", b = "b";
  this->Insert(10, &b, 1);            // N 1
  this->Insert(20, &upper_a, 2);      // N 2
  this->Insert(30, &a, 3);            // N 3
  this->Insert(std::nullopt, &a, 4);  // N 4
  struct Case {
    const char* order;
    const char* field;
    std::function<void(TSDBVariant&)> value;
    bool sought;
    const char* place;
  } cases[] = {
      {"BY_K", "K", [](TSDBVariant& v) { v.SetAsInteger(15); }, true, "N=2"},
      {"BY_K", "K", [](TSDBVariant& v) { v.SetAsDouble(20.0); }, true, "N=2"},
      {"BY_K", "K", [](TSDBVariant& v) { v.SetAsDouble(20.5); }, false, "N=3"},
      {"BY_K", "K", [](TSDBVariant& v) { v.SetAsInteger(31); }, true, "BOF"},
      {"BY_K", "NAME", [](TSDBVariant& v) { v.SetAsString("a"); }, false, "N=4"},
      {"BY_KN", "K", [](TSDBVariant& v) { v.SetAsInteger(30); }, true, "N=3"},
      {"BY_NAME", "NAME", [](TSDBVariant& v) { v.SetAsString("b"); }, true, "N=1"},
      {"BY_NAME", "NAME", [](TSDBVariant& v) { v.SetAsString("bbbbbbbbb"); }, false, "BOF"},
      {"BY_NAME_NO_CASE", "NAME", [](TSDBVariant& v) { v.SetAsString("b"); }, false, "N=1"},
      {"BY_K_DESC", "K", [](TSDBVariant& v) { v.SetAsInteger(15); }, false, "N=3"},
  };
  TSDBLocalCursor& c = *this->tested_;
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.order) + " " + test.field);
    this->Restrict(test.order, "", false, 0, 0);
    TSDBVariant value;
    test.value(value);
    c.First();
    const int64_t before = TSDBLocalCursor::LocateSeeks();
    const bool found = c.LocateByValue(test.field, 5, value);
    EXPECT_EQ(TSDBLocalCursor::LocateSeeks() - before, test.sought ? 1 : 0);
    EXPECT_EQ(found, std::string(test.place) != "BOF");
    EXPECT_EQ(this->Place(c), test.place);
  }
}

}  // namespace
}  // namespace sdb
