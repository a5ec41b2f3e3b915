/*
 * Builds index keys from records and orders them column by column. Init lays out each column
 * twice: in the key, which may keep only the front of a long text, and in the full key, which
 * holds the whole value. CompareKeys works on the short form and turns to full keys made from the
 * records when a cut text leaves the order open; MakeKey remembers its record for that case. A
 * TSDBSearchKeyScope prepares the texts of one search key up front, so that comparing it with many
 * stored keys does not repeat that work.
 */
#include "engine/storage/pages/record_key_ref.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/platform/collation.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/index_def.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/core/value_comparison.h"

namespace sdb {

namespace {

// Values follow a flag byte in the key and may lie unaligned, so they are loaded from byte
// pointers. The result comes from comparisons, not a subtraction, which could overflow:
// -2147483648 minus 1 does not fit 32 bits.
template <typename T>
int Order(const uint8_t* a, const uint8_t* b) {
  const T x = LoadLE<T>(a), y = LoadLE<T>(b);
  return x < y ? -1 : (y < x ? 1 : 0);  // unordered floats (NaN) count as equal
}

// The order of two values of one key column, `value_size` bytes each: CompareTypedValuesSign
// of the column's type, NULL first and equal to NULL.  The types keys usually hold are compared
// here directly; the others go through the typed comparison.  `prepared` is a's text in its
// compared form, or null.
int CompareValues(const TSDBKeyColumn& column, bool null1, const uint8_t* a, bool null2,
                  const uint8_t* b, int32_t value_size, const platform::TPreparedText* prepared) {
  // Settled by the flags alone, since the value bytes of a NULL are whatever the key buffer held
  // before.
  if (null1 || null2) return null1 == null2 ? 0 : (null1 ? -1 : 1);
  switch (column.DataType) {
    case TSDBBaseFieldType::kChar:
    case TSDBBaseFieldType::kString:
      // Texts end at their terminator or at the end of their place in the key, whichever
      // comes first: stored keys come from pages, which may be damaged.
      if (prepared != nullptr)
        return platform::ComparePreparedText(*prepared, reinterpret_cast<const char*>(b),
                                             static_cast<size_t>(value_size),
                                             column.CaseInsensitive);
      return platform::CompareStringZ(reinterpret_cast<const char*>(a),
                                      static_cast<size_t>(value_size),
                                      reinterpret_cast<const char*>(b),
                                      static_cast<size_t>(value_size), column.CaseInsensitive);
    case TSDBBaseFieldType::kShortInt: return Order<int8_t>(a, b);
    case TSDBBaseFieldType::kSmallInt: return Order<int16_t>(a, b);
    case TSDBBaseFieldType::kInteger:
    case TSDBBaseFieldType::kDate:
    case TSDBBaseFieldType::kTime: return Order<int32_t>(a, b);
    case TSDBBaseFieldType::kLargeInt: return Order<int64_t>(a, b);
    case TSDBBaseFieldType::kByte: return Order<uint8_t>(a, b);
    case TSDBBaseFieldType::kWord: return Order<uint16_t>(a, b);
    case TSDBBaseFieldType::kCardinal: return Order<uint32_t>(a, b);
    case TSDBBaseFieldType::kSingle: return Order<float>(a, b);
    case TSDBBaseFieldType::kFloat:
    case TSDBBaseFieldType::kCurrency: return Order<double>(a, b);
    default:
      return CompareTypedValuesSign(a, b, column.DataType, column.DataType, false, false, -1,
                                    column.CaseInsensitive, value_size, value_size);
  }
}

// The same for two places of a key, each a flag byte (1 = NULL) and the value.
int CompareColumnValues(const TSDBKeyColumn& column, const uint8_t* a, const uint8_t* b,
                        int32_t value_size, const platform::TPreparedText* prepared) {
  return CompareValues(column, a[0] == 1, a + 1, b[0] == 1, b + 1, value_size, prepared);
}

}  // namespace

// Must run before any key is made or compared. `reader` is kept as a pointer and used later by
// ReadRecordFullKey, so it has to outlive those calls; it may be null as long as no comparison
// needs to read a record.
void TSDBRecordKeyRef::Init(const TSDBIndexDef& index_def, const TSDBFieldDefs& field_defs,
                            TSDBKeyRecordReader* reader) {
  Columns.clear();
  KeySize = 0;
  FullKeySize = 0;
  RecordReader = reader;
  for (int32_t c = 0; c < index_def.GetColumnCount(); ++c) {
    const TSDBIndexColumn& index_column = index_def.GetColumn(c);
    int32_t field_no = -1;
    for (int32_t f = 0; f < field_defs.GetCount(); ++f) {
      if (SameNameIgnoreCase(field_defs.GetItem(f)->Name, index_column.FieldName)) {
        field_no = f;
        break;
      }
    }
    if (field_no < 0)
      SdbRaiseFmt(Err::kIndexFieldNotFound, "Cannot find index field '%s'",
                  {index_column.FieldName});
    const TSDBFieldDef& field = *field_defs.GetItem(field_no);
    TSDBKeyColumn column;
    column.KeyOffset = KeySize;
    column.FullKeyOffset = FullKeySize;
    column.RecordOffset = field.BufferOffset;
    column.FieldNo = field_no;
    column.DataType = field.BaseType;
    column.Descending = index_column.Descending != 0;
    column.CaseInsensitive = index_column.CaseInsensitive != 0;
    column.ColumnFullSize = field.DataSize + 1;
    const int32_t max_indexed = index_column.MaxIndexedSize > 0 ? index_column.MaxIndexedSize
                                                                : kDefaultMaxIndexedSize;
    // A text field of 200 bytes with 20 indexed takes 23 bytes in the key (flag, 20 of text, 2 of
    // pad) and 201 in the full key. A text that fits and every other type are kept whole, with
    // PrefixPad 0; the other methods recognise a cut column by PrefixPad above 0.
    if (IsStringType(field.BaseType) && max_indexed < field.DataSize) {
      column.ColumnKeySize = max_indexed + 3;
      column.PrefixPad = 2;
    } else {
      column.ColumnKeySize = field.DataSize + 1;
      column.PrefixPad = 0;
    }
    KeySize += column.ColumnKeySize;
    FullKeySize += column.ColumnFullSize;
    Columns.push_back(column);
  }
  ColumnCount = static_cast<int32_t>(Columns.size());
  RefSize = TSDBStoredRecordID::kSize;
  // Texts prepared for earlier columns no longer apply. One entry per column is needed, as
  // CompareKeys indexes SearchTexts by column and TSDBSearchKeyScope checks that the sizes match.
  SearchKey = nullptr;
  SearchTexts.assign(Columns.size(), platform::TPreparedText{});
}

// Keeps the pointer to `record`, not a copy: CompareKeys reads it again when it gets no first
// record id, so the record must stay alive and unchanged until the comparisons with this key are
// done.
void TSDBRecordKeyRef::MakeKey(const uint8_t* record, uint8_t* key) {
  CurrentRecord = record;
  for (const TSDBKeyColumn& column : Columns) {
    uint8_t* at = key + column.KeyOffset;
    if (GetFieldNullFlag(record, column.FieldNo)) {
      // Only the flag is written for a NULL; the value's place in the key keeps its old bytes.
      at[0] = 1;
      continue;
    }
    at[0] = 0;
    std::memcpy(at + 1, record + column.RecordOffset,
                static_cast<size_t>(column.ColumnKeySize - column.PrefixPad - 1));
  }
}

// The way back from a key to a record, for the first `column_count` columns, which must not exceed
// the number of Columns. A cut column returns only its kept front, and the rest of that field in
// `record` stays as it was.
void TSDBRecordKeyRef::ReadKeyColumns(const uint8_t* key, uint8_t* record,
                                      int32_t column_count) const {
  for (int32_t c = 0; c < column_count; ++c) {
    const TSDBKeyColumn& column = Columns[static_cast<size_t>(c)];
    const uint8_t* at = key + column.KeyOffset;
    const size_t size = static_cast<size_t>(column.ColumnKeySize - column.PrefixPad - 1);
    SetFieldNullFlag(record, column.FieldNo, at[0] != 0);
    if (at[0] != 0)
      std::memset(record + column.RecordOffset, 0, size);
    else
      std::memcpy(record + column.RecordOffset, at + 1, size);
  }
}

// Leaves CurrentRecord alone, unlike MakeKey, so CompareKeys can build full keys in the middle of
// a search without losing the searched record.
void TSDBRecordKeyRef::MakeFullKey(const uint8_t* record, uint8_t* full_key) {
  for (const TSDBKeyColumn& column : Columns) {
    uint8_t* at = full_key + column.FullKeyOffset;
    if (GetFieldNullFlag(record, column.FieldNo)) {
      at[0] = 1;
      continue;
    }
    at[0] = 0;
    std::memcpy(at + 1, record + column.RecordOffset,
                static_cast<size_t>(column.ColumnFullSize - 1));
  }
}

// Reads the record into a scratch block and builds its full key from there. Without a reader, or
// when the record cannot be read, it raises, and the exception passes out through CompareKeys
// rather than becoming a guess at the order.
void TSDBRecordKeyRef::ReadRecordFullKey(const uint8_t* record_id, uint8_t* full_key,
                                         int32_t session_id) {
  if (RecordReader == nullptr) SdbRaise(Err::kKeyRecordUnreadable);
  MemBlock record(RecordReader->GetRecordSize(), /*zero=*/true);
  if (!RecordReader->ReadRecord(session_id, record_id, record.data()))
    SdbRaise(Err::kKeyRecordUnreadable);
  MakeFullKey(record.data(), full_key);
}

// True when no terminator lies in the kept bytes, so the text may go on after the cut. A text
// exactly as long as the prefix counts too: with 20 bytes kept, one of 20 bytes fills them
// although nothing was lost.
bool TSDBRecordKeyRef::FillsPrefix(const TSDBKeyColumn& column, const uint8_t* value) const {
  const int32_t prefix = column.ColumnKeySize - column.PrefixPad - 1;
  if (column.DataType == TSDBBaseFieldType::kWideChar ||
      column.DataType == TSDBBaseFieldType::kWideString) {
    // Steps by whole code units, because a single zero byte ends nothing here: 'A' is stored as
    // 0x41 0x00. An odd last byte is left out.
    for (int32_t i = 0; i + 1 < prefix; i += 2)
      if (value[i] == 0 && value[i + 1] == 0) return false;
    return true;
  }
  return std::memchr(value, 0, static_cast<size_t>(prefix)) == nullptr;
}

// Negative, zero or positive as key1 sorts before, with or after key2 in index order. A null
// `record_id1` says that key1 came from the latest MakeKey, whose record then stands in for the
// stored one.
int TSDBRecordKeyRef::CompareKeys(const uint8_t* key1, const uint8_t* key2,
                                  bool resolve_prefix_ties, int32_t session_id,
                                  const uint8_t* record_id1, const uint8_t* record_id2) {
  const int32_t count = std::min(ColumnCount, static_cast<int32_t>(Columns.size()));
  // The search key is known by its address, not its content, and only as key1, since the prepared
  // texts take the place of the first side in each comparison.
  const bool search_key = key1 == SearchKey;
  for (int32_t c = 0; c < count; ++c) {
    const TSDBKeyColumn& column = Columns[static_cast<size_t>(c)];
    const uint8_t* a = key1 + column.KeyOffset;
    const uint8_t* b = key2 + column.KeyOffset;
    const int32_t value_size = column.ColumnKeySize - column.PrefixPad - 1;
    int r = CompareColumnValues(column, a, b, value_size,
                                search_key ? &SearchTexts[static_cast<size_t>(c)] : nullptr);
    if (column.PrefixPad > 0 && a[0] != 1 && b[0] != 1 &&
        PrefixLeavesOpen(column, a + 1, b + 1, r)) {
      // A value fills the prefix and the kept bytes cannot tell the whole texts' order (they
      // agree, or differ only on a level a primary difference after the cut would overrule):
      // only the records can tell.  Without them the keys count as equal from here on: the
      // later columns order entries only among equal full values, so comparing them here
      // would mix two orders (a node's separators against the leaves' full order).
      if (!resolve_prefix_ties || record_id2 == nullptr ||
          (record_id1 == nullptr && CurrentRecord == nullptr))
        return 0;
      MemBlock full1 = AllocFullKey(), full2 = AllocFullKey();
      if (record_id1 != nullptr)
        ReadRecordFullKey(record_id1, full1.data(), session_id);
      else
        MakeFullKey(CurrentRecord, full1.data());
      ReadRecordFullKey(record_id2, full2.data(), session_id);
      // The full comparison starts again at the first column, which changes nothing, as the
      // columns before this one came out equal. It applies Descending itself, so its sign must not
      // be turned again here.
      return CompareFullKeys(full1.data(), full2.data());
    }
    // In a descending column 5 against 9 gives -1, turned to 1, so 9 comes first; NULLs, otherwise
    // first, go last.
    if (column.Descending) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

// Tells whether the bytes after the cut could still change the result. `order` is the result on
// the kept bytes before Descending is applied; 0 with at least one text cut is open at once, since
// the unseen rest may differ. For other results the platform's check for cut texts decides.
bool TSDBRecordKeyRef::PrefixLeavesOpen(const TSDBKeyColumn& column, const uint8_t* a,
                                        const uint8_t* b, int order) const {
  const bool a_cut = FillsPrefix(column, a), b_cut = FillsPrefix(column, b);
  if (!a_cut && !b_cut) return false;  // both whole: the kept bytes are the values
  if (order == 0) return true;
  const int32_t value_size = column.ColumnKeySize - column.PrefixPad - 1;
  if (column.DataType == TSDBBaseFieldType::kWideChar ||
      column.DataType == TSDBBaseFieldType::kWideString) {
    // Code units as they lie in the key (unaligned), each text up to its zero unit.
    const auto units = [value_size](const uint8_t* value) {
      // Copied into aligned storage before being read as code units; 20 bytes give 10 units. The
      // string's own terminator stops the length count when the text fills its place and holds no
      // zero unit.
      std::u16string text(static_cast<size_t>(value_size / 2), u'\0');
      std::memcpy(text.data(), value, text.size() * 2);
      text.resize(std::char_traits<char16_t>::length(text.c_str()));
      return text;
    };
    return !platform::CutTextsKeepOrderW(units(a), a_cut, units(b), b_cut);
  }
  return !platform::CutTextsKeepOrderA(
      reinterpret_cast<const char*>(a), static_cast<size_t>(value_size), a_cut,
      reinterpret_cast<const char*>(b), static_cast<size_t>(value_size), b_cut);
}

// Goes by the layout and the NULL flags, not by the text: a short value that fits its prefix whole
// still gives true when its column is one that may be cut.
bool TSDBRecordKeyRef::KeepsAPrefix(const uint8_t* key) const {
  const int32_t count = std::min(ColumnCount, static_cast<int32_t>(Columns.size()));
  for (int32_t c = 0; c < count; ++c) {
    const TSDBKeyColumn& column = Columns[static_cast<size_t>(c)];
    if (column.PrefixPad > 0 && key[column.KeyOffset] != 1) return true;
  }
  return false;
}

// Works only while a TSDBSearchKeyScope is set on this very key and the first column is a non-NULL
// narrow text; otherwise `head` is left untouched. `head.text` points into SearchTexts, so it must
// not be used after the scope ends or Init runs again.
bool TSDBRecordKeyRef::GetSearchKeyHead(const uint8_t* key, TSDBSearchKeyHead& head) const {
  if (key == nullptr || key != SearchKey || ColumnCount < 1 || Columns.empty()) return false;
  const TSDBKeyColumn& column = Columns[0];
  if (column.DataType != TSDBBaseFieldType::kChar && column.DataType != TSDBBaseFieldType::kString)
    return false;
  if (key[column.KeyOffset] == 1) return false;  // a NULL search value
  head.text = &SearchTexts[0];
  head.key_offset = column.KeyOffset;
  head.value_size = column.ColumnKeySize - column.PrefixPad - 1;
  head.descending = column.Descending;
  head.case_insensitive = column.CaseInsensitive;
  head.prefix_kept = column.PrefixPad > 0;
  head.text_cut = head.prefix_kept && FillsPrefix(column, key + column.KeyOffset + 1);
  return true;
}

// Whole values leave no prefix ties, so 0 means equal in every column. No prepared texts are
// passed, because SearchTexts were made from the key's form, which may be cut.
int TSDBRecordKeyRef::CompareFullKeys(const uint8_t* full_key1, const uint8_t* full_key2) {
  const int32_t count = std::min(ColumnCount, static_cast<int32_t>(Columns.size()));
  for (int32_t c = 0; c < count; ++c) {
    const TSDBKeyColumn& column = Columns[static_cast<size_t>(c)];
    int r = CompareColumnValues(column, full_key1 + column.FullKeyOffset,
                                full_key2 + column.FullKeyOffset, column.ColumnFullSize - 1,
                                nullptr);
    if (column.Descending) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

// Gives the order of CompareFullKeys without building keys: values are read in place and NULLs
// come from the records' own flags. It needs no reader or record ids.
int TSDBRecordKeyRef::CompareRecords(const uint8_t* record1, const uint8_t* record2) const {
  const int32_t count = std::min(ColumnCount, static_cast<int32_t>(Columns.size()));
  for (int32_t c = 0; c < count; ++c) {
    const TSDBKeyColumn& column = Columns[static_cast<size_t>(c)];
    int r = CompareValues(column, GetFieldNullFlag(record1, column.FieldNo),
                          record1 + column.RecordOffset, GetFieldNullFlag(record2, column.FieldNo),
                          record2 + column.RecordOffset, column.ColumnFullSize - 1, nullptr);
    if (column.Descending) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

// Does nothing if a scope is already set on `key_ref`, so an inner scope leaves the outer key in
// force and its own key is compared unprepared, with the same order. The key must stay in place
// and unchanged while the scope lives, as its texts are prepared just once.
TSDBSearchKeyScope::TSDBSearchKeyScope(TSDBRecordKeyRef& key_ref, const uint8_t* key)
    : key_ref_(key_ref) {
  if (key == nullptr || key_ref.SearchKey != nullptr ||
      key_ref.SearchTexts.size() != key_ref.Columns.size())
    return;
  for (size_t c = 0; c < key_ref.Columns.size(); ++c) {
    const TSDBKeyColumn& column = key_ref.Columns[c];
    // Entries of other types are left alone, since CompareValues uses a prepared text only for
    // these two.
    if (column.DataType != TSDBBaseFieldType::kChar &&
        column.DataType != TSDBBaseFieldType::kString)
      continue;
    const uint8_t* at = key + column.KeyOffset;
    // A NULL column is never compared as a text.
    key_ref.SearchTexts[c] = platform::PrepareText(
        reinterpret_cast<const char*>(at + 1),
        static_cast<size_t>(column.ColumnKeySize - column.PrefixPad - 1));
  }
  // Set after all texts are ready: if preparing one throws, this destructor does not run, and
  // SearchKey would keep pointing at the key.
  key_ref.SearchKey = key;
  set_ = true;
}

TSDBSearchKeyScope::~TSDBSearchKeyScope() {
  // Only the scope that set the key clears it. The prepared texts stay behind but are not used
  // until another scope fills them again.
  if (set_) key_ref_.SearchKey = nullptr;
}

}  // namespace sdb
