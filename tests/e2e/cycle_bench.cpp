// How long the front end's thread stays inside the plug-in for each poll
// cycle: from the tick's message to its return, and from the message that
// brings the exchanges' result back to its return, less the time the front
// end's own calls (GetInfo, Execute) took, which is given apart. The shipped
// Ventiq.dll runs in the substitute front end against the receiver emulator,
// for each of four receivers, over at least 30 cycles each; the ticks are
// posted one after the other's cycle has ended instead of waiting the ten
// seconds between them.
//
// Usage: cycle_bench [--dll PATH] [--blocking] [--cycles N]
//   --dll       another build of the plug-in (an earlier one, to compare)
//   --blocking  that build ends its cycle inside the tick, as before the
//               exchanges had a thread of their own
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/win/owners.h"
#include "core/win/text_win32.h"
#include "plugin/tests/win/com_client.h"
#include "tests/frontend/front_end.h"
#include "tests/receiver_emulator/emulator_process.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ventiq;

// The hidden form's message for a finished job of the plug-in's thread.
constexpr UINT kJobsFinished = WM_APP + 2;

constexpr char kSensors[] =
    "sensor 1 pressure 140 temperature 65 battery 100\n"
    "sensor 2 pressure 141 temperature 66 battery 90\n"
    "sensor 3 pressure 142 temperature 67 battery 80\n"
    "sensor 4 pressure 143 temperature 68 battery 70\n"
    "sensor 5 pressure 150 temperature 60 battery 60\n";

struct Case {
  const char* name;
  std::string scenario;
  // Sent to the emulator before every other cycle's tick, and its undoing before the others.
  const char* odd = nullptr;
  const char* even = nullptr;
};

struct Stay {
  double plugin = 0;  // milliseconds in the plug-in, the front end's calls taken out
  double host = 0;    // milliseconds in the front end's calls
};

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

HWND PluginWindow() {
  for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, wintest::kTimerWindowClass, nullptr); window;
       window = FindWindowExW(HWND_MESSAGE, window, wintest::kTimerWindowClass, nullptr)) {
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) return window;
  }
  return nullptr;
}

std::string Figures(std::vector<double> values) {
  if (values.empty()) return "          -           -";
  std::sort(values.begin(), values.end());
  char text[64];
  std::snprintf(text, sizeof text, "%8.3f ms %8.3f ms", values[values.size() / 2], values.back());
  return text;
}

class Bench {
 public:
  Bench(std::wstring dll, bool blocking, int cycles) : dll_(std::move(dll)), blocking_(blocking), cycles_(cycles) {}

  bool Install() {
    const std::wstring installed = folder_.Path().wstring() + L"\\Ventiq.dll";
    if (!CopyFileW(dll_.c_str(), installed.c_str(), FALSE)) {
      std::printf("cannot copy %s\n", win::Narrow(dll_).c_str());
      return false;
    }
    if (wintest::RunRegsvr32(installed, false) != 0u) {
      std::printf("regsvr32 could not register the plug-in\n");
      return false;
    }
    registered_ = installed;
    return frontend::RegisterSdk();
  }
  ~Bench() {
    if (!registered_.empty()) wintest::RunRegsvr32(registered_, true);
    frontend::UnregisterSdk();
  }

  // One receiver; false when a cycle did not end.
  bool Run(const Case& receiver) {
    const testing::TempFolder logs;
    emulator::EmulatorProcess emulator(wintest::BuildFile(EMULATOR_FILE), logs.Path().wstring(), receiver.scenario);
    if (!emulator.Problem().empty()) {
      std::printf("the emulator did not start: %s\n", emulator.Problem().c_str());
      return false;
    }
    emulator.ServeThisProcess();
    frontend::Options options;
    options.showWindow = false;
    frontend::FrontEnd frontEnd(options);
    if (FAILED(frontEnd.Start())) {
      std::printf("the front end could not start the plug-in\n");
      return false;
    }
    const HWND plugin = PluginWindow();
    std::vector<double> tickPlugin, tickHost, resultPlugin, resultHost;
    bool ended = true;
    for (int cycle = 0; cycle < cycles_ && ended; ++cycle) {
      if (receiver.odd != nullptr) emulator.Command(cycle % 2 == 0 ? receiver.odd : receiver.even);
      PostMessageW(plugin, WM_TIMER, 1, 0);
      ended = false;
      const ULONGLONG deadline = GetTickCount64() + 15000;
      while (!ended && GetTickCount64() < deadline) {
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
          MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
          continue;
        }
        const bool tick = message.hwnd == plugin && message.message == WM_TIMER;
        const bool result = message.hwnd == plugin && message.message == kJobsFinished;
        if (!tick && !result) {
          TranslateMessage(&message);
          DispatchMessageW(&message);
          continue;
        }
        const double hostBefore = frontEnd.HostCallSeconds();
        LARGE_INTEGER start{}, end{};
        QueryPerformanceCounter(&start);
        DispatchMessageW(&message);
        QueryPerformanceCounter(&end);
        const double host = (frontEnd.HostCallSeconds() - hostBefore) * 1000.0;
        const double total = Milliseconds(start, end);
        (tick ? tickPlugin : resultPlugin).push_back(total - host);
        (tick ? tickHost : resultHost).push_back(host);
        ended = result || (tick && blocking_);
      }
    }
    frontEnd.Stop();
    std::printf("%-52s tick %s  result %s  | front end's calls: tick %s  result %s\n", receiver.name,
                Figures(tickPlugin).c_str(), Figures(resultPlugin).c_str(), Figures(tickHost).c_str(),
                Figures(resultHost).c_str());
    if (!ended) std::printf("  a cycle did not end within 15 s\n");
    return ended;
  }

 private:
  std::wstring dll_;
  bool blocking_;
  int cycles_;
  testing::TempFolder folder_;
  std::wstring registered_;
};

}  // namespace

int main(int argc, char** argv) {
  std::wstring dll = wintest::BuildFile(VENTIQ_DLL_FILE);
  bool blocking = false;
  int cycles = 30;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dll") == 0 && i + 1 < argc) {
      dll = win::Widen(argv[++i]);
    } else if (std::strcmp(argv[i], "--blocking") == 0) {
      blocking = true;
    } else if (std::strcmp(argv[i], "--cycles") == 0 && i + 1 < argc) {
      cycles = std::max(1, std::atoi(argv[++i]));
    } else {
      std::printf("usage: cycle_bench [--dll PATH] [--blocking] [--cycles N]\n");
      return 2;
    }
  }
  const wintest::Apartment apartment;
  Bench bench(dll, blocking, cycles);
  if (!bench.Install()) return 1;
  std::printf("The front end's thread in the plug-in per cycle, over %d cycles: median and longest%s\n", cycles,
              blocking ? " (a build that ends its cycle in the tick)" : "");
  const std::string sensors = kSensors;
  const Case cases[] = {
      {"healthy receiver, answers after 8 ms", sensors + "replies late 8\n"},
      {"receiver that never answers", sensors + "replies none\n"},
      {"receiver that refuses output reports", sensors + "output stalls\n"},
      {"five sensors, a tire's limit alert every other cycle", sensors, "sensor 1 pressure 96", "sensor 1 pressure 140"},
  };
  bool ended = true;
  for (const Case& receiver : cases) ended = bench.Run(receiver) && ended;
  return ended ? 0 : 1;
}
