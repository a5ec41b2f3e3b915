// A disk table's record and large-value managers on a real database file, with what the
// table object keeps for them between opens (the two page index roots in its metadata, the
// state values in its state block), so that they can be tested before the table object
// exists.  Reopen closes the file and builds everything again from what was kept.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/file_system.h"
#include "engine/storage/core/field_def.h"
#include "engine/storage/disk/disk_blob_manager.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/disk/disk_record_manager.h"
#include "engine/storage/disk/free_space_manager.h"
#include "engine/storage/streams/memory_stream.h"
#include "engine/storage/table/base_field_manager.h"
#include "tests/engine/platform/file_test_util.h"
#include "tests/engine/storage/table/table_test_util.h"

namespace sdb::testing {

class FakeFreeSpaceFlag : public ISDBFreeSpaceFlag {
 public:
  bool GetFreeSpaceFlag() override { return value; }
  bool value = false;
};

class DiskRecordsHarness {
 public:
  static constexpr int32_t kSession = 1;
  static constexpr int32_t kTableID = 77;

  // A new database file of `page_size` pages holding a table of `fields` (added with
  // table_test::AddField), its page indexes created and committed.
  explicit DiskRecordsHarness(const std::function<void(TSDBFieldDefs&)>& fields,
                              int32_t page_size = 4096,
                              platform::FileSystem& file_system = platform::DefaultFileSystem())
      : file_system_(file_system), path_(folder_ / "data.sdb") {
    pages_ = std::make_unique<TSDBDiskPageManager>(file_system_);
    pages_->CreateDatabaseFile(path_, {}, 8, page_size);
    pages_->SetDurableCommit(false);
    fields_ = std::make_unique<TSDBBaseFieldManager>(nullptr);
    fields(fields_->FieldDefs);
    MakeManagers();
    records_->CreatePageIndex();
    if (blobs_->HasBlobFields()) blobs_->CreatePageIndex();
    pages_->ApplyChanges(-2);
    Keep();
  }
  ~DiskRecordsHarness() { DropManagers(); }

  TSDBDiskPageManager& Pages() { return *pages_; }
  TSDBDiskRecordManager& Records() { return *records_; }
  TSDBDiskBlobManager& Blobs() { return *blobs_; }
  TSDBBaseFieldManager& FieldManager() { return *fields_; }
  TSDBFieldDefs& Fields() { return fields_->FieldDefs; }
  FakeFreeSpaceFlag& FreeSpaceFlag() { return flag_; }
  const std::string& Path() const { return path_; }

  // A record buffer with every field NULL.
  std::vector<uint8_t> NewBuffer() const {
    std::vector<uint8_t> buffer(static_cast<size_t>(fields_->FieldDefs.GetRecordSize()), 0);
    const int32_t flags = GetNullFlagsSize(fields_->FieldDefs.GetCount());
    std::memset(buffer.data(), 0xFF, static_cast<size_t>(flags));
    return buffer;
  }

  // The session's page changes applied, and the roots and state kept as the table would.
  void Commit(int32_t session = kSession) {
    pages_->ApplyChanges(session);
    Keep();
  }

  // Closes the file and opens it again with new managers, loaded from what was kept.
  void Reopen() {
    DropManagers();
    pages_.reset();
    pages_ = std::make_unique<TSDBDiskPageManager>(file_system_);
    bool multi_user = false, needs_repair = false, read_only = false;
    pages_->OpenDatabaseFile(path_, {}, multi_user, false, needs_repair, read_only);
    pages_->SetDurableCommit(false);
    MakeManagers();
    metadata_.SetPosition(0);
    records_->LoadFromStream(metadata_);
    blobs_->LoadFromStream(metadata_);
    int32_t offset = 0;
    records_->ReadState(state_.data(), static_cast<int32_t>(state_.size()), offset);
  }

  // Pages marked used in the file's free-space map.
  std::vector<int32_t> UsedPages() {
    std::vector<int32_t> used;
    const int32_t count = pages_->GetPageCount();
    for (int32_t p = 0; p < count; ++p)
      if (pages_->FreeSpaceManager().IsPageUsed(p)) used.push_back(p);
    return used;
  }

  // Every record in storage order, as stored records.
  std::vector<std::vector<uint8_t>> StoredRecords(int32_t session = kSession) {
    std::vector<std::vector<uint8_t>> out;
    auto buffer = NewBuffer();
    TSDBGetRecordRequest request;
    request.BOF = true;
    request.Mode = grmNext;
    request.Buffer = buffer.data();
    for (;;) {
      records_->GetRecord(session, request);
      if (request.Result != grrRecord) break;
      out.push_back(buffer);
    }
    return out;
  }

 private:
  void MakeManagers() {
    records_ = std::make_unique<TSDBDiskRecordManager>(pages_.get(), kTableID, fields_.get(),
                                                       &flag_);
    records_->SetRecordSizes(fields_->FieldDefs.GetRecordSize(),
                             fields_->FieldDefs.GetStoredRecordSize(),
                             fields_->FieldDefs.GetCount());
    blobs_ = std::make_unique<TSDBDiskBlobManager>(pages_.get(), fields_.get(), records_.get());
  }
  void DropManagers() {
    blobs_.reset();
    records_.reset();
  }
  void Keep() {
    metadata_.SetSize(0);
    records_->SaveToStream(metadata_);
    blobs_->SaveToStream(metadata_);
    state_.assign(TSDBDiskRecordManager::kStateSize, 0);
    int32_t offset = 0;
    records_->WriteState(state_.data(), offset);
  }

  platform::FileSystem& file_system_;
  platform::ScratchFolder folder_;
  std::string path_;
  FakeFreeSpaceFlag flag_;
  std::unique_ptr<TSDBDiskPageManager> pages_;
  std::unique_ptr<TSDBBaseFieldManager> fields_;
  std::unique_ptr<TSDBDiskRecordManager> records_;
  std::unique_ptr<TSDBDiskBlobManager> blobs_;
  TSDBMemoryStream metadata_;          // the two page index roots
  std::vector<uint8_t> state_;         // change counter and record count
};

}  // namespace sdb::testing
