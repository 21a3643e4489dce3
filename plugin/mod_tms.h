#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/hid_com.h"
#include "core/history_format.h"
#include "core/settings_layout.h"
#include "plugin/history_log.h"
#include "plugin/host.h"
#include "plugin/tire_watch.h"

namespace ventiq {

// One tire position's record: its sensor, last readings and limits, messages
// and alert latch. Raw codes throughout; 255 is no reading.
struct TireRecord {
  std::int16_t SensorNumber = 0;
  std::uint8_t RawPressure = 255;
  std::uint8_t RawTemperature = 255;
  std::uint8_t BatteryLevel = 0;
  std::uint8_t MinPressure = 0;
  std::uint8_t MaxPressure = 0;
  std::uint8_t MaxTemperature = 0;
  std::string MinPressureMessage;
  std::string MaxPressureMessage;
  std::string MaxTemperatureMessage;
  bool AlertRaised = false;
};

// The hidden form's poll timer.
class PollTimer {
 public:
  virtual ~PollTimer() = default;
  virtual void Enable(std::uint32_t intervalMilliseconds) = 0;
};

inline constexpr std::uint32_t kPollIntervalMilliseconds = 10000;

// The plug-in's module state: the tire table, the plug-in-wide values, the host
// object and the receiver link. One exists per thread that uses the plug-in and
// is shared by every extension object of that thread.
class ModTMS {
 public:
  using HostFactory = std::function<std::unique_ptr<Host>()>;

  // `settingsFile` is the settings file beside the plug-in; `createHost` makes
  // the host object or throws HostUnavailable. The platform and the timer
  // outlive this object.
  ModTMS(HidPlatform& hid, PollTimer& timer, HostFactory createHost, std::string settingsFile);

  std::array<TireRecord, 5> Tires;  // index = tire position - 1
  bool SilentMode = false;
  bool PressureAlert = false;
  bool TemperatureAlert = false;
  std::int32_t PressureUnit = 0;
  std::string PressureUnitText;
  std::int32_t TemperatureUnit = 0;
  std::string TemperatureUnitText;
  // The user's decimal separator, taken at start-up with the units.
  std::string DecimalSeparator = ".";
  std::string SkinPath;
  // Shared with every call in progress: a start-up inside a host call (the
  // front end creating another object) replaces it while the call runs.
  std::shared_ptr<Host> DashwellHost;
  ModHIDCom Link;

  // Beyond the limits: per tire what its readings show over time, and the
  // receiver as the last cycle found it (none before the first cycle).
  std::array<TireWatch, 5> Watch;
  std::optional<history::ReceiverStatus> Receiver;
  // The last cycle took at least one reading from the receiver.
  bool ReceiverReadings = false;

  // The clocks of the health figures and the history; the system's unless a
  // test sets its own.
  struct HealthClock {
    std::function<std::int64_t()> steadySeconds;
    std::function<history::LocalTime()> localTime;
  };
  void SetHealthClock(HealthClock clock) { clock_ = std::move(clock); }
  // Where the history rows go; the per-user history file unless a test says otherwise.
  void SetHistoryAppend(HistoryLog::Append append) { history_ = HistoryLog(std::move(append)); }
  const HistoryLog& History() const { return history_; }

  TireRecord& Tire(int position) { return Tires.at(static_cast<std::size_t>(position - 1)); }
  const TireRecord& Tire(int position) const { return Tires.at(static_cast<std::size_t>(position - 1)); }

  // Resets the readings, reads the settings, creates the host object, asks it
  // for the skin folder and enables the poll timer. Throws ConversionFailure for
  // a stored number that does not fit its field, HostUnavailable without a host
  // and HostCallFailed when the host cannot tell its skin folder.
  void StartUp();
  void LoadSettings();
  // Closes the receiver link.
  void ShutDown();
  // Lets go of what the plug-in holds outside itself: the receiver link with
  // its read event, and the host object. The table and the plug-in-wide values
  // stay for the thread's next object.
  void ReleaseResources();
  // One poll of every assigned sensor, then the alerts.
  void PollCycle();
  // The poll timer's tick. A tick that arrives while a cycle runs (a host call
  // that pumps messages) is skipped, so the link is never closed under a read.
  void TimerTick();
  bool CycleRunning() const { return cycleRunning_; }

  // The label texts in the plug-in's units, rendered for every code when the
  // settings are read: the front end asks for them several times a second and
  // the units change only at the next start.
  const std::string& PressureText(std::uint8_t rawPressure) const { return pressureTexts_[rawPressure]; }
  const std::string& TemperatureText(std::uint8_t rawTemperature) const { return temperatureTexts_[rawTemperature]; }

 private:
  AlertKind JudgeTire(TireRecord& tire);
  void RenderLabelTexts();
  // After the alerts: the health figures and the history rows of the cycle.
  void WatchTires(bool linkLost);
  std::array<TireRowContent, 5> RowContents() const;

  std::array<std::string, 256> pressureTexts_;
  std::array<std::string, 256> temperatureTexts_;

  PollTimer& timer_;
  HostFactory createHost_;
  std::string settingsFile_;
  bool cycleRunning_ = false;
  HealthClock clock_;
  HistoryLog history_;
};

}  // namespace ventiq
