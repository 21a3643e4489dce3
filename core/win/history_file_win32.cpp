#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "core/history_file.h"
#include "core/history_format.h"
#include "core/win/owners.h"
#include "core/win/text_win32.h"

namespace ventiq::history {
namespace {

constexpr std::uint64_t kHundredNanosecondsPerMinute = 600000000;

// Append-only access: every write lands at the end of the file as one piece,
// also when another front end appends at the same time. Readers (Ventiq
// Config's History page) may keep the file open, even across its rotation.
win::UniqueHandle OpenForAppend(const std::wstring& file) {
  const HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  return win::UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

bool SizeOf(const win::UniqueHandle& file, std::uint64_t& size) {
  LARGE_INTEGER value{};
  if (!file || !GetFileSizeEx(file.Get(), &value)) return false;
  size = static_cast<std::uint64_t>(value.QuadPart);
  return true;
}

// Kernel object names cannot hold the path's backslashes: a hash of the
// path, with one kind of separator and upper-cased as the file system compares
// names, in the session's namespace.
std::wstring MutexName(std::wstring folder) {
  std::replace(folder.begin(), folder.end(), L'/', L'\\');
  while (folder.size() > 1 && folder.back() == L'\\') folder.pop_back();
  if (!folder.empty()) CharUpperBuffW(folder.data(), static_cast<DWORD>(folder.size()));
  std::uint64_t hash = 14695981039346656037ull;
  for (const wchar_t c : folder) hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
  std::wstring name = L"Local\\Ventiq.History.";
  for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 0xF];
  return name;
}

win::UniqueHandle OpenForReading(const std::wstring& file) {
  // Every sharing mode: the plug-in goes on appending and rotating while the page reads.
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return win::UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// What the file held when its size was taken; what is appended after that is
// left for the next reading.
std::optional<std::string> ReadWhole(const win::UniqueHandle& file) {
  if (!file) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) return std::nullopt;
  std::uint64_t length = static_cast<std::uint64_t>(size.QuadPart);
  if (length > kLargestHistoryRead) {
    // Not a file a writer made: only its end, where the cut line reads as malformed.
    LARGE_INTEGER start{};
    start.QuadPart = static_cast<LONGLONG>(length - kLargestHistoryRead);
    SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN);
    length = kLargestHistoryRead;
  }
  std::string bytes(static_cast<std::size_t>(length), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    DWORD read = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1u << 24));
    if (!ReadFile(file.Get(), bytes.data() + filled, wanted, &read, nullptr) || read == 0) break;
    filled += read;
  }
  bytes.resize(filled);
  return bytes;
}

std::uint64_t Ticks(const FILETIME& time) {
  return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

}  // namespace

HistoryFolderLock::HistoryFolderLock(std::string_view folder, std::uint32_t waitMilliseconds) {
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName(win::Widen(folder)).c_str());
  if (mutex == nullptr) {
    acquired_ = true;
    return;
  }
  lock_ = reinterpret_cast<std::uintptr_t>(mutex);
  const DWORD wait = WaitForSingleObject(mutex, waitMilliseconds);
  // An owner that ended without letting go left at most a row it was writing.
  held_ = acquired_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

HistoryFolderLock::~HistoryFolderLock() {
  const auto mutex = reinterpret_cast<HANDLE>(lock_);
  if (held_) ReleaseMutex(mutex);
  if (mutex != nullptr) CloseHandle(mutex);
}

LocalTime LocalNow() {
  // One reading of the clock, in UTC and in local time, gives the offset too.
  FILETIME utc{};
  GetSystemTimeAsFileTime(&utc);
  FILETIME local{};
  SYSTEMTIME parts{};
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &parts)) {
    FileTimeToSystemTime(&utc, &parts);
    local = utc;
  }
  const auto difference = static_cast<std::int64_t>(Ticks(local) - Ticks(utc));
  const auto perMinute = static_cast<std::int64_t>(kHundredNanosecondsPerMinute);
  // Rounded to whole minutes: the two conversions can differ by a tick.
  const std::int64_t offset = (difference + (difference < 0 ? -perMinute / 2 : perMinute / 2)) / perMinute;
  return {parts.wYear, parts.wMonth, parts.wDay, parts.wHour, parts.wMinute, parts.wSecond, static_cast<int>(offset)};
}

bool AppendHistory(std::string_view folder, const HistoryAppend& append, std::uint32_t waitMilliseconds) {
  if (folder.empty()) return false;
  const std::wstring base = win::Widen(folder);
  if (!CreateDirectoryW(base.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  const HistoryFolderLock lock(folder, waitMilliseconds);
  if (!lock.Acquired()) return false;
  const std::wstring file = base + L"\\" + win::Widen(kFileName);
  win::UniqueHandle handle = OpenForAppend(file);
  std::uint64_t size = 0;
  if (!SizeOf(handle, size)) return false;
  if (size > 0 && size + append.waiting.size() + append.rows.size() > kRotateBytes) {
    handle.Reset();
    const std::wstring rotated = base + L"\\" + win::Widen(kRotatedFileName);
    MoveFileExW(file.c_str(), rotated.c_str(), MOVEFILE_REPLACE_EXISTING);
    handle = OpenForAppend(file);
    if (!SizeOf(handle, size)) return false;
  }
  std::string text;
  if (size == 0) text.append(kHeader).append("\r\n");
  text.append(append.waiting).append(size == 0 ? append.state : append.rows);
  if (text.size() > MAXDWORD) return false;
  DWORD written = 0;
  return WriteFile(handle.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

HistoryFiles ReadHistoryFiles(std::string_view folder, std::uint32_t waitMilliseconds) {
  const std::wstring base = win::Widen(folder);
  win::UniqueHandle rotated;
  win::UniqueHandle current;
  {
    // Read without it when a writer keeps it too long: a torn moment is better than none.
    const HistoryFolderLock lock(folder, waitMilliseconds);
    rotated = OpenForReading(base + L"\\" + win::Widen(kRotatedFileName));
    current = OpenForReading(base + L"\\" + win::Widen(kFileName));
  }
  return {ReadWhole(rotated), ReadWhole(current)};
}

}  // namespace ventiq::history
