#include "tests/receiver_emulator/emulated_receiver.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/errors.h"
#include "core/receiver_protocol.h"
#include "core/text.h"
#include "core/tire_values.h"

namespace ventiq::emulator {
namespace {

std::uint64_t Number(const std::string& token, std::uint64_t highest, int line, std::string_view what) {
  std::string_view digits = token;
  int base = 10;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value > highest) {
    throw ScenarioError(line, std::string(what) + " '" + token + "' is not a number from 0 to " +
                                  std::to_string(highest));
  }
  return value;
}

std::uint16_t HexId(const std::string& token, int line, std::string_view what) {
  const std::string digits = token.starts_with("0x") || token.starts_with("0X") ? token : "0x" + token;
  return static_cast<std::uint16_t>(Number(digits, 0xFFFF, line, what));
}

std::uint8_t Byte(const std::string& token, int line) {
  return static_cast<std::uint8_t>(Number(token, 255, line, "byte"));
}

// Seconds with an optional fraction, as milliseconds.
std::uint64_t Milliseconds(const std::string& token, int line) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), seconds);
  if (token.empty() || error != std::errc() || end != token.data() + token.size() || !(seconds >= 0) ||
      seconds > 1e7) {
    throw ScenarioError(line, "'" + token + "' is not a number of seconds");
  }
  return static_cast<std::uint64_t>(std::llround(seconds * 1000));
}

// A raw code, or a value with its unit: "140", "250kPa", "25C".
std::uint8_t Code(const std::string& token, std::string_view unit, int line, bool pressure) {
  std::string_view text = token;
  if (text.size() > unit.size() && EqualsIgnoringAsciiCase(text.substr(text.size() - unit.size()), unit)) {
    text.remove_suffix(unit.size());
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) {
      try {
        const std::optional<std::uint8_t> code =
            pressure ? PressureCode(value, kKilopascal) : TemperatureCode(value, kCelsius);
        if (code) return *code;
      } catch (const OverflowError&) {
      }
    }
    throw ScenarioError(line, "'" + token + "' has no code from 0 to 255");
  }
  return Byte(token, line);
}

}  // namespace

std::uint8_t Ramp::At(std::uint64_t now) const {
  if (now >= end || end <= start) return to;
  if (now <= start) return from;
  const double share = static_cast<double>(now - start) / static_cast<double>(end - start);
  return static_cast<std::uint8_t>(std::lround(from + (static_cast<double>(to) - from) * share));
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : line) {
    if (c == '#') break;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!word.empty()) words.push_back(std::exchange(word, {}));
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

EmulatedReceiver::EmulatedReceiver() {
  // A near miss on each identifier ahead of the receiver: only both together match.
  interfaces_.push_back({"touch-panel", 0x0000, 0x0002, 9, 2});
  interfaces_.push_back({"keypad", 0x0001, 0x0001, 8, 8});
  AddReceiver();
}

EmulatedReceiver EmulatedReceiver::FromScenario(std::string_view text) {
  EmulatedReceiver receiver;
  int line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    const std::string_view current = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::vector<std::string> words = Words(current);
    if (words.empty()) continue;
    if (words[0] == "at") {
      if (words.size() < 3) throw ScenarioError(line, "'at' needs a time and a command");
      Step step{Milliseconds(words[1], line), {}, line};
      for (std::size_t i = 2; i < words.size(); ++i) step.command += (i > 2 ? " " : "") + words[i];
      // Checked now, so that a fault shows when the scenario is read, not minutes later.
      EmulatedReceiver probe = receiver;
      probe.Freeze();
      probe.ApplyTokens(Words(step.command), step.due, line);
      receiver.steps_.push_back(std::move(step));
      continue;
    }
    receiver.ApplyTokens(words, 0, line);
  }
  std::stable_sort(receiver.steps_.begin(), receiver.steps_.end(),
                   [](const Step& a, const Step& b) { return a.due < b.due; });
  return receiver;
}

bool EmulatedReceiver::Apply(std::string_view command, std::uint64_t now) {
  const std::vector<std::string> words = Words(command);
  if (words.size() == 1 && words[0] == "quit") return false;
  ApplyTokens(words, now, 0);
  return true;
}

void EmulatedReceiver::ApplyTokens(const std::vector<std::string>& words, std::uint64_t now, int line) {
  if (words.empty()) throw ScenarioError(line, "no command");
  const std::string& verb = words[0];
  const auto expect = [&](std::size_t count) {
    if (words.size() != count) throw ScenarioError(line, "'" + verb + "' takes " + std::to_string(count - 1) + " words");
  };
  if (verb == "device" || verb == "receiver") {
    DeclareInterface(words, line);
  } else if (verb == "sensor") {
    SetSensor(words, now, line);
  } else if (verb == "reply") {
    if (words.size() == 3 && words[2] == "reading") {
      SlotOf(words[1], line).reply.reset();
      return;
    }
    expect(6);
    SlotOf(words[1], line).reply =
        std::array<std::uint8_t, 4>{Byte(words[2], line), Byte(words[3], line), Byte(words[4], line), Byte(words[5], line)};
  } else if (verb == "replies") {
    if (words.size() == 2 && words[1] == "normal") {
      replies_ = Replies::Normal;
    } else if (words.size() == 2 && words[1] == "none") {
      replies_ = Replies::None;
    } else if (words.size() == 3 && words[1] == "late") {
      replies_ = Replies::Late;
      lateMilliseconds_ = static_cast<std::uint32_t>(Number(words[2], 600000, line, "delay in milliseconds"));
    } else if (words.size() == 3 && words[1] == "unplug") {
      replies_ = Replies::Unplug;
      lateMilliseconds_ = static_cast<std::uint32_t>(Number(words[2], 600000, line, "delay in milliseconds"));
    } else {
      throw ScenarioError(line, "'replies' takes normal, none, late and milliseconds, or unplug and milliseconds");
    }
  } else if (verb == "output") {
    if (words.size() == 2 && words[1] == "stalls") {
      takesOutput_ = false;
    } else if (words.size() == 2 && words[1] == "normal") {
      takesOutput_ = true;
    } else {
      throw ScenarioError(line, "'output' takes stalls or normal");
    }
  } else if (verb == "unplug") {
    expect(1);
    plugged_ = false;
  } else if (verb == "plug") {
    expect(1);
    plugged_ = true;
  } else if (verb == "learn-time") {
    expect(2);
    learnMilliseconds_ = Milliseconds(words[1], line);
  } else if (verb == "learn-result") {
    expect(2);
    learnResult_ = Byte(words[1], line);
  } else {
    throw ScenarioError(line, "unknown command '" + verb + "'");
  }
}

void EmulatedReceiver::DeclareInterface(const std::vector<std::string>& words, int line) {
  if (frozen_) throw ScenarioError(line, "interfaces are declared before the first request, without 'at'");
  if (!declared_) {
    // A scenario that names interfaces names all of them; the receiver stays
    // where it is put, and comes last when it is not put anywhere.
    interfaces_.clear();
    declared_ = true;
  } else if (!receiverDeclared_) {
    std::erase_if(interfaces_, [](const HidInterface& candidate) { return candidate.receiver; });
  }
  HidInterface declared;
  std::size_t i = 1;
  if (words[0] == "receiver") {
    if (receiverDeclared_) throw ScenarioError(line, "the receiver is declared twice");
    receiverDeclared_ = true;
    declared.name = kReceiverName;
    declared.vendorId = kReceiverVendorId;
    declared.productId = kReceiverProductId;
    declared.receiver = true;
  } else {
    if (words.size() < 6 || words[2] != "vid" || words[4] != "pid") {
      throw ScenarioError(line, "'device' takes a name, vid HEX and pid HEX");
    }
    declared.name = words[1];
    if (declared.name == kReceiverName || Find(declared.name)) {
      throw ScenarioError(line, "an interface named '" + declared.name + "' exists already");
    }
    declared.vendorId = HexId(words[3], line, "vendor ID");
    declared.productId = HexId(words[5], line, "product ID");
    i = 6;
  }
  for (; i < words.size(); ++i) {
    if ((words[i] == "input" || words[i] == "output") && i + 1 < words.size()) {
      const auto length = static_cast<std::uint16_t>(Number(words[i + 1], 64, line, "report length"));
      (words[i] == "input" ? declared.inputLength : declared.outputLength) = length;
      ++i;
    } else if (words[i] == "unopenable") {
      declared.opens = false;
    } else if (words[i] == "no-attributes") {
      declared.attributes = false;
    } else {
      throw ScenarioError(line, "unknown option '" + words[i] + "'");
    }
  }
  interfaces_.push_back(declared);
  if (!receiverDeclared_) AddReceiver();
}

void EmulatedReceiver::AddReceiver() {
  interfaces_.push_back({std::string(kReceiverName), kReceiverVendorId, kReceiverProductId, 5, 3});
  interfaces_.back().receiver = true;
}

Slot& EmulatedReceiver::SlotOf(const std::string& token, int line) {
  const auto number = static_cast<int>(Number(token, 5, line, "sensor number"));
  if (!IsReceiverSlot(number)) throw ScenarioError(line, "the receiver's slots are 1 to 5");
  return slots_.at(static_cast<std::size_t>(number - 1));
}

void EmulatedReceiver::SetSensor(const std::vector<std::string>& words, std::uint64_t now, int line) {
  if (words.size() < 3) throw ScenarioError(line, "'sensor' takes a slot and values");
  Slot& target = SlotOf(words[1], line);
  if (words.size() == 3 && words[2] == "none") {
    target.pressure = {255, 255, now, now};
    target.temperature = {255, 255, now, now};
    target.battery = 255;
    return;
  }
  std::optional<std::uint8_t> pressure;
  std::optional<std::uint8_t> temperature;
  std::optional<std::uint8_t> battery;
  std::uint64_t over = 0;
  for (std::size_t i = 2; i < words.size(); i += 2) {
    if (i + 1 >= words.size()) throw ScenarioError(line, "'" + words[i] + "' needs a value");
    const std::string& value = words[i + 1];
    if (words[i] == "pressure") {
      pressure = Code(value, "kPa", line, true);
    } else if (words[i] == "temperature") {
      temperature = Code(value, "C", line, false);
    } else if (words[i] == "battery") {
      battery = Byte(value, line);
    } else if (words[i] == "over") {
      over = Milliseconds(value, line);
    } else {
      throw ScenarioError(line, "unknown sensor value '" + words[i] + "'");
    }
  }
  // A ramp starts from wherever the value stands now.
  if (pressure) target.pressure = {target.pressure.At(now), *pressure, now, now + over};
  if (temperature) target.temperature = {target.temperature.At(now), *temperature, now, now + over};
  if (battery) target.battery = *battery;
}

std::vector<EmulatedReceiver::Step> EmulatedReceiver::RunDueSteps(std::uint64_t now) {
  std::vector<Step> ran;
  while (nextStep_ < steps_.size() && steps_[nextStep_].due <= now) {
    const Step& step = steps_[nextStep_++];
    ApplyTokens(Words(step.command), step.due, step.line);
    ran.push_back(step);
  }
  return ran;
}

std::optional<std::uint64_t> EmulatedReceiver::NextStepDue() const {
  if (nextStep_ >= steps_.size()) return std::nullopt;
  return steps_[nextStep_].due;
}

std::vector<const HidInterface*> EmulatedReceiver::PresentInterfaces() const {
  std::vector<const HidInterface*> present;
  for (const HidInterface& candidate : interfaces_) {
    if (!candidate.receiver || plugged_) present.push_back(&candidate);
  }
  return present;
}

const HidInterface* EmulatedReceiver::Find(std::string_view name) const {
  for (const HidInterface& candidate : interfaces_) {
    if (candidate.name == name) return &candidate;
  }
  return nullptr;
}

const HidInterface& EmulatedReceiver::Receiver() const {
  // There is always exactly one.
  return *std::find_if(interfaces_.begin(), interfaces_.end(),
                       [](const HidInterface& candidate) { return candidate.receiver; });
}

std::vector<std::uint8_t> EmulatedReceiver::Report(std::array<std::uint8_t, 4> data) const {
  // Every input report has the declared length: zeros past the data, or the data cut short.
  std::vector<std::uint8_t> report(Receiver().inputLength, 0);
  for (std::size_t i = 1; i < report.size() && i <= data.size(); ++i) report[i] = data[i - 1];
  return report;
}

std::optional<std::string> EmulatedReceiver::Refusal(std::span<const std::uint8_t> outputReport) const {
  const HidInterface& receiver = Receiver();
  // The HID driver refuses a write of any other length, and the receiver
  // declares no numbered reports.
  if (outputReport.size() != receiver.outputLength) {
    return "refused: " + std::to_string(outputReport.size()) + " bytes, the output report has " +
           std::to_string(receiver.outputLength);
  }
  if (!outputReport.empty() && outputReport[0] != 0) return "refused: report ID " + std::to_string(outputReport[0]);
  return std::nullopt;
}

Received EmulatedReceiver::Receive(std::span<const std::uint8_t> outputReport, std::uint64_t now) {
  if (std::optional<std::string> refused = Refusal(outputReport)) return {std::move(*refused), std::nullopt, std::nullopt};
  if (outputReport.size() < 2) {
    return {"refused: no command byte in a report of " + std::to_string(outputReport.size()) + " bytes", std::nullopt,
            std::nullopt};
  }

  const std::uint8_t command = outputReport[1];
  Received received;
  std::optional<std::array<std::uint8_t, 4>> data;
  if (command == kCancelLearningCommand) {
    received.meaning = "cancel-learning";
    if (learning_ != 0) received.meaning += " (slot " + std::to_string(learning_) + " not learned)";
    learning_ = 0;
    data = std::array<std::uint8_t, 4>{command, 0, 0, 0};
  } else if (IsReceiverSlot(command)) {
    received.meaning = "learn " + std::to_string(command);
    learning_ = command;
    learningStarted_ = now;
    data = std::array<std::uint8_t, 4>{command, 0, 0, 0};
  } else if (command == kLearningStatusCommand) {
    received.meaning = "learning-status";
    std::uint8_t status = 0;
    if (learning_ != 0 && now - learningStarted_ >= learnMilliseconds_) {
      received.meaning += " (slot " + std::to_string(learning_) + " learned)";
      learning_ = 0;
      status = learnResult_;
    } else if (learning_ != 0) {
      status = static_cast<std::uint8_t>(learning_);
    }
    data = std::array<std::uint8_t, 4>{status, 0, 0, 0};
  } else if (command > kReadSensorOffset && IsReceiverSlot(command - kReadSensorOffset)) {
    const int number = command - kReadSensorOffset;
    received.meaning = "read-sensor " + std::to_string(number);
    const Slot& read = slot(number);
    data = read.reply ? *read.reply
                      : std::array<std::uint8_t, 4>{read.pressure.At(now), read.temperature.At(now), read.battery, 0};
  } else {
    received.meaning = "unknown command " + std::to_string(command);
  }

  if (!data || replies_ == Replies::None) return received;
  if (replies_ == Replies::Unplug) {
    // Once: the receiver is pulled out while its answer is awaited.
    received.unplugAfterMilliseconds = lateMilliseconds_;
    replies_ = Replies::Normal;
    return received;
  }
  received.answer = Answer{Report(*data), replies_ == Replies::Late ? lateMilliseconds_ : 0};
  return received;
}

}  // namespace ventiq::emulator
