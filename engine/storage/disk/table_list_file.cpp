/*
 * Reads and writes the table list as one block and answers name lookups from a copy in memory.
 * Find reads the file again before it searches, and the operations that take a table name go
 * through it, so they change a fresh copy. Changes stay in entries_ until Save writes them, and a
 * Load in between replaces them, so each change needs its own Save before the next lookup.
 * OpenFile comes before the reads and writes; CreateFile works on a file object of its own.
 */
#include "engine/storage/disk/table_list_file.h"

#include <cstring>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/pages/page_header.h"
#include "engine/storage/streams/compression.h"

namespace sdb {

namespace {

// Arithmetic instead of the C library, so no locale plays a part: 'a' (97) becomes 'A' (65). Bytes
// of 128 and up fail the range test whether char is signed or not.
char UpperAsciiLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

TSDBTableListEntry TSDBTableListEntry::Load(const uint8_t* bytes) {
  TSDBTableListEntry entry;
  const int32_t length = bytes[0];
  // The length byte is at most 255 and the name starts at offset 1, so the read ends at offset 256
  // at the latest, where the table id begins.
  entry.Name.assign(reinterpret_cast<const char*>(bytes + kNameOffset),
                    static_cast<size_t>(length));
  entry.TableID = LoadLE<int32_t>(bytes + kTableIDOffset);
  entry.MetadataFilePage = LoadLE<int32_t>(bytes + kMetadataOffset);
  entry.MostUpdatedFilePage = LoadLE<int32_t>(bytes + kMostUpdatedOffset);
  entry.LocksFilePage = LoadLE<int32_t>(bytes + kLocksOffset);
  return entry;
}

void TSDBTableListEntry::Store(uint8_t* bytes) const {
  std::memset(bytes, 0, kSize);
  // Cutting first keeps the size within its one byte: a 300-character name goes in as 255, where
  // the uncut size would wrap to 44.
  const std::string_view name = TSDBTableListFile::StoredName(Name);
  bytes[0] = static_cast<uint8_t>(name.size());
  std::memcpy(bytes + kNameOffset, name.data(), name.size());
  StoreLE<int32_t>(bytes + kTableIDOffset, TableID);
  StoreLE<int32_t>(bytes + kMetadataOffset, MetadataFilePage);
  StoreLE<int32_t>(bytes + kMostUpdatedOffset, MostUpdatedFilePage);
  StoreLE<int32_t>(bytes + kLocksOffset, LocksFilePage);
}

TSDBTableListFile::TSDBTableListFile(TSDBDiskPageManager& page_manager)
    : page_manager_(page_manager) {}

TSDBTableListFile::~TSDBTableListFile() { CloseFile(); }

std::string_view TSDBTableListFile::StoredName(std::string_view name) {
  return name.substr(0, TSDBTableListEntry::kMaxNameLength);
}

bool TSDBTableListFile::SameName(std::string_view a, std::string_view b) {
  a = StoredName(a);
  b = StoredName(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAsciiLetter(a[i]) != UpperAsciiLetter(b[i])) return false;
  return true;
}

int32_t TSDBTableListFile::CreateFile() {
  TSDBInternalDBTransactedAccessFile file(page_manager_, ptTableList);
  file.CreateFile(internal_file::kSystemSession);
  return file.FirstPage();
}

void TSDBTableListFile::OpenFile(int32_t first_page) {
  if (file_ != nullptr) SdbRaise(Err::kTableListOpened);
  // Opened through a local pointer, so when OpenFile raises, file_ stays null and the object still
  // counts as closed.
  auto file = std::make_unique<TSDBInternalDBTransactedAccessFile>(page_manager_, ptTableList);
  file->OpenFile(first_page);
  file_ = std::move(file);
}

void TSDBTableListFile::CloseFile() {
  // Nothing is saved here: changes not yet written by Save are dropped with the entries.
  file_.reset();
  entries_.clear();
}

TSDBInternalDBTransactedAccessFile& TSDBTableListFile::File(const char* operation) {
  if (file_ == nullptr)
    SdbRaiseFmt(Err::kInternalFileClosed,
                "Cannot perform this operation (%s) on closed internal file", {operation});
  return *file_;
}

void TSDBTableListFile::Load() {
  TSDBInternalDBTransactedAccessFile& file = File("ReadFile");
  const int32_t count =
      file.GetUncompressedSize(internal_file::kSystemSession) / TSDBTableListEntry::kSize;
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * TSDBTableListEntry::kSize);
  file.ReadFile(internal_file::kSystemSession, bytes.data(), static_cast<int32_t>(bytes.size()));
  // Decoded into a local vector and moved in last, so a failed read leaves entries_ as it was.
  std::vector<TSDBTableListEntry> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    entries.push_back(TSDBTableListEntry::Load(bytes.data() +
                                               static_cast<size_t>(i) * TSDBTableListEntry::kSize));
  entries_ = std::move(entries);
}

void TSDBTableListFile::Save() {
  TSDBInternalDBTransactedAccessFile& file = File("WriteFile");
  std::vector<uint8_t> bytes(entries_.size() * TSDBTableListEntry::kSize);
  for (size_t i = 0; i < entries_.size(); ++i)
    entries_[i].Store(bytes.data() + i * TSDBTableListEntry::kSize);
  file.WriteFile(internal_file::kSystemSession, bytes.data(), 0, kCompAlgNone,
                 static_cast<int32_t>(bytes.size()));
}

int32_t TSDBTableListFile::Find(std::string_view name) {
  // An index from an earlier call may no longer fit after this, since another process may have
  // changed the list.
  Load();
  for (size_t i = 0; i < entries_.size(); ++i)
    if (SameName(entries_[i].Name, name)) return static_cast<int32_t>(i);
  return -1;
}

int32_t TSDBTableListFile::IndexOfTable(std::string_view name) { return Find(name); }

// The three page parameters run opposite to the order of the stored fields and share one type, so
// the compiler cannot catch a swapped pair.
void TSDBTableListFile::AddTable(int32_t table_id, std::string_view name, int32_t locks_file_page,
                                 int32_t most_updated_file_page, int32_t metadata_file_page) {
  if (Find(name) != -1)
    SdbRaiseFmt(Err::kTableListNameExists, "Cannot create table. Table '%s' already exists", {name});
  TSDBTableListEntry entry;
  entry.Name = std::string(StoredName(name));
  entry.TableID = table_id;
  entry.MetadataFilePage = metadata_file_page;
  entry.MostUpdatedFilePage = most_updated_file_page;
  entry.LocksFilePage = locks_file_page;
  entries_.push_back(std::move(entry));
}

void TSDBTableListFile::FindTable(std::string_view name, int32_t& table_id,
                                  int32_t& locks_file_page, int32_t& most_updated_file_page,
                                  int32_t& metadata_file_page) {
  const int32_t index = Find(name);
  if (index == -1) SdbRaiseFmt(Err::kTableNotExistsFind, "Table '%s' not exists.", {name});
  const TSDBTableListEntry& entry = entries_[static_cast<size_t>(index)];
  table_id = entry.TableID;
  locks_file_page = entry.LocksFilePage;
  most_updated_file_page = entry.MostUpdatedFilePage;
  metadata_file_page = entry.MetadataFilePage;
}

void TSDBTableListFile::DeleteTable(std::string_view name) {
  const int32_t index = Find(name);
  if (index == -1) SdbRaiseFmt(Err::kTableNotExistsDelete, "Table '%s' not exists.", {name});
  entries_.erase(entries_.begin() + index);
}

void TSDBTableListFile::RenameTable(std::string_view name, std::string_view new_name) {
  const int32_t index = Find(name);
  if (index == -1) SdbRaiseFmt(Err::kTableNotExistsRename, "Table '%s' not exists.", {name});
  entries_[static_cast<size_t>(index)].Name = std::string(StoredName(new_name));
}

void TSDBTableListFile::ExchangeNames(std::string_view name, std::string_view other_name) {
  const int32_t index = Find(name);
  if (index == -1) SdbRaiseFmt(Err::kTableNotExistsRename, "Table '%s' not exists.", {name});
  int32_t other = -1;
  // Searches the entries Find just read instead of calling it again: a second read could bring a
  // changed list and leave index pointing at another entry.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (SameName(entries_[i].Name, other_name)) other = static_cast<int32_t>(i);
  if (other == -1) SdbRaiseFmt(Err::kTableNotExistsRename, "Table '%s' not exists.", {other_name});
  // Only the names change places; ids and file pages stay. With A at id 1 and B at id 2, A then
  // names id 2 and B names id 1.
  std::swap(entries_[static_cast<size_t>(index)].Name, entries_[static_cast<size_t>(other)].Name);
}

void TSDBTableListFile::ListTables(std::vector<std::string>& list) {
  Load();
  // Cleared only after Load has succeeded, so a failed read leaves the caller's list alone.
  list.clear();
  for (const TSDBTableListEntry& entry : entries_) list.push_back(entry.Name);
}

}  // namespace sdb
