// A B-tree under test beside a reference multiset: every operation is applied to both, and
// the tree's contents, integrity and positioning are compared with the reference.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "engine/storage/core/value_comparison.h"
#include "engine/storage/pages/btree_page.h"

namespace sdb::testing {

// One INTEGER column: a flag byte (1 = NULL) and the value; leaf entries carry record ids.
class IntColumnKeyRef : public TSDBBTreeKeyRef {
 public:
  // `key_size` above 5 pads the key with zeros (wide keys make pages of very few entries).
  explicit IntColumnKeyRef(int32_t key_size = 5) {
    // The key is one flag byte followed by a four-byte value, so `key_size` must be at least 5:
    // KeyOf stores the value at offset 1 whatever the size is. RefSize is 6 to match the `ref`
    // array of Entry.
    KeySize = key_size;
    FullKeySize = key_size;
    RefSize = 6;
    ColumnCount = 1;
  }
  // Ignores the column count and the two trailing pointers, so keys that differ just in their
  // record ids compare equal here.
  int CompareKeys(const uint8_t* a, const uint8_t* b, bool, int32_t, const uint8_t*,
                  const uint8_t*) override {
    return CompareFullKeys(a, b);
  }
  int CompareFullKeys(const uint8_t* a, const uint8_t* b) override {
    // Byte 0 of a key gives its NULL flag and the value starts at byte 1. Padding behind byte 4
    // holds zeros from KeyOf and carries no order.
    return CompareTypedValuesSign(a + 1, b + 1, TSDBBaseFieldType::kInteger,
                                  TSDBBaseFieldType::kInteger, a[0] == 1, b[0] == 1, -1, false);
  }
};

// With plain keys, `null` is ignored and comparisons use the first two bytes of `ref`; with record
// keys all six count. A NULL entry's `key` has no effect on its order.
struct Entry {
  bool null = false;
  int32_t key = 0;
  std::array<uint8_t, 6> ref{};
};

// The tree is known by its root's page number, which is set at construction and not updated later.
// The harness therefore relies on the root keeping its number when the tree grows or shrinks.
class TreeUnderTest {
 public:
  // `record_keys`: IntColumnKeyRef (NULLs, 6-byte record ids); else TSDBPageKeyRef.
  TreeUnderTest(TSDBPageManager& pm, TSDBBTreeKeyRef& key_ref, bool record_keys,
                int32_t session = 1)
      : pm_(pm), key_ref_(key_ref), record_keys_(record_keys), session_(session),
        anchor_(&pm, &key_ref), reference_(Less{record_keys}) {
    auto root = anchor_.AddChildPage(session_);
    root->InitRoot();
    root->SetDirty(true);
    root_no_ = root->GetPageNo();
  }

  // The same tree seen by another session (or again after a rollback).
  TreeUnderTest(const TreeUnderTest& other, int32_t session)
      : pm_(other.pm_), key_ref_(other.key_ref_), record_keys_(other.record_keys_),
        session_(session), anchor_(&other.pm_, &other.key_ref_), root_no_(other.root_no_),
        reference_(other.reference_) {}

  int32_t RootNo() const { return root_no_; }
  // What the reference holds now, to compare a rolled-back tree with later.
  std::vector<Entry> Contents() const { return {reference_.begin(), reference_.end()}; }
  // Changes the reference alone. The tree must already hold these entries, for instance after a
  // rollback, or the next Verify reports a difference.
  void ResetReference(const std::vector<Entry>& entries) {
    reference_.clear();
    reference_.insert(entries.begin(), entries.end());
  }
  size_t Size() const { return reference_.size(); }

  // Record key 258 becomes 00 02 01 00 00, plain key 258 becomes 02 01 00 00. A NULL leaves its
  // value bytes zero, so all NULL keys have the same bytes.
  std::vector<uint8_t> KeyOf(const Entry& e) const {
    std::vector<uint8_t> key(static_cast<size_t>(key_ref_.KeySize), 0);
    if (record_keys_) {
      key[0] = e.null ? 1 : 0;
      if (!e.null) StoreLE<int32_t>(key.data() + 1, e.key);
    } else {
      StoreLE<int32_t>(key.data(), e.key);
    }
    return key;
  }

  // Loads the root afresh by number for the session, so no operation works on a page object left
  // over from an earlier one.
  std::unique_ptr<TSDBBTreePage> Root() { return anchor_.GetChildPage(session_, root_no_); }

  void Insert(const Entry& e) {
    TSDBKeyPath path;
    auto root = Root();
    // The tree goes first: if it throws, the reference stays without the entry. The temporary from
    // KeyOf lives until the call returns, so its pointer stays valid throughout.
    root->InsertKey(session_, KeyOf(e).data(), path, e.ref.data());
    reference_.insert(e);
  }
  bool Delete(const Entry& e) {
    TSDBKeyPath path;
    auto root = Root();
    const bool deleted = root->DeleteKey(session_, KeyOf(e).data(), path, e.ref.data());
    auto it = reference_.find(e);
    EXPECT_EQ(deleted, it != reference_.end());
    // Erasing through the iterator removes one entry; erasing by value would drop all its
    // duplicates, while the tree is asked to delete one.
    if (it != reference_.end()) reference_.erase(it);
    return deleted;
  }
  // Checks that a hit leads to the very key and ref asked for. A miss is not compared with the
  // reference here; a caller can do that through InReference.
  bool Find(const Entry& e) {
    TSDBKeyPath path;
    auto root = Root();
    const bool found = root->FindKey(session_, KeyOf(e).data(), path, e.ref.data());
    if (found) {
      EXPECT_TRUE(Same(EntryAt(path), e));
    }
    return found;
  }
  bool InReference(const Entry& e) const { return reference_.count(e) > 0; }
  // `n` wraps around the size: 7 among 5 entries picks the one at index 2. The empty case must
  // return first, as the modulo would divide by zero. The pointer holds until that entry is erased
  // or the reference is reset.
  const Entry* Pick(size_t n) const {
    if (reference_.empty()) return nullptr;
    auto it = reference_.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(n % reference_.size()));
    return &*it;
  }

  // Integrity check, contents in order through the leaf chain, and the depth.
  int Verify() {
    TSDBKeyPath path;
    Root()->CheckIntegrity(session_, path);
    std::vector<Entry> scanned = Scan();
    std::vector<Entry> expected(reference_.begin(), reference_.end());
    EXPECT_EQ(scanned.size(), expected.size());
    // Stops at the shorter list, since a size mismatch does not end the function, and at the first
    // difference, since one missing entry would shift all later ones.
    for (size_t i = 0; i < std::min(scanned.size(), expected.size()); ++i) {
      if (!Same(scanned[i], expected[i])) {
        ADD_FAILURE() << "entry " << i << " differs";
        break;
      }
    }
    return depth_;
  }

  // Positioning by one condition, against the reference.
  void CheckPosition(bool lowest, TSDBScanCondition condition, const Entry& probe) {
    TSDBKeyPath path;
    const std::vector<uint8_t> key = KeyOf(probe);
    const bool found =
        Root()->PositionByCondition(session_, lowest, path, condition, key.data());
    const Entry* want = nullptr;
    // The reference is in tree order, so the first match is the lowest and the last is the
    // highest. With keys 1, 3, 3, 5 and scLess 5, lowest is 1 and highest is the second 3.
    for (const Entry& e : reference_) {
      if (Satisfies(e, condition, probe)) {
        if (lowest && want == nullptr) want = &e;
        if (!lowest) want = &e;
      }
    }
    // Must be an ASSERT: it leaves the function on a mismatch, so `want` is not null where it is
    // dereferenced below.
    ASSERT_EQ(found, want != nullptr) << "condition " << static_cast<int>(condition)
                                      << (lowest ? " lowest" : " highest") << " key " << probe.key;
    if (found) {
      const Entry got = EntryAt(path);
      EXPECT_TRUE(Same(got, *want))
          << "condition " << static_cast<int>(condition) << (lowest ? " lowest" : " highest")
          << " key " << probe.key << ": got " << got.key << " want " << want->key;
    }
  }

 private:
  // Must agree with the tree's order even among equal keys, because Verify compares the two
  // position by position. Record ids order by page number, then record number.
  struct Less {
    bool record_keys;
    bool operator()(const Entry& a, const Entry& b) const {
      const int c = CompareKeysOf(record_keys, a, b);
      if (c != 0) return c < 0;
      if (record_keys) {
        const auto x = std::make_pair(TSDBStoredRecordID::PageNo(a.ref.data()),
                                      TSDBStoredRecordID::RecordNo(a.ref.data()));
        const auto y = std::make_pair(TSDBStoredRecordID::PageNo(b.ref.data()),
                                      TSDBStoredRecordID::RecordNo(b.ref.data()));
        return x < y;
      }
      return std::lexicographical_compare(a.ref.begin(), a.ref.begin() + 2, b.ref.begin(),
                                          b.ref.begin() + 2);
    }
  };
  // NULL sorts below every value and equals another NULL. Values are compared, not subtracted,
  // because a difference such as INT32_MIN - 1 would overflow.
  static int CompareKeysOf(bool record_keys, const Entry& a, const Entry& b) {
    if (record_keys && (a.null || b.null)) return a.null == b.null ? 0 : (a.null ? -1 : 1);
    return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0);
  }
  // `c` is the entry's place relative to the probe, so a NULL entry satisfies scLess for any
  // non-NULL probe.
  bool Satisfies(const Entry& e, TSDBScanCondition condition, const Entry& probe) const {
    const int c = CompareKeysOf(record_keys_, e, probe);
    switch (condition) {
      case scNone: return true;
      case scEqual: return c == 0;
      case scLess: return c < 0;
      case scGreater: return c > 0;
      case scLessOrEqual: return c <= 0;
      case scGreaterOrEqual: return c >= 0;
    }
    return false;
  }
  bool Same(const Entry& a, const Entry& b) const {
    const int ref_size = record_keys_ ? 6 : 2;
    return CompareKeysOf(record_keys_, a, b) == 0 &&
           std::memcmp(a.ref.data(), b.ref.data(), static_cast<size_t>(ref_size)) == 0;
  }
  Entry Decode(const TSDBBTreePage& leaf, int32_t i) const {
    Entry e;
    const uint8_t* key = leaf.GetEntryKey(i);
    if (record_keys_) {
      e.null = key[0] == 1;
      e.key = e.null ? 0 : LoadLE<int32_t>(key + 1);
    } else {
      e.key = LoadLE<int32_t>(key);
    }
    // Copies RefSize bytes into a six-byte array, so a key ref with a larger RefSize must not be
    // used here. Bytes beyond a shorter ref stay zero.
    std::memcpy(e.ref.data(), leaf.GetEntryRef(i), static_cast<size_t>(key_ref_.RefSize));
    return e;
  }
  Entry EntryAt(const TSDBKeyPath& path) {
    // The last level of a path is the leaf; the path must come from a successful search, as an
    // empty one has no such level.
    const TSDBKeyPath::Level& leaf_level = path.At(path.Depth - 1);
    auto leaf = anchor_.GetChildPage(session_, leaf_level.PageNo);
    EXPECT_TRUE(leaf->GetIsLeaf());
    return Decode(*leaf, leaf_level.EntryNo);
  }
  std::vector<Entry> Scan() {
    std::vector<Entry> out;
    TSDBKeyPath path;
    auto root = Root();
    // Stands for a tree that is just an empty leaf root; otherwise the path to the first entry
    // gives the depth. Verify returns this value.
    depth_ = 1;
    if (!root->First(session_, path)) {
      // Only an empty leaf root has no first entry.
      EXPECT_TRUE(root->GetIsLeaf());
      EXPECT_EQ(root->GetEntryCount(), 0);
      return out;
    }
    depth_ = path.Depth;
    int32_t page_no = path.At(path.Depth - 1).PageNo;
    // Each leaf must name the one visited before it as its left sibling; -1 is the expected link
    // of the leftmost leaf.
    int32_t prior = -1;
    while (page_no != -1) {
      auto leaf = anchor_.GetChildPage(session_, page_no);
      EXPECT_TRUE(leaf->GetIsLeaf());
      EXPECT_EQ(leaf->GetLeftSibling(), prior);
      if (!leaf->GetIsRoot()) {
        EXPECT_GT(leaf->GetEntryCount(), 0) << "empty leaf " << page_no;
      }
      for (int32_t i = 0; i < leaf->GetEntryCount(); ++i) out.push_back(Decode(*leaf, i));
      prior = page_no;
      page_no = leaf->GetRightSibling();
      // Ends a chain that loops through its entries: with 20 in the reference the walk stops once
      // more than 1020 are collected. A smaller surplus is left to the size check in Verify.
      if (out.size() > reference_.size() + 1000) {
        ADD_FAILURE() << "leaf chain does not end";
        break;
      }
    }
    return out;
  }

  TSDBPageManager& pm_;
  TSDBBTreeKeyRef& key_ref_;
  bool record_keys_;
  int32_t session_;
  TSDBBTreePage anchor_;
  int32_t root_no_ = -1;
  int depth_ = 0;
  // A multiset, because the same key and ref may be inserted more than once and must then be
  // deleted as often.
  std::multiset<Entry, Less> reference_;
};

}  // namespace sdb::testing
