#include "engine/access/record_copy.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "engine/access/dataset.h"
#include "engine/storage/core/sdb_format.h"
#include "engine/storage/core/sdb_variant.h"

namespace sdb {

bool CopyRecords(TSDBDataSet& source, TSDBDataSet& destination, bool log_errors,
                 std::string& log) {
  bool copied_all = true;
  source.CheckBrowseMode();
  // Source field (visible number) -> destination field (visible number), by name.
  std::vector<std::pair<int32_t, int32_t>> pairs;
  std::vector<std::string> names;
  for (int32_t i = 0; i < source.FieldCount(); ++i) {
    const TSDBField& field = source.Fields(i);
    if (field.FieldNo() <= 0) continue;
    const TSDBField* target = destination.FindField(field.FieldName());
    if (target == nullptr || target->FieldNo() <= 0) continue;
    pairs.emplace_back(field.FieldNo() - 1, target->FieldNo() - 1);
    names.push_back(field.FieldName());
  }
  const TBookmark place = source.GetBookmark();
  struct Restore {
    TSDBDataSet& dataset;
    const TBookmark& place;
    ~Restore() {
      try {
        if (!place.IsEmpty()) dataset.GotoBookmark(place);
      } catch (...) {
      }
    }
  } restore{source, place};
  TSDBVariant value;
  int64_t record = 1;
  for (source.First(); !source.Eof(); source.Next(), ++record) {
    destination.Append();
    for (size_t k = 0; k < pairs.size(); ++k) {
      try {
        source.GetFieldValue(value, pairs[k].first, false);
        destination.SetFieldValue(value, pairs[k].second, false);
      } catch (const std::exception& e) {
        log += SdbFormat(
            "Error copying table. Record #%d, field '%s' was copied with Null value due to "
            "error: %s\r\n",
            {record, names[k], std::string(e.what())});
        try {
          value.Clear();
          destination.SetFieldValue(value, pairs[k].second, false);
        } catch (...) {
        }
        if (!log_errors) throw;
        copied_all = false;
      }
    }
    try {
      destination.Post();
    } catch (const std::exception& e) {
      log += SdbFormat("Error copying table. Record #%d was not imported due to error: %s\r\n",
                        {record, std::string(e.what())}) +
             "\r\n";
      if (!log_errors) throw;
      destination.Cancel();
      copied_all = false;
    }
  }
  return copied_all;
}

}  // namespace sdb
