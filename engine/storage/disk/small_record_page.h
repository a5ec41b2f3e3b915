// TSDBSmallRecordPage: one record page of a disk table (page type 10, "TableRecord Page"),
// seen for one operation.
//
// Data part of a record page, for R records per page of stored size S, D the page data size:
//
//   offset     size       content
//        0     B          slot bitmap, B = R div 8 (+ 1 when R mod 8 > 0): slot s is bit
//                         (s mod 8) of byte (s div 8), least significant first; 1 = used
//        B     R x S      slot s at B + s x S: the stored record
//   B + R x S  the rest   unused
//
// The page header's ObjectID holds the owning table's object id.  R and S come from the table,
// never from the page, so nothing read from a page can move an access outside it: a bit of
// the bitmap beyond slot R - 1 is never looked at.
//
// The object borrows the page (its holder gives it back) and marks it dirty at every change.
#pragma once

#include <cstdint>

#include "engine/storage/table/record_id.h"

namespace sdb {

class TSDBPage;

class TSDBSmallRecordPage {
 public:
  // Bitmap bytes of a page of `records_per_page` slots.
  static constexpr int32_t BitmapSize(int32_t records_per_page) {
    return records_per_page / 8 + (records_per_page % 8 > 0 ? 1 : 0);
  }

  // Raises kRecordPageSlotsTooLarge "Invalid number of records on page" when B + R x S
  // exceeds the page's data size (or R or S is below 1).
  TSDBSmallRecordPage(TSDBPage* page, int32_t stored_size, int32_t records_per_page);

  bool IsSlotUsed(int32_t slot) const;
  // The lowest unused slot; false when all R are used.
  bool FindFreeSlot(int32_t& slot) const;
  // Used slots among the R.
  int32_t GetRecordCount() const;

  // Copies S bytes into the lowest free slot and marks it used; the id of the record into
  // `record_id`.  Raises kRecordPageFull "Cannot add record to page. Page is full".
  void AddRecord(const uint8_t* stored, TSDBRecordID& record_id);
  // Copies S bytes over a used slot; false (nothing changed) for an unused slot.
  bool UpdateRecord(const uint8_t* stored, const TSDBRecordID& record_id);
  // Marks a used slot unused; false for an unused one.
  bool DeleteRecord(const TSDBRecordID& record_id);
  // Marks a slot used again (undoing DeleteRecord); the bytes stayed in place.
  void RestoreRecord(const TSDBRecordID& record_id);
  // Copies a used slot's S bytes; false for an unused slot.
  bool ReadRecord(const TSDBRecordID& record_id, uint8_t* stored) const;

  // Ids of used slots on this page: the first, the last, the next after and the prior before
  // `record_id`'s slot, and the n-th (from 0) in slot order.  False when there is none.
  bool GetFirstRecordID(TSDBRecordID& record_id) const;
  bool GetLastRecordID(TSDBRecordID& record_id) const;
  bool GetNextRecordID(TSDBRecordID& record_id) const;
  bool GetPriorRecordID(TSDBRecordID& record_id) const;
  bool GetRecordIDByIndex(int32_t n, TSDBRecordID& record_id) const;
  // Used slots below `record_id`'s slot.
  int32_t CountRecordsBefore(const TSDBRecordID& record_id) const;

  int32_t GetPageNo() const;

 private:
  void SetSlotUsed(int32_t slot, bool used);
  uint8_t* Slot(int32_t slot) const;
  // The id of `slot` when it is used; false otherwise.
  bool Take(int32_t slot, TSDBRecordID& record_id) const;

  TSDBPage* page_;
  uint8_t* data_;
  int32_t stored_size_;
  int32_t records_per_page_;
  int32_t bitmap_size_;
};

}  // namespace sdb
