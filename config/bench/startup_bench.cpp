// Time from process start to the end of the first complete paint of the
// window and its first page, for VentiqConfig.exe (built to say when that
// paint is done) and, in turns with it, for a dialog program with the same
// manifest that does nothing else. Each round starts each program once,
// waits until it has painted, and closes it; the ratio of the medians is the
// figure.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/bench.h"

namespace {

using Clock = std::chrono::steady_clock;

// Start-up varies more from run to run than a call does: more rounds than the
// other benchmarks take.
constexpr int kStartupRounds = 11;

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

// Milliseconds from starting the program to the end of its first paint; a
// negative figure when it painted none.
double StartToPainted(const std::wstring& program) {
  static int round = 0;
  const std::wstring eventName =
      L"Local\\Ventiq.StartupBench." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(++round);
  const HANDLE painted = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  if (painted == nullptr) return -1;
  SetEnvironmentVariableW(L"VENTIQ_STARTUP_PAINTED", eventName.c_str());

  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  const auto start = Clock::now();
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    CloseHandle(painted);
    return -1;
  }
  const HANDLE either[] = {painted, started.hProcess};
  double milliseconds = -1;
  if (WaitForMultipleObjects(2, either, FALSE, 30000) == WAIT_OBJECT_0) {
    milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  Search search{started.dwProcessId, nullptr};
  EnumWindows(&FindShown, reinterpret_cast<LPARAM>(&search));
  if (search.shown != nullptr) PostMessageW(search.shown, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(started.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(started.hProcess, 1);
  CloseHandle(started.hProcess);
  CloseHandle(started.hThread);
  CloseHandle(painted);
  return milliseconds;
}

void PrintMilliseconds(const char* what, const ventiq::bench::Figures& figures) {
  std::printf("%-58s %10.1f ms  (%.1f .. %.1f)\n", what, figures.median, figures.min, figures.max);
}

}  // namespace

int main() {
  const std::wstring config = WindowsPath(VENTIQ_CONFIG_EXE);
  const std::wstring bare = WindowsPath(BARE_DIALOG_EXE);
  // The first start of any window also starts the display's desktop process.
  StartToPainted(bare);
  StartToPainted(config);
  std::vector<double> configRounds;
  std::vector<double> bareRounds;
  std::vector<double> ratios;
  std::printf("%-8s %16s %16s %8s\n", "round", "Ventiq Config", "bare dialog", "ratio");
  for (int round = 1; round <= kStartupRounds; ++round) {
    // Turn about which starts first, so that neither always follows the other's exit.
    double configFigure = 0;
    double bareFigure = 0;
    if (round % 2 == 1) {
      configFigure = StartToPainted(config);
      bareFigure = StartToPainted(bare);
    } else {
      bareFigure = StartToPainted(bare);
      configFigure = StartToPainted(config);
    }
    if (configFigure < 0 || bareFigure < 0) {
      std::printf("round %d: a program painted no window\n", round);
      return 1;
    }
    configRounds.push_back(configFigure);
    bareRounds.push_back(bareFigure);
    ratios.push_back(configFigure / bareFigure);
    std::printf("%-8d %13.1f ms %13.1f ms %8.2f\n", round, configFigure, bareFigure, ratios.back());
  }
  const auto configFigures = ventiq::bench::Spread(configRounds);
  const auto bareFigures = ventiq::bench::Spread(bareRounds);
  const auto ratioFigures = ventiq::bench::Spread(ratios);
  PrintMilliseconds("Ventiq Config: process start to first complete paint", configFigures);
  PrintMilliseconds("bare dialog, same manifest: process start to first paint", bareFigures);
  std::printf("%-58s %10.2f\n", "ratio of the medians", configFigures.median / bareFigures.median);
  std::printf("%-58s %10.2f     (%.2f .. %.2f)\n", "median of the rounds' ratios", ratioFigures.median,
              ratioFigures.min, ratioFigures.max);
  return 0;
}
