// Labels: restructure
// A database file whose text index was written while a long text's kept 20 bytes decided its
// place (letter case and Thai tone marks among them overruling a primary difference after
// them): the file is made with texts no longer than the kept bytes, which both rules order
// alike, and the texts are then lengthened in the record pages.  Every record is still reached
// through the index, updated and deleted; repair and compaction write the index again in the
// order of the whole texts, which the test computes with the collation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dataset_test_util.h"
#include "engine/access/database.h"
#include "engine/access/local_engines.h"
#include "engine/platform/collation.h"
#include "engine/platform/file.h"
#include "engine/storage/pages/page_header.h"
#include "tests/engine/long_text_test_util.h"
#include "tests/engine/platform/file_test_util.h"

namespace sdb {
namespace {

using dataset_test::DataSetFixture;

constexpr int kPageSize = 4096;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class LongKeyOrderFileTest : public DataSetFixture {
 protected:
  void SetUp() override {
    DataSetFixture::SetUp();
    InstallLocalEngines();
    db_ = &window_.Create<TSDBDatabase>();
    db_->SetDatabaseName("club");
    db_->SetDatabaseFileName(path_);
    db_->SilentMode = true;
    db_->CreateDatabase();
    db_->Open();
    TSDBTable& t = Table();
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("NAME", TFieldType::ftString, 40);
    t.IndexDefs().Add("PK", "ID", {TIndexOption::ixUnique});
    t.IndexDefs().Add("BYNAME", "NAME", {});
    t.CreateTable();
    std::mt19937 random(6321);
    std::set<std::string> kept;
    for (int id = 1; names_.size() < 300; ++id) {
      const std::string name = testing::LongText(random, 21, 40);
      if (!kept.insert(name.substr(0, 20)).second) continue;
      names_[id] = name;
    }
    t.Open();
    db_->StartTransaction();
    for (const auto& [id, name] : names_) t.AppendRecord({id, name.substr(0, 20)});
    db_->Commit(true);
    t.Close();
    window_.FreeComponent(t);
    db_->Close();
    // The texts go on in the record pages only; the index keeps the 20 bytes it had.
    std::string bytes = FileBytes(path_);
    const size_t page_zero = bytes.find("DORO");
    std::map<std::string, int> patched;
    for (size_t at = page_zero; at + kPageSize <= bytes.size(); at += kPageSize) {
      if (bytes.compare(at, 4, "DORO") != 0 ||
          PageHeaderType(reinterpret_cast<const uint8_t*>(bytes.data() + at)) != ptTableRecord)
        continue;
      for (const auto& [id, name] : names_) {
        const std::string head = name.substr(0, 20) + '\0';
        for (size_t p = bytes.find(head, at); p != std::string::npos && p < at + kPageSize;
             p = bytes.find(head, p + 1)) {
          bytes.replace(p + 20, name.size() - 20, name.substr(20));
          ++patched[name];
        }
      }
    }
    ASSERT_EQ(patched.size(), names_.size());
    for (const auto& [name, n] : patched) ASSERT_EQ(n, 1) << name;
    WriteFile(path_, bytes);
    db_->Open();
  }
  void TearDown() override {
    window_.FreeComponents();
    DataSetFixture::TearDown();
  }

  TSDBTable& Table(const std::string& index = "") {
    TSDBTable& t = window_.Create<TSDBTable>();
    t.SetDatabaseName("club");
    t.SetTableName("T");
    t.SetIndexName(index);
    return t;
  }
  // The IDs in the order of the name index.
  std::vector<int> ByName() {
    TSDBTable& t = Table("BYNAME");
    t.Open();
    std::vector<int> ids;
    for (t.First(); !t.Eof(); t.Next()) {
      ids.push_back(t.FieldByName("ID").AsInteger());
      EXPECT_EQ(t.FieldByName("NAME").AsString(), names_[ids.back()]);
    }
    t.Close();
    window_.FreeComponent(t);
    return ids;
  }
  // The IDs ordered by the whole names (the collation), then by ID.
  std::vector<int> WholeOrder() const {
    std::vector<int> ids;
    for (const auto& [id, name] : names_) ids.push_back(id);
    std::sort(ids.begin(), ids.end(), [&](int a, int b) {
      const int c = platform::CompareStringA(names_.at(a), names_.at(b), false);
      return c != 0 ? c < 0 : a < b;
    });
    return ids;
  }
  std::vector<int> Sorted(std::vector<int> ids) const {
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  platform::ScratchFolder folder_;
  std::string path_ = folder_ / "data.sdb";
  TSDBDatabase* db_ = nullptr;
  std::map<int, std::string> names_;
};

TEST_F(LongKeyOrderFileTest, EveryRecordIsReachedChangedAndDeletedAndRepairReordersTheIndex) {
  const std::vector<int> before = ByName();
  ASSERT_EQ(Sorted(before), Sorted(WholeOrder()));
  ASSERT_NE(before, WholeOrder()) << "the index was meant to be out of the whole order";
  // Each record reached through the name index: a third renamed, a third deleted.
  std::mt19937 random(77);
  {
    TSDBTable& t = Table("BYNAME");
    t.Open();
    int n = 0;
    for (auto it = names_.begin(); it != names_.end(); ++n) {
      SCOPED_TRACE(it->second);
      ASSERT_TRUE(t.Locate("ID", {it->first}, {}));
      EXPECT_EQ(t.FieldByName("NAME").AsString(), it->second);
      if (n % 3 == 1) {
        const std::string name = testing::LongText(random, 21, 40);
        t.Edit();
        t.FieldByName("NAME").SetAsString(name);
        t.Post();
        it->second = name;
        ++it;
      } else if (n % 3 == 2) {
        t.Delete();
        it = names_.erase(it);
      } else {
        ++it;
      }
    }
    t.Close();
    window_.FreeComponent(t);
  }
  EXPECT_EQ(Sorted(ByName()), Sorted(WholeOrder()));
  db_->Close();
  const std::string changed = FileBytes(path_);

  std::string log;
  db_->RepairDatabase(log);
  EXPECT_EQ(ByName(), WholeOrder()) << log;
  db_->Close();

  WriteFile(path_, changed);
  ASSERT_TRUE(db_->CompactDatabase());
  EXPECT_EQ(ByName(), WholeOrder());
}

}  // namespace
}  // namespace sdb
