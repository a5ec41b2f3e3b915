// TSDBTableListFile: the list of the tables of a database.
//
// A transacted internal file (internal_file.h) of page type 6, uncompressed, whose content is
// a packed array of 272-byte entries:
//
//   offset  size  field
//        0     1  name length (0..255)
//        1   255  table name, 8-bit characters (code page 874); bytes after the length zero
//      256     4  table id (an object id), signed
//      260     4  first page of the table's metadata file (page type 8)
//      264     4  first page of the table's most-updated state file (page type 9)
//      268     4  first page of the table's lock file (page type 7), its lock id
//
// Names are at most 255 characters: longer names are cut to 255 before they are stored and
// before they are compared.  They are unique ignoring the case of the letters a..z only
// (Thai letters and every other byte compare exactly).
//
// Several processes change the list.  Every operation that finds or changes an entry
// (IndexOfTable, TableExists, FindTable, AddTable, DeleteTable, RenameTable, ListTables) first
// reads the list again from the file, so it sees the tables others created, dropped or renamed
// since.  A change is made in memory; the caller saves it (Save) and applies session -2's page
// changes while it still holds the database's tables lock, which it takes around the whole
// sequence: otherwise two processes could each save a list without the other's change.
//
// Not thread-safe: used under the database object's lock.  Page changes belong to session -2.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/disk/internal_file.h"

namespace sdb {

class TSDBDiskPageManager;

struct TSDBTableListEntry {
  static constexpr int32_t kSize = 272;
  static constexpr int32_t kMaxNameLength = 255;
  static constexpr int32_t kNameOffset = 1;
  static constexpr int32_t kTableIDOffset = 256;
  static constexpr int32_t kMetadataOffset = 260;
  static constexpr int32_t kMostUpdatedOffset = 264;
  static constexpr int32_t kLocksOffset = 268;

  std::string Name;  // at most kMaxNameLength bytes
  int32_t TableID = 0;
  int32_t MetadataFilePage = -1;
  int32_t MostUpdatedFilePage = -1;
  int32_t LocksFilePage = -1;

  static TSDBTableListEntry Load(const uint8_t* bytes);
  void Store(uint8_t* bytes) const;
};

class TSDBTableListFile {
 public:
  // Closed.  `page_manager` is borrowed and must outlive the object.
  explicit TSDBTableListFile(TSDBDiskPageManager& page_manager);
  ~TSDBTableListFile();
  TSDBTableListFile(const TSDBTableListFile&) = delete;
  TSDBTableListFile& operator=(const TSDBTableListFile&) = delete;

  // Creates an empty list file for session -2 and answers its first page; the object stays
  // closed.
  int32_t CreateFile();
  // Raises kTableListOpened when a file is open.
  void OpenFile(int32_t first_page);
  void CloseFile();
  bool IsOpen() const { return file_ != nullptr; }

  // Reads every entry from the file (as session -2 sees it).  Raises kInternalFileClosed on a
  // closed object, and what reading the internal file raises.
  void Load();
  // Writes every entry, uncompressed, for session -2.
  void Save();

  // The entries as last read or changed.
  const std::vector<TSDBTableListEntry>& Entries() const { return entries_; }

  // The index of the table named `name` (see the name rules above); -1 when there is none.
  int32_t IndexOfTable(std::string_view name);
  bool TableExists(std::string_view name) { return IndexOfTable(name) != -1; }
  // Appends an entry.  Raises kTableListNameExists when the name is taken.
  void AddTable(int32_t table_id, std::string_view name, int32_t locks_file_page,
                int32_t most_updated_file_page, int32_t metadata_file_page);
  // Raises kTableNotExistsFind when there is no such table.
  void FindTable(std::string_view name, int32_t& table_id, int32_t& locks_file_page,
                 int32_t& most_updated_file_page, int32_t& metadata_file_page);
  // Removes the entry; those after it move up.  Raises kTableNotExistsDelete.
  void DeleteTable(std::string_view name);
  // Gives the entry `new_name`.  Raises kTableNotExistsRename.  The new name is not checked
  // against the other entries: the caller refuses a name that is taken.
  void RenameTable(std::string_view name, std::string_view new_name);
  // Every table name in list order, read from the file now.
  void ListTables(std::vector<std::string>& list);

  // A name as stored: cut to kMaxNameLength.
  static std::string_view StoredName(std::string_view name);
  // Whether two names name one table.
  static bool SameName(std::string_view a, std::string_view b);

 private:
  TSDBInternalDBTransactedAccessFile& File(const char* operation);
  // Load, then the index of `name` among the entries read.
  int32_t Find(std::string_view name);

  TSDBDiskPageManager& page_manager_;
  std::unique_ptr<TSDBInternalDBTransactedAccessFile> file_;  // null while closed
  std::vector<TSDBTableListEntry> entries_;
};

}  // namespace sdb
