// Labels: dataset
// Datasets over the local cursor: navigation, counts and bookmarks, field values per type,
// editing with its errors and error events, filters and searches, large values, bound controls.
#include "engine/access/dataset.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "dataset_test_util.h"
#include "disk_test_engine.h"
#include "engine/access/blob_stream.h"
#include "engine/access/data_source.h"
#include "engine/access/database_error.h"
#include "engine/access/local_cursor.h"
#include "engine/platform/codepage.h"
#include "engine/storage/core/date_time.h"
#include "engine/storage/core/memory_manager.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb {
namespace {

using dataset_test::AddField;
using dataset_test::AddIndex;
using dataset_test::DataSetFixture;
using dataset_test::EngineErrorOf;
using testing::CodeOf;
using testing::RaisedBy;
using AT = TSDBAdvancedFieldType;
using State = TDataSetState;


// Each test gets a fresh, empty table T. The base SetUp has to run first because CreateT creates
// the table through keeper_, which is connected there.
class DataSetTest : public DataSetFixture {
 protected:
  void SetUp() override {
    DataSetFixture::SetUp();
    CreateT();
  }
};

TEST_F(DataSetTest, EndTestsAndCountsOverNoneOneAndThreeRows) {
  // A dataset that was never opened answers these questions without raising: both ends are true
  // and the count is 0.
  TSDBTable& never = NewTable();
  EXPECT_TRUE(never.Eof());
  EXPECT_TRUE(never.Bof());
  EXPECT_EQ(never.RecordCount(), 0);
  for (int rows : {0, 1, 3}) {
    SCOPED_TRACE(rows);
    {
      // T outlives the passes of the loop, so the rows of the previous pass are removed first.
      // Delete leaves the dataset on a remaining record, which lets the loop run without a move
      // until IsEmpty.
      TSDBTable& cleaner = NewTable();
      cleaner.Open();
      while (!cleaner.IsEmpty()) cleaner.Delete();
      window_.FreeComponent(cleaner);
    }
    std::vector<std::pair<int, std::string>> fill;
    for (int i = 1; i <= rows; ++i) fill.push_back({i, "n" + std::to_string(i)});
    Fill(fill);
    TSDBTable& ds = NewTable("T", "PK");
    ds.Open();
    EXPECT_TRUE(ds.Bof());
    // After Open both ends are true only for an empty table; with rows, Bof is true and Eof is not
    // yet.
    EXPECT_EQ(ds.Eof(), rows == 0);
    EXPECT_EQ(ds.IsEmpty(), rows == 0);
    EXPECT_EQ(ds.RecordCount(), rows);
    int seen = 0;
    while (!ds.Eof()) {
      EXPECT_EQ(ds.FieldByName("ID").AsInteger(), seen + 1);
      EXPECT_EQ(ds.RecNo(), seen + 1);
      ds.Next();
      // Only moves that land on a record are counted. With 3 rows `seen` goes 0, 1, 2 and stays at
      // 2, because the third Next finds no record and only sets Eof. That is why the expected
      // value is rows - 1.
      if (!ds.Eof()) ++seen;
    }
    EXPECT_EQ(seen, rows == 0 ? 0 : rows - 1);
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    if (rows > 0) {
      EXPECT_EQ(ds.FieldByName("ID").AsInteger(), rows);
    }
    // From the last of 3 rows Prior lands on row 2 and Bof stays false. With one row or none there
    // is nothing before, so Bof turns true.
    ds.Prior();
    EXPECT_EQ(ds.Bof(), rows <= 1);
    ds.First();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), rows == 0 ? "" : "n1");  // empty reads ""
    ds.Close();
    EXPECT_TRUE(ds.Eof());
    window_.FreeComponent(ds);
  }
}

TEST_F(DataSetTest, MovingThroughRecordsTakesNoEngineMemory) {
  std::vector<std::pair<int, std::string>> rows;
  for (int i = 1; i <= 200; ++i) rows.push_back({i, "row"});
  Fill(rows);
  TSDBTable& ds = NewTable("T", "PK");
  ds.Open();
  ds.Next();
  // The baseline is taken after Open and a first Next, so what those two allocate does not count.
  // From here on a full pass forwards and one backwards must leave the allocated size as it was.
  const int64_t before = MemoryManager().AllocatedSize();
  int64_t sum = 0;
  for (ds.First(); !ds.Eof(); ds.Next()) sum += ds.FieldByName("ID").AsLargeInt();
  ds.Last();
  while (!ds.Bof()) ds.Prior();
  // The sum, 20100, shows that the forward pass read each of the 200 rows once, so the memory
  // check cannot pass on a loop that ended early.
  EXPECT_EQ(sum, 200 * 201 / 2);
  EXPECT_EQ(MemoryManager().AllocatedSize(), before);
}

TEST_F(DataSetTest, RecordCountFollowsTheFilterAndTheInsertedRecordHasNoNumber) {
  Fill({{1, "anna"}, {2, "bert"}, {3, "carl"}});
  TSDBTable& ds = NewTable("T", "PK");
  ds.Open();
  ds.SetFilter("ID > 1");
  EXPECT_EQ(ds.RecordCount(), 3);  // text alone filters nothing
  ds.SetFiltered(true);
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(Rows(ds), "2:bert 3:carl");
  ds.First();
  // RecNo counts within the filtered rows: the record with ID 2 is number 1 here, as ID 1 is
  // filtered out.
  EXPECT_EQ(ds.RecNo(), 1);
  ds.Insert();
  EXPECT_EQ(ds.RecNo(), -1);
  // Cancel drops the inserted record and returns to the one the dataset was on before Insert,
  // which is ID 2.
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
  ds.SetFiltered(false);
  EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(DataSetTest, BookmarksCompareAndTestAgainstMissingAndDeletedRows) {
  Fill({{1, "anna"}, {2, "bert"}, {3, "carl"}});
  TSDBTable& ds = NewTable("T", "PK");
  ds.Open();
  const TBookmark first = ds.GetBookmark();
  ds.Last();
  const TBookmark last = ds.GetBookmark();
  const TBookmark none;
  // A default-constructed bookmark equals another empty one and sorts after a real one: `first`
  // against `none` gives -1, the reverse gives 1. Two real ones compare by the position of their
  // rows, here in PK order.
  struct Case {
    const TBookmark* a;
    const TBookmark* b;
    int expected;
  } cases[] = {{&none, &none, 0}, {&first, &none, -1}, {&none, &first, 1},
               {&first, &last, -1}, {&last, &first, 1}, {&last, &last, 0}};
  for (const Case& c : cases) EXPECT_EQ(ds.CompareBookmarks(*c.a, *c.b), c.expected);
  EXPECT_FALSE(ds.BookmarkValid(none));
  EXPECT_TRUE(ds.BookmarkValid(first));
  ds.GotoBookmark(first);
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 1);

  // Another user deletes the first row: its bookmark is no longer valid and sits at -1.
  TSDBTable& other = NewTable("T", "PK");
  other.Open();
  // `other` opens on its first row in PK order, ID 1, so deleting without a move removes exactly
  // the row that `first` marks.
  other.Delete();
  EXPECT_FALSE(ds.BookmarkValid(first));
  EXPECT_EQ(ds.CompareBookmarks(first, last), -1);
  EXPECT_EQ(ds.CompareBookmarks(last, first), 1);
  // A bookmark of a deleted row can still be compared, but going to it raises, so callers have to
  // test BookmarkValid or be ready for the error.
  EXPECT_EQ(CodeOf([&] { ds.GotoBookmark(first); }), ErrNumber(Err::kCannotRetrieveRecord));
}

// The handler's answer decides how a refused Post ends: daFail raises the engine's error, daAbort
// raises ESDBAbort instead, and daRetry posts again. After the first two the dataset stays in
// dsInsert, so the same record can go through all three answers in turn.
TEST_F(DataSetTest, ErrorEventsAnswerFailAbortOrRetry) {
  Fill({{1, "anna"}});
  TSDBTable& ds = NewTable("T", "PK");
  std::vector<std::string> trace;
  // Builds a handler that records its own name. `name` is captured by value because the handler
  // outlives the call to `note`; `trace` is shared by reference, so the events of all handlers end
  // up in one sequence.
  auto note = [&](const char* name) { return [&trace, name](TSDBDataSetBase&) { trace.push_back(name); }; };
  ds.BeforeInsert = note("BeforeInsert");
  ds.AfterInsert = note("AfterInsert");
  ds.OnNewRecord = note("OnNewRecord");
  ds.BeforePost = note("BeforePost");
  ds.AfterPost = note("AfterPost");
  ds.BeforeCancel = note("BeforeCancel");
  ds.AfterCancel = note("AfterCancel");
  std::vector<TDataAction> answers;
  // Takes one answer from the queue per failure. `answers` must hold an entry for each refusal a
  // step causes, since front() and erase() on an empty vector are undefined.
  ds.OnPostError = [&](TSDBDataSetBase& sender, const std::exception& e, TDataAction& action) {
    const auto* engine = dynamic_cast<const ESDBEngineError*>(&e);
    trace.push_back("PostError " + std::to_string(engine != nullptr ? engine->ErrorCode() : 0));
    action = answers.front();
    answers.erase(answers.begin());
    // A retry only helps if the cause is gone: the key changes from 1 to 2 before the record is
    // posted again. Otherwise the duplicate would be refused once more, with no answer left in the
    // queue.
    if (action == TDataAction::daRetry) sender.FieldByName("ID").SetAsInteger(2);
  };
  ds.Open();
  ds.Insert();
  ds.FieldByName("ID").SetAsInteger(1);  // a duplicate key
  answers = {TDataAction::daFail};
  const auto failed = EngineErrorOf([&] { ds.Post(); });
  EXPECT_EQ(failed.first, -8);
  // rfind with position 0 can only match at the start, so this tests the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(failed.second.rfind("Engine Error # -8 ", 0), 0u) << failed.second;
  EXPECT_EQ(ds.State(), State::dsInsert);
  answers = {TDataAction::daAbort};
  EXPECT_THROW(ds.Post(), ESDBAbort);
  EXPECT_EQ(ds.State(), State::dsInsert);
  answers = {TDataAction::daRetry};
  ds.Post();
  EXPECT_EQ(ds.State(), State::dsBrowse);
  // BeforePost appears three times, once per call of Post. The retry inside the third call does
  // not fire it again, and AfterPost follows only the post that succeeded. No cancel events
  // appear, as a refused post does not cancel the insert.
  EXPECT_EQ(trace, (std::vector<std::string>{"BeforeInsert", "OnNewRecord", "AfterInsert",
                                             "BeforePost", "PostError -8", "BeforePost",
                                             "PostError -8", "BeforePost", "PostError -8",
                                             "AfterPost"}));
  // NAME was never set on the inserted record, hence the empty text after "2:".
  EXPECT_EQ(Rows(ds), "1:anna 2:");
}

TEST_F(DataSetTest, ADuplicateKeyIsCorrectedAndPostedAgainButAWholeRecordAddRaises) {
  Fill({{1, "anna"}});
  TSDBTable& ds = NewTable("T", "PK");
  ds.Open();
  ds.Append();
  ds.FieldByName("ID").SetAsInteger(1);
  ds.FieldByName("NAME").SetAsString("again");
  // Without an OnPostError handler a refusal reaches the caller as the engine's error, just as
  // with daFail.
  EXPECT_EQ(EngineErrorOf([&] { ds.Post(); }).first, -8);
  EXPECT_EQ(ds.State(), State::dsInsert);
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "again");  // the record is kept for a retry
  ds.FieldByName("ID").SetAsInteger(5);
  ds.Post();
  EXPECT_EQ(Rows(ds), "1:anna 5:again");
  // The same refusal of a whole record in one call is reported, not taken for success.
  EXPECT_EQ(EngineErrorOf([&] { ds.AppendRecord({5, "twice"}); }).first, -8);
  // Unlike a refused Post, a refused AppendRecord leaves no pending insert: the dataset is back in
  // browse state and the count still stands at 2.
  EXPECT_EQ(ds.State(), State::dsBrowse);
  EXPECT_EQ(ds.RecordCount(), 2);
  // The new row appears between 1 and 5 because PK orders the rows; the position of the dataset at
  // the time of the insert does not matter.
  ds.InsertRecord({3, "carl"});
  EXPECT_EQ(Rows(ds), "1:anna 3:carl 5:again");
}

TEST_F(DataSetTest, ALostUpdateKeepsTheEditAndSucceedsAfterARefresh) {
  // One row is enough and also needed: the helper never moves, so both datasets must stand on the
  // same record after Open.
  Fill({{1, "anna"}});
  TSDBTable& mine = NewTable();
  TSDBTable& theirs = NewTable();
  mine.Open();
  theirs.Open();
  ExpectLostUpdateKeepsTheEdit(mine, theirs);
}

TEST_F(DataSetTest, MisuseRaisesTheDatasetsOwnCodes) {
  Fill({{1, "anna"}});
  TSDBTable& ds = NewTable();
  // The component's name is set because the messages checked below begin with it.
  ds.SetName("Orders");
  EXPECT_EQ(CodeOf([&] { ds.Post(); }), ErrNumber(Err::kPostNotOpened));
  ds.Open();
  EXPECT_EQ(CodeOf([&] { ds.FieldByName("NAME").SetAsString("x"); }),
            ErrNumber(Err::kDataSetNotInEditMode));
  EXPECT_EQ(CodeOf([&] { ds.Post(); }), ErrNumber(Err::kPostNotEditing));
  // The text is compared here and not only the code, so the exception is caught by hand;
  // ADD_FAILURE covers the case that nothing is raised.
  try {
    ds.FieldByName("MISSING");
    ADD_FAILURE();
  } catch (const ESDBDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Orders: Field 'MISSING' not found");
  }
  ds.Edit();
  // The flag is switched on after Edit has succeeded, so it is Post that meets the read-only
  // cursor and not Edit.
  ds.Cursor()->ReadOnly = 1;  // as if the engine had opened the table read-only
  EXPECT_EQ(CodeOf([&] { ds.Post(); }), ErrNumber(Err::kPostReadOnly));
  ds.Cancel();
  ds.Close();
  ds.SetReadOnly(true);
  ds.Open();
  // The three ways into editing share one check: each raises the same code and message and leaves
  // the dataset in browse state. Delete has a code of its own, while AppendRecord reports the one
  // for editing.
  for (auto change : std::vector<std::function<void()>>{[&] { ds.Edit(); }, [&] { ds.Insert(); },
                                                        [&] { ds.Append(); }}) {
    const auto raised = RaisedBy(change);
    EXPECT_EQ(raised.code, ErrNumber(Err::kEditReadOnly));
    EXPECT_EQ(raised.message, "Dataset is in read only mode - Native error: 10084");
    EXPECT_EQ(ds.State(), State::dsBrowse);
  }
  EXPECT_EQ(CodeOf([&] { ds.Delete(); }), ErrNumber(Err::kDeleteReadOnly));
  EXPECT_EQ(CodeOf([&] { ds.AppendRecord({2, "b"}); }), ErrNumber(Err::kEditReadOnly));
  EXPECT_EQ(ds.RecordCount(), 1);
  ds.Close();
  TSDBTable& blank = NewTable();
  blank.SetName("Blank");
  blank.SetDatabaseName("");
  try {
    blank.Open();
    ADD_FAILURE();
  } catch (const ESDBDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Blank: DatabaseName property is blank");
  }
  blank.SetDatabaseName("memory");
  // The name and the InMemory switch are coupled in both directions: "memory" is recognised in
  // lower case and turns the switch on, and turning it on later replaces the name "TEMP" by
  // "MEMORY".
  EXPECT_TRUE(blank.InMemory());
  blank.SetInMemory(false);
  blank.SetDatabaseName("TEMP");
  blank.SetInMemory(true);
  EXPECT_EQ(blank.DatabaseName(), "MEMORY");
}

// Writes one record with values at or near the limits of each type, then closes and reopens the
// dataset so that the comparisons read what the table stored and not the edit buffer.
TEST_F(DataSetTest, FieldValuesPerType) {
  TSDBFieldDefs fields;
  AddField(fields, "S", AT::kString, 20);
  AddField(fields, "W", AT::kWideString, 10);
  AddField(fields, "SI", AT::kSmallInt);
  AddField(fields, "I", AT::kInteger);
  AddField(fields, "L", AT::kLargeInt);
  AddField(fields, "WD", AT::kWord);
  AddField(fields, "B", AT::kByte);
  AddField(fields, "F", AT::kFloat);
  AddField(fields, "C", AT::kCurrency);
  AddField(fields, "BO", AT::kLogical);
  AddField(fields, "D", AT::kDate);
  AddField(fields, "TI", AT::kTime);
  AddField(fields, "DT", AT::kDateTime);
  AddField(fields, "G", AT::kGuid, 38);
  dataset_test::CreateTable(keeper_, "TYPES", fields);

  TSDBTable& ds = NewTable("TYPES");
  ds.Open();
  EXPECT_EQ(ds.FieldCount(), 14);
  EXPECT_EQ(ds.FieldByName("G").DataType(), TFieldType::ftGuid);
  EXPECT_EQ(ds.FieldDefs().Find("G")->Size, 38);
  EXPECT_EQ(ds.FieldByName("W").DataType(), TFieldType::ftWideString);
  ds.Append();
  EXPECT_TRUE(ds.FieldByName("I").IsNull());
  // NULL reads as 0 through AsInteger, so only IsNull can tell a missing value from a stored zero.
  EXPECT_EQ(ds.FieldByName("I").AsInteger(), 0);

  // CP874 uses one byte per character, so these ten characters take 10 of the field's 20 bytes; in
  // UTF-8 they would take 30 and not fit.
  const std::string thai = platform::Utf8ToCp874("สวัสดีครับ");
  const std::u16string wide = u"กขคงจฉชซฌญ";  // exactly 10 characters
  // Dates are day counts from 1899-12-30, so the first day of year 1 lies far below zero. It
  // checks that negative dates are stored and formatted properly.
  const double first_day = -693593.0;  // 0001-01-01
  double last_moment = 0;
  ASSERT_TRUE(TryEncodeDate(2024, 2, 29, last_moment));
  int32_t time_number = 0;
  ASSERT_TRUE(TryEncodeTimeNumber(23, 59, 59, 999, time_number));
  const double time = TimeNumberToDateTime(time_number);
  // The whole part is the day and the fraction the time, so adding them gives 2024-02-29
  // 23:59:59.999, a leap day one millisecond before midnight.
  last_moment += time;
  ds.FieldByName("S").SetAsString(thai);
  ds.FieldByName("W").SetAsWideString(wide);
  ds.FieldByName("SI").SetAsInteger(-32768);
  ds.FieldByName("I").SetAsInteger(std::numeric_limits<int32_t>::min());
  ds.FieldByName("L").SetAsLargeInt(std::numeric_limits<int64_t>::max());
  ds.FieldByName("WD").SetAsInteger(65535);
  ds.FieldByName("B").SetAsInteger(255);
  ds.FieldByName("F").SetAsFloat(-1.5e300);
  ds.FieldByName("C").SetAsCurrency(1234567.89);
  ds.FieldByName("BO").SetAsBoolean(true);
  ds.FieldByName("D").SetAsDateTime(first_day);
  ds.FieldByName("TI").SetAsDateTime(time);
  ds.FieldByName("DT").SetAsDateTime(last_moment);
  ds.FieldByName("G").SetAsString("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
  // Values outside the type's range are refused with the field's name.
  struct Range {
    const char* field;
    // Each value lies one step outside its type, for example 32768 where a small integer ends at
    // 32767. They go in as 64-bit numbers, so 2147483648 reaches the check without being cut to 32
    // bits first.
    int64_t value;
  } out_of_range[] = {{"SI", 32768}, {"SI", -32769}, {"WD", -1}, {"WD", 65536}, {"B", 256},
                      {"I", 2147483648LL}};
  for (const Range& r : out_of_range) {
    try {
      // A refused value must also leave the one set earlier in place: SI still reads -32768 after
      // the reopen.
      ds.FieldByName(r.field).SetAsLargeInt(r.value);
      ADD_FAILURE() << r.field << " " << r.value;
    } catch (const ESDBDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("is not a valid value for field '" + std::string(r.field)),
                std::string::npos);
    }
  }
  // Text that is a number only at its start is refused as a whole; 12 is not taken from it.
  EXPECT_THROW(ds.FieldByName("I").SetAsString("12x"), ESDBDatabaseError);
  ds.Post();

  ds.Close();
  ds.Open();
  EXPECT_EQ(ds.FieldByName("S").AsString(), thai);
  EXPECT_EQ(platform::Cp874ToUtf8(ds.FieldByName("S").AsString()), "สวัสดีครับ");
  EXPECT_EQ(ds.FieldByName("W").AsWideString(), wide);
  EXPECT_EQ(ds.FieldByName("SI").AsInteger(), -32768);
  EXPECT_EQ(ds.FieldByName("I").AsInteger(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ds.FieldByName("L").AsLargeInt(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(ds.FieldByName("L").AsString(), "9223372036854775807");
  EXPECT_EQ(ds.FieldByName("WD").AsInteger(), 65535);
  EXPECT_EQ(ds.FieldByName("B").AsInteger(), 255);
  EXPECT_EQ(ds.FieldByName("F").AsFloat(), -1.5e300);
  EXPECT_EQ(ds.FieldByName("C").AsCurrency(), 1234567.89);
  EXPECT_TRUE(ds.FieldByName("BO").AsBoolean());
  EXPECT_EQ(ds.FieldByName("BO").AsString(), "True");
  EXPECT_EQ(ds.FieldByName("D").AsDateTime(), first_day);
  EXPECT_EQ(ds.FieldByName("D").AsString(), "0001-01-01");
  EXPECT_EQ(ds.FieldByName("TI").AsString(), "23:59:59.999");
  EXPECT_EQ(ds.FieldByName("DT").AsDateTime(), last_moment);
  EXPECT_EQ(ds.FieldByName("DT").AsString(), "2024-02-29 23:59:59.999");
  EXPECT_EQ(ds.FieldByName("G").AsString(), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");

  // An empty text is stored as NULL; NULL reads as "" and 0.
  ds.Edit();
  ds.FieldByName("S").SetAsString("");
  ds.FieldByName("I").Clear();
  ds.Post();
  EXPECT_TRUE(ds.FieldByName("S").IsNull());
  EXPECT_EQ(ds.FieldByName("S").AsString(), "");
  EXPECT_TRUE(ds.FieldByName("I").IsNull());
  EXPECT_EQ(ds.FieldByName("I").AsFloat(), 0.0);
  ds.Close();

  // A persistent wide field narrower than its column keeps Size - 1 characters of a longer
  // value; a narrower text field keeps its Size bytes.
  TSDBTable& narrow = NewTable("TYPES");
  // Fields added before Open take the place of the automatic ones, so this dataset has 2 fields
  // although the table has 14 columns.
  narrow.AddField("W", TFieldType::ftWideString, 5);
  narrow.AddField("S", TFieldType::ftString, 4);
  narrow.Open();
  // Size 5 leaves room for four characters, so the first 4 of the 10 stored ones are read.
  EXPECT_EQ(narrow.FieldByName("W").AsWideString(), wide.substr(0, 4));
  EXPECT_EQ(narrow.FieldCount(), 2);
}

// Texts read back at every length around the sizes a value is read in (short values on the
// stack, longer ones in the string itself): a text ends at its first zero byte or at its
// field's end, bytes keep their whole width with the zeros inside and after them.
TEST_F(DataSetTest, TextAndBytesReadBackWholeAtEveryLength) {
  // S15 leaves one byte of its field unused and so ends at a zero byte, while S15F fills the same
  // width and can only end at the field's end. S63, S64 and S65 lie on both sides of 64 bytes.
  struct Case {
    const char* name;
    AT type;
    int32_t size;
    size_t written;  // characters written ('a' + i % 26), or bytes with a zero at the middle
  } cases[] = {{"S1", AT::kString, 1, 1},     {"S15", AT::kString, 15, 14},
               {"S15F", AT::kString, 15, 15}, {"S63", AT::kString, 63, 63},
               {"S64", AT::kString, 64, 64},  {"S65", AT::kString, 65, 65},
               {"S200", AT::kString, 200, 199}, {"B8", AT::kBytes, 8, 8},
               {"B64", AT::kBytes, 64, 40},   {"B100", AT::kBytes, 100, 100}};
  TSDBFieldDefs fields;
  for (const Case& c : cases) AddField(fields, c.name, c.type, c.size);
  dataset_test::CreateTable(keeper_, "TEXTS", fields);
  // Gives the same value each time for a case, so it serves both for writing and as the expected
  // result. For B64 the zero byte lands at index 20 of the 40 bytes written, which would cut the
  // value short if it were read as text.
  auto written = [](const Case& c) {
    std::string value;
    for (size_t i = 0; i < c.written; ++i) value += static_cast<char>('a' + i % 26);
    if (c.type == AT::kBytes) value[c.written / 2] = '\0';
    return value;
  };
  TSDBTable& ds = NewTable("TEXTS");
  ds.Open();
  ds.Append();
  for (const Case& c : cases) ds.FieldByName(c.name).SetAsString(written(c));
  ds.Post();
  ds.Close();
  ds.Open();
  for (const Case& c : cases) {
    const TSDBField& field = ds.FieldByName(c.name);
    std::string expected = written(c);
    // A bytes field comes back at full width: what was not written, such as the end of B64, is
    // expected as zero bytes.
    if (c.type == AT::kBytes) expected.resize(static_cast<size_t>(field.DataSize()), '\0');
    EXPECT_EQ(field.AsString(), expected) << c.name;
  }
}

TEST_F(DataSetTest, FindOperationsUseTheFilterTextEvenWhenNotFiltered) {
  Fill({{1, "anna"}, {2, "bert"}, {3, "carl"}, {4, "bert"}});
  TSDBTable& ds = NewTable("T", "PK");
  ds.Open();
  ds.SetFilter("NAME = 'bert'");
  EXPECT_EQ(Rows(ds), "1:anna 2:bert 3:carl 4:bert");
  EXPECT_TRUE(ds.FindFirst());
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
  EXPECT_TRUE(ds.FindNext());
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 4);
  // A find without a further match returns false and leaves the dataset on the record it was on,
  // ID 4.
  EXPECT_FALSE(ds.FindNext());
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 4);
  EXPECT_TRUE(ds.FindPrior());
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
  EXPECT_TRUE(ds.FindLast());
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 4);
  EXPECT_EQ(ds.RecordCount(), 4);  // still unfiltered

  int scrolls = 0;
  ds.AfterScroll = [&](TSDBDataSetBase&) { ++scrolls; };
  ds.First();
  // First may fire AfterScroll itself, so the counter is cleared after it. From here two
  // successful locates count 2; the failed one moves nothing and fires nothing.
  scrolls = 0;
  EXPECT_FALSE(ds.Locate("NAME", {"dora"}, {}));
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 1);
  EXPECT_TRUE(ds.Locate("NAME", {"CARL"}, {.CaseInsensitive = true}));
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);
  // The dataset stands on ID 3, yet ID 2 is found and not ID 4: Locate searches from the first
  // row, not from the current one.
  EXPECT_TRUE(ds.Locate("NAME", {"be"}, {.PartialKey = true}));
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
  EXPECT_EQ(scrolls, 2);
  // Lookup returns the fields of the matching row in the order they are named and does not move
  // the dataset. The position, the scroll count and the Next below confirm that; a key without a
  // match gives an empty list.
  const TSDBValues found = ds.Lookup("ID", {3}, "NAME;ID");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].AsString(), "carl");
  EXPECT_EQ(found[1].AsInteger(), 3);
  EXPECT_TRUE(ds.Lookup("ID", {9}, "NAME").empty());
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
  EXPECT_EQ(scrolls, 2);
  ds.Next();
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);

  // A record handler filters when Filtered is on.
  ds.SetOnFilterRecord([](TSDBDataSetBase& sender, bool& accept) {
    accept = sender.FieldByName("ID").AsInteger() % 2 == 0;
  });
  // The filter text has to go, since NAME = 'bert' selects the same rows 2 and 4 and would hide a
  // handler that is not called.
  ds.SetFilter("");
  ds.SetFiltered(true);
  EXPECT_EQ(Rows(ds), "2:bert 4:bert");
}

TEST_F(DataSetTest, APictureThroughAStreamReplacesTheWholeValue) {
  Fill({{1, "anna"}});
  TSDBTable& ds = NewTable();
  ds.Open();
  TSDBField& note = ds.FieldByName("NOTE");
  EXPECT_TRUE(note.IsNull());
  std::string picture(100 * 1024, '\0');
  // The i / 251 term shifts the pattern as it goes on, so it does not simply repeat every 256
  // bytes and a misplaced block would show. The data also contains zero bytes, which must not end
  // the value.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7 + i / 251);
  ds.Edit();
  {
    // The stream lives in a block of its own, so it is destroyed before the record is posted.
    std::unique_ptr<TSDBStream> stream = ds.CreateBlobStream(note, TBlobStreamMode::bmWrite);
    stream->WriteBuffer(picture.data(), static_cast<int32_t>(picture.size()));
  }
  ds.Post();
  EXPECT_EQ(note.AsString(), picture);
  ds.Edit();
  {
    TSDBBLOBStream stream(note, TBlobStreamMode::bmWrite);
    // Five bytes are written over a value of 102400. Only "small" may remain, so bmWrite has to
    // start from an empty value and not overwrite the beginning of the old one.
    stream.WriteBuffer("small", 5);
  }
  ds.Post();
  ds.Close();
  ds.Open();  // the fields are made again
  // `note` refers to a field of the earlier opening and must not be used after the reopen, so the
  // field is looked up anew.
  TSDBField& reread = ds.FieldByName("NOTE");
  EXPECT_EQ(reread.AsString(), "small");
  // Writing outside edit or insert state is refused.
  EXPECT_EQ(CodeOf([&] { TSDBBLOBStream stream(reread, TBlobStreamMode::bmWrite); }),
            ErrNumber(Err::kBlobNotEditing));
  ds.Close();

  ds.SetReadOnly(true);
  ds.Open();
  TSDBField& read_only = ds.FieldByName("NOTE");
  // The dataset and the stream class each refuse a read-only dataset with a code of their own,
  // depending on which of them is asked.
  EXPECT_EQ(CodeOf([&] { ds.CreateBlobStream(read_only, TBlobStreamMode::bmWrite); }),
            ErrNumber(Err::kCreateBlobReadOnly));
  EXPECT_EQ(CodeOf([&] { TSDBBLOBStream stream(read_only, TBlobStreamMode::bmReadWrite); }),
            ErrNumber(Err::kBlobStreamReadOnly));
  EXPECT_TRUE(ds.Cursor()->BlobStreams.empty());  // nothing was opened
  EXPECT_EQ(read_only.AsString(), "small");
}

TEST_F(DataSetTest, CalculatedAndLookupFieldsAreComputedForEveryRecordRead) {
  Fill({{1, "anna"}, {2, "bert"}});
  TSDBTable& names = NewTable("T", "PK");
  names.Open();
  TSDBTable& ds = NewTable("T", "PK");
  ds.AddField("ID", TFieldType::ftInteger);
  TSDBField& twice = ds.AddField("TWICE", TFieldType::ftInteger, 0, TFieldKind::fkCalculated);
  TSDBField& looked = ds.AddField("LOOKED", TFieldType::ftString, 10, TFieldKind::fkLookup);
  // LOOKED takes NAME from the row of `names` whose ID equals the ID of the current record here.
  // `names` is a separate dataset, opened beforehand, so the lookup does not move `ds`.
  looked.LookupDataSet = &names;
  looked.KeyFields = "ID";
  looked.LookupKeyFields = "ID";
  looked.LookupResultField = "NAME";
  int calculations = 0;
  ds.OnCalcFields = [&](TSDBDataSetBase& sender) {
    ++calculations;
    sender.FieldByName("TWICE").SetAsInteger(sender.FieldByName("ID").AsInteger() * 2);
  };
  ds.Open();
  EXPECT_EQ(twice.AsInteger(), 2);
  EXPECT_EQ(looked.AsString(), "anna");
  ds.Next();
  EXPECT_EQ(twice.AsInteger(), 4);
  EXPECT_EQ(looked.AsString(), "bert");
  // Only a lower bound is checked, one calculation for each of the two records read; the dataset
  // may calculate more often.
  EXPECT_GE(calculations, 2);
  ds.Edit();
  ds.FieldByName("ID").SetAsInteger(7);
  EXPECT_EQ(twice.AsInteger(), 14);  // recomputed while editing (AutoCalcFields)
  ds.Cancel();
}

TEST_F(DataSetTest, ALocateAtLeastShowsTheRecordItFoundWithItsFieldsAndItsWindow) {
  // The seek reads the record it lands on, and the dataset shows that record (its calculated
  // field computed) in a window of three around it, as a search that reads it again does; the
  // next move goes on from there.  Keys present, between two, below the first and past the
  // last.
  std::vector<std::pair<int, std::string>> rows;
  for (int id = 2; id <= 20; id += 2) rows.push_back({id, "n" + std::to_string(id)});
  Fill(rows);
  // Runs the same searches with seeking on or off and returns what the dataset showed after each,
  // so the two ways can be compared as plain text.
  auto outcome = [&](bool seeks) {
    // The switch is static and so applies to local cursors beyond this dataset; it is set back to
    // true before the lambda returns.
    TSDBLocalCursor::SetLocateSeeks(seeks);
    TSDBTable& ds = NewTable("T", "PK");
    ds.AddField("ID", TFieldType::ftInteger);
    ds.AddField("NAME", TFieldType::ftString, 10);
    ds.AddField("TWICE", TFieldType::ftInteger, 0, TFieldKind::fkCalculated);
    ds.OnCalcFields = [](TSDBDataSetBase& sender) {
      sender.FieldByName("TWICE").SetAsInteger(sender.FieldByName("ID").AsInteger() * 2);
    };
    TSDBDataSource& source = window_.Create<TSDBDataSource>();
    source.SetDataSet(&ds);
    struct Link : TSDBDataLink {
    } link;
    // The link is bound only to make the dataset keep a window of three records, which
    // BufferedRecordCount then reports.
    link.SetBufferCount(3);
    link.SetDataSource(&source);
    ds.Open();
    std::vector<std::string> out;
    // The keys jump back and forth, 13 followed by 1 for instance, so a search that only went
    // forward from the current record would fail.
    for (int key : {7, 2, 12, 13, 1, 20, 21}) {
      TSDBVariant value;
      value.SetAsInteger(key);
      const bool found = ds.LocateAtLeast("ID", value);
      std::string seen = std::to_string(key) + (found ? ":" : ":none");
      if (found) {
        seen += ds.FieldByName("ID").AsString() + "," + ds.FieldByName("NAME").AsString() + "," +
                ds.FieldByName("TWICE").AsString() + "," + std::to_string(ds.BufferedRecordCount());
        ds.Next();
        seen += ds.Eof() ? ",end"
                         : "," + ds.FieldByName("ID").AsString() + "," +
                               ds.FieldByName("TWICE").AsString();
      }
      out.push_back(seen);
    }
    // `link` ends with the lambda while `source` belongs to window_ and lives on, so the two are
    // separated first.
    link.SetDataSource(nullptr);
    ds.Close();
    TSDBLocalCursor::SetLocateSeeks(true);
    return out;
  };
  const std::vector<std::string> sought = outcome(true);
  EXPECT_EQ(sought, outcome(false));
  // Key 7 lies between two rows and lands on 8: name n8, TWICE 16, three records in the window,
  // then Next goes to 10 with TWICE 20. Key 20 hits the last row, so its Next reaches the end.
  EXPECT_EQ(sought[0], "7:8,n8,16,3,10,20");
  EXPECT_EQ(sought[5], "20:20,n20,40,3,end");
}

TEST_F(DataSetTest, BoundControlsFollowTheDatasetUnlessDisabled) {
  Fill({{1, "anna"}, {2, "bert"}, {3, "carl"}});
  TSDBTable& ds = NewTable("T", "PK");
  TSDBDataSource& source = window_.Create<TSDBDataSource>();
  source.SetDataSet(&ds);
  // Logs each notification under a short name, so the test can check their order as well as their
  // number.
  struct Link : TSDBDataLink {
    void ActiveChanged() override { log.push_back("active"); }
    void EditingChanged() override { log.push_back("editing"); }
    void RecordChanged(const TSDBField* field) override {
      log.push_back(field != nullptr ? "field " + field->FieldName() : "record");
    }
    void DataSetChanged() override { log.push_back("changed"); }
    void DataSetScrolled(int distance) override { log.push_back("scrolled " + std::to_string(distance)); }
    std::vector<std::string> log;
  } link;
  link.SetBufferCount(2);
  link.SetDataSource(&source);
  int data_changes = 0;
  source.OnDataChange = [&](TSDBDataSource&, const TSDBField*) { ++data_changes; };
  ds.Open();
  EXPECT_EQ(ds.BufferedRecordCount(), 2);  // the window is as large as the link asks
  ds.Next();
  ds.Next();  // scrolls the two-record window by one
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("cleo");
  ds.Post();
  // The first Next stays within the window of two and reports a distance of 0; the second needs
  // row 3, so the window shifts by one and reports -1. Edit gives "editing" and "record", setting
  // the field gives "field NAME", and Post gives "editing" and "changed".
  EXPECT_EQ(link.log, (std::vector<std::string>{"active", "scrolled 0", "scrolled -1", "editing",
                                                "record", "field NAME", "editing", "changed"}));
  EXPECT_EQ(data_changes, 5);
  link.log.clear();
  ds.DisableControls();
  ds.First();
  ds.Next();
  EXPECT_TRUE(link.log.empty());
  ds.EnableControls();
  // The two moves made while controls were disabled are not replayed; enabling sends a single
  // "changed" for both.
  EXPECT_EQ(link.log, (std::vector<std::string>{"changed"}));
  ds.Close();
  link.SetDataSource(nullptr);
}

// Datasets on the scripted disk file, for refusals a real file does not give at will (held
// locks and lost updates between real processes: dataset_multiuser_test.cpp).
class DiskDataSetTest : public DataSetFixture {
 protected:
  // T is created through disk_keeper_ before the database component is pointed at the file. Open
  // finds that component by the name "d_ref", so the two names have to agree.
  void SetUp() override {
    DataSetFixture::SetUp();
    disk_.CreateTable(disk_keeper_, /*with_note=*/true);
    TSDBDatabase& db = window_.Create<TSDBDatabase>();
    db.SetDatabaseName("d_ref");
    db.SetDatabaseFileName(disk_.Path());
    db.MultiUser = true;
  }
  TSDBTable& Open() {
    TSDBTable& ds = window_.Create<TSDBTable>();
    ds.SetDatabaseName("d_ref");
    ds.SetTableName("T");
    ds.Open();
    return ds;
  }
  // Reaches the scripted table behind the session that created T, so a test can make it refuse
  // work asked for by datasets. The cast is unchecked: T must exist and must come from the
  // scripted engine.
  access_test::DiskTable& Table() {
    return *static_cast<access_test::DiskTable*>(
        disk_keeper_.GetDatabase()->FindTableByName("T"));
  }

  // Members are destroyed in reverse order, so the session goes before the disk scope it works on.
  // The datasets are gone by then, as TearDown frees the components of window_ earlier.
  disk_test::DiskScope disk_;
  disk_test::ScriptedUiHooks hooks_;
  TSDBLocalSession disk_keeper_;
};

TEST_F(DiskDataSetTest, ARefusedAddReportsErrorAddingRecord) {
  TSDBTable& ds = Open();
  Table().refuse_insert = true;
  // A whole record: the plain text, without the dataset's name.
  EXPECT_EQ(dataset_test::DatabaseErrorOf([&] { ds.AppendRecord({1, "anna"}); }),
            "Error adding record");
  ds.Append();
  ds.FieldByName("ID").SetAsInteger(1);
  EXPECT_EQ(EngineErrorOf([&] { ds.Post(); }).second, "Engine Error # -1 Error adding record");
  EXPECT_EQ(ds.State(), State::dsInsert);
  // The refused record is still pending, so lifting the refusal and posting again stores it
  // without setting its fields anew. The count of 1 also shows that the refused AppendRecord left
  // no row behind.
  Table().refuse_insert = false;
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(DiskDataSetTest, AStreamWithoutItsEngineStreamFailsItsWrites) {
  TSDBTable& ds = Open();
  ds.AppendRecord({1, "anna"});
  ds.Edit();
  // The refusal is scripted after Edit and just before the stream is made, so it falls on the
  // stream's lock and not on one the edit takes.
  Table().table_answers = {false};  // the stream's read lock is refused
  std::unique_ptr<TSDBStream> stream =
      ds.CreateBlobStream(ds.FieldByName("NOTE"), TBlobStreamMode::bmWrite);
  // Creating the stream does not raise although its lock was refused; the error comes with the
  // first write or size change. A read of nothing just returns 0.
  EXPECT_EQ(CodeOf([&] { stream->WriteBuffer("lost?", 5); }), ErrNumber(Err::kBlobStreamNotOpen));
  EXPECT_EQ(CodeOf([&] { stream->SetSize(3); }), ErrNumber(Err::kBlobStreamNotOpen));
  EXPECT_EQ(stream->Read(nullptr, 0), 0);
  // Destroying a stream that never opened must neither raise nor end the edit, which the state
  // check below confirms.
  stream.reset();
  EXPECT_EQ(ds.State(), State::dsEdit);  // the edit goes on
  ds.Cancel();
}

}  // namespace
}  // namespace sdb
