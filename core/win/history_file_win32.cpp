#include <windows.h>

#include <cstdint>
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

std::uint64_t Ticks(const FILETIME& time) {
  return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

}  // namespace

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

bool AppendHistory(std::string_view folder, std::string_view rows) {
  if (folder.empty()) return false;
  const std::wstring base = win::Widen(folder);
  if (!CreateDirectoryW(base.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  const std::wstring file = base + L"\\" + win::Widen(kFileName);
  win::UniqueHandle handle = OpenForAppend(file);
  std::uint64_t size = 0;
  if (!SizeOf(handle, size)) return false;
  if (size > 0 && size + rows.size() > kRotateBytes) {
    handle.Reset();
    const std::wstring rotated = base + L"\\" + win::Widen(kRotatedFileName);
    MoveFileExW(file.c_str(), rotated.c_str(), MOVEFILE_REPLACE_EXISTING);
    handle = OpenForAppend(file);
    if (!SizeOf(handle, size)) return false;
  }
  std::string text;
  if (size == 0) text.append(kHeader).append("\r\n");
  text.append(rows);
  if (text.size() > MAXDWORD) return false;
  DWORD written = 0;
  return WriteFile(handle.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

}  // namespace ventiq::history
