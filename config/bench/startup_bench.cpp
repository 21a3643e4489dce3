// Time from process start to the end of the first complete paint of the
// window and its first page, for VentiqConfig.exe (built to say when that
// paint is done) and, in turns with it, for two yardsticks with the same
// manifest: a dialog program that does nothing else, and one that shows the
// same window and first page from the same templates without any of the
// program's own work. Each round starts each program once, waits until it has
// painted, and closes it; the ratios of the medians are the figures.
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
  struct Program {
    const char* name;
    std::wstring path;
    std::vector<double> rounds;
  };
  Program programs[] = {{"Ventiq Config", WindowsPath(VENTIQ_CONFIG_EXE), {}},
                        {"bare dialog", WindowsPath(BARE_DIALOG_EXE), {}},
                        {"same page", WindowsPath(PAGE_DIALOG_EXE), {}}};
  constexpr int kPrograms = static_cast<int>(std::size(programs));
  // The first start of any window also starts the display's desktop process.
  for (const Program& program : programs) StartToPainted(program.path);
  std::vector<double> bareRatios;
  std::vector<double> pageRatios;
  std::printf("%-6s %16s %16s %16s %9s %9s\n", "round", "Ventiq Config", "bare dialog", "same page", "/bare", "/page");
  for (int round = 1; round <= kStartupRounds; ++round) {
    // Turn about which starts first, so that none always follows another's exit.
    double figures[kPrograms] = {};
    for (int turn = 0; turn < kPrograms; ++turn) {
      const int which = (round + turn) % kPrograms;
      figures[which] = StartToPainted(programs[which].path);
      if (figures[which] < 0) {
        std::printf("round %d: %s painted no window\n", round, programs[which].name);
        return 1;
      }
    }
    for (int which = 0; which < kPrograms; ++which) programs[which].rounds.push_back(figures[which]);
    bareRatios.push_back(figures[0] / figures[1]);
    pageRatios.push_back(figures[0] / figures[2]);
    std::printf("%-6d %13.1f ms %13.1f ms %13.1f ms %9.2f %9.2f\n", round, figures[0], figures[1], figures[2],
                bareRatios.back(), pageRatios.back());
  }
  const auto config = ventiq::bench::Spread(programs[0].rounds);
  const auto bare = ventiq::bench::Spread(programs[1].rounds);
  const auto page = ventiq::bench::Spread(programs[2].rounds);
  PrintMilliseconds("Ventiq Config: process start to first complete paint", config);
  PrintMilliseconds("bare dialog, same manifest: process start to first paint", bare);
  PrintMilliseconds("same window and first page, no program work: the same", page);
  const auto bareRatio = ventiq::bench::Spread(bareRatios);
  const auto pageRatio = ventiq::bench::Spread(pageRatios);
  std::printf("%-58s %10.2f\n", "ratio of the medians, to the bare dialog", config.median / bare.median);
  std::printf("%-58s %10.2f     (%.2f .. %.2f)\n", "median of the rounds' ratios, to the bare dialog", bareRatio.median,
              bareRatio.min, bareRatio.max);
  std::printf("%-58s %10.2f\n", "ratio of the medians, to the same page", config.median / page.median);
  std::printf("%-58s %10.2f     (%.2f .. %.2f)\n", "median of the rounds' ratios, to the same page", pageRatio.median,
              pageRatio.min, pageRatio.max);
  std::printf("%-58s %10.2f\n", "the same page's own controls, to the bare dialog", page.median / bare.median);
  return 0;
}
