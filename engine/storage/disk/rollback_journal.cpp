#include "engine/storage/disk/rollback_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/core/sdb_exception.h"
#include "engine/storage/streams/compression.h"

namespace sdb {

namespace {

constexpr char kMagic[8] = {'S', 'D', 'B', 'J', 'R', 'N', 'L', '1'};
constexpr int kSaltAt = 8;
constexpr int kPageSizeAt = 12;
constexpr int kStartAt = 16;
constexpr int kCountedAt = 24;
constexpr int kOriginalAt = 28;
constexpr int kHeadCrcAt = kOriginalAt + database_file::kHeaderSize;
static_assert(kHeadCrcAt + 4 == TSDBRollbackJournal::kHeadSize);

uint32_t RecordSum(uint32_t salt, const uint8_t* number, const uint8_t* page, int32_t size) {
  return CRC32(CRC32(salt, number, 4), page, size);
}

}  // namespace

std::string TSDBRollbackJournal::PathFor(const std::string& database_file) {
  return database_file + "-journal";
}

TSDBJournalState TSDBRollbackJournal::ParseHead(const uint8_t* bytes, size_t count, int64_t size,
                                                TSDBJournalContent& content) {
  content = TSDBJournalContent{};
  // No bytes, or a head whose magic was cleared when its commit ended: nothing to take back.
  static constexpr char kCleared[8] = {};
  if (size == 0 || (count >= sizeof kCleared && std::memcmp(bytes, kCleared, sizeof kCleared) == 0))
    return TSDBJournalState::kEmpty;
  if (count < static_cast<size_t>(kHeadSize) || std::memcmp(bytes, kMagic, sizeof kMagic) != 0 ||
      LoadLE<uint32_t>(bytes + kHeadCrcAt) != CRC32(0, bytes, kHeadCrcAt))
    return TSDBJournalState::kDamaged;
  content.Salt = LoadLE<uint32_t>(bytes + kSaltAt);
  const uint32_t page_size = LoadLE<uint32_t>(bytes + kPageSizeAt);
  content.DatabaseStart = LoadLE<int64_t>(bytes + kStartAt);
  content.Counted = LoadLE<uint32_t>(bytes + kCountedAt);
  std::memcpy(content.Original, bytes + kOriginalAt, database_file::kHeaderSize);
  if (page_size < 256 || page_size > 65535 || content.DatabaseStart < 0)
    return TSDBJournalState::kDamaged;
  content.PageSize = static_cast<int32_t>(page_size);
  return TSDBJournalState::kSound;
}

TSDBJournalState TSDBRollbackJournal::Parse(const uint8_t* bytes, size_t size,
                                            TSDBJournalContent& content) {
  const TSDBJournalState head_state = ParseHead(bytes, size, static_cast<int64_t>(size), content);
  if (head_state != TSDBJournalState::kSound) return head_state;
  const uint32_t page_size = static_cast<uint32_t>(content.PageSize);
  const uint32_t counted = content.Counted;
  const size_t record = page_size + kRecordExtra;
  // The counted records must all be there: checked before anything is taken for them.
  const size_t body = size - kHeadSize;
  if (counted > body / record) return TSDBJournalState::kDamaged;
  std::unordered_set<int32_t> seen;
  size_t at = kHeadSize;
  for (size_t i = 0; at + record <= size; ++i, at += record) {
    const uint8_t* number = bytes + at;
    const uint8_t* page = number + 4;
    const int32_t page_no = LoadLE<int32_t>(number);
    const bool sound = page_no >= 0 &&
                       LoadLE<uint32_t>(page + page_size) ==
                           RecordSum(content.Salt, number, page, content.PageSize);
    if (!sound) {
      if (i < counted) {
        // A damaged journal vouches for none of its pages.
        content.Pages.clear();
        return TSDBJournalState::kDamaged;
      }
      break;  // the end of the appended records
    }
    // The first copy of a page is what it was before the commit.
    if (!seen.insert(page_no).second) continue;
    content.Pages.push_back({page_no, std::vector<uint8_t>(page, page + page_size)});
  }
  return TSDBJournalState::kSound;
}

TSDBRollbackJournal::TSDBRollbackJournal(platform::FileSystem& file_system)
    : file_system_(file_system) {}

TSDBRollbackJournal::~TSDBRollbackJournal() = default;

bool TSDBRollbackJournal::Open(const std::string& database_file, bool create, bool read_only) {
  Close();
  path_ = PathFor(database_file);
  database_file_ = database_file;
  read_only_ = read_only;
  permissions_taken_.reset();
  open_error_.clear();
  is_link_ = false;
  high_water_ = -1;
  platform::OsError error;
  const platform::OpenAccess access =
      read_only ? platform::OpenAccess::kReadOnly : platform::OpenAccess::kReadWrite;
  // Any user of the file may put a link in the journal's place (the folder is writable by all
  // of them): the journal is never opened, made or given the file's bits through one, or the
  // next commit would write into, and change the mode of, whatever the link leads to.
  // Two processes may both find it missing: a made file is opened again shared, and a make
  // refused because the other one has made it (or has it open) means it exists now.
  for (int attempt = 0; attempt < 3 && handle_ == nullptr; ++attempt) {
    handle_ = file_system_.Open(path_, access, platform::ShareMode::kShared, &error,
                                platform::LinkUse::kRefuse);
    if (handle_ == nullptr && error.code == ELOOP && file_system_.IsLink(path_)) {
      is_link_ = true;
      break;
    }
    if (handle_ != nullptr || !create || read_only || file_system_.Exists(path_)) continue;
    platform::OsError made_error;
    if (auto made = file_system_.Create(path_, &made_error); made != nullptr) {
      // Made with this user's umask: the database file's own bits and group instead, so that
      // every user who may write the file may write its journal.  A file system that cannot
      // (no permissions to set, or a group this user is not in) keeps what it made.
      (void)file_system_.TakePermissionsOf(database_file, *made);
      // The new name must outlast a power cut before the journal can vouch for anything.
      (void)file_system_.SyncFolderOf(path_);
    } else if (made_error.code == ELOOP) {
      // A dangling link: the make would have made a file where it leads.
      error = made_error;
      is_link_ = true;
      break;
    } else if (made_error.code != EBUSY && made_error.code != EEXIST) {
      error = made_error;
      break;
    }
  }
  if (handle_ == nullptr) {
    open_error_ = error.text.empty() ? std::string("not found") : error.text;
    last_error_ = error.code;
    return false;
  }
  return true;
}

void TSDBRollbackJournal::Close() {
  handle_.reset();
  content_ = TSDBJournalContent{};
  held_.clear();
  end_ = 0;
  counted_ = 0;
  pending_.clear();
}

int64_t TSDBRollbackJournal::Size() {
  if (handle_ == nullptr) return 0;
  const int64_t size = handle_->Size();
  if (size < 0) {
    last_error_ = handle_->LastError().code;
    SdbRaiseFmt(Err::kJournalRead, "Cannot get the size of the rollback journal '%s'. ErrorCode:%d. ErrorMessage: %s",
                {path_, handle_->LastError().code, handle_->LastError().text});
  }
  return size;
}

TSDBJournalState TSDBRollbackJournal::ReadHead(TSDBJournalContent& content) {
  content = TSDBJournalContent{};
  const int64_t size = Size();
  uint8_t head[kHeadSize];
  const size_t count = static_cast<size_t>(std::min<int64_t>(size, kHeadSize));
  if (count > 0 && handle_->ReadAt(0, head, count) != count) {
    last_error_ = handle_->LastError().code;
    SdbRaiseFmt(
        Err::kJournalRead,
        "Cannot Read from file: '%s' Position = %d, Count = %d, ErrorCode:%d. ErrorMessage: %s",
        {path_, 0, static_cast<int64_t>(count), handle_->LastError().code,
         handle_->LastError().text});
  }
  return ParseHead(head, count, size, content);
}

std::vector<int32_t> TSDBRollbackJournal::ReadSoundPageNumbers() {
  TSDBJournalContent head;
  if (ReadHead(head) != TSDBJournalState::kSound) return {};
  const int64_t size = Size();
  const size_t record = static_cast<size_t>(head.PageSize) + kRecordExtra;
  std::vector<uint8_t> bytes(record);
  std::vector<int32_t> pages;
  for (int64_t at = kHeadSize; at + static_cast<int64_t>(record) <= size;
       at += static_cast<int64_t>(record)) {
    if (handle_->ReadAt(static_cast<uint64_t>(at), bytes.data(), record) != record) break;
    const int32_t page_no = LoadLE<int32_t>(bytes.data());
    if (page_no >= 0 && LoadLE<uint32_t>(bytes.data() + 4 + head.PageSize) ==
                            RecordSum(head.Salt, bytes.data(), bytes.data() + 4, head.PageSize))
      pages.push_back(page_no);
  }
  return pages;
}

bool TSDBRollbackJournal::CutTo(int64_t bytes) {
  if (handle_ == nullptr) return false;
  if (high_water_ >= 0 && high_water_ <= bytes) return true;
  const int64_t size = handle_->Size();
  if (size < 0) return false;
  if (size > bytes && !handle_->SetSize(bytes)) return false;
  high_water_ = std::min(size, bytes);
  return true;
}

TSDBJournalState TSDBRollbackJournal::Read(TSDBJournalContent& content) {
  const int64_t size = Size();
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0 && handle_->ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) {
    last_error_ = handle_->LastError().code;
    SdbRaiseFmt(Err::kJournalRead,
                "Cannot Read from file: '%s' Position = %d, Count = %d, ErrorCode:%d. ErrorMessage: %s",
                {path_, 0, size, handle_->LastError().code, handle_->LastError().text});
  }
  return Parse(bytes.data(), bytes.size(), content);
}

void TSDBRollbackJournal::Begin(const uint8_t* original, int32_t page_size,
                                int64_t database_start) {
  static thread_local std::mt19937 salts{std::random_device{}()};
  // Not only when the journal is made: the file's mode or group may have been changed since,
  // or the journal made by a build that left it with the umask's bits.  Taken at the first
  // commit after the journal is opened and then at most once a minute: the look at both files
  // at every commit made a single-row commit a fifth slower.
  constexpr auto kPermissionsAgain = std::chrono::minutes(1);
  const auto now = std::chrono::steady_clock::now();
  if (handle_ != nullptr && !read_only_ &&
      (!permissions_taken_ || now - *permissions_taken_ >= kPermissionsAgain)) {
    (void)file_system_.TakePermissionsOf(database_file_, *handle_);
    permissions_taken_ = now;
  }
  content_ = TSDBJournalContent{};
  content_.Salt = salts();
  content_.PageSize = page_size;
  content_.DatabaseStart = database_start;
  std::memcpy(content_.Original, original, database_file::kHeaderSize);
  held_.clear();
  end_ = 0;
  counted_ = 0;
  pending_.clear();
  records_end_ = kHeadSize;
  failed_ = {};
}

namespace {
// The records gathered before one write of the journal.
constexpr size_t kPendingBytes = size_t{256} << 10;
}  // namespace

void TSDBRollbackJournal::Add(int32_t page_no, const uint8_t* bytes) {
  if (!held_.insert(page_no).second) return;
  // The record made in place behind the ones waiting.
  const size_t at = pending_.size();
  pending_.resize(at + static_cast<size_t>(content_.PageSize) + kRecordExtra);
  uint8_t* record = pending_.data() + at;
  StoreLE<int32_t>(record, page_no);
  std::memcpy(record + 4, bytes, static_cast<size_t>(content_.PageSize));
  StoreLE<uint32_t>(record + 4 + content_.PageSize,
                    RecordSum(content_.Salt, record, bytes, content_.PageSize));
  ++counted_;
  if (pending_.size() >= kPendingBytes) (void)WritePending();
}

bool TSDBRollbackJournal::WritePending() {
  if (pending_.empty() || failed_.code != 0) return failed_.code == 0;
  if (handle_ == nullptr) {
    failed_ = {EBADF, "not open"};
    return false;
  }
  if (handle_->WriteAt(static_cast<uint64_t>(records_end_), pending_.data(), pending_.size()) !=
      pending_.size()) {
    failed_ = handle_->LastError();
    if (failed_.code == 0) failed_ = {EIO, "short write"};
    return false;
  }
  records_end_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
  return true;
}

std::vector<uint8_t> TSDBRollbackJournal::Record(int32_t page_no, const uint8_t* bytes) const {
  std::vector<uint8_t> record(static_cast<size_t>(content_.PageSize) + kRecordExtra);
  StoreLE<int32_t>(record.data(), page_no);
  std::memcpy(record.data() + 4, bytes, static_cast<size_t>(content_.PageSize));
  StoreLE<uint32_t>(record.data() + 4 + content_.PageSize,
                    RecordSum(content_.Salt, record.data(), bytes, content_.PageSize));
  return record;
}

void TSDBRollbackJournal::RaiseWrite(const char* what) {
  const platform::OsError error =
      handle_ != nullptr ? handle_->LastError() : platform::OsError{EBADF, "not open"};
  last_error_ = error.code;
  SdbRaiseFmt(Err::kJournalWrite,
              "Cannot %s the rollback journal '%s'. ErrorCode:%d. ErrorMessage: %s",
              {std::string(what), path_, error.code, error.text});
}

void TSDBRollbackJournal::Write(bool durable) {
  if (handle_ == nullptr) RaiseWrite("write");
  if (!WritePending()) {
    last_error_ = failed_.code;
    SdbRaiseFmt(Err::kJournalWrite,
                "Cannot %s the rollback journal '%s'. ErrorCode:%d. ErrorMessage: %s",
                {std::string("write"), path_, failed_.code, failed_.text});
  }
  // The head last: until it is there the records count for nothing.
  uint8_t head[kHeadSize];
  std::memcpy(head, kMagic, sizeof kMagic);
  StoreLE<uint32_t>(head + kSaltAt, content_.Salt);
  StoreLE<uint32_t>(head + kPageSizeAt, static_cast<uint32_t>(content_.PageSize));
  StoreLE<int64_t>(head + kStartAt, content_.DatabaseStart);
  StoreLE<uint32_t>(head + kCountedAt, counted_);
  std::memcpy(head + kOriginalAt, content_.Original, database_file::kHeaderSize);
  StoreLE<uint32_t>(head + kHeadCrcAt, CRC32(0, head, kHeadCrcAt));
  if (handle_->WriteAt(0, head, sizeof head) != sizeof head) RaiseWrite("write");
  end_ = records_end_;
  if (high_water_ >= 0) high_water_ = std::max(high_water_, end_);
  // The journal keeps its size from commit to commit: what an older, longer journal left after
  // the records is skipped (another salt), and a sync with no size change costs no metadata.
  if (durable && !handle_->Flush()) RaiseWrite("sync");
  last_error_ = 0;
}

void TSDBRollbackJournal::Append(int32_t page_no, const uint8_t* bytes, bool durable) {
  if (handle_ == nullptr) RaiseWrite("write");
  if (Holds(page_no)) return;
  const std::vector<uint8_t> record = Record(page_no, bytes);
  if (handle_->WriteAt(static_cast<uint64_t>(end_), record.data(), record.size()) !=
      record.size())
    RaiseWrite("write");
  end_ += static_cast<int64_t>(record.size());
  if (high_water_ >= 0) high_water_ = std::max(high_water_, end_);
  if (durable && !handle_->Flush()) RaiseWrite("sync");
  held_.insert(page_no);
  last_error_ = 0;
}

bool TSDBRollbackJournal::Invalidate() {
  held_.clear();
  content_.Pages.clear();
  end_ = 0;
  counted_ = 0;
  pending_.clear();
  pending_.shrink_to_fit();
  if (handle_ == nullptr) return false;
  // The magic cleared in place: one small write and no size change.
  if (!HeadLive()) return true;
  static constexpr uint8_t kCleared[sizeof kMagic] = {};
  return handle_->WriteAt(0, kCleared, sizeof kCleared) == sizeof kCleared;
}

bool TSDBRollbackJournal::HeadLive() {
  if (handle_ == nullptr) return false;
  char head[sizeof kMagic];
  return handle_->ReadAt(0, head, sizeof head) == sizeof head &&
         std::memcmp(head, kMagic, sizeof kMagic) == 0;
}

}  // namespace sdb
