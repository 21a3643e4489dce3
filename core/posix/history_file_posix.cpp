#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "core/history_file.h"
#include "core/history_format.h"

namespace ventiq::history {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

int OpenForAppend(const std::string& file) { return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); }

bool SizeOf(const Descriptor& descriptor, std::uint64_t& size) {
  struct stat status {};
  if (descriptor.Get() < 0 || ::fstat(descriptor.Get(), &status) != 0) return false;
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

std::optional<std::string> ReadWhole(const Descriptor& file) {
  struct stat status {};
  if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0) return std::nullopt;
  std::uint64_t length = static_cast<std::uint64_t>(status.st_size);
  if (length > kLargestHistoryRead) {
    ::lseek(file.Get(), static_cast<off_t>(length - kLargestHistoryRead), SEEK_SET);
    length = kLargestHistoryRead;
  }
  std::string bytes(static_cast<std::size_t>(length), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t read = ::read(file.Get(), bytes.data() + filled, bytes.size() - filled);
    if (read <= 0) break;
    filled += static_cast<std::size_t>(read);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

// An advisory lock on the folder itself, so that no file is added to it.
HistoryFolderLock::HistoryFolderLock(std::string_view folder, std::uint32_t waitMilliseconds) {
  constexpr std::uint32_t kPollMilliseconds = 5;
  const int descriptor = ::open(std::string(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    acquired_ = true;
    return;
  }
  lock_ = static_cast<std::uintptr_t>(descriptor) + 1;
  for (std::uint32_t waited = 0;; waited += kPollMilliseconds) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      held_ = acquired_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      acquired_ = true;
      return;
    }
    if (waited >= waitMilliseconds) return;
    ::usleep(kPollMilliseconds * 1000);
  }
}

HistoryFolderLock::~HistoryFolderLock() {
  if (lock_ == 0) return;
  const int descriptor = static_cast<int>(lock_ - 1);
  if (held_) ::flock(descriptor, LOCK_UN);
  ::close(descriptor);
}

LocalTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     static_cast<int>(local.tm_gmtoff / 60)};
}

bool AppendHistory(std::string_view folder, const HistoryAppend& append, std::uint32_t waitMilliseconds) {
  if (folder.empty()) return false;
  const std::string base(folder);
  if (::mkdir(base.c_str(), 0755) != 0 && errno != EEXIST) return false;
  const HistoryFolderLock lock(folder, waitMilliseconds);
  if (!lock.Acquired()) return false;
  const std::string file = base + "/" + std::string(kFileName);
  std::optional<Descriptor> descriptor;
  descriptor.emplace(OpenForAppend(file));
  std::uint64_t size = 0;
  if (!SizeOf(*descriptor, size)) return false;
  if (size > 0 && size + append.waiting.size() + append.rows.size() > kRotateBytes) {
    descriptor.reset();
    const std::string rotated = base + "/" + std::string(kRotatedFileName);
    std::rename(file.c_str(), rotated.c_str());
    descriptor.emplace(OpenForAppend(file));
    if (!SizeOf(*descriptor, size)) return false;
  }
  std::string text;
  if (size == 0) text.append(kHeader).append("\r\n");
  text.append(append.waiting).append(size == 0 ? append.state : append.rows);
  const ssize_t written = ::write(descriptor->Get(), text.data(), text.size());
  if (written == static_cast<ssize_t>(text.size())) return true;
  // A disk that filled up mid-write: take the piece back, so that no partial
  // line is read as data or glued to the next row.
  if (written > 0 && ::ftruncate(descriptor->Get(), static_cast<off_t>(size)) != 0) return false;
  return false;
}

HistoryFiles ReadHistoryFiles(std::string_view folder, std::uint32_t waitMilliseconds) {
  const std::string base(folder);
  std::optional<Descriptor> rotated;
  std::optional<Descriptor> current;
  {
    const HistoryFolderLock lock(folder, waitMilliseconds);
    rotated.emplace(::open((base + "/" + std::string(kRotatedFileName)).c_str(), O_RDONLY | O_CLOEXEC));
    current.emplace(::open((base + "/" + std::string(kFileName)).c_str(), O_RDONLY | O_CLOEXEC));
  }
  return {ReadWhole(*rotated), ReadWhole(*current)};
}

}  // namespace ventiq::history
