// TSDBSystemDirectory: the database's directory of its system files, always at page 2.
//
// A transacted internal file (internal_file.h) of page type 4 whose first page must be page 2,
// the first page a new database hands out; every other system file is found from it.  Its
// content is a packed array of 5-byte entries:
//
//   offset  size  field
//        0     1  entry type (TSDBSystemFileType)
//        1     4  first page of that internal file, signed
//
// Not thread-safe: used under the database object's lock.  Its page changes belong to the
// system session -2.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/disk/internal_file.h"

namespace sdb {

class TSDBDiskPageManager;

enum class TSDBSystemFileType : uint8_t {
  kTableList = 1,
  kSessionsFile = 2,
};

struct TSDBSystemDirectoryEntry {
  static constexpr int32_t kSize = 5;
  static constexpr int32_t kFirstPageOffset = 1;

  TSDBSystemFileType EntryType;
  int32_t FirstPage;
};

class TSDBSystemDirectory {
 public:
  static constexpr int32_t kPageNo = 2;

  // No entries, no file.  `page_manager` is borrowed and must outlive the directory.
  explicit TSDBSystemDirectory(TSDBDiskPageManager& page_manager);
  TSDBSystemDirectory(const TSDBSystemDirectory&) = delete;
  TSDBSystemDirectory& operator=(const TSDBSystemDirectory&) = delete;

  // Creates the empty directory file for session -2 in a new database.  Raises
  // kSystemDirectoryPageNo when its page is not page 2 (the new page is given back again and
  // the directory stays closed), and what the page manager raises.
  void CreateFile();
  // Opens page 2 and reads every entry.  Raises what reading the internal file raises.
  void Load();
  // Writes every entry, uncompressed, for session -2.
  void Save();

  void AddEntry(TSDBSystemFileType type, int32_t first_page);
  // The first page of the first entry of `type`; -1 when there is none.
  int32_t FindEntry(TSDBSystemFileType type) const;
  const std::vector<TSDBSystemDirectoryEntry>& Entries() const { return entries_; }

 private:
  TSDBDiskPageManager& page_manager_;
  TSDBInternalDBTransactedAccessFile file_;
  std::vector<TSDBSystemDirectoryEntry> entries_;
};

}  // namespace sdb
