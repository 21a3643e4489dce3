// The emulated receiver apart from its pipes: the scenario language, the
// bytes it answers with, its learning and its timeline.
#include "tests/receiver_emulator/emulated_receiver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ventiq::emulator {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The output report is report ID 0, the command and a zero pad byte, three bytes in all, which is
// the default receiver's output length.
Bytes Command(std::uint8_t command) { return {0x00, command, 0x00}; }

// The answer's bytes, or nothing for no answer.
std::optional<Bytes> AnswerTo(EmulatedReceiver& receiver, const Bytes& report, std::uint64_t now = 0) {
  const Received received = receiver.Receive(report, now);
  if (!received.answer) return std::nullopt;
  return received.answer->report;
}

// The first interface has the receiver's vendor ID with another product ID, and the second the
// reverse, so a search that matches only one ID picks the wrong interface.
TEST(EmulatedReceiver, without_a_scenario_presents_two_near_misses_ahead_of_the_receiver) {
  const EmulatedReceiver receiver;
  const auto present = receiver.PresentInterfaces();
  ASSERT_EQ(present.size(), 3u);
  EXPECT_EQ(present[0]->vendorId, 0x0000);
  EXPECT_NE(present[0]->productId, 0x0001);
  EXPECT_NE(present[1]->vendorId, 0x0000);
  EXPECT_EQ(present[1]->productId, 0x0001);
  EXPECT_EQ(present[2]->name, "receiver");
  EXPECT_EQ(present[2]->vendorId, 0x0000);
  EXPECT_EQ(present[2]->productId, 0x0001);
  EXPECT_EQ(present[2]->inputLength, 5);
  EXPECT_EQ(present[2]->outputLength, 3);
}

TEST(EmulatedReceiver, answers_each_command_with_the_bytes_of_the_protocol) {
  // Sensor 2 gives its values with units and must produce the same bytes as sensor 1's raw 140 and
  // 65. Sensor 3's "none" and the untouched sensor 5 keep 255 in every byte. Reply replaces slot
  // 4's data bytes whole.
  EmulatedReceiver receiver = EmulatedReceiver::FromScenario(
      "sensor 1 pressure 140 temperature 65 battery 0xE4\n"
      "sensor 2 pressure 250kPa temperature 25C battery 255\n"
      "sensor 3 none\n"
      "reply 4 39 80 100 7\n");
  const struct {
    std::uint8_t command;
    std::optional<Bytes> answer;
    const char* meaning;
  } rows[] = {
      {33, Bytes{0, 140, 65, 0xE4, 0}, "read-sensor 1"},
      {34, Bytes{0, 140, 65, 255, 0}, "read-sensor 2"},
      {35, Bytes{0, 255, 255, 255, 0}, "read-sensor 3"},
      {36, Bytes{0, 39, 80, 100, 7}, "read-sensor 4"},
      {37, Bytes{0, 255, 255, 255, 0}, "read-sensor 5"},
      {16, Bytes{0, 0, 0, 0, 0}, "learning-status"},
      {38, std::nullopt, "unknown command 38"},
      {32, std::nullopt, "unknown command 32"},
      {6, std::nullopt, "unknown command 6"},
  };
  // Commands 33 to 37 read slots 1 to 5, each answered as report ID, pressure, temperature,
  // battery, 0. Command 16 gives the learning status, 0 while idle. Unknown commands get no answer
  // and are named in decimal.
  for (const auto& row : rows) {
    const Received received = receiver.Receive(Command(row.command), 0);
    EXPECT_EQ(received.meaning, row.meaning) << int(row.command);
    EXPECT_EQ(received.answer ? std::optional<Bytes>(received.answer->report) : std::nullopt, row.answer)
        << int(row.command);
  }
}

TEST(EmulatedReceiver, report_lengths_shape_what_it_accepts_and_what_it_sends) {
  const struct {
    const char* scenario;
    Bytes output;
    std::optional<Bytes> answer;
  } rows[] = {
      {"receiver input 3 output 2", {0, 33}, Bytes{0, 140, 65}},
      {"receiver input 9 output 5", {0, 33, 0, 0, 0}, Bytes{0, 140, 65, 100, 0, 0, 0, 0, 0}},
      {"receiver input 5 output 3", {0, 33}, std::nullopt},           // a report of the wrong length
      {"receiver input 5 output 3", {1, 33, 0}, std::nullopt},        // a numbered report
      {"receiver input 5 output 1", {0}, std::nullopt},               // no room for a command
  };
  // The answer is cut or zero-padded to the input length: input 3 holds only report ID, pressure
  // and temperature, and input 9 adds four zero bytes. A wrong length, a nonzero report ID or a
  // missing command byte gets no answer.
  for (const auto& row : rows) {
    EmulatedReceiver receiver =
        EmulatedReceiver::FromScenario(std::string(row.scenario) + "\nsensor 1 pressure 140 temperature 65 battery 100\n");
    EXPECT_EQ(AnswerTo(receiver, row.output), row.answer) << row.scenario;
  }
}

// What the emulator fails the write of, before the receiver sees it.
TEST(EmulatedReceiver, hid_refuses_a_report_of_another_length_or_with_a_report_id) {
  // The length is checked before the report ID, so an empty report is refused for its length.
  const EmulatedReceiver receiver = EmulatedReceiver::FromScenario("receiver input 5 output 3\n");
  const struct {
    Bytes report;
    std::optional<std::string> refusal;
  } rows[] = {
      {{0, 33, 0}, std::nullopt},
      {{0, 33}, "refused: 2 bytes, the output report has 3"},
      {{0, 33, 0, 0}, "refused: 4 bytes, the output report has 3"},
      {{}, "refused: 0 bytes, the output report has 3"},
      {{2, 33, 0}, "refused: report ID 2"},
  };
  for (const auto& row : rows) EXPECT_EQ(receiver.Refusal(row.report), row.refusal) << HexBytes(row.report);
}

TEST(EmulatedReceiver, learning_reports_its_slot_until_the_learning_time_has_passed) {
  // Learn-time counts seconds: learning slot 4 from 1000 ms lasts until 11000 ms. So the status
  // reports slot 4 at 10999, then the scripted 0x80 at 11000, and the receiver is idle after that.
  EmulatedReceiver receiver = EmulatedReceiver::FromScenario("learn-time 10\nlearn-result 0x80\n");
  EXPECT_EQ(AnswerTo(receiver, Command(4), 1000), (Bytes{0, 4, 0, 0, 0}));
  EXPECT_EQ(receiver.Learning(), 4);
  EXPECT_EQ(AnswerTo(receiver, Command(16), 6250), (Bytes{0, 4, 0, 0, 0}));
  EXPECT_EQ(AnswerTo(receiver, Command(16), 10999), (Bytes{0, 4, 0, 0, 0}));
  const Received ended = receiver.Receive(Command(16), 11000);
  EXPECT_EQ(ended.meaning, "learning-status (slot 4 learned)");
  EXPECT_EQ(ended.answer->report, (Bytes{0, 0x80, 0, 0, 0}));
  EXPECT_EQ(receiver.Learning(), 0);

  // Learning slot 2 from 20000 would end at 30000, but the cancel at 21000 stops it, so at 40000
  // the status is 0 rather than the learn result.
  EXPECT_EQ(AnswerTo(receiver, Command(2), 20000), (Bytes{0, 2, 0, 0, 0}));
  EXPECT_EQ(receiver.Receive(Command(0), 21000).meaning, "cancel-learning (slot 2 not learned)");
  EXPECT_EQ(AnswerTo(receiver, Command(16), 40000), (Bytes{0, 0, 0, 0, 0}));
}

TEST(EmulatedReceiver, replies_can_be_withheld_or_delayed) {
  EmulatedReceiver receiver = EmulatedReceiver::FromScenario("sensor 1 pressure 140\n");
  receiver.Apply("replies none", 0);
  EXPECT_EQ(receiver.Receive(Command(33), 0).answer, std::nullopt);
  receiver.Apply("replies late 1500", 0);
  const Received late = receiver.Receive(Command(33), 0);
  ASSERT_TRUE(late.answer);
  EXPECT_EQ(late.answer->delayMilliseconds, 1500u);
  receiver.Apply("replies normal", 0);
  EXPECT_EQ(receiver.Receive(Command(33), 0).answer->delayMilliseconds, 0u);

  // Pulled out instead of answering, once; then the answers come as before.
  receiver.Apply("replies unplug 300", 0);
  const Received pulled = receiver.Receive(Command(33), 0);
  EXPECT_EQ(pulled.answer, std::nullopt);
  EXPECT_EQ(pulled.unplugAfterMilliseconds, std::optional<std::uint32_t>(300));
  // The unplug mode is used up by the one report it hit, so the next report is answered with no
  // delay.
  const Received after = receiver.Receive(Command(33), 0);
  EXPECT_EQ(after.unplugAfterMilliseconds, std::nullopt);
  ASSERT_TRUE(after.answer);
  EXPECT_EQ(after.answer->delayMilliseconds, 0u);

  // Output stalls only changes TakesOutput; the emulator reads this to hold writes in the
  // receiver's pipes.
  EXPECT_TRUE(receiver.TakesOutput());
  receiver.Apply("output stalls", 0);
  EXPECT_FALSE(receiver.TakesOutput());
  receiver.Apply("output normal", 0);
  EXPECT_TRUE(receiver.TakesOutput());
}

TEST(EmulatedReceiver, a_tire_loses_air_along_a_ramp_and_timed_steps_run_once_in_time_order) {
  // Timed steps are written out of order and sorted by due time. The number after "at" is seconds,
  // so the first step due is at 2000 ms.
  EmulatedReceiver receiver = EmulatedReceiver::FromScenario(
      "sensor 1 pressure 140 temperature 65 battery 100\n"
      "at 40 plug\n"
      "at 2 sensor 1 pressure 100 over 20   # from 140 to 100 between 2 s and 22 s\n"
      "at 30 unplug\n");
  EXPECT_EQ(receiver.NextStepDue(), 2000u);
  EXPECT_TRUE(receiver.RunDueSteps(1999).empty());
  ASSERT_EQ(receiver.RunDueSteps(2000).size(), 1u);
  const struct {
    std::uint64_t now;
    std::uint8_t pressure;
  } ramp[] = {{2000, 140}, {12000, 120}, {20000, 104}, {22000, 100}, {60000, 100}};
  // From 2 s to 22 s the pressure falls from 140 to 100. At 12 s it is halfway, 120; at 20 s it is
  // 140 - 40 * 18/20 = 104; from 22 s it stays at 100.
  for (const auto& point : ramp) {
    EXPECT_EQ(AnswerTo(receiver, Command(33), point.now)->at(1), point.pressure) << point.now;
  }
  // The unplug at 30 s runs once, by 35 s, and removes the receiver from enumeration, leaving the
  // two default interfaces.
  EXPECT_EQ(receiver.RunDueSteps(35000).size(), 1u);
  EXPECT_FALSE(receiver.Plugged());
  EXPECT_EQ(receiver.PresentInterfaces().size(), 2u) << "an unplugged receiver is not enumerated";
  EXPECT_EQ(receiver.RunDueSteps(50000).size(), 1u);
  EXPECT_TRUE(receiver.Plugged());
  EXPECT_TRUE(receiver.RunDueSteps(100000).empty());
  EXPECT_EQ(receiver.NextStepDue(), std::nullopt);
}

TEST(EmulatedReceiver, declared_interfaces_replace_the_default_ones_in_their_order) {
  // IDs are read as hex with or without 0x. The first device carries the receiver's IDs but is a
  // plain device; the "receiver" line places the receiver second with input length 8.
  const EmulatedReceiver receiver = EmulatedReceiver::FromScenario(
      "device first vid 0000 pid 0001\n"
      "receiver input 8\n"
      "device broken vid 1234 pid 0x0001 unopenable no-attributes\n");
  const auto present = receiver.PresentInterfaces();
  ASSERT_EQ(present.size(), 3u);
  EXPECT_EQ(present[0]->name, "first");
  EXPECT_FALSE(present[0]->receiver) << "a second device with the receiver's IDs does not answer as the receiver";
  EXPECT_TRUE(present[1]->receiver);
  EXPECT_EQ(present[1]->inputLength, 8);
  EXPECT_EQ(present[2]->vendorId, 0x1234);
  EXPECT_FALSE(present[2]->opens);
  EXPECT_FALSE(present[2]->attributes);

  // When a scenario declares devices but no receiver line, the default interfaces are dropped and
  // the receiver is appended after the declared devices.
  const EmulatedReceiver noReceiverLine = EmulatedReceiver::FromScenario("device only vid 1 pid 2\n");
  ASSERT_EQ(noReceiverLine.PresentInterfaces().size(), 2u);
  EXPECT_TRUE(noReceiverLine.PresentInterfaces()[1]->receiver) << "the receiver comes last when not placed";
}

TEST(EmulatedReceiver, a_faulty_scenario_names_its_line) {
  const struct {
    const char* scenario;
    int line;
  } rows[] = {
      {"sensor 6 pressure 100", 1},
      {"# comment\n\nsensor 1 pressure 256", 3},
      {"sensor 1 pressure 600kPa", 1},
      {"sensor 1 wheels 4", 1},
      {"reply 1 1 2 3", 1},
      {"replies sometimes", 1},
      {"at soon unplug", 1},
      {"at 5", 1},
      {"sensor 1 none\nat 5 device late vid 1 pid 1", 2},
      {"receiver\nreceiver", 2},
      {"device keypad vid 1 pid 1\ndevice keypad vid 1 pid 2", 2},
      {"device x vid 10000 pid 1", 1},
      {"fly", 1},
  };
  // Line numbers count comment and blank lines. The faults are a slot outside 1 to 5, a value
  // above a byte, a reply of three bytes, an "at" with no command, a device declared in a timed
  // step, duplicate names, a vendor ID above 16 bits and unknown words.
  for (const auto& row : rows) {
    try {
      EmulatedReceiver::FromScenario(row.scenario);
      ADD_FAILURE() << "accepted: " << row.scenario;
    } catch (const ScenarioError& error) {
      EXPECT_EQ(error.line(), row.line) << row.scenario << ": " << error.what();
    }
  }
}

TEST(EmulatedReceiver, interfaces_are_fixed_once_requests_have_come) {
  EmulatedReceiver receiver;
  // Freeze, called at the first request, makes any later device declaration throw; quit returns
  // false while other commands return true.
  receiver.Freeze();
  EXPECT_THROW(receiver.Apply("device late vid 1 pid 1", 0), ScenarioError);
  EXPECT_FALSE(receiver.Apply("quit", 0));
  EXPECT_TRUE(receiver.Apply("unplug", 0));
}

TEST(EmulatedReceiver, every_scenario_that_comes_with_the_emulator_reads_without_fault) {
  int read = 0;
  // SCENARIO_DIR names the directory. Every .txt file there must parse, and at least 10 must be
  // read, so a wrong directory fails the test instead of passing with nothing read.
  for (const auto& entry : std::filesystem::directory_iterator(SCENARIO_DIR)) {
    if (entry.path().extension() != ".txt") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NO_THROW(EmulatedReceiver::FromScenario(text)) << entry.path().filename().string();
    ++read;
  }
  EXPECT_GE(read, 10) << "the scenarios were not found in " << SCENARIO_DIR;
}

TEST(EmulatedReceiver, hex_bytes_read_as_the_log_writes_them) {
  // The expected form is two uppercase hex digits per byte, separated by single spaces with none
  // at either end.
  const Bytes bytes{0x00, 0x21, 0xFF, 0x0A};
  EXPECT_EQ(HexBytes(bytes), "00 21 FF 0A");
  EXPECT_EQ(HexBytes({}), "");
}

}  // namespace
}  // namespace ventiq::emulator
