#include <fcntl.h>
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

}  // namespace

LocalTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     static_cast<int>(local.tm_gmtoff / 60)};
}

bool AppendHistory(std::string_view folder, std::string_view rows) {
  if (folder.empty()) return false;
  const std::string base(folder);
  if (::mkdir(base.c_str(), 0755) != 0 && errno != EEXIST) return false;
  const std::string file = base + "/" + std::string(kFileName);
  std::optional<Descriptor> descriptor;
  descriptor.emplace(OpenForAppend(file));
  std::uint64_t size = 0;
  if (!SizeOf(*descriptor, size)) return false;
  if (size > 0 && size + rows.size() > kRotateBytes) {
    descriptor.reset();
    const std::string rotated = base + "/" + std::string(kRotatedFileName);
    std::rename(file.c_str(), rotated.c_str());
    descriptor.emplace(OpenForAppend(file));
    if (!SizeOf(*descriptor, size)) return false;
  }
  std::string text;
  if (size == 0) text.append(kHeader).append("\r\n");
  text.append(rows);
  const ssize_t written = ::write(descriptor->Get(), text.data(), text.size());
  if (written == static_cast<ssize_t>(text.size())) return true;
  // A disk that filled up mid-write: take the piece back, so that no partial
  // line is read as data or glued to the next row.
  if (written > 0 && ::ftruncate(descriptor->Get(), static_cast<off_t>(size)) != 0) return false;
  return false;
}

}  // namespace ventiq::history
