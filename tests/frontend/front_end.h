#pragma once

// A substitute for the car-PC front end, enough to run the plug-in as its
// users see it: it serves the automation object "Dashwell.SDK" (GetInfo
// "DWSKIN" and "DWSCREEN", Execute), creates "Ventiq.DWExtension", pumps the
// thread's messages, passes every command through ProcessCommand and acts on
// 0, 2 and 3, and shows one window: a top view of the car with the five tires'
// labels, alert indicators and battery sliders, and a silent-mode toggle,
// refreshed a few times a second through the extension object as a skin is.
// "SAY;" texts are spoken through SAPI where it can speak and always shown.
//
// Everything runs on the thread that made the object, in a single-threaded
// apartment that the caller has entered.
#include <windows.h>
#include <oaidl.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/win/owners.h"

namespace ventiq::frontend {

inline constexpr wchar_t kSdkProgId[] = L"Dashwell.SDK";
inline constexpr wchar_t kExtensionProgId[] = L"Ventiq.DWExtension";
inline constexpr wchar_t kMainScreen[] = L"Main.skin";

// Registers "Dashwell.SDK" as this front end's object, which exists only while
// a front end runs in the process that asks for it. False when the registry refuses.
bool RegisterSdk();
bool UnregisterSdk();

// One tire as the window shows it.
struct TireView {
  std::wstring pressure;     // ReturnLabel "tms_pressure_xx"
  std::wstring temperature;  // ReturnLabel "tms_temperature_xx"
  std::wstring alert;        // ReturnIndicatorEx "tms_alert_xx"
  LONG battery = 0;          // ReturnSlider "tms_battery_xx"
  std::wstring coldPressure; // ReturnLabel "tms_cold_pressure_xx"
  std::wstring trend;        // ReturnLabel "tms_trend_xx"
  std::wstring leak;         // ReturnIndicatorEx "tms_leak_xx"
  std::wstring batteryLow;   // ReturnIndicatorEx "tms_battery_low_xx"
};

struct ScreenView {
  std::array<TireView, 5> tires;  // index = tire position - 1
  std::wstring silent;            // "tms_silent"
  std::wstring pressureAlert;     // "tms_pressure_alert"
  std::wstring temperatureAlert;  // "tms_temperature_alert"
  std::wstring alertPicture;      // "tms_alert"
  std::wstring receiver;          // "tms_receiver"
  std::wstring receiverStatus;    // ReturnLabel "tms_receiver_status"
  std::wstring anyLeak;           // "tms_leak"
  std::wstring anyBatteryLow;     // "tms_battery_low"
};

struct Options {
  // What GetInfo "DWSKIN" answers: the skin folder, ending with a separator.
  std::wstring skinFolder = L"C:\\Dashwell\\Skins\\Substitute\\";
  bool showWindow = true;
  UINT refreshMilliseconds = 250;
  // Each line of the host log as it is written.
  std::function<void(const std::wstring&)> log;
  // After every poll cycle of the plug-in, once the window shows its result.
  std::function<void(int cycle)> cycleEnded;
};

class FrontEnd {
 public:
  explicit FrontEnd(Options options);
  ~FrontEnd();
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  // Offers "Dashwell.SDK" to the process, opens the window and creates the
  // extension object. The HRESULT of the first step that fails.
  HRESULT Start();
  // Releases the extension object, closes the window, withdraws "Dashwell.SDK".
  void Stop();

  // The thread's message loop for `milliseconds`.
  void Pump(DWORD milliseconds);
  // The message loop until `count` more poll cycles have ended, at most
  // `limitMilliseconds`; whether they did.
  bool PumpUntilCycles(int count, DWORD limitMilliseconds);
  // Delivers the plug-in's timer tick now, through the message loop as the
  // timer would, instead of waiting for it; whether a cycle ran.
  bool RunCycleNow();
  // Queues the plug-in's timer tick and returns: the cycle starts when the
  // loop next runs, and ends later. Whether there was a tick to queue.
  bool TickNow();
  // Until the window is closed; the exit code of the loop.
  int RunUntilClosed();
  int Cycles() const { return cycles_; }
  void SetCycleEnded(std::function<void(int cycle)> cycleEnded) { options_.cycleEnded = std::move(cycleEnded); }

  // The user's acts.
  void ClickSilentMode();
  void ClickTireIndicator(int position);
  void ShowScreen(std::wstring_view screen);
  void Close();

  // Asks every element of the window now, as a refresh does.
  void Refresh();
  const ScreenView& View() const { return view_; }
  const std::wstring& Screen() const { return screen_; }
  // Every "SAY;" text, in order.
  const std::vector<std::wstring>& Said() const { return said_; }
  // Every call between the front end and the plug-in: "GetInfo DWSCREEN -> Main.skin",
  // "Execute TMS", "ProcessCommand TMS -> 3 LOAD;TMS.skin", "LOAD TMS.skin",
  // "SAY text (spoken)", "cycle 2", ...
  const std::vector<std::wstring>& HostLog() const { return hostLog_; }
  HWND Window() const;
  // The whole window as a 24-bit BMP file.
  bool SaveScreenshot(const std::wstring& path) const;

  // The automation object's two methods, as the plug-in calls them.
  std::wstring GetInfo(std::wstring_view what);
  void Execute(std::wstring_view command);
  // Seconds spent inside those two since the front end started, for a
  // benchmark that takes the host's own time out of the plug-in's.
  double HostCallSeconds() const { return hostCallSeconds_; }

 private:
  struct Parts;
  class Factory;
  class Extension;
  friend class Factory;

  // Passes one command to ProcessCommand and acts on its result.
  void Command(std::wstring_view command);
  void ExecuteOwn(std::wstring_view command);
  void Say(std::wstring_view text);
  void Log(std::wstring line);
  bool DispatchOne(const MSG& message);
  void CycleEnded();
  HWND PluginTimerWindow() const;
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  Options options_;
  std::wstring screen_ = kMainScreen;
  ScreenView view_;
  std::vector<std::wstring> said_;
  std::vector<std::wstring> hostLog_;
  int cycles_ = 0;
  double hostCallSeconds_ = 0;
  bool closed_ = false;
  DWORD registration_ = 0;
  win::ComPtr<IDispatch> voice_;
  bool voiceTried_ = false;
  std::unique_ptr<Extension> extension_;
  std::unique_ptr<Parts> window_;
  win::ComPtr<IClassFactory> factory_;
};

}  // namespace ventiq::frontend
