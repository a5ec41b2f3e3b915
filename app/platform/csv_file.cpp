#include "app/platform/csv_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/platform/platform_messages.h"

namespace sdb::app {

namespace {

[[noreturn]] void Refuse(const std::filesystem::path& path, const QString& reason) {
  throw std::runtime_error(QString::fromUtf8(kMsgCannotWriteFile)
                               .arg(QString::fromStdString(path.string()), reason)
                               .toStdString());
}

QString SystemReason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

bool IsLink(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

[[noreturn]] void RefuseLink(const std::filesystem::path& path, const std::filesystem::path& link) {
  Refuse(path, QString::fromUtf8(kMsgWorkFileIsLink).arg(QString::fromStdString(link.string())));
}

// Every byte of `bytes` into `fd`; false with errno on failure.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string CsvField(std::string_view value) {
  std::string field = "\"";
  for (char ch : value) {
    if (ch == '"') field += '"';
    field += ch;
  }
  field += '"';
  return field;
}

void WriteFileReplacing(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  // The data folder is writable by every user of the program: anyone may put a link in the work
  // file's place, and writing through it would send the text into whatever it leads to.  So the
  // work file is made new by this call (O_EXCL, never through a link): a plain one an export cut
  // short left behind is removed first; a link is left alone and refused.
  if (IsLink(temp)) RefuseLink(path, temp);
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) Refuse(path, SystemReason(errno));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int code = errno;
    if (IsLink(temp)) RefuseLink(path, temp);
    Refuse(path, SystemReason(code));
  }
  const bool written = WriteAll(fd, bytes);
  const int write_error = errno;
  if (::close(fd) != 0 || !written) {
    const int code = written ? errno : write_error;
    ::unlink(temp.c_str());
    Refuse(path, SystemReason(code));
  }
  // The rename puts the file in the final name's place: a link there is replaced, not followed.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    Refuse(path, SystemReason(code));
  }
}

}  // namespace sdb::app
