// Labels: restructure
// Repair of a damaged database file keeps every table and every record it can still read:
// copies of one club-shaped file damaged in a user index page, a table's lock page, its record
// page index, its first record page, and cut inside its last record page.  Afterwards every
// table is there with its indexes, every record on a sound page is there, and the log names
// the records that were lost by their numbers in storage order, no more and no fewer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dataset_test_util.h"
#include "engine/access/database.h"
#include "engine/access/local_engines.h"
#include "engine/platform/file.h"
#include "engine/platform/timing.h"
#include "engine/storage/disk/disk_database_data.h"
#include "engine/storage/disk/disk_record_manager.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/table/base_index_manager.h"
#include "engine/storage/table/sdb_index.h"
#include "engine/storage/table/table_data.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/disk/fault_file_system.h"

namespace sdb {
namespace {

using dataset_test::DataSetFixture;

constexpr int kPageSize = 4096;
const std::map<std::string, int> kRows = {{"MEMBERS", 600}, {"SALES", 500}, {"VISITS", 300}};

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The pages of a database file image: type and owning object id by page number.
struct PageMap {
  size_t page_zero = 0;
  std::map<int, std::pair<TSDBPageType, int32_t>> pages;

  explicit PageMap(const std::string& bytes) {
    page_zero = bytes.find("DORO");
    for (size_t at = page_zero; at + page_header::kSize <= bytes.size(); at += kPageSize) {
      if (bytes.compare(at, 4, "DORO") != 0) continue;
      const auto* header = reinterpret_cast<const uint8_t*>(bytes.data() + at);
      pages[static_cast<int>((at - page_zero) / kPageSize)] = {PageHeaderType(header),
                                                              PageHeaderObjectID(header)};
    }
  }
  std::vector<int> OfType(TSDBPageType type, int32_t object = -2) const {
    std::vector<int> found;
    for (const auto& [no, page] : pages)
      if (page.first == type && (object == -2 || page.second == object)) found.push_back(no);
    return found;
  }
  size_t Offset(int page_no) const { return page_zero + static_cast<size_t>(page_no) * kPageSize; }
};

// One club file, built once: MEMBERS (ID unique, NAME indexed, NOTE memo), SALES (ID unique,
// MEMBER, AMOUNT) and VISITS (no index, filled last, so its last record page ends the file).
// Rows are appended in ID order without deletes: record #n in storage order has ID n.
class DatabaseRepairTest : public DataSetFixture {
 protected:
  void SetUp() override {
    DataSetFixture::SetUp();
    InstallLocalEngines();
    platform::SetSleepScale(0.0001);
    db_ = &window_.Create<TSDBDatabase>();
    db_->SetDatabaseName("club");
    db_->SetDatabaseFileName(path_);
    db_->MultiUser = true;
    db_->SilentMode = true;
    db_->CreateDatabase();
    db_->Open();
    for (const auto& name : {"MEMBERS", "SALES", "VISITS"}) {
      TSDBTable& t = Table(name);
      t.FieldDefs().Add("ID", TFieldType::ftInteger);
      if (std::string(name) == "MEMBERS") {
        t.FieldDefs().Add("NAME", TFieldType::ftString, 30);
        t.FieldDefs().Add("NOTE", TFieldType::ftMemo);
        t.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
        t.IndexDefs().Add("BYNAME", "NAME", {});
      } else if (std::string(name) == "SALES") {
        t.FieldDefs().Add("MEMBER", TFieldType::ftInteger);
        t.FieldDefs().Add("AMOUNT", TFieldType::ftInteger);
        t.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
      } else {
        t.FieldDefs().Add("NOTE", TFieldType::ftString, 20);
      }
      const std::vector<int> states_before = PageMap(FileBytes(path_)).OfType(ptTableMostUpdated);
      t.CreateTable();
      if (std::string(name) == "MEMBERS") members_locks_ = PageMap(FileBytes(path_)).OfType(ptTableLocks);
      for (int page : PageMap(FileBytes(path_)).OfType(ptTableMostUpdated))
        if (std::find(states_before.begin(), states_before.end(), page) == states_before.end())
          state_pages_[name] = page;
      t.Open();
      db_->StartTransaction();
      for (int i = 1; i <= kRows.at(name); ++i) {
        if (std::string(name) == "MEMBERS")
          t.AppendRecord({i, "member " + std::to_string(1000 - i), std::string(i % 50 == 0 ? 9000 : 20, 'm')});
        else if (std::string(name) == "SALES")
          t.AppendRecord({i, i % 600 + 1, i * 25});
        else
          t.AppendRecord({i, "visit " + std::to_string(i)});
      }
      db_->Commit(true);
      TSDBTableData& data = *t.Cursor()->TableData;
      record_index_root_[name] =
          dynamic_cast<TSDBDiskRecordManager&>(*data.GetRecordManager()).PageIndex().RootPageNo();
      for (const auto& index : data.GetIndexManager()->Indexes)
        if (std::string(name) == "MEMBERS" && index->IndexDef->Name == "PK")
          members_pk_root_ = index->IndexDef->RootPageNo;
      t.Close();
    }
    db_->Close();
    pristine_ = FileBytes(path_);
    const PageMap map(pristine_);
    // Each table's object id is the one its record pages carry; MEMBERS' pages come first.
    std::set<int32_t> objects;
    for (int no : map.OfType(ptTableRecord)) objects.insert(map.pages.at(no).second);
    ASSERT_EQ(objects.size(), 3u);
    auto object = objects.begin();
    for (const char* name : {"MEMBERS", "SALES", "VISITS"}) ids_[name] = *object++;
  }
  void TearDown() override {
    window_.FreeComponents();
    platform::SetSleepScale(1.0);
    DataSetFixture::TearDown();
  }

  TSDBTable& Table(const std::string& name) {
    TSDBTable& t = window_.Create<TSDBTable>();
    t.SetDatabaseName("club");
    t.SetTableName(name);
    return t;
  }
  // The IDs of a table in the order of `index` ("" for storage order).
  std::vector<int> Ids(const std::string& name, const std::string& index = "") {
    TSDBTable& t = Table(name);
    t.SetIndexName(index);
    t.Open();
    std::vector<int> ids;
    for (t.First(); !t.Eof(); t.Next()) ids.push_back(t.FieldByName("ID").AsInteger());
    t.Close();
    window_.FreeComponent(t);
    return ids;
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  TSDBDatabase* db_ = nullptr;
  std::string pristine_;
  std::vector<int> members_locks_;
  std::map<std::string, int32_t> ids_;
  std::map<std::string, int> record_index_root_;
  std::map<std::string, int> state_pages_;  // the first page of each table's state file
  int members_pk_root_ = -1;
};

// The records a repair log names as lost: table -> storage numbers.
std::map<std::string, std::set<int>> NamedLost(const std::string& log) {
  std::map<std::string, std::set<int>> lost;
  const std::regex range(R"(Table '(\w+)': records #(\d+) to #(\d+) in storage order)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), range); it != std::sregex_iterator();
       ++it)
    for (int n = std::stoi((*it)[2]); n <= std::stoi((*it)[3]); ++n) lost[(*it)[1]].insert(n);
  return lost;
}

TEST_F(DatabaseRepairTest, EveryTableAndEveryReadableRecordSurvivesADamagedPage) {
  const PageMap map(pristine_);
  const auto garbage = [&](int page_no) {
    return [&, page_no](std::string& bytes) {
      std::memset(bytes.data() + map.Offset(page_no), 0xA5, kPageSize);
    };
  };
  const int first_members_page = map.OfType(ptTableRecord, ids_.at("MEMBERS")).front();
  const int last_visits_page = map.OfType(ptTableRecord, ids_.at("VISITS")).back();
  ASSERT_EQ(map.pages.rbegin()->first, last_visits_page) << "VISITS must end the file";
  ASSERT_FALSE(members_locks_.empty());
  const auto zeroed = [&](int page_no) {
    return [&, page_no](std::string& bytes) {
      std::memset(bytes.data() + map.Offset(page_no), 0, kPageSize);
    };
  };
  const auto flipped = [&](int page_no, size_t at) {
    return [&, page_no, at](std::string& bytes) { bytes[map.Offset(page_no) + at] ^= 0x40; };
  };
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* damaged_table;  // whose records may be lost; null: none is
    const char* scanned_table;  // whose records must be found by a scan of the file
  };
  const Case cases[] = {
      {"a page of MEMBERS' primary index", garbage(members_pk_root_), nullptr, nullptr},
      {"MEMBERS' lock page", garbage(members_locks_.front()), nullptr, nullptr},
      {"MEMBERS' first record page", garbage(first_members_page), "MEMBERS", nullptr},
      {"SALES' record page index", garbage(record_index_root_.at("SALES")), nullptr, "SALES"},
      {"MEMBERS' record page index zeroed", zeroed(record_index_root_.at("MEMBERS")), nullptr,
       "MEMBERS"},
      {"a byte of VISITS' record page index flipped", flipped(record_index_root_.at("VISITS"), 8),
       nullptr, "VISITS"},
      {"SALES' state page", garbage(state_pages_.at("SALES")), nullptr, nullptr},
      {"the file cut inside VISITS' last record page",
       [&](std::string& bytes) { bytes.resize(map.Offset(last_visits_page) + 6); }, "VISITS",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = pristine_;
    c.damage(bytes);
    WriteFile(path_, bytes);
    platform::DeleteFile(path_ + ".bak");
    std::string log;
    db_->RepairDatabase(log);
    const auto lost = NamedLost(log);
    if (c.scanned_table != nullptr)
      EXPECT_NE(log.find("Table '" + std::string(c.scanned_table) +
                         "': its record page index cannot be read"),
                std::string::npos)
          << log;
    EXPECT_EQ(log.find("by a scan of the file's pages") != std::string::npos,
              c.scanned_table != nullptr)
        << log;
    EXPECT_FALSE(platform::FileExists(path_ + ".tmp"));
    EXPECT_EQ(platform::FileExists(path_ + ".bak"), !log.empty()) << log;
    std::vector<std::string> tables;
    db_->GetTablesList(tables);
    EXPECT_EQ(tables, (std::vector<std::string>{"MEMBERS", "SALES", "VISITS"})) << log;
    for (const auto& [name, rows] : kRows) {
      SCOPED_TRACE(name);
      const std::vector<int> ids = Ids(name);
      const std::set<int> present(ids.begin(), ids.end());
      EXPECT_EQ(present.size(), ids.size()) << "a record copied twice";
      const std::set<int> named = lost.count(name) ? lost.at(name) : std::set<int>{};
      if (c.damaged_table == nullptr || name != c.damaged_table) {
        EXPECT_EQ(static_cast<int>(ids.size()), rows) << log;
        EXPECT_TRUE(named.empty()) << log;
        continue;
      }
      // Lost: exactly the records the log names, and those lie on the damaged page (or all
      // of them, when the page index that finds the pages is gone).
      EXPECT_FALSE(named.empty()) << log;
      for (int id = 1; id <= rows; ++id)
        EXPECT_NE(present.count(id), named.count(id)) << "record " << id << "\n" << log;
      EXPECT_TRUE(named.size() <= 150u || named.size() == static_cast<size_t>(rows)) << log;
    }
    // The indexes were rebuilt: the primary index orders every record.
    for (const char* name : {"MEMBERS", "SALES"}) {
      std::vector<int> by_key = Ids(name, "PK");
      std::vector<int> stored = Ids(name);
      std::sort(stored.begin(), stored.end());
      EXPECT_EQ(by_key, stored) << name;
    }
    db_->Close();
  }
}

// The copy commits in batches, not per record: a repair of the 1 400 records asks for a few
// dozen syncs (it asked for three per record).
TEST_F(DatabaseRepairTest, RepairSyncsPerBatchNotPerRecord) {
  testing::FaultFileSystem files;
  TSDBLocalSession::SetDiskDatabaseFactory(
      [&files](const std::string&) { return std::make_unique<TSDBDiskDatabaseData>(files); });
  files.Arm({});
  std::string log;
  db_->RepairDatabase(log);
  EXPECT_EQ(log, "");
  int64_t syncs = 0;
  for (const auto& op : files.Ops()) syncs += op.kind == testing::FaultFileSystem::OpKind::kSync;
  files.Disarm();
  TSDBLocalSession::SetDiskDatabaseFactory(
      [](const std::string&) { return std::make_unique<TSDBDiskDatabaseData>(); });
  EXPECT_LT(syncs, 60) << "syncs for 1400 records";
  for (const auto& [name, rows] : kRows) EXPECT_EQ(static_cast<int>(Ids(name).size()), rows);
}

}  // namespace
}  // namespace sdb
