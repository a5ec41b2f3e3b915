/*
 * Keeps the directory as a vector of entries and moves it to and from an internal file as one
 * packed block of bytes. Load replaces the vector with the file's content, AddEntry and FindEntry
 * work on the vector alone, and Save writes the whole vector back, so an added entry reaches the
 * file only with the next Save. CreateFile or Load comes before Save, since they give file_ its
 * page.
 */
#include "engine/storage/disk/system_directory.h"

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/streams/compression.h"

namespace sdb {

TSDBSystemDirectory::TSDBSystemDirectory(TSDBDiskPageManager& page_manager)
    : page_manager_(page_manager), file_(page_manager, ptFileSystemDirectory) {}

void TSDBSystemDirectory::CreateFile() {
  file_.CreateFile(internal_file::kSystemSession);
  const int32_t page_no = file_.FirstPage();
  if (page_no != kPageNo) {
    page_manager_.RemovePage(internal_file::kSystemSession, page_no);
    file_.CloseFile();
    SdbRaiseFmt(Err::kSystemDirectoryPageNo,
                "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.",
                {kPageNo, page_no});
  }
}

void TSDBSystemDirectory::Load() {
  file_.OpenFile(kPageNo);
  // Whole entries only: 13 bytes give a count of 2, and the 3 bytes left over are not read.
  const int32_t count =
      file_.GetUncompressedSize(internal_file::kSystemSession) / TSDBSystemDirectoryEntry::kSize;
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * TSDBSystemDirectoryEntry::kSize);
  file_.ReadFile(internal_file::kSystemSession, bytes.data(), static_cast<int32_t>(bytes.size()));
  entries_.clear();
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes.data() + static_cast<size_t>(i) * TSDBSystemDirectoryEntry::kSize;
    // The type byte is not checked, so a value outside the enum is kept and goes back unchanged
    // with Save.
    entries_.push_back({static_cast<TSDBSystemFileType>(entry[0]),
                        LoadLE<int32_t>(entry + TSDBSystemDirectoryEntry::kFirstPageOffset)});
  }
}

void TSDBSystemDirectory::Save() {
  std::vector<uint8_t> bytes(entries_.size() * TSDBSystemDirectoryEntry::kSize);
  for (size_t i = 0; i < entries_.size(); ++i) {
    uint8_t* entry = bytes.data() + i * TSDBSystemDirectoryEntry::kSize;
    entry[0] = static_cast<uint8_t>(entries_[i].EntryType);
    StoreLE<int32_t>(entry + TSDBSystemDirectoryEntry::kFirstPageOffset, entries_[i].FirstPage);
  }
  file_.WriteFile(internal_file::kSystemSession, bytes.data(), 0, kCompAlgNone,
                  static_cast<int32_t>(bytes.size()));
}

void TSDBSystemDirectory::AddEntry(TSDBSystemFileType type, int32_t first_page) {
  // Adds without looking for an entry of the same type; FindEntry would go on answering the
  // earlier one.
  entries_.push_back({type, first_page});
}

int32_t TSDBSystemDirectory::FindEntry(TSDBSystemFileType type) const {
  for (const TSDBSystemDirectoryEntry& entry : entries_)
    if (entry.EntryType == type) return entry.FirstPage;
  return -1;
}

}  // namespace sdb
