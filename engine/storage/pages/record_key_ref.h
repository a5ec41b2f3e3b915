// TSDBRecordKeyRef: keys of record indexes, built from record buffers.
//
// Stored key: for each index column, one flag byte (1 = NULL, 0 = a value) and the value.  A
// text column whose field is longer in the record buffer than the column's MaxIndexedSize
// (20 unless the index says otherwise) keeps only a prefix: MaxIndexedSize value bytes and two
// zero bytes (ColumnKeySize = MaxIndexedSize + 3, PrefixPad = 2); any other column keeps the
// whole field (ColumnKeySize = field size + 1).  A full key keeps every column whole.  Keys are
// built in zero-filled buffers, so pad bytes and the value bytes of NULL columns are zero.
//
// Two keys that tie on a full-length prefix are ordered by their records' full values when the
// caller asks for it and names the records; the records are read through a
// TSDBKeyRecordReader (the table object).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/platform/collation.h"
#include "engine/storage/core/memory_manager.h"
#include "engine/storage/pages/btree_key_ref.h"

namespace sdb {

class TSDBIndexDef;
class TSDBFieldDefs;

// Reads whole records for the key comparisons that need their full values.
class TSDBKeyRecordReader {
 public:
  virtual ~TSDBKeyRecordReader() = default;
  virtual int32_t GetRecordSize() const = 0;
  // Copies the record whose stored id (TSDBStoredRecordID, 6 bytes) is `record_id` into
  // `buffer` (GetRecordSize bytes); false when it cannot be read.
  virtual bool ReadRecord(int32_t session_id, const uint8_t* record_id, uint8_t* buffer) = 0;
};

class TSDBRecordKeyRef : public TSDBBTreeKeyRef {
 public:
  static constexpr int32_t kDefaultMaxIndexedSize = 20;

  // Columns, KeySize and FullKeySize from the index definition, each field looked up by name
  // ignoring case, as every name of the engine (Err::kIndexFieldNotFound).  ColumnCount := all columns; RefSize := 6.
  // `field_defs` must have its buffer offsets calculated.  A column's MaxIndexedSize of 0 or
  // less means the default; only text columns (CHAR, WIDECHAR, STRING, WIDESTRING) are cut to
  // a prefix.  `reader` may be null (then prefix ties stay ties).
  void Init(const TSDBIndexDef& index_def, const TSDBFieldDefs& field_defs,
            TSDBKeyRecordReader* reader);

  // Builds the stored key of `record` into `key` (KeySize bytes, zero-filled by the caller);
  // remembers `record` as CurrentRecord.
  void MakeKey(const uint8_t* record, uint8_t* key);
  void MakeFullKey(const uint8_t* record, uint8_t* full_key);
  // The reverse of MakeKey for the first `column_count` columns, each kept whole (no prefix):
  // their values and null flags are written into `record`.
  void ReadKeyColumns(const uint8_t* key, uint8_t* record, int32_t column_count) const;
  MemBlock AllocKey() const { return MemBlock(KeySize, /*zero=*/true); }
  MemBlock AllocFullKey() const { return MemBlock(FullKeySize, /*zero=*/true); }
  // Reads record `record_id` (6 bytes) and builds its full key; Err::kKeyRecordUnreadable when it
  // cannot be read.
  void ReadRecordFullKey(const uint8_t* record_id, uint8_t* full_key, int32_t session_id);

  // Column by column (the first ColumnCount): NULL before any value, two NULLs equal, typed
  // comparison by the column's type and case rule, descending columns reversed.  A tie on a
  // prefix column whose key1 value fills the whole prefix is settled, when
  // resolve_prefix_ties is set and record_id2 is given, by the full keys of record_id1 (or of
  // CurrentRecord) and record_id2; otherwise the keys compare equal (0) without looking at the
  // later columns, whose order only holds among equal full values.  Keys are never written.
  int CompareKeys(const uint8_t* key1, const uint8_t* key2, bool resolve_prefix_ties,
                  int32_t session_id, const uint8_t* record_id1,
                  const uint8_t* record_id2) override;
  int CompareFullKeys(const uint8_t* full_key1, const uint8_t* full_key2) override;
  // Whether one of `key`'s first ColumnCount columns keeps a text prefix that is not NULL (and
  // so may tie with other keys that only the records tell apart).
  bool KeepsAPrefix(const uint8_t* key) const;
  bool GetSearchKeyHead(const uint8_t* key, TSDBSearchKeyHead& head) const override;
  // CompareFullKeys of the full keys of two records (the first ColumnCount columns), read from
  // the records without building the keys.
  int CompareRecords(const uint8_t* record1, const uint8_t* record2) const;

  const uint8_t* CurrentRecord = nullptr;  // the record MakeKey last used; borrowed
  TSDBKeyRecordReader* RecordReader = nullptr;

  // The search key of the running descent (TSDBSearchKeyScope), its texts measured and checked
  // once: CompareKeys with it as key1 compares them against the other key only.  Null between
  // descents.  SearchTexts has one entry per column (used for CHAR and STRING columns).
  const uint8_t* SearchKey = nullptr;
  std::vector<platform::TPreparedText> SearchTexts;

 private:
  bool FillsPrefix(const TSDBKeyColumn& column, const uint8_t* value) const;
  // Whether two kept prefixes a and b of a prefix column (values, not NULL), `order` their
  // comparison, leave the whole texts' order open (true); otherwise `order` is the order of
  // the whole texts.
  bool PrefixLeavesOpen(const TSDBKeyColumn& column, const uint8_t* a, const uint8_t* b,
                        int order) const;
};

// Makes `key` (KeySize bytes, unchanged while the scope lives) the key ref's SearchKey until
// the scope ends.  While another search key is set the scope leaves it (comparisons with
// `key` then take the general way).
class TSDBSearchKeyScope {
 public:
  TSDBSearchKeyScope(TSDBRecordKeyRef& key_ref, const uint8_t* key);
  ~TSDBSearchKeyScope();
  TSDBSearchKeyScope(const TSDBSearchKeyScope&) = delete;
  TSDBSearchKeyScope& operator=(const TSDBSearchKeyScope&) = delete;

 private:
  TSDBRecordKeyRef& key_ref_;
  bool set_ = false;
};

}  // namespace sdb
