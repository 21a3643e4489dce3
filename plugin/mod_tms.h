#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/health_warnings.h"
#include "core/hid_com.h"
#include "core/receiver_protocol.h"
#include "core/history_format.h"
#include "core/settings_layout.h"
#include "plugin/history_log.h"
#include "plugin/host.h"
#include "plugin/poll_worker.h"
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

// What a poll cycle learnt from the receiver: its exchanges' part, which runs
// off the front end's thread and touches nothing but the link.
struct PollOutcome {
  bool found = false;       // the link was up, or was opened, at the cycle's start
  bool linkUp = false;      // and was still up at its end
  int readings = 0;         // replies that were readings
  bool endedEarly = false;  // a reply that was no reading, or a failed exchange, ended the polling
  std::array<std::optional<SensorReading>, 5> stored;  // by position - 1: the readings to store
};

// Opens the link when it is down (one attempt), then sends the read-sensor
// command of each assigned sensor in position order and decodes its reply,
// stopping at the first reply that is no reading or at a lost link, and
// before the next exchange once `dropped` is set (the cycle's result will not
// be used). Each exchange holds the process's receiver lock: the receiver
// answers on every handle open on it, so two links of the process (two
// front-end threads, or a link let go finishing its exchange) must not have
// requests out at once, or each would read the other's answer.
PollOutcome ExchangeReadings(ModHIDCom& link, const std::array<std::int16_t, 5>& sensors,
                             const std::atomic<bool>* dropped = nullptr);

// The part of the plug-in that talks to the receiver and writes the history
// file. Only the worker's jobs touch it, one at a time; a new one is made for
// each run of polling, so that a worker that is let go finishes with its own.
struct ReceiverSide {
  ReceiverSide(std::shared_ptr<HidPlatform> hid, HistoryLog::Append append)
      : platform(std::move(hid)), Link(*platform), History(std::move(append)) {}
  std::shared_ptr<HidPlatform> platform;
  ModHIDCom Link;
  HistoryLog History;
};

// The plug-in's module state: the tire table, the plug-in-wide values, the host
// object and the receiver link. One exists per thread that uses the plug-in and
// is shared by every extension object of that thread.
class ModTMS {
 public:
  using HostFactory = std::function<std::unique_ptr<Host>()>;
  // A platform for each run of polling: the Windows one keeps a link's
  // overlapped records, which must stay with that link.
  using PlatformFactory = std::function<std::shared_ptr<HidPlatform>()>;

  // `settingsFile` is the settings file beside the plug-in; `createHost` makes
  // the host object or throws HostUnavailable. The timer outlives this object.
  ModTMS(PlatformFactory platforms, PollTimer& timer, HostFactory createHost, std::string settingsFile);
  // Every run of polling on one platform, which outlives this object (the tests' model).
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

  // Beyond the limits: per tire what its readings show over time, and the
  // receiver as the last cycle found it (none before the first cycle).
  std::array<TireWatch, 5> Watch;
  std::optional<history::ReceiverStatus> Receiver;
  // The last cycle took at least one reading from the receiver.
  bool ReceiverReadings = false;
  // The warnings beyond the limits (a leak, a low battery, a lost receiver)
  // and the quiet period of the limit alerts, read with the settings.
  HealthWarnings Warnings;

  // The clocks of the health figures and the history; the system's unless a
  // test sets its own.
  struct HealthClock {
    std::function<std::int64_t()> steadySeconds;
    std::function<history::LocalTime()> localTime;
  };
  void SetHealthClock(HealthClock clock) { clock_ = std::move(clock); }
  // Where the history rows go; the per-user history file unless a test says otherwise.
  void SetHistoryAppend(HistoryLog::Append append);
  // Where the exchanges and the history writes run; at once on the calling
  // thread unless the Windows layer gives a thread. The worker outlives its use here.
  void SetWorker(PollWorker* worker) { worker_ = worker != nullptr ? worker : &inlineWorker_; }
  // The receiver link and the history, for the tests, which run every job at once.
  ModHIDCom& Link() { return receiver_->Link; }
  const HistoryLog& History() const { return receiver_->History; }

  TireRecord& Tire(int position) { return Tires.at(static_cast<std::size_t>(position - 1)); }
  const TireRecord& Tire(int position) const { return Tires.at(static_cast<std::size_t>(position - 1)); }

  // Resets the readings, reads the settings, creates the host object, asks it
  // for the skin folder and enables the poll timer. Throws ConversionFailure for
  // a stored number that does not fit its field, HostUnavailable without a host
  // and HostCallFailed when the host cannot tell its skin folder.
  void StartUp();
  void LoadSettings();
  // Closes the receiver link, on the worker after what it is doing.
  void ShutDown();
  // Lets go of what the plug-in holds outside itself: the receiver link with
  // its read event (on the worker, with the history's STOP row), and the host
  // object. A cycle whose exchanges still run is dropped. The table and the
  // plug-in-wide values stay for the thread's next object.
  void ReleaseResources();
  // Its two halves: the receiver's, queued on the worker, after which the
  // worker may be let go; then the host object's, whose release may run the
  // front end's message loop.
  void ReleaseReceiver();
  void ReleaseHost();
  // One whole poll cycle at once on the calling thread: the exchanges, then the cycle's end.
  void PollCycle();
  // The poll timer's tick: hands the cycle's exchanges to the worker and
  // returns; the cycle ends (the table, the alerts, the host's calls) when the
  // worker's result comes back to this thread. A tick that arrives while a
  // cycle is under way (its exchanges still running, or a host call at its end
  // that pumps messages) is skipped and leaves no trace.
  void TimerTick();
  // From the tick to the end of the cycle's end.
  bool CycleRunning() const { return cycleRunning_; }
  // While the cycle's end runs on this thread (it may be inside a host call).
  bool CycleEnding() const { return cycleEnding_; }

  // The label texts in the plug-in's units, rendered for every code when the
  // settings are read: the front end asks for them several times a second and
  // the units change only at the next start.
  const std::string& PressureText(std::uint8_t rawPressure) const { return pressureTexts_[rawPressure]; }
  const std::string& TemperatureText(std::uint8_t rawTemperature) const { return temperatureTexts_[rawTemperature]; }

 private:
  // The cycle after its exchanges, on this thread: the readings stored all at
  // once, the resets, the alerts with their host calls, the health figures
  // and the history rows.
  void EndCycle(const PollOutcome& outcome);
  std::array<std::int16_t, 5> Sensors() const;
  // A tire against its limits; `index` is its position - 1, `now` the cycle's steady seconds.
  AlertKind JudgeTire(TireRecord& tire, std::size_t index, std::int64_t now);
  // The screen switch and the message, as for every warning.
  void Announce(const std::string& message);
  // A warning announced once while it holds, again after it ended; never in
  // silent mode, which leaves it to be announced after.
  void Warn(bool enabled, bool holds, bool& announced, const std::string& message);
  // After the limit alerts and the health figures: the leaks and low
  // batteries in position order, then the receiver.
  void AnnounceHealth(std::int64_t now);
  void RenderLabelTexts();
  // After the alerts: the health figures, their warnings and the history rows of the cycle.
  void WatchTires(bool linkLost, std::int64_t now);
  std::int64_t SteadyNow() const;
  std::array<TireRowContent, 5> RowContents() const;
  std::shared_ptr<ReceiverSide> NewReceiverSide() const;
  // The cycle whose exchanges run, if any, will not be ended: its result is dropped.
  void DropCycle();

  std::array<std::string, 256> pressureTexts_;
  std::array<std::string, 256> temperatureTexts_;

  PlatformFactory platforms_;
  PollTimer& timer_;
  HostFactory createHost_;
  std::string settingsFile_;
  bool cycleRunning_ = false;
  bool cycleEnding_ = false;
  // Counts the cycles handed to the worker: a result of an earlier one, which a
  // release or a start-up dropped, is not applied.
  std::uint64_t cycle_ = 0;
  // Set when the cycle whose exchanges run is dropped: they stop at the next one.
  std::shared_ptr<std::atomic<bool>> cycleDropped_;
  HealthClock clock_;
  // What of the health warnings has been announced and still holds.
  std::array<bool, 5> leakAnnounced_{};
  std::array<bool, 5> lowBatteryAnnounced_{};
  bool receiverLostAnnounced_ = false;
  // Steady seconds of the start-up or of the last cycle that took a reading.
  std::int64_t lastReadingAt_ = 0;
  // When each tire's pressure and temperature alerts were last announced: the
  // quiet period counts from there.
  std::array<std::array<std::optional<std::int64_t>, 2>, 5> alertAnnouncedAt_{};
  HistoryLog::Append historyAppend_;
  std::shared_ptr<ReceiverSide> receiver_;
  InlineWorker inlineWorker_;
  PollWorker* worker_ = &inlineWorker_;
};

}  // namespace ventiq
