#include "tests/receiver_emulator/emulator_process.h"

#include <atomic>
#include <charconv>
#include <utility>

#include "tests/receiver_emulator/emulator_link.h"
#include "tests/support/time_scale.h"

namespace ventiq::emulator {
namespace {

std::atomic<int> sessions{0};

bool WriteWholeFile(const std::wstring& path, std::string_view content) {
  const HANDLE created = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (created == INVALID_HANDLE_VALUE) return false;
  const win::UniqueHandle file(created);
  DWORD written = 0;
  return WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
         written == content.size();
}

}  // namespace

EmulatorProcess::EmulatorProcess(const std::wstring& program, const std::wstring& folder, std::string_view scenario)
    : session_("ventiq-emulator-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++sessions)),
      logFile_(folder + L"\\receiver.log") {
  const std::wstring scenarioFile = folder + L"\\scenario.txt";
  if (!WriteWholeFile(scenarioFile, scenario)) {
    problem_ = "the scenario file cannot be written";
    return;
  }
  std::wstring commandLine = L"\"" + program + L"\" " + std::wstring(session_.begin(), session_.end()) + L" \"" +
                             scenarioFile + L"\" \"" + logFile_ + L"\" /parent " +
                             std::to_wstring(GetCurrentProcessId());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &started)) {
    problem_ = "the emulator cannot be started (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  process_.Reset(started.hProcess);
  CloseHandle(started.hThread);

  // Serving means its control pipe exists; waiting for it starts no scenario time.
  const std::string pipe = ControlPipe(session_);
  const DWORD limit = 10000 * ventiq::testing::TimeScale();
  const ULONGLONG deadline = GetTickCount64() + limit;
  while (GetTickCount64() < deadline) {
    if (WaitNamedPipeA(pipe.c_str(), 20)) return;
    if (WaitForSingleObject(process_.Get(), 0) == WAIT_OBJECT_0) {
      DWORD exitCode = 0;
      GetExitCodeProcess(process_.Get(), &exitCode);
      problem_ = "the emulator ended at start with exit code " + std::to_string(exitCode);
      return;
    }
    Sleep(10);
  }
  problem_ = "the emulator did not start serving within " + std::to_string(limit / 1000) + " s";
}

EmulatorProcess::~EmulatorProcess() { Stop(); }

bool EmulatorProcess::Stop() {
  if (!process_) return true;
  Command("quit");
  const bool ended = WaitForSingleObject(process_.Get(), 5000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process_.Get(), 1);
  process_.Reset();
  return ended;
}

void EmulatorProcess::ServeThisProcess() const {
  SetEnvironmentVariableW(kSessionVariable, std::wstring(session_.begin(), session_.end()).c_str());
}

std::string EmulatorProcess::Command(std::string_view command) const {
  return AskEmulator(session_, command).value_or("");
}

std::vector<std::string> EmulatorProcess::Log() const {
  std::vector<std::string> lines;
  for (LogEntry& entry : TimedLog()) lines.push_back(std::move(entry.text));
  return lines;
}

std::vector<EmulatorProcess::LogEntry> EmulatorProcess::TimedLog() const {
  std::vector<LogEntry> entries;
  const HANDLE opened = CreateFileW(logFile_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return entries;
  const win::UniqueHandle file(opened);
  std::string content;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) content.append(buffer, read);
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    LogEntry entry;
    // "  12.345  text": the text starts after the stamp's two blanks.
    if (const std::size_t text = line.find("  ", line.find_first_not_of(' ')); text != std::string::npos) {
      const std::size_t stamp = line.find_first_not_of(' ');
      std::from_chars(line.data() + stamp, line.data() + text, entry.seconds);
      line.erase(0, text + 2);
    }
    entry.text = std::move(line);
    entries.push_back(std::move(entry));
    start = end + 1;
  }
  return entries;
}

}  // namespace ventiq::emulator
