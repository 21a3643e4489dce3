#pragma once

// The receiver as the emulator plays it, apart from any platform: the HID
// interfaces it presents, the slots with their readings, the learning, and a
// timeline of scripted changes. The emulator program serves it through named
// pipes; the native tests check it directly. README.md beside this file
// describes the scenario language.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ventiq::emulator {

// A scenario line or command that cannot be carried out; `line` is 0 for a
// command that came from no file.
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(int line, const std::string& what)
      : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + what : what), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// One HID interface in enumeration order. Lengths count the report ID byte.
struct HidInterface {
  std::string name;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t inputLength = 5;
  std::uint16_t outputLength = 3;
  bool opens = true;       // false: listed, but every open fails
  bool attributes = true;  // false: the attributes query fails
  bool receiver = false;   // the one that answers the receiver's commands
};

inline constexpr std::string_view kReceiverName = "receiver";

// A value that moves in a straight line from `from` at `start` to `to` at `end`
// (milliseconds of scenario time), then stays.
struct Ramp {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint8_t At(std::uint64_t now) const;
};

struct Slot {
  Ramp pressure{255, 255, 0, 0};
  Ramp temperature{255, 255, 0, 0};
  std::uint8_t battery = 255;
  // Data bytes 1 to 4 of the read-sensor reply, as scripted; none: the reading.
  std::optional<std::array<std::uint8_t, 4>> reply;
};

enum class Replies { Normal, None, Late, Unplug };

// What the receiver sends back for one output report.
struct Answer {
  std::vector<std::uint8_t> report;  // input length bytes, report ID first
  std::uint32_t delayMilliseconds = 0;
};

// The meaning of an output report, for the log: "read-sensor 3", "learn 2",
// "learning-status", "cancel-learning", "unknown command 0x26", or why the
// receiver refuses the report.
struct Received {
  std::string meaning;
  std::optional<Answer> answer;  // none: nothing is sent back
  // Instead of answering, the receiver is pulled out this long after the report.
  std::optional<std::uint32_t> unplugAfterMilliseconds;
};

class EmulatedReceiver {
 public:
  // Without a scenario: two other HID interfaces ahead of the receiver, five
  // empty slots, replies at once.
  EmulatedReceiver();

  // Reads a whole scenario. Throws ScenarioError naming the line.
  static EmulatedReceiver FromScenario(std::string_view text);

  // Carries out one command of the scenario language (without "at") at
  // scenario time `now`. Interfaces can be declared only before the first
  // request. Throws ScenarioError. Returns false for "quit", which the caller acts on.
  bool Apply(std::string_view command, std::uint64_t now);

  // The timed steps, in the order they fall due; each one once.
  struct Step {
    std::uint64_t due = 0;  // milliseconds after the first request
    std::string command;
    int line = 0;
  };
  const std::vector<Step>& Steps() const { return steps_; }
  // Carries out the steps due by `now` and returns them.
  std::vector<Step> RunDueSteps(std::uint64_t now);
  std::optional<std::uint64_t> NextStepDue() const;

  // The interfaces present now, in enumeration order; the receiver is missing while unplugged.
  std::vector<const HidInterface*> PresentInterfaces() const;
  const HidInterface* Find(std::string_view name) const;
  const HidInterface& Receiver() const;
  bool Plugged() const { return plugged_; }
  // False while the receiver takes no output report: a write to it waits.
  bool TakesOutput() const { return takesOutput_; }
  // Interfaces are fixed once the first request has come.
  void Freeze() { frozen_ = true; }

  // Why HID fails the write of `outputReport` to the receiver: another length
  // than its output report's, or a report ID other than 0. None when it takes it.
  std::optional<std::string> Refusal(std::span<const std::uint8_t> outputReport) const;
  // The receiver's handling of one output report at scenario time `now`.
  Received Receive(std::span<const std::uint8_t> outputReport, std::uint64_t now);

  const Slot& slot(int sensorNumber) const { return slots_.at(static_cast<std::size_t>(sensorNumber - 1)); }
  int Learning() const { return learning_; }

 private:
  void ApplyTokens(const std::vector<std::string>& tokens, std::uint64_t now, int line);
  void DeclareInterface(const std::vector<std::string>& tokens, int line);
  void AddReceiver();
  void SetSensor(const std::vector<std::string>& tokens, std::uint64_t now, int line);
  Slot& SlotOf(const std::string& token, int line);
  std::vector<std::uint8_t> Report(std::array<std::uint8_t, 4> data) const;

  std::vector<HidInterface> interfaces_;
  bool declared_ = false;          // the scenario declared its own interfaces
  bool receiverDeclared_ = false;  // and put the receiver among them
  bool frozen_ = false;
  bool plugged_ = true;
  bool takesOutput_ = true;
  std::array<Slot, 5> slots_{};
  Replies replies_ = Replies::Normal;
  std::uint32_t lateMilliseconds_ = 0;
  int learning_ = 0;  // the slot being learned; 0 when idle
  std::uint64_t learningStarted_ = 0;
  std::uint64_t learnMilliseconds_ = 12000;
  std::uint8_t learnResult_ = 0;
  std::vector<Step> steps_;
  std::size_t nextStep_ = 0;
};

// The words of a line, blanks and tabs between them; a "#" starts a comment.
std::vector<std::string> Words(std::string_view line);

// "00 21 00": two capital hex digits a byte.
std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace ventiq::emulator
