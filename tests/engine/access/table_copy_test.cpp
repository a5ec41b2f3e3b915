// Labels: restructure
// Whole tables moved by the table component over a disk file: restructure by field identity
// (renamed fields keep their data, a record that does not fit leaves the table as it was),
// copies into the same or another file (refused into the table itself, onto an existing table
// unless overwriting, which replaces the destination whole), progress and cancel, and the
// picture header that only GRAPHIC values lose.  Another process holding the table keeps a
// restructure off before anything changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dataset_test_util.h"
#include "engine/access/database.h"
#include "engine/access/local_engines.h"
#include "engine/access/record_copy.h"
#include "engine/platform/timing.h"
#include "engine/storage/core/byte_coding.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/command_child.h"

namespace sdb {
namespace {

using dataset_test::DataSetFixture;
using testing::CodeOf;

constexpr double kScale = 0.0001;

class TableCopyTest : public DataSetFixture {
 protected:
  void SetUp() override {
    DataSetFixture::SetUp();
    InstallLocalEngines();
    platform::SetSleepScale(kScale);
    db_ = &Club(path_, "club");
    db_->CreateDatabase();
    db_->Open();
  }
  void TearDown() override {
    window_.FreeComponents();
    platform::SetSleepScale(1.0);
    DataSetFixture::TearDown();
  }

  TSDBDatabase& Club(const std::string& file, const std::string& alias) {
    TSDBDatabase& db = window_.Create<TSDBDatabase>();
    db.SetDatabaseName(alias);
    db.SetDatabaseFileName(file);
    db.MultiUser = true;
    db.MaxConnections = 8;
    return db;
  }
  TSDBTable& Table(const std::string& name, const std::string& alias = "club") {
    TSDBTable& t = window_.Create<TSDBTable>();
    t.SetDatabaseName(alias);
    t.SetTableName(name);
    return t;
  }
  // T: ID INTEGER (unique PK), NAME STRING(20), NOTE MEMO, GONE INTEGER; `rows` records, the
  // second with a note past one page.
  TSDBTable& MakeT(int rows) {
    TSDBTable& t = Table("T");
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("NAME", TFieldType::ftString, 20);
    t.FieldDefs().Add("NOTE", TFieldType::ftMemo);
    t.FieldDefs().Add("GONE", TFieldType::ftInteger);
    t.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
    t.CreateTable();
    t.Open();
    for (int i = 1; i <= rows; ++i)
      t.AppendRecord({i, "n" + std::to_string(i), Note(i), i * 10});
    t.Close();
    return t;
  }
  static std::string Note(int i) { return i == 2 ? std::string(150000, 'x') : "note" + std::to_string(i); }
  // "field=value" of every field of every record, records by blanks.
  static std::string Dump(TSDBTable& t) {
    const bool was_open = t.Active();
    if (!was_open) t.Open();
    std::string out;
    for (t.First(); !t.Eof(); t.Next()) {
      out += out.empty() ? "" : " ";
      for (int32_t i = 0; i < t.FieldCount(); ++i) {
        const TSDBField& f = t.Fields(i);
        std::string value = f.IsNull() ? "null" : f.AsString();
        if (value.size() > 20) value = value.substr(0, 1) + "*" + std::to_string(value.size());
        out += (i == 0 ? "" : ",") + f.FieldName() + "=" + value;
      }
    }
    if (!was_open) t.Close();
    return out;
  }
  std::vector<std::string> Tables() {
    std::vector<std::string> list;
    db_->GetTablesList(list);
    return list;
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  TSDBDatabase* db_ = nullptr;
};

TEST_F(TableCopyTest, RestructureCarriesDataByFieldIdentity) {
  TSDBTable& t = MakeT(3);
  const std::string before = Dump(t);
  t.UpdateFieldDefs();
  TSDBAdvFieldDefs& wanted = t.RestructureFieldDefs();
  wanted.Find("NAME")->Name = "FULLNAME";  // same field, new name: keeps its data
  wanted.Delete("GONE");
  TSDBAdvFieldDef* age = wanted.Add();      // new: empty, or its default
  age->Name = "AGE";
  age->DataType = TSDBAdvancedFieldType::kInteger;
  TSDBAdvFieldDef* name = wanted.Add();     // a new field named like a dropped one takes it
  name->Name = "GONE2";
  name->DataType = TSDBAdvancedFieldType::kString;
  name->Size = 5;
  std::string log;
  ASSERT_TRUE(t.RestructureTable(log)) << log;
  EXPECT_EQ(log, "");
  EXPECT_EQ(Dump(t),
            "ID=1,FULLNAME=n1,NOTE=note1,AGE=null,GONE2=null "
            "ID=2,FULLNAME=n2,NOTE=x*150000,AGE=null,GONE2=null "
            "ID=3,FULLNAME=n3,NOTE=note3,AGE=null,GONE2=null");
  EXPECT_NE(Dump(t), before);
  // Nothing is left over, and the index came along.
  EXPECT_EQ(Tables(), std::vector<std::string>{"T"});
  t.SetIndexName("PK");
  t.Open();
  EXPECT_TRUE(t.Locate("ID", {2}, {}));
  t.Close();
}

TEST_F(TableCopyTest, RestructureThatCannotCarryARecordLeavesTheTableAsItWas) {
  TSDBTable& t = MakeT(3);
  const std::string before = Dump(t);
  t.UpdateFieldDefs();
  TSDBAdvFieldDef* required = t.RestructureFieldDefs().Add();
  required->Name = "MUST";
  required->DataType = TSDBAdvancedFieldType::kInteger;
  required->Required = true;  // NOT NULL without default on a filled table
  std::string log;
  EXPECT_ANY_THROW(t.RestructureTable(log));
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(Dump(t), before);
  EXPECT_EQ(Tables(), std::vector<std::string>{"T"});

  // In a transaction nothing starts at all.
  t.UpdateFieldDefs();
  t.RestructureFieldDefs().Delete("GONE");
  db_->StartTransaction();
  EXPECT_EQ(CodeOf([&] { t.RestructureTable(log); }), ErrNumber(Err::kRestructureTableInTransaction));
  db_->Rollback();
  EXPECT_EQ(Dump(t), before);
  EXPECT_EQ(Tables(), std::vector<std::string>{"T"});
}

TEST_F(TableCopyTest, RestructureWaitsForNoOtherProcessToHoldTheTable) {
  TSDBTable& t = MakeT(2);
  const std::string before = Dump(t);
  testing::CommandChild child(kScale);
  ASSERT_NE(child.Ask("db-connect " + path_ + " multi"), "");
  ASSERT_EQ(child.Ask("db-open c T"), "ok");
  t.UpdateFieldDefs();
  t.RestructureFieldDefs().Delete("GONE");
  std::string log;
  EXPECT_ANY_THROW(t.RestructureTable(log));
  EXPECT_EQ(Dump(t), before);
  EXPECT_EQ(Tables(), std::vector<std::string>{"T"});
  // The child still reads the table it holds.
  EXPECT_EQ(child.Ask("db-count c"), "2");
  ASSERT_EQ(child.Ask("db-close c"), "ok");
  t.UpdateFieldDefs();
  t.RestructureFieldDefs().Delete("GONE");
  EXPECT_TRUE(t.RestructureTable(log)) << log;
  EXPECT_EQ(child.Ask("db-open c T"), "ok");
  EXPECT_EQ(child.Ask("db-fields c"), "ID|NAME|NOTE");
  EXPECT_EQ(child.Ask("exit"), "bye");
}

TEST_F(TableCopyTest, CopyRefusesItselfAndExistingTablesUnlessOverwriting) {
  TSDBTable& t = MakeT(2);
  std::string log;
  bool go_on = true;
  // The same file by another spelling of its path.
  const std::string spelled = folder_ / "./sub/../data.sdb";
  std::filesystem::create_directory(folder_ / "sub");
  EXPECT_EQ(CodeOf([&] { t.CopyTable("t", log, go_on, spelled, "", false); }),
            ErrNumber(Err::kCopyTableIntoItself));
  EXPECT_FALSE(t.CopyTable("t", log, go_on, spelled, "", true));
  EXPECT_EQ(log, "Cannot copy table '" + spelled + ".t' into it self");

  log.clear();
  EXPECT_TRUE(t.CopyTable("U", log, go_on));
  EXPECT_EQ(log, "");
  EXPECT_EQ(Dump(Table("U")), Dump(t));
  EXPECT_EQ(CodeOf([&] { t.CopyTable("U", log, go_on, "", "", false); }),
            ErrNumber(Err::kCopyTableExists));
  EXPECT_FALSE(t.CopyTable("u", log, go_on));
  EXPECT_EQ(log, "Table '" + path_ + ".u' already exists");

  // Overwriting replaces the destination whole, under its own name, with nothing left over.
  t.Open();
  t.AppendRecord({3, "n3", "note3", 30});
  t.Close();
  log.clear();
  EXPECT_TRUE(t.CopyTable("U", log, go_on, "", "", true, /*overwrite=*/true));
  EXPECT_EQ(log, "");
  EXPECT_EQ(Dump(Table("U")), Dump(t));
  EXPECT_EQ(Tables(), (std::vector<std::string>{"T", "U"}));

  // Into another file; an open table comes back where it stood.
  const std::string other = folder_ / "other.sdb";
  TSDBDatabase& second = Club(other, "second");
  second.CreateDatabase();
  t.SetIndexName("PK");
  t.Open();
  t.Locate("ID", {2}, {});
  EXPECT_TRUE(t.CopyTable("T", log, go_on, other));
  EXPECT_TRUE(t.Active());
  EXPECT_EQ(t.FieldByName("ID").AsInteger(), 2);
  t.Close();
  EXPECT_EQ(Dump(Table("T", "second")), Dump(t));
}

TEST_F(TableCopyTest, CopyReportsProgressByStepAndStopsWhenCancelled) {
  TSDBTable& t = Table("BIG");
  t.FieldDefs().Add("ID", TFieldType::ftInteger);
  t.CreateTable();
  t.Open();
  db_->StartTransaction();
  for (int i = 1; i <= 1000; ++i) t.AppendRecord({i});
  db_->Commit(true);
  t.Close();
  std::vector<int> percents;
  TSDBTable* destination_count_source = nullptr;
  std::vector<int64_t> copied_at;
  t.OnCopyProgress = [&](TSDBDataSet& source, int32_t percent, bool& go_on) {
    percents.push_back(percent);
    copied_at.push_back(source.FieldByName("ID").AsInteger() - 1);
    if (percents.size() == 3) go_on = false;
  };
  (void)destination_count_source;
  std::string log;
  bool go_on = true;
  EXPECT_FALSE(t.CopyTable("COPY", log, go_on));
  EXPECT_FALSE(go_on);
  EXPECT_EQ(percents, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(copied_at, (std::vector<int64_t>{1, 12, 23}));
  EXPECT_EQ(log, "Terminated by User.\r\n");
  TSDBTable& copy = Table("COPY");
  copy.Open();
  EXPECT_EQ(copy.RecordCount(), 23);
  copy.Close();

  // The reporting step: 1000 records over 0..100 report every 11; a range that ends below its
  // start (a database of many tables) still has a step.
  struct Case {
    int64_t count;
    int32_t start, end;
    int64_t step;
  };
  for (const Case& c : {Case{1000, 0, 100, 11}, Case{1000, 5, 5, 1}, Case{0, 0, 99, 1},
                        Case{50, 3, 2, 1}, Case{5, 0, -1, 1}})
    EXPECT_EQ(RecordCopyStep(c.count, c.start, c.end), c.step) << c.count << " " << c.start;
}

TEST_F(TableCopyTest, ImportSkipsAnIndexWithoutFieldsAndSaysSo) {
  TSDBTable& t = MakeT(2);
  t.Open();
  TIndexDefs indexes;
  indexes.Add("", "ID", {TIndexOption::ixUnique});
  indexes.Add("BYNOTHING", "");
  TSDBTable& imported = Table("IMP");
  std::string log;
  EXPECT_FALSE(imported.ImportTable(t, log, &indexes));
  EXPECT_EQ(log, "Cannot import index 'BYNOTHING'. Index type is not supported, index skipped\r\n");
  t.Close();
  EXPECT_EQ(Dump(imported), Dump(t));
  imported.SetIndexName("idxPrimaryKey");
  imported.Open();
  EXPECT_EQ(imported.RecordCount(), 2);
  imported.Close();
}

std::string WithHeader(const std::string& payload) {
  std::string bytes(8, '\0');
  StoreLE<uint16_t>(reinterpret_cast<uint8_t*>(bytes.data()), 1);
  StoreLE<uint16_t>(reinterpret_cast<uint8_t*>(bytes.data()) + 2, 256);
  StoreLE<uint32_t>(reinterpret_cast<uint8_t*>(bytes.data()) + 4,
                    static_cast<uint32_t>(payload.size()));
  return bytes + payload;
}

TEST_F(TableCopyTest, OnlyGraphicValuesLoseTheirPictureHeader) {
  TSDBTable& t = Table("PICS");
  for (const auto& [field, type] :
       {std::pair{"ID", TSDBAdvancedFieldType::kInteger}, std::pair{"PIC", TSDBAdvancedFieldType::kGraphic},
        std::pair{"RAW", TSDBAdvancedFieldType::kBlob}}) {
    TSDBAdvFieldDef* def = t.AdvFieldDefs().Add();
    def->Name = field;
    def->DataType = type;
  }
  t.CreateTable();
  const std::string payload(300, 'p');
  const std::string header_like = WithHeader(payload).substr(0, 20);  // size does not match
  t.Open();
  for (int id : {1, 2}) {
    t.Append();
    t.FieldByName("ID").SetAsInteger(id);
    const std::string value = id == 1 ? WithHeader(payload) : header_like;
    for (const char* field : {"PIC", "RAW"}) {
      std::unique_ptr<TSDBStream> stream =
          t.CreateBlobStream(t.FieldByName(field), TBlobStreamMode::bmWrite);
      stream->WriteBuffer(value.data(), static_cast<int32_t>(value.size()));
    }
    t.Post();
  }
  t.Close();
  std::string log;
  bool go_on = true;
  ASSERT_TRUE(t.CopyTable("PICS2", log, go_on)) << log;
  TSDBTable& copy = Table("PICS2");
  copy.Open();
  copy.First();
  EXPECT_EQ(copy.FieldByName("PIC").AsString(), payload);
  EXPECT_EQ(copy.FieldByName("RAW").AsString(), WithHeader(payload));
  copy.Next();
  EXPECT_EQ(copy.FieldByName("PIC").AsString(), header_like);
  EXPECT_EQ(copy.FieldByName("RAW").AsString(), header_like);
  copy.Close();
}

}  // namespace
}  // namespace sdb
