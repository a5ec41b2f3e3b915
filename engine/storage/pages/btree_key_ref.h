// B-tree key references: what a B-tree knows of its keys — their layout, the reference a leaf
// entry carries, and how two keys compare.
//
// TSDBBTreeKeyRef is the abstract base; TSDBPageKeyRef (bare 32-bit page numbers) is the key of
// the page-number indexes, TSDBRecordKeyRef (record_key_ref.h) the key of record indexes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/platform/collation.h"
#include "engine/storage/core/field_types.h"
#include "engine/storage/pages/stored_record_id.h"

namespace sdb {

// One index column's place in a stored key and in a full key.
struct TSDBKeyColumn {
  int32_t KeyOffset = 0;       // offset in a stored key
  int32_t FullKeyOffset = 0;   // offset in a full key
  int32_t RecordOffset = 0;    // offset of the field in a record buffer
  int32_t FieldNo = 0;         // field number (for its null flag)
  int32_t ColumnKeySize = 0;   // bytes in a stored key: flag byte + value (+ 2 pad bytes)
  int32_t ColumnFullSize = 0;  // bytes in a full key: flag byte + whole field
  int32_t PrefixPad = 0;       // 2 for a column stored as a prefix, else 0
  TSDBBaseFieldType DataType = TSDBBaseFieldType::kUnknown;
  bool Descending = false;
  bool CaseInsensitive = false;
};

// What a binary search needs to order most entries against a search key without a call per
// entry: the search key's first column, its text prepared (TSDBRecordKeyRef::SearchKey).  An
// entry whose first column ties with it is ordered by CompareKeys.
struct TSDBSearchKeyHead {
  const platform::TPreparedText* text = nullptr;  // the search key's first value, not NULL
  int32_t key_offset = 0;                          // the column's place in a stored key
  int32_t value_size = 0;
  bool descending = false;
  bool case_insensitive = false;
  // The column keeps a prefix of longer texts, and the search value fills it: the order of
  // the kept bytes decides only where CompareKeys finds it does.
  bool prefix_kept = false;
  bool text_cut = false;
};

class TSDBBTreeKeyRef {
 public:
  virtual ~TSDBBTreeKeyRef() = default;

  // Fills `head` for `key` when this reference offers one (the key is the running descent's
  // prepared search key, its first column a text that is not NULL); false otherwise.
  virtual bool GetSearchKeyHead(const uint8_t* key, TSDBSearchKeyHead& head) const {
    return false;
  }

  // Order of key1 against key2: -1, 0 or 1.  record_id1 / record_id2 (either may be null) name
  // the records the keys were built from; with resolve_prefix_ties a tie on a full prefix is
  // settled by the records' full values.
  virtual int CompareKeys(const uint8_t* key1, const uint8_t* key2, bool resolve_prefix_ties,
                          int32_t session_id, const uint8_t* record_id1,
                          const uint8_t* record_id2) = 0;
  virtual int CompareFullKeys(const uint8_t* full_key1, const uint8_t* full_key2) = 0;

  // Order of two references of `size` bytes: a 6-byte record id by page number (signed), then
  // record number; other sizes byte by byte, unsigned.
  static int CompareRecordIDs(const uint8_t* a, const uint8_t* b, int32_t size);

  int32_t KeySize = 0;      // bytes of a stored key
  int32_t FullKeySize = 0;  // bytes of a full (unprefixed) key
  uint16_t RefSize = 0;     // bytes after a leaf entry's key: 6 (record id) or 2 (page index)
  int32_t ColumnCount = 0;  // leading columns that comparisons use
  std::vector<TSDBKeyColumn> Columns;
};

// Keys of the page-number indexes: one signed 32-bit page number, no flag byte; leaf entries
// carry a 2-byte value.
class TSDBPageKeyRef : public TSDBBTreeKeyRef {
 public:
  TSDBPageKeyRef();
  int CompareKeys(const uint8_t* key1, const uint8_t* key2, bool, int32_t, const uint8_t*,
                  const uint8_t*) override {
    return CompareFullKeys(key1, key2);
  }
  int CompareFullKeys(const uint8_t* key1, const uint8_t* key2) override {
    const int32_t a = LoadLE<int32_t>(key1), b = LoadLE<int32_t>(key2);
    return a < b ? -1 : (a > b ? 1 : 0);
  }
};

}  // namespace sdb
