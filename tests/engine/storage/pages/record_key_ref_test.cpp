// Labels: btree
#include "engine/storage/pages/record_key_ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "engine/platform/collation.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/btree_page.h"
#include "tests/engine/engine_error_test_util.h"
#include "tests/engine/long_text_test_util.h"
#include "tests/engine/storage/pages/fake_page_store.h"

namespace sdb {
namespace {

using testing::CodeOf;

// A table of records kept in memory: ID INTEGER, NAME STRING(30), CODE STRING(19),
// W WIDESTRING(10), N SMALLINT.
class Table : public TSDBKeyRecordReader {
 public:
  Table() {
    Add("ID", TSDBAdvancedFieldType::kInteger, 0);
    Add("NAME", TSDBAdvancedFieldType::kString, 30);
    Add("CODE", TSDBAdvancedFieldType::kString, 19);
    Add("W", TSDBAdvancedFieldType::kWideString, 10);
    Add("N", TSDBAdvancedFieldType::kSmallInt, 0);
    fields.CalculateOffsets();
  }
  int32_t GetRecordSize() const override { return fields.GetRecordSize(); }
  bool ReadRecord(int32_t, const uint8_t* id, uint8_t* buffer) override {
    ++reads;
    auto it = records.find(TSDBStoredRecordID::RecordNo(id));
    if (it == records.end()) return false;
    std::memcpy(buffer, it->second.data(), it->second.size());
    return true;
  }
  std::vector<uint8_t> Record(int32_t id, const std::string& name, const std::string& code = "",
                              int16_t n = 0, bool null_name = false) {
    std::vector<uint8_t> r(static_cast<size_t>(GetRecordSize()), 0);
    std::memcpy(r.data() + Field(0).BufferOffset, &id, 4);
    std::memcpy(r.data() + Field(1).BufferOffset, name.data(), name.size());
    std::memcpy(r.data() + Field(2).BufferOffset, code.data(), std::min<size_t>(code.size(), 19));
    std::memcpy(r.data() + Field(4).BufferOffset, &n, 2);
    if (null_name) SetFieldNullFlag(r.data(), 1, true);
    return r;
  }
  const TSDBFieldDef& Field(int i) const { return *fields.GetItem(i); }

  TSDBFieldDefs fields;
  std::map<uint16_t, std::vector<uint8_t>> records;  // by record number
  int reads = 0;

 private:
  void Add(const char* name, TSDBAdvancedFieldType type, int32_t size) {
    TSDBFieldDef* f = fields.AddFieldDef();
    f->Name = name;
    f->SetDataType(type, size);
  }
};

// Index definitions are not copyable; the ones made here live until the program ends.
const TSDBIndexDef& IndexOn(std::vector<std::string> names,
                            std::vector<std::string> directions = {},
                            std::vector<std::string> cases = {}) {
  static std::vector<std::unique_ptr<TSDBIndexDef>> made;
  auto def = std::make_unique<TSDBIndexDef>();
  directions.resize(names.size());
  cases.resize(names.size());
  def->SetColumns(names, directions, cases);
  made.push_back(std::move(def));
  return *made.back();
}

TEST(RecordKeyRefTest, ColumnLayout) {
  Table t;
  TSDBRecordKeyRef k;
  k.Init(IndexOn({"NAME", "CODE", "ID", "W", "N"}), t.fields, &t);
  struct Expect {
    int32_t key_offset, key_size, pad, full_size;
  } expected[] = {
      {0, 23, 2, 32},   // STRING(30): 31 bytes, cut to a 20-byte prefix
      {23, 21, 0, 21},  // STRING(19): 20 bytes, whole
      {44, 5, 0, 5},    // INTEGER
      {49, 23, 2, 23},  // WIDESTRING(10): 22 bytes, cut to 20
      {72, 3, 0, 3},    // SMALLINT
  };
  ASSERT_EQ(k.Columns.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(k.Columns[i].KeyOffset, expected[i].key_offset) << i;
    EXPECT_EQ(k.Columns[i].ColumnKeySize, expected[i].key_size) << i;
    EXPECT_EQ(k.Columns[i].PrefixPad, expected[i].pad) << i;
    EXPECT_EQ(k.Columns[i].ColumnFullSize, expected[i].full_size) << i;
  }
  EXPECT_EQ(k.KeySize, 75);
  EXPECT_EQ(k.FullKeySize, 32 + 21 + 5 + 23 + 3);
  EXPECT_EQ(k.RefSize, 6);
  EXPECT_EQ(k.ColumnCount, 5);

  // A column without a size limit takes the default; a number is never cut.
  TSDBIndexDef unlimited;
  unlimited.SetColumnCount(2);
  unlimited.Columns[0].FieldName = "NAME";
  unlimited.Columns[1].FieldName = "ID";
  unlimited.Columns[1].MaxIndexedSize = 2;
  k.Init(unlimited, t.fields, &t);
  EXPECT_EQ(k.Columns[0].ColumnKeySize, 23);
  EXPECT_EQ(k.Columns[1].ColumnKeySize, 5);

  EXPECT_EQ(CodeOf([&] { k.Init(IndexOn({"NOPE"}), t.fields, &t); }), 20043);
}

TEST(RecordKeyRefTest, CompareTable) {
  Table t;
  struct Case {
    std::vector<std::string> directions, cases;
    std::string name1, name2;
    bool null1, null2;
    int16_t n1, n2;
    int expected;
  } cases[] = {
      {{}, {}, "abc", "abd", false, false, 0, 0, -1},
      {{"DESC"}, {}, "abc", "abd", false, false, 0, 0, 1},
      {{}, {}, "", "abc", true, false, 0, 0, -1},         // NULL first
      {{"DESC"}, {}, "", "abc", true, false, 0, 0, 1},    // ... last when descending
      {{}, {}, "", "", true, true, 5, 5, 0},              // two NULLs tie
      {{}, {"NO_CASE"}, "Hello", "hELLO", false, false, 1, 1, 0},
      {{}, {}, "same", "same", false, false, 1, 2, -1},   // the next column decides
      {{"", "DESC"}, {}, "same", "same", false, false, 1, 2, 1},
  };
  for (const Case& c : cases) {
    TSDBRecordKeyRef k;
    k.Init(IndexOn({"NAME", "N"}, c.directions, c.cases), t.fields, &t);
    MemBlock k1 = k.AllocKey(), k2 = k.AllocKey();
    auto r1 = t.Record(1, c.name1, "", c.n1, c.null1);
    auto r2 = t.Record(2, c.name2, "", c.n2, c.null2);
    k.MakeKey(r1.data(), k1.data());
    k.MakeKey(r2.data(), k2.data());
    EXPECT_EQ(k.CompareKeys(k1.data(), k2.data(), false, 0, nullptr, nullptr), c.expected)
        << c.name1 << " / " << c.name2;
    EXPECT_EQ(k.CompareKeys(k2.data(), k1.data(), false, 0, nullptr, nullptr), -c.expected);
    // Fewer columns: the first alone.
    k.ColumnCount = 1;
    if (c.name1 == c.name2 && c.null1 == c.null2) {
      EXPECT_EQ(k.CompareKeys(k1.data(), k2.data(), false, 0, nullptr, nullptr), 0);
    }
  }
}

TEST(RecordKeyRefTest, PrefixTiesAreSettledByTheRecords) {
  Table t;
  TSDBRecordKeyRef k;
  k.Init(IndexOn({"NAME"}), t.fields, &t);
  const std::string shared(20, 'm');
  t.records[1] = t.Record(1, shared + "zzzzzzzzzz");  // 30 characters
  t.records[2] = t.Record(2, shared + "aaaaaaaaaa");
  t.records[3] = t.Record(3, shared.substr(0, 15));    // 15 characters
  t.records[4] = t.Record(4, shared + "aaaaa");        // 25 characters
  auto key_of = [&](uint16_t no) {
    MemBlock key = k.AllocKey();
    k.MakeKey(t.records[no].data(), key.data());
    return key;
  };
  uint8_t id1[6], id2[6];
  TSDBStoredRecordID::Store(id1, 0, 1);
  TSDBStoredRecordID::Store(id2, 0, 2);
  MemBlock a = key_of(1), b = key_of(2);
  std::vector<uint8_t> a_before(a.data(), a.data() + k.KeySize);
  EXPECT_EQ(k.CompareKeys(a.data(), b.data(), false, 0, id1, id2), 0);  // tie on the prefix
  EXPECT_EQ(k.CompareKeys(a.data(), b.data(), true, 0, nullptr, nullptr), 0);  // no record
  EXPECT_EQ(k.CompareKeys(a.data(), b.data(), true, 0, id1, id2), 1);
  EXPECT_EQ(k.CompareKeys(b.data(), a.data(), true, 0, id2, id1), -1);
  EXPECT_EQ(0, std::memcmp(a_before.data(), a.data(), a_before.size()));  // keys untouched
  // Without RecordID1 the record MakeKey last used stands for key 1.
  k.MakeKey(t.records[1].data(), a.data());
  EXPECT_EQ(k.CompareKeys(a.data(), b.data(), true, 0, nullptr, id2), 1);
  // 15 against 25 characters differ on the prefix already; no record is read.
  const int reads = t.reads;
  MemBlock c = key_of(3), d = key_of(4);
  EXPECT_EQ(k.CompareKeys(c.data(), d.data(), true, 0, id1, id2), -1);
  EXPECT_EQ(t.reads, reads);
  // A record that cannot be read.
  uint8_t missing[6];
  TSDBStoredRecordID::Store(missing, 0, 99);
  EXPECT_EQ(CodeOf([&] { k.CompareKeys(a.data(), b.data(), true, 0, missing, id2); }), 20170);
}

// Keys come from stored pages and full keys from stored records: a text that fills its place
// without a terminating zero (a damaged page or record) is compared within its own bytes,
// never read past them.
TEST(RecordKeyRefTest, UnterminatedTextsStayInsideTheirKeys) {
  Table t;
  for (const char* field : {"NAME", "CODE", "W"}) {
    SCOPED_TRACE(field);
    TSDBRecordKeyRef k;
    k.Init(IndexOn({field}), t.fields, &t);
    // Exactly sized heap blocks, so that a read beyond the key is caught.
    std::vector<uint8_t> a(static_cast<size_t>(k.KeySize), 'x'), b = a;
    a[0] = b[0] = 0;
    b[static_cast<size_t>(k.KeySize) - 1] = 'y';
    const int expected = k.Columns[0].PrefixPad > 0 ? 0 : -1;  // the pad is no value byte
    EXPECT_EQ(k.CompareKeys(a.data(), b.data(), false, 0, nullptr, nullptr), expected);
    std::vector<uint8_t> fa(static_cast<size_t>(k.FullKeySize), 'x'), fb = fa;
    fa[0] = fb[0] = 0;
    fb[static_cast<size_t>(k.FullKeySize) - 1] = 'y';
    EXPECT_EQ(k.CompareFullKeys(fa.data(), fb.data()), -1);
  }
}

// Long texts sharing prefixes in a B-tree of record keys: the leaf order is the order of the
// full values, then the record ids.
TEST(RecordKeyRefTest, TreeOrdersLongTextsByFullValue) {
  Table t;
  TSDBRecordKeyRef k;
  k.Init(IndexOn({"NAME"}), t.fields, &t);
  testing::FakePageStore pm(512, 40);
  TSDBBTreePage anchor(&pm, &k);
  int32_t root_no;
  {
    auto root = anchor.AddChildPage(1);
    root->InitRoot();
    root_no = root->GetPageNo();
  }
  std::mt19937 rng(8);
  std::vector<std::pair<std::string, uint16_t>> expected;
  for (uint16_t no = 1; no <= 200; ++no) {
    std::string name(20, 'p');
    name += std::string(1 + rng() % 9, static_cast<char>('a' + rng() % 3));
    if (rng() % 4 == 0) name = name.substr(0, 5 + rng() % 15);
    t.records[no] = t.Record(no, name);
    expected.emplace_back(name, no);
    MemBlock key = k.AllocKey();
    k.MakeKey(t.records[no].data(), key.data());
    uint8_t id[6];
    TSDBStoredRecordID::Store(id, 0, no);
    TSDBKeyPath path;
    auto root = anchor.GetChildPage(1, root_no);
    root->InsertKey(1, key.data(), path, id);
  }
  std::sort(expected.begin(), expected.end());
  TSDBKeyPath path;
  auto root = anchor.GetChildPage(1, root_no);
  root->CheckIntegrity(1, path);
  path.Clear();
  ASSERT_TRUE(root->First(1, path));
  EXPECT_GE(path.Depth, 2);
  std::vector<uint16_t> order;
  for (int32_t page_no = path.At(path.Depth - 1).PageNo; page_no != -1;) {
    auto leaf = anchor.GetChildPage(1, page_no);
    for (int32_t i = 0; i < leaf->GetEntryCount(); ++i)
      order.push_back(TSDBStoredRecordID::RecordNo(leaf->GetEntryRef(i)));
    page_no = leaf->GetRightSibling();
  }
  ASSERT_EQ(order.size(), expected.size());
  for (size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(order[i], expected[i].second) << i << " " << expected[i].first;
}

// Positioning by every condition in a tree of long texts that share their stored prefix: the
// leaves settle prefix ties by the full values (the search key's record), so the nodes, which
// see prefixes only, must not rule out a child whose separator ties with the search key.
TEST(RecordKeyRefTest, PositioningAmongSharedPrefixes) {
  Table t;
  TSDBRecordKeyRef k;
  k.Init(IndexOn({"NAME"}), t.fields, &t);
  testing::FakePageStore pm(256, 40);
  TSDBBTreePage anchor(&pm, &k);
  int32_t root_no;
  {
    auto root = anchor.AddChildPage(1);
    root->InitRoot();
    root_no = root->GetPageNo();
  }
  const std::string shared(20, 'p');
  std::mt19937 rng(3);
  auto name_of = [&](uint32_t r) {
    return shared + std::string(1 + r % 3, static_cast<char>('b' + (r / 3) % 5));
  };
  for (uint16_t no = 1; no <= 150; ++no) {
    t.records[no] = t.Record(no, name_of(rng()));
    MemBlock key = k.AllocKey();
    k.MakeKey(t.records[no].data(), key.data());
    uint8_t id[6];
    TSDBStoredRecordID::Store(id, 0, no);
    TSDBKeyPath path;
    anchor.GetChildPage(1, root_no)->InsertKey(1, key.data(), path, id);
  }
  // The reference order: full values, then record numbers.
  auto full_of = [&](const std::vector<uint8_t>& record) {
    std::vector<uint8_t> full(static_cast<size_t>(k.FullKeySize), 0);
    k.MakeFullKey(record.data(), full.data());
    return full;
  };
  std::vector<uint16_t> order;
  for (const auto& [no, record] : t.records) order.push_back(no);
  std::sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
    const int c = k.CompareFullKeys(full_of(t.records[a]).data(), full_of(t.records[b]).data());
    return c != 0 ? c < 0 : a < b;
  });
  for (const std::string& probe_name :
       {shared + "a", shared + "c", shared + "cc", shared + "d", shared + "z", shared}) {
    const std::vector<uint8_t> probe = t.Record(0, probe_name);
    const std::vector<uint8_t> probe_full = full_of(probe);
    for (TSDBScanCondition condition :
         {scEqual, scLess, scGreater, scLessOrEqual, scGreaterOrEqual}) {
      for (bool lowest : {true, false}) {
        int want = -1;
        for (uint16_t no : order) {
          const int c = k.CompareFullKeys(full_of(t.records[no]).data(), probe_full.data());
          const bool ok = condition == scEqual ? c == 0
                          : condition == scLess ? c < 0
                          : condition == scGreater ? c > 0
                          : condition == scLessOrEqual ? c <= 0
                                                       : c >= 0;
          if (ok && (want < 0 || !lowest)) want = no;
        }
        MemBlock key = k.AllocKey();
        k.MakeKey(probe.data(), key.data());
        TSDBKeyPath path;
        const bool found = anchor.GetChildPage(1, root_no)
                               ->PositionByCondition(1, lowest, path, condition, key.data());
        SCOPED_TRACE(::testing::Message()
                     << probe_name << " condition " << static_cast<int>(condition)
                     << (lowest ? " lowest" : " highest"));
        ASSERT_EQ(found, want >= 0);
        if (!found) continue;
        const TSDBKeyPath::Level& at = path.At(path.Depth - 1);
        auto leaf = anchor.GetChildPage(1, at.PageNo);
        EXPECT_EQ(TSDBStoredRecordID::RecordNo(leaf->GetEntryRef(at.EntryNo)), want);
      }
    }
  }
}

// Texts of code page 874 longer than the kept prefix whose kept bytes differ only in letter
// case or Thai tone marks, while the whole texts differ on the primary level after them.  Keys
// compared without their records never contradict the whole texts' order (the collation over
// the whole texts, computed here), and with them agree with it; a tree of such keys holds them
// in that order, and positioning by every condition lands on the entry that order names.
TEST(RecordKeyRefTest, KeptBytesNeverOverruleTheWholeTexts) {
  Table t;
  TSDBRecordKeyRef k;
  k.Init(IndexOn({"NAME"}), t.fields, &t);
  testing::FakePageStore pm(512, 40);
  TSDBBTreePage anchor(&pm, &k);
  int32_t root_no;
  {
    auto root = anchor.AddChildPage(1);
    root->InitRoot();
    root_no = root->GetPageNo();
  }
  std::mt19937 rng(63);
  std::map<uint16_t, std::string> names;
  for (uint16_t no = 1; no <= 300; ++no) {
    // A few repeats, and a few texts shorter than the kept bytes.
    std::string name = no > 10 && rng() % 10 == 0
                           ? names[static_cast<uint16_t>(1 + rng() % (no - 1))]
                           : testing::LongText(rng, 19, 30);
    if (rng() % 15 == 0) name.resize(12);
    names[no] = name;
    t.records[no] = t.Record(no, name);
    MemBlock key = k.AllocKey();
    k.MakeKey(t.records[no].data(), key.data());
    uint8_t id[6];
    TSDBStoredRecordID::Store(id, 0, no);
    TSDBKeyPath path;
    anchor.GetChildPage(1, root_no)->InsertKey(1, key.data(), path, id);
  }
  auto whole = [&](const std::string& a, const std::string& b) {
    return platform::CompareStringA(a, b, false);
  };
  // Pairs of keys against the whole texts.
  auto key_of = [&](uint16_t no) {
    MemBlock key = k.AllocKey();
    k.MakeKey(t.records[no].data(), key.data());
    return key;
  };
  int open = 0;
  for (int pair = 0; pair < 3000; ++pair) {
    const auto a = static_cast<uint16_t>(1 + rng() % 300),
               b = static_cast<uint16_t>(1 + rng() % 300);
    MemBlock ka = key_of(a), kb = key_of(b);
    uint8_t ida[6], idb[6];
    TSDBStoredRecordID::Store(ida, 0, a);
    TSDBStoredRecordID::Store(idb, 0, b);
    const int want = whole(names[a], names[b]);
    const int bare = k.CompareKeys(ka.data(), kb.data(), false, 0, nullptr, nullptr);
    if (bare == 0) ++open;
    if (bare != 0) {
      EXPECT_EQ(bare, want) << names[a] << " / " << names[b];
    }
    EXPECT_EQ(k.CompareKeys(ka.data(), kb.data(), true, 0, ida, idb), want)
        << names[a] << " / " << names[b];
  }
  EXPECT_GT(open, 0);

  std::vector<uint16_t> order;
  for (const auto& [no, name] : names) order.push_back(no);
  std::sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
    const int c = whole(names[a], names[b]);
    return c != 0 ? c < 0 : a < b;
  });
  TSDBKeyPath path;
  auto root = anchor.GetChildPage(1, root_no);
  root->CheckIntegrity(1, path);
  path.Clear();
  ASSERT_TRUE(root->First(1, path));
  std::vector<uint16_t> walked;
  for (int32_t page_no = path.At(path.Depth - 1).PageNo; page_no != -1;) {
    auto leaf = anchor.GetChildPage(1, page_no);
    for (int32_t i = 0; i < leaf->GetEntryCount(); ++i)
      walked.push_back(TSDBStoredRecordID::RecordNo(leaf->GetEntryRef(i)));
    page_no = leaf->GetRightSibling();
  }
  ASSERT_EQ(walked, order);

  for (int probe_no = 0; probe_no < 40; ++probe_no) {
    const std::string probe_name =
        probe_no % 2 == 0 ? names[order[rng() % order.size()]] : testing::LongText(rng, 19, 30);
    const std::vector<uint8_t> probe = t.Record(0, probe_name);
    for (TSDBScanCondition condition :
         {scEqual, scLess, scGreater, scLessOrEqual, scGreaterOrEqual}) {
      for (bool lowest : {true, false}) {
        int want = -1;
        for (uint16_t no : order) {
          const int c = whole(names[no], probe_name);
          const bool ok = condition == scEqual         ? c == 0
                          : condition == scLess        ? c < 0
                          : condition == scGreater     ? c > 0
                          : condition == scLessOrEqual ? c <= 0
                                                       : c >= 0;
          if (ok && (want < 0 || !lowest)) want = no;
        }
        MemBlock key = k.AllocKey();
        k.MakeKey(probe.data(), key.data());
        TSDBKeyPath at_path;
        const bool found = anchor.GetChildPage(1, root_no)
                               ->PositionByCondition(1, lowest, at_path, condition, key.data());
        SCOPED_TRACE(::testing::Message()
                     << probe_name << " condition " << static_cast<int>(condition)
                     << (lowest ? " lowest" : " highest"));
        ASSERT_EQ(found, want >= 0);
        if (!found) continue;
        const TSDBKeyPath::Level& at = at_path.At(at_path.Depth - 1);
        auto leaf = anchor.GetChildPage(1, at.PageNo);
        EXPECT_EQ(TSDBStoredRecordID::RecordNo(leaf->GetEntryRef(at.EntryNo)), want);
      }
    }
  }
}

}  // namespace
}  // namespace sdb
