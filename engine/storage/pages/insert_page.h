// TSDBInsertPage: the page one new item (a record, a small large value) is written into: a
// page with room that the caller found, else a page added for the item.
//
// Until Keep, its end undoes the choice: the page goes back (PutPage), and a page added for
// the item is removed again, since nothing names it yet and a later commit would keep it. The
// failures of both are dropped: the insert's own failure is the one its caller must see. The
// item's own undo (a slot taken, an entry added) comes before, while the page is still held.
//
// Takes the page and gives it back; raises what TSDBPageManager::AddPage raises (then nothing
// was added) and, in Keep, what PutPage raises.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/platform/drop_failure.h"
#include "engine/storage/pages/page_manager.h"

namespace sdb {

class TSDBInsertPage {
 public:
  // `found`: the page with room, held; when it holds none, a new page of `page_type` is added.
  TSDBInsertPage(TSDBPageManager& manager, int32_t session_id, TSDBPageGuard found,
                 TSDBPageType page_type)
      : manager_(manager), session_id_(session_id), guard_(std::move(found)) {
    if (!guard_) {
      guard_ = TSDBPageGuard::Add(manager_, session_id_, page_type);
      added_ = true;
    }
    page_no_ = guard_->PageNo;
  }
  ~TSDBInsertPage() {
    if (kept_) return;
    guard_.Reset();
    if (added_) DropFailure([&] { manager_.RemovePage(session_id_, page_no_); });
  }
  TSDBInsertPage(const TSDBInsertPage&) = delete;
  TSDBInsertPage& operator=(const TSDBInsertPage&) = delete;

  TSDBPage* get() const { return guard_.get(); }
  TSDBPage* operator->() const { return guard_.get(); }
  int32_t PageNo() const { return page_no_; }
  // Whether the page was added for the item (it then still needs its header filled).
  bool Added() const { return added_; }

  // The item is stored and named: the page stays, and goes back now.
  void Keep() {
    kept_ = true;
    guard_.Release();
  }

 private:
  TSDBPageManager& manager_;
  int32_t session_id_;
  TSDBPageGuard guard_;
  int32_t page_no_ = -1;
  bool added_ = false;
  bool kept_ = false;
};

}  // namespace sdb
