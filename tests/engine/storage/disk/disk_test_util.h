// Helpers of the database file tests: page contents that tell page and generation apart, a
// raw view of a database file image, and running the test child program.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/core/byte_coding.h"
#include "engine/storage/disk/database_header.h"
#include "engine/storage/disk/disk_page_manager.h"
#include "engine/storage/pages/page_header.h"

namespace sdb::testing {

// A database file image with its identities (drawn at random when a file is made and at each
// commit) zeroed: the images of two files that saw the same changes compare equal.
inline std::vector<uint8_t> WithoutIdentities(std::vector<uint8_t> bytes) {
  if (bytes.size() >= static_cast<size_t>(database_file::kHeaderSize))
    std::fill(bytes.begin() + header_offset::kFileIdentity,
              bytes.begin() + header_offset::kReserved64, 0);
  return bytes;
}

// Data of `size` bytes that differs for every page number and generation.
inline std::vector<uint8_t> PagePattern(int32_t size, int32_t page_no, int32_t generation) {
  std::vector<uint8_t> data(static_cast<size_t>(size));
  uint32_t x = static_cast<uint32_t>(page_no) * 2654435761u + static_cast<uint32_t>(generation) * 40503u + 1;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return data;
}

inline void FillPage(TSDBPage* page, int32_t generation) {
  const auto data = PagePattern(page->GetDataSize(), page->PageNo, generation);
  std::memcpy(page->GetData(), data.data(), data.size());
  page->IsDirty = true;
}

inline bool HasPattern(const TSDBPage* page, int32_t generation) {
  const auto data = PagePattern(page->GetDataSize(), page->PageNo, generation);
  return std::memcmp(page->GetData(), data.data(), data.size()) == 0;
}

// A database file image read whole, seen through its header at `start`.
class RawImage {
 public:
  explicit RawImage(std::vector<uint8_t> bytes, int64_t start = 0)
      : bytes_(std::move(bytes)), start_(start) {
    uint8_t header[database_file::kHeaderSize] = {};
    if (bytes_.size() >= static_cast<size_t>(start_ + database_file::kHeaderSize))
      std::memcpy(header, bytes_.data() + start_, sizeof header);
    header_ = LoadDatabaseHeader(header);
  }

  const TSDBDatabaseHeader& Header() const { return header_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  int32_t PageSize() const { return header_.PageSize; }
  int64_t PageOffset(int32_t page_no) const {
    return start_ + database_file::kPageZeroOffset + static_cast<int64_t>(page_no) * PageSize();
  }
  bool HasPage(int32_t page_no) const {
    return PageOffset(page_no) + PageSize() <= static_cast<int64_t>(bytes_.size());
  }
  // The page's bytes (zero past the end of the file).
  std::vector<uint8_t> Page(int32_t page_no) const {
    std::vector<uint8_t> page(static_cast<size_t>(PageSize()));
    const int64_t offset = PageOffset(page_no);
    for (int32_t i = 0; i < PageSize(); ++i)
      if (offset + i < static_cast<int64_t>(bytes_.size())) page[i] = bytes_[offset + i];
    return page;
  }
  std::vector<uint8_t> PageData(int32_t page_no) const {
    auto page = Page(page_no);
    return {page.begin() + page_header::kSize, page.end()};
  }
  bool PageHasPattern(int32_t page_no, int32_t generation) const {
    return PageData(page_no) == PagePattern(PageSize() - page_header::kSize, page_no, generation);
  }
  int32_t PageVersion(int32_t page_no) const { return PageHeaderVersion(Page(page_no).data()); }
  TSDBPageType PageType(int32_t page_no) const { return PageHeaderType(Page(page_no).data()); }
  // The PFS bit of a page (false when its PFS page is not in the file).
  bool PFSBit(int32_t page_no) const {
    const int64_t interval = 8 * static_cast<int64_t>(PageSize() - page_header::kSize);
    const int64_t pfs = page_no / interval * interval;
    if (!HasPage(static_cast<int32_t>(pfs))) return false;
    const auto data = PageData(static_cast<int32_t>(pfs));
    const int64_t offset = page_no - pfs;
    return (data[offset / 8] >> (offset % 8) & 1) != 0;
  }

 private:
  std::vector<uint8_t> bytes_;
  int64_t start_;
  TSDBDatabaseHeader header_;
};

// The test child program (disk_test_child.cpp), built with the tests.
inline const char* ChildProgram() { return SDB_DISK_TEST_CHILD; }

// A running child with its stdin and stdout on pipes.
class ChildProcess {
 public:
  // Starts the child program with `args`; with `unprivileged` (and root) it first becomes
  // user and group 65534, so that file permissions apply to it.
  ChildProcess(const std::vector<std::string>& args, bool unprivileged = false)
      : ChildProcess(ChildProgram(), args, unprivileged) {}
  // The same with another program built with the tests.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               bool unprivileged = false) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv_strings = args;
    argv_strings.insert(argv_strings.begin(), program);
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(3);
      execv(argv[0], argv.data());
      _exit(4);
    }
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }
  ~ChildProcess() {
    if (to_child_ >= 0) close(to_child_);
    if (from_child_ >= 0) close(from_child_);
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // Sends one byte ("go").
  void Go() {
    const char go = 'g';
    (void)!write(to_child_, &go, 1);
  }
  // Sends `text` as it is.
  void Send(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(to_child_, text.data() + done, text.size() - done);
      if (n <= 0 && errno != EINTR) return;
      if (n > 0) done += static_cast<size_t>(n);
    }
  }
  // Ends the child as a crash would (SIGKILL) and waits for it: its files and locks are gone
  // when this returns.
  void Kill() {
    if (pid_ <= 0 || waited_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    waited_ = true;
  }
  // One line the child wrote, without its end.
  std::string ReadLine() {
    std::string line;
    char c;
    while (read(from_child_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Everything the child writes until it ends, and its exit status (-1 when it did not exit
  // normally).
  std::string ReadAll() {
    std::string text;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(from_child_, buffer, sizeof buffer);
      if (n > 0) {
        text.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    return text;
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  bool waited_ = false;
};

}  // namespace sdb::testing
