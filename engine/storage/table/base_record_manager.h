// TSDBBaseRecordManager: stores a table's records.  The memory, temporary and disk engines
// implement it; refusal is reported as false, never raised.  Callers hold the database
// object's lock.
#pragma once

#include <cstdint>

#include "engine/storage/table/record_id.h"

namespace sdb {

class TSDBBaseRecordManager {
 public:
  TSDBBaseRecordManager() = default;
  virtual ~TSDBBaseRecordManager() = default;
  TSDBBaseRecordManager(const TSDBBaseRecordManager&) = delete;
  TSDBBaseRecordManager& operator=(const TSDBBaseRecordManager&) = delete;

  // --- Virtual operations (EAbstractError in the base) -------------------------------------
  virtual void DeleteAllRecords(int32_t session_id);
  virtual bool InsertRecord(int32_t session_id, const uint8_t* buffer,
                            TSDBRecordID& record_id);
  virtual bool UpdateRecord(int32_t session_id, const uint8_t* buffer,
                            const TSDBRecordID& record_id);
  virtual bool DeleteRecord(int32_t session_id, const TSDBRecordID& record_id);
  // A get-record request in storage order: grmCurrent reads the record RecordID names;
  // next and prior move from (RecordID, BOF, EOF).  Result and new position are written
  // back into the request.
  virtual void GetRecord(int32_t session_id, TSDBGetRecordRequest& request);
  // The next record page's records in storage order (TSDBRecordBatch); false when this
  // manager offers no such read, or not now: the caller then moves record by record.
  virtual bool ReadRecordBatch(int32_t /*session_id*/, TSDBRecordBatch& /*batch*/) {
    return false;
  }
  // A read of the pass over a scan's matches, one record after another: record `id` into
  // `buffer` as GetRecord's grmCurrent read gives it, true when it is there.  A manager may
  // keep the record's page held for the next such read, while the reads in between touch no
  // page (the scan releases it before a step that may): its records then cost no page lookup
  // each, and the pages are looked up and given back in the order they always were.
  virtual bool ReadRecordInPass(int32_t session_id, const TSDBRecordID& id, uint8_t* buffer);
  // Gives back the page ReadRecordInPass keeps, if any.  Never raises.
  virtual void ReleasePassPage() noexcept {}
  // Storage order of two records, -1 / 0 / 1.
  virtual int CompareRecordIDs(const TSDBRecordID& id1, const TSDBRecordID& id2);
  // Estimated 0-based storage position (for cost estimates).
  virtual int64_t EstimateRecordNo(int32_t session_id, const TSDBRecordID& record_id);

  // Records stored.
  int64_t RecordCount() const { return record_count_; }
  // Change stamp of the records: temporary indexes and record bitmaps built at one stamp are
  // stale at another.
  int32_t Stamp() const { return stamp_; }
  int32_t RecordSize = 0;  // size of the buffers it reads into

 protected:
  // Kept by the record manager itself as it stores, deletes and drops records.
  int64_t record_count_ = 0;
  int32_t stamp_ = 0;
};

}  // namespace sdb
