/*
 * Connects the replacement DLLs, tests and emulator through names derived from one session: the
 * session comes from the environment, and pipe names are built from it. A pipe name that the
 * platform reports for a handle is mapped back to its interface. AskEmulator opens the control
 * pipe, retrying until its deadline, sends one request in message mode and collects the whole
 * answer.
 */
#include "tests/receiver_emulator/emulator_link.h"

#include <vector>

#include "core/win/owners.h"

namespace ventiq::emulator {
namespace {

// Session and interface names are ASCII: the replacement DLLs need nothing of
// the system's text conversions for them.
std::string Ascii(std::wstring_view text) {
  // Each wide character below 0x80 is kept and any other becomes '?', so a name keeps its length.
  std::string narrow;
  for (const wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

bool SameLetters(std::string_view a, std::string_view b) {
  // Only A to Z are folded, because the platform matches pipe names without regard to letter case.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> SessionFromEnvironment() {
  wchar_t value[256];
  const DWORD length = GetEnvironmentVariableW(kSessionVariable, value, 256);
  // Zero means the variable is unset or empty. A result of 256 or more is the size the value would
  // need, so a value too long for the buffer counts as unset.
  if (length == 0 || length >= 256) return std::nullopt;
  return Ascii(std::wstring_view(value, length));
}

std::string ControlPipe(std::string_view session) { return "\\\\.\\pipe\\" + std::string(session); }

std::string InterfacePipe(std::string_view session, std::string_view name) {
  return ControlPipe(session) + "-" + std::string(name);
}

std::optional<std::string> InterfaceOfPipe(std::string_view session, std::string_view pipeName) {
  // Reported relative to the pipe file system, with or without its leading separator.
  if (pipeName.starts_with('\\')) pipeName.remove_prefix(1);
  const std::string prefix = std::string(session) + "-";
  // The name must be longer than the prefix, so an empty interface name gives none. With session
  // "s1", "\s1-receiver" gives "receiver".
  if (pipeName.size() <= prefix.size() || !SameLetters(pipeName.substr(0, prefix.size()), prefix)) {
    return std::nullopt;
  }
  return std::string(pipeName.substr(prefix.size()));
}

std::optional<std::string> AskEmulator(std::string_view session, std::string_view request, DWORD waitMilliseconds) {
  const std::string pipe = ControlPipe(session);
  const ULONGLONG end = GetTickCount64() + waitMilliseconds;
  win::UniqueHandle connection;
  for (;;) {
    const HANDLE opened = CreateFileA(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened != INVALID_HANDLE_VALUE) {
      connection.Reset(opened);
      break;
    }
    const DWORD error = GetLastError();
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return std::nullopt;
    // Busy: every listening instance is taken for a moment. Missing: not started yet, or gone.
    if (error == ERROR_PIPE_BUSY) {
      WaitNamedPipeA(pipe.c_str(), static_cast<DWORD>(end - now));
    } else {
      Sleep(20);
    }
  }
  // In message mode each ReadFile stops at the end of the answer message. A longer answer arrives
  // in 4096-byte pieces, each failing with ERROR_MORE_DATA until the last.
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!SetNamedPipeHandleState(connection.Get(), &mode, nullptr, nullptr)) return std::nullopt;
  DWORD written = 0;
  if (!WriteFile(connection.Get(), request.data(), static_cast<DWORD>(request.size()), &written, nullptr)) {
    return std::nullopt;
  }
  std::string answer;
  std::vector<char> buffer(4096);
  for (;;) {
    DWORD read = 0;
    const BOOL whole = ReadFile(connection.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr);
    answer.append(buffer.data(), read);
    if (whole) return answer;
    if (GetLastError() != ERROR_MORE_DATA) return std::nullopt;
  }
}

std::optional<std::string> PipeNameOf(HANDLE handle) {
  // FILE_NAME_INFO ends in the name; room for a long one behind it.
  alignas(FILE_NAME_INFO) unsigned char buffer[sizeof(FILE_NAME_INFO) + 1024 * sizeof(wchar_t)] = {};
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, info, sizeof buffer)) return std::nullopt;
  // FileNameLength counts bytes, not characters, and the name has no terminator.
  return Ascii(std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t)));
}

}  // namespace ventiq::emulator
