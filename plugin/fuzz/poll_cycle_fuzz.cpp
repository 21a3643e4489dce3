// The poll cycle over a modelled receiver whose replies, report lengths,
// delays, silences, failed waits and unplugging the input chooses, with a
// front end that records its calls, fails them or delivers a tick inside them,
// over several cycles. After every cycle the tire table, the alert flags, the
// front end's calls and the output reports are those of a reference written
// from the cycle's own rules, and no device list, preparsed data or pending
// read is left behind; at the end nothing at all is left open.
//
// The input, byte by byte: the receiver's setup (input and output report
// lengths, a foreign device enumerated before it, whether it is plugged in),
// then for each tire position its sensor number, three limits and which of
// its messages are empty; then per cycle one byte of events, and for each
// exchange that reaches the receiver a kind of answer with its bytes.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/receiver_protocol.h"
#include "core/testing/fake_hid_platform.h"
#include "core/tire_values.h"
#include "plugin/dw_extension.h"
#include "plugin/mod_tms.h"
#include "plugin/testing/fake_host.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/temp_folder.h"

namespace ventiq {
namespace {

using fuzzing::Broken;
using fuzzing::FuzzInput;
using testing::FakeHidPlatform;
using testing::FakeHost;
using testing::FakeTimer;
using Report = FakeHidPlatform::Report;

constexpr std::uint16_t kInputLengths[] = {5, 0, 1, 2, 3, 4, 6, 8, 64};
constexpr std::uint16_t kOutputLengths[] = {3, 0, 1, 2, 4, 8};
constexpr int kMaxCycles = 12;
const char* const kScreens[] = {"main.skin", "tms.skin", "TMS.skin", ""};

// How the receiver answers one request.
enum class Answer { Prompt, Delayed, Silent, UnpluggedInFlight, WaitFails, kCount };

struct Exchange {
  Answer answer = Answer::Prompt;
  std::uint32_t delay = 0;
  Report report;
};

// One tire position as the reference keeps it.
struct Tire {
  std::int16_t sensor = 0;
  std::uint8_t minPressure = 0, maxPressure = 0, maxTemperature = 0;
  std::array<std::string, 3> messages;  // low, high, hot
  std::uint8_t pressure = kNoReading, temperature = kNoReading, battery = 0;
  bool latch = false;
};

std::string Describe(const std::vector<std::string>& calls) {
  std::string text = "{";
  for (const std::string& call : calls) text += fuzzing::Printable(call) + " ";
  return text + "}";
}

std::string Describe(const std::vector<Report>& reports) {
  std::string text = "{";
  for (const Report& report : reports) {
    text += "[";
    for (const std::uint8_t byte : report) text += std::to_string(byte) + " ";
    text += "] ";
  }
  return text + "}";
}

class Run {
 public:
  explicit Run(FuzzInput& input) : input_(input) {}

  void Go() {
    SetUp();
    for (int cycle = 0; cycle < kMaxCycles && !input_.Empty(); ++cycle) Cycle(cycle);
    tms_.ReleaseResources();
    if (!platform_.NothingOpen()) {
      Broken("the plug-in's release left something of the link open");
    }
  }

 private:
  void SetUp() {
    const std::uint16_t inputLength = kInputLengths[input_.Choice(std::size(kInputLengths))];
    outputLength_ = kOutputLengths[input_.Choice(std::size(kOutputLengths))];
    const std::uint8_t setup = input_.Byte();
    if (setup & 1) platform_.AddDevice("\\\\?\\hid#vid_045e&pid_0001#keyboard", 0x045E, 0x0001);
    receiver_ = &platform_.AddReceiver();
    receiver_->inputReportLength = inputLength;
    receiver_->outputReportLength = outputLength_;
    receiver_->present = (setup & 2) == 0;
    receiver_->respond = [this](std::span<const std::uint8_t>) { return Respond(); };

    tms_.StartUp();
    // The reference is the limit alerts' cycle; the warnings beyond the limits
    // have tests of their own, and speak only when switched on.
    tms_.Warnings.Leak = tms_.Warnings.LowBattery = tms_.Warnings.ReceiverLost = false;
    for (int position = 1; position <= 5; ++position) {
      Tire& tire = tires_[static_cast<std::size_t>(position - 1)];
      const std::int16_t sensors[] = {static_cast<std::int16_t>(position), 0, 1, 2, 3, 4, 5, 6, -1, 224, 32767};
      tire.sensor = sensors[input_.Choice(std::size(sensors))];
      tire.minPressure = static_cast<std::uint8_t>(input_.Byte() ^ 108);
      tire.maxPressure = static_cast<std::uint8_t>(input_.Byte() ^ 160);
      tire.maxTemperature = static_cast<std::uint8_t>(input_.Byte() ^ 120);
      const std::uint8_t empty = input_.Byte();
      const char* const words[] = {"low ", "high ", "hot "};
      for (int kind = 0; kind < 3; ++kind) {
        if ((empty >> kind & 1) == 0) tire.messages[static_cast<std::size_t>(kind)] = words[kind] + std::to_string(position);
      }
      TireRecord& record = tms_.Tire(position);
      record.SensorNumber = tire.sensor;
      record.MinPressure = tire.minPressure;
      record.MaxPressure = tire.maxPressure;
      record.MaxTemperature = tire.maxTemperature;
      record.MinPressureMessage = tire.messages[0];
      record.MaxPressureMessage = tire.messages[1];
      record.MaxTemperatureMessage = tire.messages[2];
    }
    host_->calls.clear();
  }

  // The receiver's side of one request: the input says how it answers.
  std::optional<FakeHidPlatform::Reply> Respond() {
    Exchange exchange;
    exchange.answer = static_cast<Answer>(input_.Choice(static_cast<int>(Answer::kCount)));
    const int length = 1 + input_.Choice(8);
    exchange.report.assign(static_cast<std::size_t>(length), 0);
    for (std::size_t i = 1; i < exchange.report.size(); ++i) exchange.report[i] = input_.Byte();
    exchanges_.push_back(exchange);
    switch (exchange.answer) {
      case Answer::Prompt: return FakeHidPlatform::Reply{exchange.report, 0};
      case Answer::Delayed: {
        exchanges_.back().delay = input_.Byte() * 4u + input_.Choice(4);
        return FakeHidPlatform::Reply{exchange.report, exchanges_.back().delay};
      }
      case Answer::Silent: return std::nullopt;
      case Answer::UnpluggedInFlight: receiver_->present = false; return std::nullopt;
      case Answer::WaitFails: platform_.FailNextWaits(1); return FakeHidPlatform::Reply{exchange.report, 0};
      case Answer::kCount: break;
    }
    return std::nullopt;
  }

  void Cycle(int cycle) {
    const std::uint8_t events = input_.Byte();
    if (events & 1) {
      std::string command = "TMS_Silent";
      if (extension_.ProcessCommand(command) != kCommandCarriedOut) Broken("tms_silent was not carried out");
      silent_ = !silent_;
    }
    if (events & 2) receiver_->present = false;
    if (events & 4) receiver_->present = true;
    present_ = receiver_->present;
    host_->screen = kScreens[events >> 3 & 3];
    host_->failing.clear();
    if (events & 0x20) host_->failing.insert("GetInfo DWSCREEN");
    if (events & 0x40) {
      host_->failing.insert("Execute TMS");
      for (const Tire& tire : tires_) {
        for (const std::string& message : tire.messages) host_->failing.insert("Execute SAY;" + message);
      }
    }
    host_->duringCall = nullptr;
    // The front end's message loop delivers a tick inside its call.
    if (events & 0x80) host_->duringCall = [this] { tms_.TimerTick(); };

    receiver_->written.clear();
    host_->calls.clear();
    exchanges_.clear();
    tms_.TimerTick();
    Expect(events, cycle);
    // The next tick comes ten seconds later: a late answer has landed or gone by then.
    platform_.AdvanceTime(kPollIntervalMilliseconds);
  }

  // The reference: one cycle by the rules, on the answers the receiver gave.
  void Expect(std::uint8_t events, int cycle) {
    std::vector<std::string> calls;
    std::vector<Report> written;
    std::deque<Exchange> answers(exchanges_.begin(), exchanges_.end());
    bool pressureAlert = false;
    bool temperatureAlert = false;

    if (!linkUp_) {
      // A search closes what a failed wait left open.
      handlesOpen_ = false;
      linkUp_ = present_;
      handlesOpen_ = linkUp_;
    }
    if (linkUp_) {
      for (Tire& tire : tires_) {
        if (!IsReceiverSlot(tire.sensor)) continue;
        if (!present_) {
          // Unplugged between exchanges: the fresh read handle cannot be opened.
          linkUp_ = false;
          handlesOpen_ = false;
          break;
        }
        Report request(outputLength_, 0);
        if (request.size() > 1) request[1] = static_cast<std::uint8_t>(tire.sensor + kReadSensorOffset);
        written.push_back(request);
        if (answers.empty()) Broken("a request was expected that the receiver never got");
        const Exchange exchange = answers.front();
        answers.pop_front();
        std::array<std::uint8_t, 5> reply{};
        bool received = false;
        switch (exchange.answer) {
          case Answer::Prompt: received = true; break;
          case Answer::Delayed: received = exchange.delay <= kReadTimeoutMilliseconds; break;
          case Answer::UnpluggedInFlight: present_ = false; break;
          case Answer::WaitFails: break;
          case Answer::Silent:
          case Answer::kCount: break;
        }
        if (received) {
          const std::size_t length = std::min<std::size_t>(exchange.report.size(), receiver_->inputReportLength);
          for (std::size_t i = 0; i < reply.size() && i < length; ++i) reply[i] = exchange.report[i];
        } else {
          linkUp_ = false;
          // A failed wait leaves both handles open; a time-out closes them.
          handlesOpen_ = exchange.answer == Answer::WaitFails;
        }
        if (reply[1] < kLowestReading || !linkUp_) break;
        tire.pressure = reply[1];
        tire.temperature = reply[2];
        tire.battery = reply[3] == 255 ? 0 : static_cast<std::uint8_t>(reply[3] & 0x7F);
      }
    }
    if (!answers.empty()) Broken("the receiver got a request that the cycle should not have made");
    if (!linkUp_) {
      for (Tire& tire : tires_) {
        if (!IsReceiverSlot(tire.sensor)) continue;
        tire.pressure = kNoReading;
        tire.temperature = kNoReading;
        tire.battery = 0;
        tire.latch = false;
      }
    }
    for (Tire& tire : tires_) {
      const std::string* message = nullptr;
      if (tire.pressure != kNoReading && tire.pressure < tire.minPressure) {
        message = &tire.messages[0];
        pressureAlert = true;
      } else if (tire.pressure != kNoReading && tire.pressure > tire.maxPressure) {
        message = &tire.messages[1];
        pressureAlert = true;
      } else if (tire.temperature != kNoReading && tire.temperature > tire.maxTemperature) {
        message = &tire.messages[2];
        temperatureAlert = true;
      } else {
        tire.latch = false;
        continue;
      }
      if (tire.latch || silent_) continue;
      calls.push_back("GetInfo DWSCREEN");
      const std::string screen = (events & 0x20) ? "" : kScreens[events >> 3 & 3];
      if (screen != "tms.skin") calls.push_back("Execute TMS");
      if (!message->empty()) calls.push_back("Execute SAY;" + *message);
      tire.latch = true;
    }

    const std::string when = "cycle " + std::to_string(cycle) + ": ";
    if (written != receiver_->written) {
      Broken(when + "requests " + Describe(receiver_->written) + ", expected " + Describe(written));
    }
    if (calls != host_->calls) Broken(when + "front end calls " + Describe(host_->calls) + ", expected " + Describe(calls));
    if (tms_.Link().LinkUp != linkUp_) Broken(when + "the link is " + (linkUp_ ? "down" : "up"));
    if (tms_.PressureAlert != pressureAlert || tms_.TemperatureAlert != temperatureAlert) Broken(when + "alert flags");
    for (int position = 1; position <= 5; ++position) {
      const Tire& tire = tires_[static_cast<std::size_t>(position - 1)];
      const TireRecord& record = tms_.Tire(position);
      if (record.RawPressure != tire.pressure || record.RawTemperature != tire.temperature ||
          record.BatteryLevel != tire.battery || record.AlertRaised != tire.latch) {
        Broken(when + "position " + std::to_string(position) + " holds " + std::to_string(record.RawPressure) + "/" +
               std::to_string(record.RawTemperature) + "/" + std::to_string(record.BatteryLevel) + "/" +
               std::to_string(record.AlertRaised) + ", expected " + std::to_string(tire.pressure) + "/" +
               std::to_string(tire.temperature) + "/" + std::to_string(tire.battery) + "/" +
               std::to_string(tire.latch));
      }
    }
    if (tms_.CycleRunning()) Broken(when + "the cycle still counts as running");
    if (platform_.OpenDeviceLists() != 0 || platform_.LivePreparsedData() != 0 || platform_.PendingReads() != 0) {
      Broken(when + "a device list, preparsed data or a read was left behind");
    }
    if (platform_.OpenFileHandles() != (handlesOpen_ ? 2 : 0)) {
      Broken(when + std::to_string(platform_.OpenFileHandles()) + " handles open");
    }
    if (platform_.OpenEvents() > 1) Broken(when + "more than one read event");
  }

  // No settings file lies there: start-up takes the defaults, and the input its own values.
  static const std::string& SettingsFile() {
    static const testing::TempFolder folder;
    static const std::string file = folder.File("Ventiq.ini");
    return file;
  }

  FuzzInput& input_;
  FakeHidPlatform platform_;
  FakeHidPlatform::Device* receiver_ = nullptr;
  std::uint16_t outputLength_ = 3;
  std::shared_ptr<FakeHost::Record> host_ = std::make_shared<FakeHost::Record>();
  FakeTimer timer_;
  ModTMS tms_{platform_, timer_, [record = host_] { return std::make_unique<FakeHost>(record); },
              SettingsFile()};
  DWExtension extension_{tms_};
  std::vector<Exchange> exchanges_;

  // The reference's state.
  std::array<Tire, 5> tires_;
  bool silent_ = false;
  bool present_ = true;
  bool linkUp_ = false;
  bool handlesOpen_ = false;
};

}  // namespace
}  // namespace ventiq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ventiq::fuzzing::FuzzInput input(data, size);
  ventiq::Run(input).Go();
  return 0;
}
