// Time from process start to the window being shown, for VentiqConfig.exe
// and, in the same run, for a dialog program that does nothing else: the
// ratio of the two is the figure. Each round starts the program, waits until
// its window is visible, and closes it.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/bench.h"

namespace {

using Clock = std::chrono::steady_clock;

std::wstring WindowsPath(const char* hostPath) {
  std::wstring path(hostPath, hostPath + std::char_traits<char>::length(hostPath));
  std::replace(path.begin(), path.end(), L'/', L'\\');
  // Wine shows the host's root folder as drive Z:.
  if (path.starts_with(L'\\')) path.insert(0, L"Z:");
  return path;
}

struct Search {
  DWORD processId;
  HWND shown;
};

BOOL CALLBACK FindShown(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  search->shown = window;
  return FALSE;
}

// Milliseconds from starting the program to its window being visible; a
// negative figure when it showed none.
double StartToShown(const std::wstring& program) {
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  const auto start = Clock::now();
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return -1;
  }
  Search search{started.dwProcessId, nullptr};
  double milliseconds = -1;
  while (Clock::now() - start < std::chrono::seconds(30)) {
    EnumWindows(&FindShown, reinterpret_cast<LPARAM>(&search));
    if (search.shown != nullptr) {
      milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    if (WaitForSingleObject(started.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  if (search.shown != nullptr) PostMessageW(search.shown, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(started.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(started.hProcess, 1);
  CloseHandle(started.hProcess);
  CloseHandle(started.hThread);
  return milliseconds;
}

void PrintMilliseconds(const char* what, const ventiq::bench::Figures& figures) {
  std::printf("%-52s %10.1f ms  (%.1f .. %.1f)\n", what, figures.median, figures.min, figures.max);
}

}  // namespace

int main() {
  const std::wstring config = WindowsPath(VENTIQ_CONFIG_EXE);
  const std::wstring bare = WindowsPath(BARE_DIALOG_EXE);
  // The first start of any window also starts the display's desktop process.
  StartToShown(bare);
  StartToShown(config);
  std::vector<double> configRounds;
  std::vector<double> bareRounds;
  for (int round = 0; round < ventiq::bench::kRounds; ++round) {
    configRounds.push_back(StartToShown(config));
    bareRounds.push_back(StartToShown(bare));
  }
  if (*std::min_element(configRounds.begin(), configRounds.end()) < 0 ||
      *std::min_element(bareRounds.begin(), bareRounds.end()) < 0) {
    std::printf("a program showed no window\n");
    return 1;
  }
  const auto configFigures = ventiq::bench::Spread(configRounds);
  const auto bareFigures = ventiq::bench::Spread(bareRounds);
  PrintMilliseconds("Ventiq Config: process start to window shown", configFigures);
  PrintMilliseconds("bare dialog program: process start to window shown", bareFigures);
  std::printf("%-52s %10.2f\n", "ratio of the medians", configFigures.median / bareFigures.median);
  return 0;
}
