/*
 * Stores fixed-size records in numbered slots, where the bitmap alone decides which slots hold a
 * record. Reads, updates and deletes first test the slot through IsSlotUsed, and bits change only
 * in SetSlotUsed, which also marks the page dirty. The ordered searches scan the slots and let
 * Take build the id. The PageNo of an id passed in is not compared with this page, so the caller
 * must pick the right page.
 */
#include "engine/storage/disk/small_record_page.h"

#include <bit>
#include <cstring>

#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/pages/page.h"

namespace sdb {

TSDBSmallRecordPage::TSDBSmallRecordPage(TSDBPage* page, int32_t stored_size,
                                         int32_t records_per_page)
    : page_(page),
      data_(page->GetData()),
      stored_size_(stored_size),
      records_per_page_(records_per_page),
      bitmap_size_(BitmapSize(records_per_page)) {
  // The product is taken in 64 bits, so large arguments cannot wrap past the size test.
  if (stored_size < 1 || records_per_page < 1 ||
      bitmap_size_ + static_cast<int64_t>(records_per_page) * stored_size > page->GetDataSize())
    SdbRaise(Err::kRecordPageSlotsTooLarge);
}

int32_t TSDBSmallRecordPage::GetPageNo() const { return page_->PageNo; }

uint8_t* TSDBSmallRecordPage::Slot(int32_t slot) const {
  return data_ + bitmap_size_ + static_cast<int64_t>(slot) * stored_size_;
}

// The range test comes first, so no slot number can reach past the bitmap. Slot 10 is bit 2 of
// byte 1.
bool TSDBSmallRecordPage::IsSlotUsed(int32_t slot) const {
  return slot >= 0 && slot < records_per_page_ && (data_[slot / 8] >> (slot % 8) & 1) != 0;
}

// Has no range test of its own: callers pass a slot already checked.
void TSDBSmallRecordPage::SetSlotUsed(int32_t slot, bool used) {
  const auto bit = static_cast<uint8_t>(1u << (slot % 8));
  if (used)
    data_[slot / 8] |= bit;
  else
    data_[slot / 8] &= static_cast<uint8_t>(~bit);
  page_->IsDirty = true;
}

bool TSDBSmallRecordPage::Take(int32_t slot, TSDBRecordID& record_id) const {
  if (!IsSlotUsed(slot)) return false;
  record_id.PageNo = page_->PageNo;
  record_id.RecordNo = static_cast<uint16_t>(slot);
  return true;
}

bool TSDBSmallRecordPage::FindFreeSlot(int32_t& slot) const {
  for (int32_t byte = 0; byte < bitmap_size_; ++byte) {
    if (data_[byte] == 0xFF) continue;
    // The run of ones from the lowest bit ends at the first clear bit: 0x0B in byte 0 gives slot
    // 2. In the last byte it can land beyond the slots: with 10 slots, 0x03 in byte 1 gives 10,
    // which means full.
    const int32_t s = byte * 8 + std::countr_one(data_[byte]);
    if (s >= records_per_page_) return false;
    slot = s;
    return true;
  }
  return false;
}

int32_t TSDBSmallRecordPage::GetRecordCount() const {
  int32_t count = 0;
  for (int32_t byte = 0; byte < bitmap_size_; ++byte) {
    uint8_t bits = data_[byte];
    // Bits beyond the last slot mean nothing.
    const int32_t slots = records_per_page_ - byte * 8;
    // With 10 slots, byte 1 has 2 of them and the mask is 0x03.
    if (slots < 8) bits &= static_cast<uint8_t>((1u << slots) - 1);
    count += std::popcount(bits);
  }
  return count;
}

void TSDBSmallRecordPage::AddRecord(const uint8_t* stored, TSDBRecordID& record_id) {
  int32_t slot;
  if (!FindFreeSlot(slot)) SdbRaise(Err::kRecordPageFull);
  std::memcpy(Slot(slot), stored, static_cast<size_t>(stored_size_));
  SetSlotUsed(slot, true);
  record_id.PageNo = page_->PageNo;
  record_id.RecordNo = static_cast<uint16_t>(slot);
}

bool TSDBSmallRecordPage::UpdateRecord(const uint8_t* stored, const TSDBRecordID& record_id) {
  if (!IsSlotUsed(record_id.RecordNo)) return false;
  std::memcpy(Slot(record_id.RecordNo), stored, static_cast<size_t>(stored_size_));
  page_->IsDirty = true;
  return true;
}

// Clears only the bit, so RestoreRecord can bring the record back until AddRecord reuses the slot.
bool TSDBSmallRecordPage::DeleteRecord(const TSDBRecordID& record_id) {
  if (!IsSlotUsed(record_id.RecordNo)) return false;
  SetSlotUsed(record_id.RecordNo, false);
  return true;
}

void TSDBSmallRecordPage::RestoreRecord(const TSDBRecordID& record_id) {
  if (record_id.RecordNo < records_per_page_) SetSlotUsed(record_id.RecordNo, true);
}

bool TSDBSmallRecordPage::ReadRecord(const TSDBRecordID& record_id, uint8_t* stored) const {
  if (!IsSlotUsed(record_id.RecordNo)) return false;
  std::memcpy(stored, Slot(record_id.RecordNo), static_cast<size_t>(stored_size_));
  return true;
}

bool TSDBSmallRecordPage::GetFirstRecordID(TSDBRecordID& record_id) const {
  for (int32_t s = 0; s < records_per_page_; ++s)
    if (Take(s, record_id)) return true;
  return false;
}

bool TSDBSmallRecordPage::GetLastRecordID(TSDBRecordID& record_id) const {
  for (int32_t s = records_per_page_ - 1; s >= 0; --s)
    if (Take(s, record_id)) return true;
  return false;
}

// The slot in record_id need not be used, so a scan can go on from a record just deleted.
bool TSDBSmallRecordPage::GetNextRecordID(TSDBRecordID& record_id) const {
  for (int32_t s = record_id.RecordNo + 1; s < records_per_page_; ++s)
    if (Take(s, record_id)) return true;
  return false;
}

bool TSDBSmallRecordPage::GetPriorRecordID(TSDBRecordID& record_id) const {
  // A number past the last slot is clamped, so the search then starts at the last slot.
  const int32_t from = record_id.RecordNo < records_per_page_ ? record_id.RecordNo
                                                              : records_per_page_;
  for (int32_t s = from - 1; s >= 0; --s)
    if (Take(s, record_id)) return true;
  return false;
}

// n counts down over used slots only: with 1, 4 and 6 used, n = 1 gives slot 4. CountRecordsBefore
// goes the other way and gives 1 for slot 4.
bool TSDBSmallRecordPage::GetRecordIDByIndex(int32_t n, TSDBRecordID& record_id) const {
  if (n < 0) return false;
  for (int32_t s = 0; s < records_per_page_; ++s) {
    if (!IsSlotUsed(s)) continue;
    if (n-- == 0) return Take(s, record_id);
  }
  return false;
}

int32_t TSDBSmallRecordPage::CountRecordsBefore(const TSDBRecordID& record_id) const {
  const int32_t to = record_id.RecordNo < records_per_page_ ? record_id.RecordNo
                                                            : records_per_page_;
  int32_t count = 0;
  for (int32_t s = 0; s < to; ++s) count += IsSlotUsed(s) ? 1 : 0;
  return count;
}

}  // namespace sdb
