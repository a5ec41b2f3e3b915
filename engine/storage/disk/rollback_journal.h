// TSDBRollbackJournal: the file beside a database file ("data.sdb" -> "data.sdb-journal") that
// holds, while a commit writes pages in place, what those pages were before it, so that a
// commit cut short (a killed process, a power cut, a full disk) can be taken back whole.
//
// Layout (little-endian).  Head, kHeadSize bytes:
//
//   offset  size  field
//        0     8  Magic          "SDBJRNL1"
//        8     4  Salt           random per commit; seeds every record's check sum
//       12     4  PageSize       P, 256..65535
//       16     8  DatabaseStart  where the database lies in its file
//       24     4  Counted        records written with the head (each must be whole and sound)
//       28    76  Original       the database file header as it was before the commit (clean)
//      104     4  HeadCrc        CRC32 of bytes 0..103
//
// then records of 4 + P + 4 bytes: the page number (int32), the page as the file held it
// (encrypted pages stay encrypted) and CRC32 seeded with the salt over number and page.  After
// the counted records may follow records appended one by one during the commit; they end at
// the first one that is not whole or whose sum fails (an append cut short, or bytes of an older
// journal: their sums were seeded with another salt).
//
// A journal of 0 bytes, or whose magic is cleared (a commit ended), is empty.  The journal is
// never the truth on its own: the page manager decides from the database header whether it
// belongs to a commit that never finished (disk_page_manager.h); the Original header holds the
// file's identity and change identity (database_header.h), which tell it another file's or
// another copy's journal.
//
// A journal made here takes the database file's permission bits and group (a folder that a
// group of users shares needs a journal that each of them may write).  A symbolic link in the
// journal's place is never followed: the journal is then refused (IsLink).
//
// Errors are ESDBException: kJournalOpen, kJournalWrite, kJournalRead with the file's name and
// the system's error.  Not thread-safe: used under the page manager's database lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/platform/file_system.h"
#include "engine/storage/disk/database_header.h"

namespace sdb {

struct TSDBJournalContent {
  uint32_t Salt = 0;
  int32_t PageSize = 0;
  int64_t DatabaseStart = 0;
  uint32_t Counted = 0;  // records written with the head
  uint8_t Original[database_file::kHeaderSize] = {};
  struct Page {
    int32_t PageNo = 0;
    std::vector<uint8_t> Bytes;  // P bytes
  };
  std::vector<Page> Pages;  // in the order written; a page appears once
};

enum class TSDBJournalState {
  kEmpty,    // no bytes
  kSound,    // a head and its counted records, all sound
  kDamaged,  // bytes that are no journal a commit wrote whole
};

class TSDBRollbackJournal {
 public:
  static constexpr int32_t kHeadSize = 108;
  static constexpr int32_t kRecordExtra = 8;  // page number and check sum

  // The journal's name beside `database_file`.
  static std::string PathFor(const std::string& database_file);
  // Reads `size` stored bytes; never fails beyond answering kDamaged, and takes no more memory
  // than the bytes hold.
  static TSDBJournalState Parse(const uint8_t* bytes, size_t size, TSDBJournalContent& content);

  // `file_system` is borrowed and must outlive the journal.
  explicit TSDBRollbackJournal(platform::FileSystem& file_system);
  ~TSDBRollbackJournal();
  TSDBRollbackJournal(const TSDBRollbackJournal&) = delete;
  TSDBRollbackJournal& operator=(const TSDBRollbackJournal&) = delete;

  // Opens the journal of `database_file` for reading and writing (`read_only`: for reading
  // only), shared; with `create` it is made (empty) when missing, with the database file's
  // permission bits and group.  False, nothing open, when it is missing and not to be made, or
  // cannot be opened or made (OpenError tells).
  bool Open(const std::string& database_file, bool create, bool read_only = false);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  const std::string& OpenError() const { return open_error_; }
  // True when the last Open was refused because a symbolic link holds the journal's name
  // (the journal is never opened or made through one).
  bool IsLink() const { return is_link_; }
  const std::string& Path() const { return path_; }

  // Bytes held; 0 when not open.  Raises kJournalRead when the size cannot be had.
  int64_t Size();
  // The whole journal read and parsed.  Raises kJournalRead when it cannot be read.
  TSDBJournalState Read(TSDBJournalContent& content);
  // Only the head read and checked (no records: Pages stays empty); kSound for a sound head
  // whatever follows it.  Raises kJournalRead.
  TSDBJournalState ReadHead(TSDBJournalContent& content);
  // The page numbers of the records that are whole and sound under a sound head, counted or
  // not, also in a journal damaged or cut further on (what a repair can still learn from it);
  // none without a sound head.  Raises kJournalRead.
  std::vector<int32_t> ReadSoundPageNumbers();
  // Cuts the journal to `bytes` when it holds more (one look at its size, which is skipped
  // while what this object wrote stays below `bytes` since it last looked).  False when the
  // size could not be had or set.
  bool CutTo(int64_t bytes);

  // --- Writing a commit's journal ---
  // Starts a commit's journal: `original` is the clean database header, 76 bytes.  The journal
  // takes the database file's permission bits and group again first (a journal an earlier
  // build made with its user's umask would otherwise keep every other user of the group from
  // saving); a system that refuses (this user does not own the journal) keeps what it has.
  void Begin(const uint8_t* original, int32_t page_size, int64_t database_start);
  // A page as the file holds it (P bytes), before it is first overwritten; a page already
  // held is left as it is.  The records go to the file behind the place of the head a few
  // at a time (a commit of many pages keeps no copy of them in memory); a write that fails
  // here is raised by Write.  Until Write the head is not there, so they count for nothing.
  void Add(int32_t page_no, const uint8_t* bytes);
  bool Holds(int32_t page_no) const { return held_.count(page_no) != 0; }
  // Writes the records still waiting, then the head from offset 0, and syncs when `durable`.
  // What an older journal left after the records is not cut (it reads as no record: another
  // salt).  Raises kJournalWrite.
  void Write(bool durable);
  // After Write: one more page, appended and synced (when `durable`) before the caller
  // overwrites it.  Raises kJournalWrite.
  void Append(int32_t page_no, const uint8_t* bytes, bool durable);
  // Empties the journal: its magic is cleared in place (the size stays); no sync.  Answers
  // false when that failed (the journal then stays, which the page manager tells apart from a
  // live one by the database header).
  bool Invalidate();
  // Whether the journal begins with a head's magic (one read of 8 bytes): false for an empty
  // or emptied journal, and when not open.
  bool HeadLive();
  // The system's error code of the last failed call (0 after a success).
  int LastErrorCode() const { return last_error_; }

 private:
  // The head among the first `count` of a journal's `size` bytes.
  static TSDBJournalState ParseHead(const uint8_t* bytes, size_t count, int64_t size,
                                    TSDBJournalContent& content);
  std::vector<uint8_t> Record(int32_t page_no, const uint8_t* bytes) const;
  // Writes the records gathered in pending_ behind those written before; false on failure
  // (last_error_ and failed_ tell).
  bool WritePending();
  [[noreturn]] void RaiseWrite(const char* what);

  platform::FileSystem& file_system_;
  std::unique_ptr<platform::FileHandle> handle_;
  std::string path_;
  std::string database_file_;  // whose permissions the journal follows
  bool read_only_ = false;
  // When the journal last took the database file's permissions (Begin); none since Open.
  std::optional<std::chrono::steady_clock::time_point> permissions_taken_;
  std::string open_error_;
  bool is_link_ = false;
  TSDBJournalContent content_;
  std::unordered_set<int32_t> held_;
  int64_t end_ = 0;  // bytes written since Begin
  // Records added since Begin, and those of them not yet written (a few at most).
  uint32_t counted_ = 0;
  std::vector<uint8_t> pending_;
  int64_t records_end_ = 0;   // where the next pending record goes
  int64_t high_water_ = -1;   // the size at the last look or cut, raised by writes; -1 unknown
  platform::OsError failed_;  // a record write that failed before Write (code 0: none)
  int last_error_ = 0;
};

}  // namespace sdb
