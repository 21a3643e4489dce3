// FrontEnd.exe: the substitute front end as a program. It offers "Dashwell.SDK"
// (registered while it runs), creates the plug-in beside it and shows its
// window until the window is closed or the given number of poll cycles has
// passed. One line per poll cycle goes to the standard output.
//
//   FrontEnd.exe [/cycles N] [/screenshots FOLDER] [/log FILE] [/hidden] [/exit-during-cycle RECEIVER-LOG]
//
// /exit-during-cycle ends the process, plug-in and all, after a tick, once
// the receiver's log shows the cycle's first request (so its exchange is
// under way), as a front end that is closed or killed then does. Waiting for
// the log rather than a fixed moment keeps that true on a slow machine.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/win/owners.h"
#include "tests/frontend/front_end.h"

namespace ventiq::frontend {
namespace {

std::string Utf8(std::wstring_view text) { return win::Narrow(text); }

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// The line a user reads for one cycle: each tire's labels, then what the front end shows and said.
std::string CycleLine(const FrontEnd& frontEnd, int cycle, ULONGLONG started, std::size_t saidBefore) {
  static const char* const kShort[] = {"FL", "FR", "RR", "RL", "ST"};
  const ULONGLONG seconds = (GetTickCount64() - started) / 1000;
  char head[64];
  std::snprintf(head, sizeof head, "cycle %d  %2llu:%02llu ", cycle, seconds / 60, seconds % 60);
  std::string line = head;
  const ScreenView& view = frontEnd.View();
  for (std::size_t i = 0; i < 5; ++i) {
    const TireView& tire = view.tires[i];
    line += std::string(" ") + kShort[i] + " " + Utf8(tire.pressure) + " " + Utf8(tire.temperature) +
            (tire.alert == L"True" ? " ALERT" : "") + (tire.leak == L"True" ? " LEAK" : "") +
            (tire.batteryLow == L"True" ? " BATTERY-LOW" : "") + " ";
  }
  line += "| " + Utf8(view.receiverStatus) + " | screen " + Utf8(frontEnd.Screen());
  if (view.silent == L"True") line += ", silent";
  for (std::size_t i = saidBefore; i < frontEnd.Said().size(); ++i) line += ", said \"" + Utf8(frontEnd.Said()[i]) + "\"";
  return line;
}

// Whether the emulated receiver's log holds a request ("out #" line) yet.
bool LogHasRequest(const std::wstring& path) {
  const HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return false;
  const win::UniqueHandle file(opened);
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  return text.find("out #") != std::string::npos;
}

int Run(const std::vector<std::wstring>& arguments) {
  int cycles = 0;
  std::wstring screenshots;
  std::wstring logFile;
  bool hidden = false;
  std::wstring exitDuringCycle;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& word = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (word == L"/cycles" && hasValue) {
      cycles = _wtoi(arguments[++i].c_str());
    } else if (word == L"/screenshots" && hasValue) {
      screenshots = arguments[++i];
    } else if (word == L"/log" && hasValue) {
      logFile = arguments[++i];
    } else if (word == L"/hidden") {
      hidden = true;
    } else if (word == L"/exit-during-cycle" && hasValue) {
      exitDuringCycle = arguments[++i];
    } else {
      std::fprintf(stderr,
                   "usage: FrontEnd [/cycles N] [/screenshots FOLDER] [/log FILE] [/hidden] [/exit-during-cycle RECEIVER-LOG]\n");
      return 2;
    }
  }

  win::UniqueHandle log;
  if (!logFile.empty()) {
    const HANDLE created = CreateFileW(logFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "the log %s cannot be written\n", Utf8(logFile).c_str());
      return 1;
    }
    log.Reset(created);
  }
  const ULONGLONG started = GetTickCount64();
  Options options;
  options.skinFolder = OwnFolder() + L"Skins\\Substitute\\";
  options.showWindow = !hidden;
  options.log = [&](const std::wstring& line) {
    if (!log) return;
    const ULONGLONG now = GetTickCount64() - started;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%6llu.%03llu  ", now / 1000, now % 1000);
    const std::string text = stamp + Utf8(line) + "\r\n";
    DWORD written = 0;
    WriteFile(log.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  };

  if (!RegisterSdk()) {
    std::fprintf(stderr, "Dashwell.SDK cannot be registered\n");
    return 1;
  }
  int status = 0;
  {
    FrontEnd frontEnd(std::move(options));
    std::size_t saidBefore = 0;
    frontEnd.SetCycleEnded([&](int cycle) {
      std::printf("%s\n", CycleLine(frontEnd, cycle, started, saidBefore).c_str());
      std::fflush(stdout);
      saidBefore = frontEnd.Said().size();
      if (!screenshots.empty()) {
        wchar_t name[32];
        std::swprintf(name, 32, L"\\cycle-%02d.bmp", cycle);
        frontEnd.SaveScreenshot(screenshots + name);
      }
    });
    const HRESULT startResult = frontEnd.Start();
    if (FAILED(startResult)) {
      std::fprintf(stderr, "the front end cannot start the plug-in: 0x%08lX\n", static_cast<unsigned long>(startResult));
      status = 1;
    } else if (!exitDuringCycle.empty()) {
      frontEnd.TickNow();
      for (int waited = 0; waited < 60000 && !LogHasRequest(exitDuringCycle); waited += 50) frontEnd.Pump(50);
      std::printf("ending during the cycle\n");
      std::fflush(stdout);
      ExitProcess(0);
    } else if (cycles > 0) {
      // The plug-in polls every ten seconds; a little more for each cycle to show.
      if (!frontEnd.PumpUntilCycles(cycles, static_cast<DWORD>(cycles) * 10000 + 15000)) status = 1;
      if (!screenshots.empty()) frontEnd.Pump(300);
    } else {
      frontEnd.RunUntilClosed();
    }
    frontEnd.Stop();
  }
  UnregisterSdk();
  return status;
}

}  // namespace
}  // namespace ventiq::frontend

int main() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments;
  for (int i = 1; words && i < count; ++i) arguments.emplace_back(words[i]);
  LocalFree(words);
  const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int status = ventiq::frontend::Run(arguments);
  if (SUCCEEDED(apartment)) CoUninitialize();
  return status;
}
