#include "plugin/mod_tms.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

#include "core/receiver_protocol.h"
#include "core/tire_health.h"
#include "core/tire_values.h"

namespace ventiq {
namespace {

// Inside a cycle the host's results are not examined: a failed query reads as
// no screen, and a failed command is as good as done.
std::string ScreenShown(Host& host) {
  try {
    return host.GetInfo(kScreenInfo);
  } catch (const HostCallFailed&) {
    return {};
  }
}

void ExecuteUnexamined(Host& host, std::string_view command) {
  try {
    host.Execute(command);
  } catch (const HostCallFailed&) {
  }
}

std::int64_t SteadySeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The per-user history file. A native build without a folder set keeps no history.
bool AppendToHistoryFile(const history::HistoryAppend& append) {
  const std::string folder = history::HistoryFolder();
  return folder.empty() || history::AppendHistory(folder, append);
}

}  // namespace

PollOutcome ExchangeReadings(ModHIDCom& link, const std::array<std::int16_t, 5>& sensors,
                             const std::atomic<bool>* dropped) {
  // A function's own static: made on first use, with no work at start-up.
  static std::mutex receiverLock;
  const auto isDropped = [dropped] { return dropped != nullptr && dropped->load(); };
  PollOutcome outcome;
  if (isDropped()) return outcome;
  if (!link.LinkUp) link.LinkUp = link.FindReceiver();
  outcome.found = link.LinkUp;
  if (link.LinkUp) {
    for (std::size_t i = 0; i < sensors.size(); ++i) {
      if (!IsReceiverSlot(sensors[i])) continue;
      if (isDropped()) {
        outcome.endedEarly = true;
        break;
      }
      {
        const std::lock_guard<std::mutex> exchange(receiverLock);
        ReadSensor(link, sensors[i]);
      }
      const std::optional<SensorReading> reading = DecodeSensorReply(link.ReplyBytes());
      // Not a reading (a failed read's zeros among them): this position and the
      // later ones keep what they had.
      if (!reading || !link.LinkUp) {
        outcome.endedEarly = true;
        break;
      }
      outcome.stored[i] = reading;
      ++outcome.readings;
    }
  }
  outcome.linkUp = link.LinkUp;
  return outcome;
}

ModTMS::ModTMS(PlatformFactory platforms, PollTimer& timer, HostFactory createHost, std::string settingsFile)
    : platforms_(std::move(platforms)),
      timer_(timer),
      createHost_(std::move(createHost)),
      settingsFile_(std::move(settingsFile)),
      clock_{SteadySeconds, history::LocalNow},
      historyAppend_(AppendToHistoryFile),
      receiver_(NewReceiverSide()) {
  RenderLabelTexts();
}

ModTMS::ModTMS(HidPlatform& hid, PollTimer& timer, HostFactory createHost, std::string settingsFile)
    : ModTMS([&hid] { return std::shared_ptr<HidPlatform>(std::shared_ptr<HidPlatform>(), &hid); }, timer,
             std::move(createHost), std::move(settingsFile)) {}

std::shared_ptr<ReceiverSide> ModTMS::NewReceiverSide() const {
  return std::make_shared<ReceiverSide>(platforms_(), historyAppend_);
}

void ModTMS::SetHistoryAppend(HistoryLog::Append append) {
  historyAppend_ = std::move(append);
  receiver_->History = HistoryLog(historyAppend_);
}

void ModTMS::StartUp() {
  for (TireRecord& tire : Tires) {
    tire.RawPressure = kNoReading;
    tire.RawTemperature = kNoReading;
    tire.BatteryLevel = 0;
    tire.AlertRaised = false;
  }
  for (TireWatch& watch : Watch) watch.Reset();
  Receiver = std::nullopt;
  ReceiverReadings = false;
  leakAnnounced_.fill(false);
  lowBatteryAnnounced_.fill(false);
  receiverLostAnnounced_ = false;
  alertAnnouncedAt_ = {};
  lastReadingAt_ = SteadyNow();
  // Exchanges that a former object's tick started belong to no cycle of this
  // start-up: their result is dropped. A cycle that is ending (this start-up
  // runs inside one of its host calls) ends as it began.
  if (!cycleEnding_) DropCycle();
  LoadSettings();
  worker_->Run([receiver = receiver_, rows = RowContents()] { receiver->History.StartAfresh(rows); });
  DashwellHost = createHost_();
  const std::shared_ptr<Host> host = DashwellHost;
  SkinPath = host->GetInfo(kSkinFolderInfo);
  // The first cycle runs one interval after start-up; nothing is polled before.
  timer_.Enable(kPollIntervalMilliseconds);
}

void ModTMS::LoadSettings() {
  StoredSettings settings;
  ReadSettings(settingsFile_, SettingsReader::Plugin, settings);
  // A bad value of these takes its key's default; they never fail the start-up.
  Warnings = ReadHealthWarnings(settingsFile_);
  for (int position = 1; position <= kTirePositions; ++position) {
    const StoredTire& stored = settings.Tire(position);
    TireRecord& tire = Tire(position);
    tire.SensorNumber = stored.SensorNumber;
    tire.MinPressure = stored.MinPressure;
    tire.MaxPressure = stored.MaxPressure;
    tire.MaxTemperature = stored.MaxTemperature;
    tire.MinPressureMessage = stored.MinPressureMessage;
    tire.MaxPressureMessage = stored.MaxPressureMessage;
    tire.MaxTemperatureMessage = stored.MaxTemperatureMessage;
  }
  PressureUnit = settings.PressureUnit;
  TemperatureUnit = settings.TemperatureUnit;
  DecimalSeparator = UserDecimalSeparator();
  // An index outside a table leaves its text as it was.
  if (const std::string_view text = ventiq::PressureUnitText(PressureUnit); !text.empty()) PressureUnitText = text;
  if (const std::string_view text = ventiq::TemperatureUnitText(TemperatureUnit); !text.empty()) {
    TemperatureUnitText = text;
  }
  RenderLabelTexts();
}

void ModTMS::ShutDown() {
  worker_->Run([receiver = receiver_] {
    receiver->Link.CloseReceiver();
    // Closed handles are a link that is down: the next cycle searches again.
    receiver->Link.LinkUp = false;
  });
}

void ModTMS::ReleaseResources() {
  ReleaseReceiver();
  ReleaseHost();
}

void ModTMS::ReleaseReceiver() {
  // The result of exchanges still running is dropped; their link goes after them.
  DropCycle();
  history::LocalTime stopped{};
  try {
    if (clock_.localTime) stopped = clock_.localTime();
  } catch (...) {
    // A clock that fails costs the history its STOP row's time, nothing more.
  }
  worker_->Run([receiver = receiver_, stopped] {
    receiver->Link.ReleaseLink();
    receiver->History.Stop(stopped);
  });
  // The next run of polling, perhaps on another worker while this one
  // finishes, has a link and a history of its own.
  receiver_ = NewReceiverSide();
}

void ModTMS::ReleaseHost() {
  // DashwellHost is empty before the host object goes: its release may run the
  // front end's message loop, and with it another start-up.
  const std::shared_ptr<Host> host = std::exchange(DashwellHost, nullptr);
}

std::array<std::int16_t, 5> ModTMS::Sensors() const {
  std::array<std::int16_t, 5> sensors{};
  for (std::size_t i = 0; i < Tires.size(); ++i) sensors[i] = Tires[i].SensorNumber;
  return sensors;
}

void ModTMS::PollCycle() { EndCycle(ExchangeReadings(receiver_->Link, Sensors())); }

void ModTMS::DropCycle() {
  ++cycle_;
  if (cycleDropped_) cycleDropped_->store(true);
  cycleDropped_.reset();
  if (!cycleEnding_) cycleRunning_ = false;
}

void ModTMS::TimerTick() {
  if (cycleRunning_) return;
  cycleRunning_ = true;
  const std::uint64_t cycle = ++cycle_;
  auto outcome = std::make_shared<PollOutcome>();
  cycleDropped_ = std::make_shared<std::atomic<bool>>(false);
  worker_->Run(
      [receiver = receiver_, sensors = Sensors(), outcome, dropped = cycleDropped_] {
        *outcome = ExchangeReadings(receiver->Link, sensors, dropped.get());
      },
      [this, cycle, outcome] {
        if (cycle != cycle_) return;
        struct Ended {
          bool& running;
          ~Ended() { running = false; }
        } ended{cycleRunning_};
        EndCycle(*outcome);
      });
}

void ModTMS::EndCycle(const PollOutcome& outcome) {
  cycleEnding_ = true;
  struct Ended {
    bool& ending;
    ~Ended() { ending = false; }
  } ended{cycleEnding_};

  PressureAlert = false;
  TemperatureAlert = false;
  for (std::size_t i = 0; i < Tires.size(); ++i) {
    if (!outcome.stored[i]) continue;
    Tires[i].RawPressure = outcome.stored[i]->RawPressure;
    Tires[i].RawTemperature = outcome.stored[i]->RawTemperature;
    Tires[i].BatteryLevel = outcome.stored[i]->BatteryLevel;
  }
  if (!outcome.linkUp) {
    for (TireRecord& tire : Tires) {
      if (!IsReceiverSlot(tire.SensorNumber)) continue;
      tire.RawPressure = kNoReading;
      tire.RawTemperature = kNoReading;
      tire.BatteryLevel = 0;
      tire.AlertRaised = false;
    }
  }
  const std::int64_t now = SteadyNow();
  for (std::size_t i = 0; i < Tires.size(); ++i) Watch[i].Alert = JudgeTire(Tires[i], i, now);

  ReceiverReadings = outcome.readings > 0;
  // Not answering: a time-out or a reply that is no reading ended the cycle before any reading.
  Receiver = !outcome.found                              ? history::ReceiverStatus::NotFound
             : outcome.endedEarly && outcome.readings == 0 ? history::ReceiverStatus::NotAnswering
                                                           : history::ReceiverStatus::Connected;
  WatchTires(!outcome.linkUp, now);
}

std::int64_t ModTMS::SteadyNow() const {
  try {
    return clock_.steadySeconds ? clock_.steadySeconds() : 0;
  } catch (...) {
    return 0;
  }
}

void ModTMS::WatchTires(bool linkLost, std::int64_t now) {
  try {
    for (std::size_t i = 0; i < Tires.size(); ++i) {
      const AlertKind alert = Watch[i].Alert;
      // Readings reset with the link: every window starts afresh.
      if (linkLost && IsReceiverSlot(Tires[i].SensorNumber)) Watch[i].Reset();
      Watch[i].Alert = alert;
      Watch[i].TakeReading(Tires[i], now);
    }
  } catch (...) {
    // The figures beside the alerts never cost the front end its cycle.
  }
  AnnounceHealth(now);
  try {
    const history::LocalTime time = clock_.localTime ? clock_.localTime() : history::LocalTime{};
    // The rows are formatted and written on the worker: the file may be slow.
    worker_->Run([receiver = receiver_, time, now, status = Receiver, rows = RowContents()] {
      receiver->History.Cycle(time, now, status, rows);
    });
  } catch (...) {
    // The figures beside the alerts never cost the front end its cycle.
  }
}

std::array<TireRowContent, 5> ModTMS::RowContents() const {
  std::array<TireRowContent, 5> rows;
  for (std::size_t i = 0; i < Tires.size(); ++i) {
    const TireRecord& tire = Tires[i];
    rows[i] = {tire.SensorNumber, tire.RawPressure, tire.RawTemperature, tire.BatteryLevel,
               Watch[i].Alert,    Watch[i].Leak(),  Watch[i].BatteryLow(), Watch[i].TrendKpaPerHour()};
  }
  return rows;
}

void ModTMS::Announce(const std::string& message) {
  if (const std::shared_ptr<Host> host = DashwellHost) {
    if (ScreenShown(*host) != kWarningScreen) ExecuteUnexamined(*host, kWarningScreenCommand);
    if (!message.empty()) ExecuteUnexamined(*host, std::string(kSayCommand) + message);
  }
}

void ModTMS::Warn(bool enabled, bool holds, bool& announced, const std::string& message) {
  if (!holds) {
    announced = false;
    return;
  }
  if (announced || SilentMode || !enabled) return;
  Announce(message);
  announced = true;
}

void ModTMS::AnnounceHealth(std::int64_t now) {
  // Without an assigned sensor nothing is asked, and no answer is missed.
  const bool polling = std::any_of(Tires.begin(), Tires.end(),
                                   [](const TireRecord& tire) { return IsReceiverSlot(tire.SensorNumber); });
  if (ReceiverReadings || !polling || now < lastReadingAt_) lastReadingAt_ = now;
  for (std::size_t i = 0; i < Tires.size(); ++i) {
    // A tire whose pressure alert the driver has been told of needs no word
    // of its leak as well: that alert covers this loss of air.
    if (Watch[i].Leak() && Watch[i].Alert == AlertKind::Pressure && Tires[i].AlertRaised) leakAnnounced_[i] = true;
    Warn(Warnings.Leak, Watch[i].Leak(), leakAnnounced_[i], Warnings.LeakMessages[i]);
    Warn(Warnings.LowBattery, Watch[i].BatteryLow(), lowBatteryAnnounced_[i], Warnings.LowBatteryMessages[i]);
  }
  Warn(Warnings.ReceiverLost, now - lastReadingAt_ >= kTireHealth.receiverLostSeconds, receiverLostAnnounced_,
       Warnings.ReceiverLostMessage);
}

AlertKind ModTMS::JudgeTire(TireRecord& tire, std::size_t index, std::int64_t now) {
  const std::uint8_t pressure = tire.RawPressure;
  const std::uint8_t temperature = tire.RawTemperature;
  const std::string* message = nullptr;
  bool* flag = nullptr;
  AlertKind kind = AlertKind::Pressure;
  // The first row that applies; a tire out of its pressure limits is not judged on temperature.
  if (pressure != kNoReading && pressure < tire.MinPressure) {
    message = &tire.MinPressureMessage;
    flag = &PressureAlert;
  } else if (pressure != kNoReading && pressure > tire.MaxPressure) {
    message = &tire.MaxPressureMessage;
    flag = &PressureAlert;
  } else if (temperature != kNoReading && temperature > tire.MaxTemperature) {
    message = &tire.MaxTemperatureMessage;
    flag = &TemperatureAlert;
    kind = AlertKind::Temperature;
  } else {
    tire.AlertRaised = false;
    return AlertKind::None;
  }

  *flag = true;
  if (tire.AlertRaised || SilentMode) return kind;
  // Within the quiet period after the same tire's alert of the same kind, the
  // alert is raised, and shown by every name, without the screen switch and the message.
  std::optional<std::int64_t>& announcedAt = alertAnnouncedAt_[index][kind == AlertKind::Temperature ? 1 : 0];
  const std::int64_t quietSeconds = std::int64_t{Warnings.QuietMinutes} * 60;
  const bool quiet = quietSeconds > 0 && announcedAt && now >= *announcedAt && now - *announcedAt < quietSeconds;
  if (!quiet) {
    Announce(*message);
    announcedAt = now;
  }
  tire.AlertRaised = true;
  return kind;
}

void ModTMS::RenderLabelTexts() {
  for (int code = 0; code < 256; ++code) {
    const auto raw = static_cast<std::uint8_t>(code);
    pressureTexts_[raw] = ventiq::PressureText(raw, PressureUnit, PressureUnitText, DecimalSeparator);
    temperatureTexts_[raw] = ventiq::TemperatureText(raw, TemperatureUnit, TemperatureUnitText, DecimalSeparator);
  }
}

}  // namespace ventiq
