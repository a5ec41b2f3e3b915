#include "engine/access/record_copy.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/dataset.h"
#include "engine/access/local_cursor.h"
#include "engine/access/table.h"
#include "engine/platform/drop_failure.h"
#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/core/sdb_format.h"
#include "engine/storage/core/sdb_variant.h"

namespace sdb {

namespace {

constexpr int64_t kPictureHeaderSize = 8;

struct FieldPair {
  int32_t source = 0;       // visible field number of the source
  int32_t destination = 0;  // visible field number of the destination
  std::string name;         // the source field's name, for the log
  bool graphic = false;     // the source field is a GRAPHIC field
  const TSDBFieldDef* target = nullptr;  // the destination field's definition, when known
};

// The engine field definition behind visible field `visible` of `dataset`; null without one.
const TSDBFieldDef* ShownDef(const TSDBDataSet& dataset, int32_t visible) {
  const TSDBLocalCursor* cursor = dataset.Cursor();
  if (cursor == nullptr || !cursor->FieldDefs || visible < 0 ||
      visible >= cursor->FieldDefs->GetCount())
    return nullptr;
  return cursor->FieldDefs->GetItem(visible);
}

// The destination position of the source field behind visible field `visible` by its field id:
// where the source's restructure definitions carry that id; -1 when none does.
int32_t PositionByIdentity(TSDBDataSet& source, int32_t visible) {
  const TSDBFieldDef* shown = ShownDef(source, visible);
  if (shown == nullptr || shown->FieldNo < 0 || shown->FieldNo >= source.AdvFieldDefs().Count())
    return -1;
  const int32_t id = source.AdvFieldDefs().GetItem(shown->FieldNo)->ObjectId;
  if (id < 0) return -1;
  const TSDBAdvFieldDefs& wanted = source.RestructureFieldDefs();
  for (int32_t j = 0; j < wanted.Count(); ++j)
    if (wanted.GetItem(j)->ObjectId == id) return j;
  return -1;
}

std::vector<FieldPair> PairFields(TSDBDataSet& source, TSDBDataSet& destination,
                                  bool match_by_identity) {
  const bool by_identity = match_by_identity && dynamic_cast<TSDBTable*>(&source) != nullptr &&
                           dynamic_cast<TSDBTable*>(&destination) != nullptr;
  std::vector<FieldPair> pairs;
  for (int32_t i = 0; i < source.FieldCount(); ++i) {
    const TSDBField& field = source.Fields(i);
    if (field.FieldNo() <= 0) continue;
    const int32_t visible = field.FieldNo() - 1;
    int32_t target = by_identity ? PositionByIdentity(source, visible) : -1;
    if (target >= 0) {
      const TSDBLocalCursor* cursor = destination.Cursor();
      if (cursor == nullptr || !cursor->FieldDefs || target >= cursor->FieldDefs->GetCount())
        target = -1;
    }
    if (target < 0) {
      const TSDBField* named = destination.FindField(field.FieldName());
      if (named == nullptr || named->FieldNo() <= 0) continue;
      target = named->FieldNo() - 1;
    }
    const TSDBFieldDef* shown = ShownDef(source, visible);
    pairs.push_back({visible, target, field.FieldName(),
                     shown != nullptr && shown->AdvancedType == TSDBAdvancedFieldType::kGraphic,
                     ShownDef(destination, target)});
  }
  return pairs;
}

// A GRAPHIC value loses its picture header; every other value stays as it is.
void StripPictureHeader(TSDBVariant& value) {
  if (value.IsNull() || !HasPictureHeader(value.Data(), value.Size())) return;
  const TSDBBaseFieldType type = value.Type();
  const int32_t rest = value.Size() - static_cast<int32_t>(kPictureHeaderSize);
  if (rest == 0) {
    value.Clear(type);
    return;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(rest));
  std::memcpy(bytes.data(), static_cast<const uint8_t*>(value.Data()) + kPictureHeaderSize,
              bytes.size());
  value.SetData(bytes.data(), rest, type, true);
}

// A text longer than its destination column is cut to the column's width, as writing the field
// itself cuts it: a copy into a narrower column keeps every record.  A value read from a text
// field holds the field's whole buffer, so a short text of a wider field is made its own size
// too.  A value that fits is left as it is, without a copy.
void FitToColumn(TSDBVariant& value, const TSDBFieldDef* column) {
  if (column == nullptr || value.IsNull() || !IsStringType(column->BaseType)) return;
  if (value.Type() == column->BaseType && value.Size() <= column->DataSize) return;
  value.CastTo(column->BaseType);
  const auto width = static_cast<size_t>(column->Size);
  if (IsWideBaseType(column->BaseType)) {
    const std::u16string text = value.GetAsWideString();
    value.SetAsWideString(std::u16string_view(text).substr(0, width));
  } else {
    const std::string text = value.GetAsString();
    value.SetAsString(std::string_view(text).substr(0, width));
  }
}

// Keeps the destination's changes in batches while it lives; Flush applies the batch so far.
class BatchScope {
 public:
  BatchScope(TSDBDataSet& destination, int32_t records) : records_(records) {
    if (records_ <= 0) return;
    cursor_ = destination.Cursor();
    if (cursor_ != nullptr) cursor_->BeginBatch();
  }
  ~BatchScope() {
    if (cursor_ == nullptr) return;
    DropFailure([&] { cursor_->CancelBatch(); });
  }
  BatchScope(const BatchScope&) = delete;
  BatchScope& operator=(const BatchScope&) = delete;

  bool Active() const { return cursor_ != nullptr; }
  // One more record posted, holding `bytes` of values: the batch is applied when it has its
  // records, or holds so many bytes that keeping them longer would cost more memory than the
  // saved syncs are worth.  True when it was applied.
  bool Posted(int64_t bytes) {
    if (cursor_ == nullptr) return false;
    pending_bytes_ += bytes;
    if (++pending_ < records_ && pending_bytes_ < kBatchBytes) return false;
    Flush();
    cursor_->BeginBatch();
    return true;
  }
  // The batch being built is dropped; posts apply at once until Resume.
  void Drop() {
    if (cursor_ == nullptr) return;
    cursor_->CancelBatch();
    pending_ = 0;
    pending_bytes_ = 0;
  }
  void Resume() {
    if (cursor_ != nullptr) cursor_->BeginBatch();
  }
  void Finish() {
    if (cursor_ == nullptr) return;
    Flush();
    cursor_ = nullptr;
  }

 private:
  static constexpr int64_t kBatchBytes = 16 << 20;

  void Flush() {
    cursor_->EndBatch();
    pending_ = 0;
    pending_bytes_ = 0;
  }

  int32_t records_;
  TSDBLocalCursor* cursor_ = nullptr;
  int32_t pending_ = 0;
  int64_t pending_bytes_ = 0;
};

// The values of one record posted into a batch not yet applied, in field-pair order.
struct KeptRecord {
  int64_t record = 0;
  std::vector<std::unique_ptr<TSDBVariant>> values;
};

// Posts a kept record again on its own (applied at once); false, logged, when it fails.
bool PostAgain(TSDBDataSet& destination, const std::vector<FieldPair>& pairs,
               const KeptRecord& kept, std::string& log) {
  try {
    destination.Append();
    for (size_t i = 0; i < pairs.size(); ++i)
      destination.SetFieldValue(*kept.values[i], pairs[i].destination, false);
    destination.Post();
    return true;
  } catch (const std::exception& e) {
    log += SdbFormat("Error copying table. Record #%d was not imported due to error: %s\r\n",
                     {kept.record, std::string(e.what())}) +
           "\r\n";
    DropFailure([&] { destination.Cancel(); });
    return false;
  }
}

}  // namespace

int64_t RecordCopyStep(int64_t record_count, int32_t start, int32_t end) {
  if (end == start) return 1;
  const int64_t step = record_count / (end - start) + 1;
  return step < 1 ? 1 : step;
}

bool HasPictureHeader(const void* data, int64_t size) {
  if (data == nullptr || size < kPictureHeaderSize) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  return LoadLE<uint16_t>(bytes) == 1 && LoadLE<uint16_t>(bytes + 2) == 256 &&
         static_cast<int64_t>(LoadLE<uint32_t>(bytes + 4)) == size - kPictureHeaderSize;
}

bool CopyRecords(TSDBDataSet& source, TSDBDataSet& destination,
                 const TSDBRecordCopyOptions& options, bool& continue_work, std::string& log) {
  bool copied_all = true;
  source.CheckBrowseMode();
  const std::vector<FieldPair> pairs =
      PairFields(source, destination, options.match_by_identity);
  const int64_t count = source.RecordCount();
  const int32_t start = options.start_percent;
  const int32_t end = options.end_percent;
  const int64_t step = RecordCopyStep(count, start, end);
  const TBookmark place = source.GetBookmark();
  struct Restore {
    TSDBDataSet& dataset;
    const TBookmark& place;
    ~Restore() {
      DropFailure([&] { if (!place.IsEmpty()) dataset.GotoBookmark(place); });
    }
  } restore{source, place};
  BatchScope batch(destination, options.batch_records);
  // Logging errors in batches: a failed post or apply drops the whole batch being built, so
  // the values of its records are kept until it is applied, to be posted again one by one.
  const bool keep = options.log_errors && batch.Active();
  std::vector<KeptRecord> kept;
  const auto post_kept_again = [&](size_t how_many) {
    batch.Drop();
    for (size_t i = 0; i < how_many && i < kept.size(); ++i)
      if (!PostAgain(destination, pairs, kept[i], log)) copied_all = false;
    kept.clear();
    batch.Resume();
  };
  TSDBVariant value;
  int64_t record = 1;
  // A record that cannot be read ends the copy when errors are logged; what was read stays.
  const auto move = [&](bool first) {
    try {
      first ? source.First() : source.Next();
      return true;
    } catch (const std::exception& e) {
      if (!options.log_errors) throw;
      log += SdbFormat(
          "Error copying table. The records from record #%d on could not be read due to "
          "error: %s\r\n",
          {record, std::string(e.what())});
      copied_all = false;
      return false;
    }
  };
  bool readable = move(true);
  while (readable && !source.Eof()) {
    destination.Append();
    int64_t bytes = 0;
    if (keep) kept.push_back({record, {}});
    for (const FieldPair& pair : pairs) {
      try {
        source.GetFieldValue(value, pair.source, false);
        bytes += value.Size();
        if (pair.graphic) StripPictureHeader(value);
        FitToColumn(value, pair.target);
        destination.SetFieldValue(value, pair.destination, false);
      } catch (const std::exception& e) {
        log += SdbFormat(
            "Error copying table. Record #%d, field '%s' was copied with Null value due to "
            "error: %s\r\n",
            {record, pair.name, std::string(e.what())});
        DropFailure([&] {
          value.Clear();
          destination.SetFieldValue(value, pair.destination, false);
        });
        if (!options.log_errors) throw;
        copied_all = false;
      }
      if (keep) {
        auto copy = std::make_unique<TSDBVariant>(value.Type());
        DropFailure([&] { if (!value.IsNull() && value.Size() > 0) copy->Assign(value, true); });
        kept.back().values.push_back(std::move(copy));
      }
    }
    bool posted = false;
    try {
      destination.Post();
      posted = true;
      if (batch.Posted(bytes)) kept.clear();
    } catch (const std::exception& e) {
      if (!options.log_errors) throw;
      if (!posted) {
        log += SdbFormat("Error copying table. Record #%d was not imported due to error: %s\r\n",
                         {record, std::string(e.what())}) +
               "\r\n";
        DropFailure([&] { destination.Cancel(); });
        copied_all = false;
      }
      // The batch is gone with the failure: its other records are posted again, one by one
      // (after a failed apply, this record too).
      if (keep) post_kept_again(posted ? kept.size() : kept.size() - 1);
    }
    ++record;
    readable = move(false);
    if ((record - 2) % step == 0 && count > 0) {
      const double exact = static_cast<double>(start) +
                           static_cast<double>(record - 1) * (end - start) /
                               static_cast<double>(count);
      const auto percent = static_cast<int32_t>(std::nearbyint(exact));
      if (options.progress) options.progress(source, percent, continue_work);
      if (!continue_work) {
        log += "Terminated by User.\r\n";
        copied_all = false;
        break;
      }
    }
  }
  if (keep) {
    try {
      batch.Finish();
    } catch (const std::exception&) {
      post_kept_again(kept.size());
      batch.Finish();
    }
  } else {
    batch.Finish();
  }
  return copied_all;
}

bool CopyRecords(TSDBDataSet& source, TSDBDataSet& destination, bool log_errors,
                 std::string& log) {
  TSDBRecordCopyOptions options;
  options.log_errors = log_errors;
  bool continue_work = true;
  return CopyRecords(source, destination, options, continue_work, log);
}

}  // namespace sdb
