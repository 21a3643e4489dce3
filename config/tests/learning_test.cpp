#include "config/learning.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/testing/fake_learning_view.h"
#include "core/testing/fake_hid_platform.h"
#include "core/tire_values.h"

namespace ventiq {
namespace {

using testing::Calls;
using testing::FakeAnimation;
using testing::FakeHidPlatform;
using testing::FakeSettings;
using testing::FakeWindow;
using testing::Name;
using testing::ReceiverModel;
using C = LearningControl;
using A = LearningControlArray;
using Bytes = std::vector<std::uint8_t>;

const char* const kReceiverPath = "\\\\?\\hid#vid_0000&pid_0001#receiver";
// Another HID device, enumerated before the receiver: each search queries it once.
const char* const kOtherDevicePath = "\\\\?\\hid#vid_845e&pid_0001#keyboard";

// The platform model, with `pump` run inside the two calls that block the
// window's thread: the search of the present devices and the wait for a reply.
// It stands for a message loop run there, which would deliver the window's
// timer and clicks.
class PumpingPlatform final : public HidPlatform {
 public:
  explicit PumpingPlatform(FakeHidPlatform& model) : model_(model) {}

  std::function<void()> pump;

  NativeHandle GetPresentHidInterfaces() override {
    Pump();
    return model_.GetPresentHidInterfaces();
  }
  std::optional<std::string> GetInterfacePath(NativeHandle interfaces, std::uint32_t index) override {
    return model_.GetInterfacePath(interfaces, index);
  }
  void DestroyDeviceInfoList(NativeHandle interfaces) override { model_.DestroyDeviceInfoList(interfaces); }
  NativeHandle OpenDevice(const std::string& path, bool overlapped) override {
    return model_.OpenDevice(path, overlapped);
  }
  void GetAttributes(NativeHandle device, HidAttributes& attributes) override {
    model_.GetAttributes(device, attributes);
  }
  NativeHandle GetPreparsedData(NativeHandle device) override { return model_.GetPreparsedData(device); }
  std::optional<HidCaps> GetCaps(NativeHandle preparsedData) override { return model_.GetCaps(preparsedData); }
  void FreePreparsedData(NativeHandle preparsedData) override { model_.FreePreparsedData(preparsedData); }
  NativeHandle CreateReadEvent() override { return model_.CreateReadEvent(); }
  void CloseHandle(NativeHandle handle) override { model_.CloseHandle(handle); }
  bool WriteReport(NativeHandle device, std::span<const std::uint8_t> report) override {
    return model_.WriteReport(device, report);
  }
  void SetReadOverlapped(NativeHandle event) override { model_.SetReadOverlapped(event); }
  void StartRead(NativeHandle readHandle, std::span<std::uint8_t> buffer) override {
    model_.StartRead(readHandle, buffer);
  }
  std::uint32_t WaitForSingleObject(NativeHandle event, std::uint32_t milliseconds) override {
    Pump();
    return model_.WaitForSingleObject(event, milliseconds);
  }
  void ResetEvent(NativeHandle event) override { model_.ResetEvent(event); }
  bool ReadResult(NativeHandle readHandle) override { return model_.ReadResult(readHandle); }
  bool CancelRead(NativeHandle readHandle, std::vector<std::uint8_t>& buffer) override {
    return model_.CancelRead(readHandle, buffer);
  }

 private:
  void Pump() {
    if (pump) pump();
  }

  FakeHidPlatform& model_;
};

// One main window with its learning procedure, its link and the HID devices
// present; the receiver is plugged in on request.
struct Rig {
  Rig() { platform.AddDevice(kOtherDevicePath, 0x845E, 0x0001); }

  FakeHidPlatform::Device& PlugInReceiver() {
    FakeHidPlatform::Device& receiver = platform.AddReceiver(kReceiverPath);
    receiver.respond = model.Responder();
    return receiver;
  }
  // Receiver searches so far.
  int Searches() const {
    int searches = 0;
    for (const std::string& entry : platform.Log()) searches += entry == std::string("attributes ") + kOtherDevicePath;
    return searches;
  }
  // One tick of tmrLearning, on time.
  void Tick() {
    now += kLearningIntervalMilliseconds;
    learning.Tick(now);
  }
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) Tick();
  }

  // The window as after learning: every control back, the tire shown, the
  // Learn buttons of positions with a sensor enabled, the link closed.
  void ExpectWindowRestored(int tire) const {
    EXPECT_EQ(learning.LearnState(), 0);
    EXPECT_EQ(learning.LearnTire(), 0);
    EXPECT_FALSE(window.timer.has_value());
    EXPECT_FALSE(window.Visible(C::cmdAbort));
    EXPECT_FALSE(window.Visible(C::lblUSBConnect));
    EXPECT_FALSE(window.Visible(C::picAnimation));
    EXPECT_TRUE(window.Visible(C::lblDescGS));
    EXPECT_EQ(window.description, kGeneralSettingsDescription);
    EXPECT_TRUE(window.Visible(A::shpTire, tire));
    for (const C control : {C::TabStrip, C::cmdOK, C::cmdApply, C::cmdExit}) {
      EXPECT_TRUE(window.Enabled(control)) << Name(control);
    }
    for (int position = 1; position <= 5; ++position) {
      EXPECT_EQ(window.Enabled(A::cmdLearn, position), settings.sensors[position - 1] > 0) << position;
      EXPECT_TRUE(window.Enabled(A::cboSensorLoc, position)) << position;
    }
    for (int unit = 0; unit < 3; ++unit) EXPECT_TRUE(window.Enabled(A::optPressure, unit)) << unit;
    for (int unit = 0; unit < 2; ++unit) EXPECT_TRUE(window.Enabled(A::optTemperature, unit)) << unit;
    EXPECT_FALSE(link.LinkUp);
    EXPECT_EQ(platform.OpenFileHandles(), 0);
  }

  FakeHidPlatform platform;
  PumpingPlatform pumping{platform};
  ReceiverModel model;
  ModHIDCom link{pumping};
  Calls calls;
  FakeWindow window{calls};
  FakeAnimation animation{calls};
  FakeSettings settings;
  Learning learning{window, animation, settings, link};
  std::uint64_t now = 0;  // the steady clock, in milliseconds
};

// What the user's decimal separator is during a test; off Windows it is a
// setting, which the test sets to a comma.
class CommaSeparator {
 public:
  CommaSeparator() {
#if !defined(_WIN32)
    SetUserDecimalSeparator(",");
#endif
  }
  ~CommaSeparator() {
#if !defined(_WIN32)
    SetUserDecimalSeparator(".");
#endif
  }
};

TEST(LearningTexts, amount_shows_in_each_pressure_unit_with_the_given_separator) {
  const struct {
    std::int32_t unit;
    const char* amount;
  } rows[] = {
      {kKilopascal, "28 KPa"},
      {kBar, "0,28 Bar"},
      {kPsi, "4,1 PSI"},  // 4.06 to one decimal
      {3, ""},
      {-1, ""},
  };
  for (const auto& row : rows) EXPECT_EQ(LearnAmountText(row.unit, ","), row.amount) << row.unit;
}

TEST(LearningTexts, instructions_and_general_description_are_the_windows_own) {
  EXPECT_EQ(LearningInstructions(kPsi, "."),
            "Inflate or deflate the corresponding tire by at last 4.1 PSI, when the new sensor ID is received, the "
            "tire icon will stop to blink.\r\n\r\nNote: The system will not save any identical sensor ID\r\n\r\n"
            "Press \"Abort!\" button to cancel the operation.");
  EXPECT_EQ(LearningInstructions(7, "."),
            "Inflate or deflate the corresponding tire by at last , when the new sensor ID is received, the tire icon "
            "will stop to blink.\r\n\r\nNote: The system will not save any identical sensor ID\r\n\r\n"
            "Press \"Abort!\" button to cancel the operation.");
  EXPECT_EQ(kGeneralSettingsDescription,
            "To replace a sensor with a new one, press the corresponding \"Learn\" button and refer to the "
            "instructions on the screen.\r\nIn case of a new receiver unit, repeat the above step for all the "
            "tires.\r\n\r\nAfret rotation of tires, the sensor location must be changed accordingly to ensure that "
            "it indicates the correct tire.");
}

TEST(Learning, start_disables_the_window_shows_the_instructions_and_sends_nothing_yet) {
  const CommaSeparator comma;
  Rig rig;
  rig.PlugInReceiver();
  rig.settings.pressureUnit = kBar;
  rig.learning.Start(2);

  EXPECT_EQ(rig.learning.LearnState(), 1);
  EXPECT_EQ(rig.learning.LearnTire(), 2);
  EXPECT_EQ(rig.learning.LearnCountdown(), 0);
  EXPECT_EQ(rig.window.timer, std::optional<std::uint32_t>(250));
  EXPECT_EQ(rig.window.description, LearningInstructions(kBar, UserDecimalSeparator()));
  EXPECT_NE(rig.window.description.find("by at last 0" + UserDecimalSeparator() + "28 Bar, when"), std::string::npos);
  EXPECT_TRUE(rig.window.Visible(C::cmdAbort));
  EXPECT_FALSE(rig.window.Visible(A::shpTire, 2));
  EXPECT_TRUE(rig.window.Visible(A::shpTire, 1));
  for (const C control : {C::TabStrip, C::cmdOK, C::cmdApply, C::cmdExit}) {
    EXPECT_FALSE(rig.window.Enabled(control)) << Name(control);
  }
  for (int position = 1; position <= 5; ++position) {
    EXPECT_FALSE(rig.window.Enabled(A::cmdLearn, position)) << position;
    EXPECT_FALSE(rig.window.Enabled(A::cboSensorLoc, position)) << position;
  }
  for (int unit = 0; unit < 3; ++unit) EXPECT_FALSE(rig.window.Enabled(A::optPressure, unit)) << unit;
  for (int unit = 0; unit < 2; ++unit) EXPECT_FALSE(rig.window.Enabled(A::optTemperature, unit)) << unit;
  EXPECT_TRUE(rig.model.commands.empty());
  EXPECT_EQ(rig.Searches(), 0);
}

TEST(Learning, start_ignores_positions_without_a_receiver_slot_and_a_second_start) {
  Rig rig;
  rig.settings.sensors = {0, 7, -1, 4, 5};
  for (const int position : {1, 2, 3, 0, 6}) {
    rig.learning.Start(position);
    EXPECT_EQ(rig.learning.LearnState(), 0) << position;
  }
  EXPECT_TRUE(rig.calls.empty());
  EXPECT_FALSE(rig.window.timer.has_value());
  EXPECT_EQ(rig.window.description, kGeneralSettingsDescription);

  rig.learning.Start(4);
  rig.learning.Start(5);
  EXPECT_EQ(rig.learning.LearnTire(), 4);
  EXPECT_TRUE(rig.window.Visible(A::shpTire, 5));
}

TEST(Learning, first_action_comes_on_the_first_tick_and_later_ones_every_21st_tick_while_the_shape_blinks) {
  Rig rig;
  rig.PlugInReceiver();
  rig.learning.Start(2);
  std::map<int, Bytes> sentAtTick;
  for (int tick = 1; tick <= 100; ++tick) {
    const std::size_t before = rig.model.commands.size();
    rig.Tick();
    if (rig.model.commands.size() > before) {
      const auto first = rig.model.commands.begin() + static_cast<std::ptrdiff_t>(before);
      sentAtTick[tick] = Bytes(first, rig.model.commands.end());
    }
    // Hidden at the start: the first tick shows it.
    EXPECT_EQ(rig.window.Visible(A::shpTire, 2), tick % 2 == 1) << tick;
  }
  EXPECT_EQ(sentAtTick, (std::map<int, Bytes>{{1, {2}}, {22, {16}}, {43, {16}}, {64, {16}}, {85, {16}}}));
  EXPECT_EQ(rig.learning.LearnState(), 2);
  EXPECT_EQ(rig.learning.LearnCountdown(), 5);  // tick 100 is the 15th after the action of tick 85
  // One search, for the first action; the link stays open between actions.
  EXPECT_EQ(rig.Searches(), 1);
  EXPECT_EQ(rig.model.learning, 2);
}

TEST(Learning, actions_are_timed_on_the_clock_so_late_or_early_ticks_do_not_stretch_the_interval) {
  // A loaded machine delivers the 250 ms ticks late; a coarse clock measures
  // some a little early. The status is asked on the first tick at least 5.125 s
  // (5.25 s less half a tick) after the previous action began.
  const struct {
    std::uint64_t tickPeriod;
    std::uint64_t spacing;  // between the learn command and the first status request
  } rows[] = {
      {250, 5250},  // on time: the 21st tick, as counted ticks gave
      {240, 5280},  // early: the 22nd tick, not the 21st at 5.04 s
      {260, 5200},  // a little late: the 20th tick
      {340, 5440},  // late as under load: the 16th tick, where the 21st came at 7.14 s
      {1000, 6000},
  };
  for (const auto& row : rows) {
    Rig rig;
    rig.PlugInReceiver();
    rig.learning.Start(2);
    std::vector<std::uint64_t> sentAt;
    for (int tick = 1; tick <= 40; ++tick) {
      const std::size_t before = rig.model.commands.size();
      rig.learning.Tick(row.tickPeriod * static_cast<std::uint64_t>(tick));
      if (rig.model.commands.size() > before) sentAt.push_back(row.tickPeriod * static_cast<std::uint64_t>(tick));
    }
    ASSERT_GE(sentAt.size(), 2u) << row.tickPeriod;
    EXPECT_EQ(sentAt[0], row.tickPeriod) << row.tickPeriod;
    EXPECT_EQ(sentAt[1] - sentAt[0], row.spacing) << row.tickPeriod;
  }
}

TEST(Learning, the_countdown_tells_the_ticks_to_skip_at_the_timers_interval) {
  Rig rig;
  rig.PlugInReceiver();
  rig.learning.Start(2);
  rig.learning.Tick(1000);  // the learn command
  const struct {
    std::uint64_t at;
    std::int16_t countdown;
  } rows[] = {{1250, 19}, {3000, 12}, {5000, 4}, {6000, 0}, {6124, 0}};
  for (const auto& row : rows) {
    rig.learning.Tick(row.at);
    EXPECT_EQ(rig.learning.LearnCountdown(), row.countdown) << row.at;
  }
  EXPECT_EQ(rig.model.commands, (Bytes{2}));
  rig.learning.Tick(6125);
  EXPECT_EQ(rig.model.commands, (Bytes{2, 16}));
  EXPECT_EQ(rig.learning.LearnCountdown(), 20);
}

TEST(Learning, a_receiver_that_keeps_answering_the_sensor_number_keeps_learning_until_abort) {
  Rig rig;
  rig.PlugInReceiver();
  rig.learning.Start(4);
  rig.Ticks(1 + 21 * 40);
  EXPECT_EQ(rig.model.commands.size(), 41u);
  EXPECT_EQ(rig.learning.LearnState(), 2);
  EXPECT_TRUE(rig.window.timer.has_value());

  rig.learning.Abort();
  EXPECT_EQ(rig.model.commands.size(), 42u);
  EXPECT_EQ(rig.model.commands.back(), 0);  // cancel learning
  EXPECT_EQ(rig.model.learning, 0);
  rig.ExpectWindowRestored(4);

  // The next run searches for the receiver afresh.
  const int searches = rig.Searches();
  rig.learning.Start(4);
  rig.Tick();
  EXPECT_EQ(rig.Searches(), searches + 1);
}

TEST(Learning, an_unequal_or_missing_status_reply_ends_learning_without_a_cancel) {
  const struct {
    const char* what;
    std::function<void(Rig&, FakeHidPlatform::Device&)> happen;
    Bytes received;
    std::uint64_t waited;  // by the last action, in milliseconds
  } rows[] = {
      {"the sensor was received", [](Rig& rig, auto&) { rig.model.learning = 0; }, {3, 16, 16}, 0},
      {"another slot answers", [](Rig& rig, auto&) { rig.model.learning = 5; }, {3, 16, 16}, 0},
      // The read waits its 1000 ms and reads zeros.
      {"no reply", [](Rig& rig, auto&) { rig.model.silent = true; }, {3, 16, 16}, 1000},
      // The write's fresh read handle fails: nothing is sent or waited for.
      {"unplugged", [](Rig&, FakeHidPlatform::Device& receiver) { receiver.present = false; }, {3, 16}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Rig rig;
    FakeHidPlatform::Device& receiver = rig.PlugInReceiver();
    rig.learning.Start(3);
    rig.Ticks(1 + 21);
    ASSERT_EQ(rig.learning.LearnState(), 2);
    row.happen(rig, receiver);
    const std::uint64_t before = rig.platform.Now();
    rig.Ticks(21);
    EXPECT_EQ(rig.model.commands, row.received);
    EXPECT_EQ(rig.platform.Now() - before, row.waited);
    rig.ExpectWindowRestored(3);
  }
}

TEST(Learning, a_missing_receiver_shows_the_notice_once_and_is_searched_for_at_every_action) {
  Rig rig;
  rig.learning.Start(1);
  rig.calls.clear();
  rig.Tick();
  EXPECT_EQ(rig.calls, (Calls{"hide lblDescGS", "show lblUSBConnect", "AutoPlay True", "Centre True",
                              "Transparent False", "ResourceId 101", "show picAnimation", "Owner"}));
  EXPECT_TRUE(rig.animation.playing);
  EXPECT_EQ(rig.Searches(), 1);
  EXPECT_EQ(rig.learning.LearnState(), 1);

  rig.calls.clear();
  rig.Ticks(21 * 3);
  EXPECT_TRUE(rig.calls.empty());  // not built again
  EXPECT_EQ(rig.Searches(), 4);
  EXPECT_EQ(rig.learning.LearnState(), 1);
  EXPECT_TRUE(rig.window.Visible(C::lblUSBConnect));

  // Found at the next action: the learn command goes out and the notice stays
  // until the action after, which hides it before it asks.
  FakeHidPlatform::Device& receiver = rig.PlugInReceiver();
  std::vector<bool> noticeAtCommand;
  receiver.respond = [&, model = rig.model.Responder()](std::span<const std::uint8_t> report) {
    noticeAtCommand.push_back(rig.window.Visible(C::lblUSBConnect));
    return model(report);
  };
  rig.Ticks(21);
  EXPECT_EQ(rig.model.commands, Bytes{1});
  EXPECT_EQ(rig.learning.LearnState(), 2);
  EXPECT_TRUE(rig.calls.empty());
  rig.Ticks(21);
  EXPECT_EQ(rig.calls, (Calls{"ResourceId 0", "Owner", "hide picAnimation", "hide lblUSBConnect", "show lblDescGS"}));
  EXPECT_FALSE(rig.animation.playing);
  EXPECT_EQ(rig.model.commands, (Bytes{1, 16}));
  EXPECT_EQ(noticeAtCommand, (std::vector<bool>{true, false}));
  EXPECT_EQ(rig.learning.LearnState(), 2);
}

TEST(Learning, abort_searches_once_when_the_link_is_down_and_cancels_only_on_a_receiver) {
  {
    SCOPED_TRACE("aborted before the first action");
    Rig rig;
    rig.PlugInReceiver();
    rig.learning.Start(5);
    rig.learning.Abort();
    EXPECT_EQ(rig.Searches(), 1);
    EXPECT_EQ(rig.model.commands, Bytes{0});
    rig.ExpectWindowRestored(5);
  }
  {
    SCOPED_TRACE("aborted while the receiver is missing");
    Rig rig;
    rig.learning.Start(5);
    rig.Tick();
    ASSERT_TRUE(rig.window.Visible(C::lblUSBConnect));
    rig.calls.clear();
    rig.learning.Abort();
    EXPECT_EQ(rig.Searches(), 2);
    EXPECT_TRUE(rig.platform.device(kOtherDevicePath).written.empty());
    EXPECT_EQ(rig.calls, (Calls{"ResourceId 0", "Owner", "hide picAnimation", "hide lblUSBConnect",
                                "show lblDescGS", "hide cmdAbort"}));
    rig.ExpectWindowRestored(5);
  }
}

// The learn command names the sensor shown for the position, not the position.
TEST(Learning, the_learn_command_carries_the_positions_sensor_number) {
  Rig rig;
  rig.settings.sensors = {1, 4, 3, 2, 0};
  rig.PlugInReceiver();
  rig.learning.Start(2);
  rig.Tick();
  EXPECT_EQ(rig.model.commands, Bytes{4});
  EXPECT_EQ(rig.model.learning, 4);
}

// An Abort that reaches the window when no learning runs (a hidden button
// that kept the focus, a click queued behind the end of a run) sends nothing
// and changes nothing.
TEST(Learning, abort_while_idle_does_nothing) {
  const struct {
    const char* what;
    std::function<void(Rig&)> before;
  } rows[] = {
      {"never started", [](Rig&) {}},
      {"after a run the receiver ended",
       [](Rig& rig) {
         rig.learning.Start(1);
         rig.Ticks(1 + 21);
         rig.model.learning = 0;
         rig.Ticks(21);
       }},
      {"after an aborted run",
       [](Rig& rig) {
         rig.learning.Start(1);
         rig.Tick();
         rig.learning.Abort();
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Rig rig;
    rig.PlugInReceiver();
    row.before(rig);
    ASSERT_EQ(rig.learning.LearnState(), 0);
    const Bytes sent = rig.model.commands;
    const int searches = rig.Searches();
    rig.calls.clear();
    rig.window.description = "as the window shows it";
    rig.learning.Abort();
    EXPECT_EQ(rig.model.commands, sent);
    EXPECT_EQ(rig.Searches(), searches);
    EXPECT_TRUE(rig.calls.empty());
    EXPECT_EQ(rig.window.description, "as the window shows it");
    EXPECT_FALSE(rig.window.timer.has_value());
    EXPECT_EQ(rig.platform.OpenFileHandles(), 0);
  }
}

TEST(Learning, learn_buttons_of_positions_without_a_sensor_stay_disabled_after_learning) {
  Rig rig;
  rig.settings.sensors = {0, 2, 0, 4, 5};
  rig.PlugInReceiver();
  rig.learning.Start(2);
  rig.Ticks(1 + 21);
  rig.model.learning = 0;
  rig.Ticks(21);
  rig.ExpectWindowRestored(2);
  EXPECT_FALSE(rig.window.Enabled(A::cmdLearn, 1));
  EXPECT_FALSE(rig.window.Enabled(A::cmdLearn, 3));
}

TEST(Learning, an_animation_error_leaves_the_notice_without_the_clip_and_learning_goes_on) {
  const std::string source = "VentiqConfig.ClsAnimControl";
  const struct {
    const char* call;
    AnimControlError error;
  } rows[] = {
      {"Owner", AnimControlError(45001, source, "Could not create Animation Control.")},
      {"Owner", AnimControlError(45002, source, "Failed to open the AVI from the resource 101")},
      {"ResourceId 101", AnimControlError(45002, source, "Failed to open the AVI from the resource 101")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.call) + " " + row.error.what());
    Rig rig;
    rig.animation.failures.emplace(row.call, row.error);
    rig.learning.Start(3);
    rig.Tick();
    EXPECT_TRUE(rig.window.Visible(C::lblUSBConnect));
    EXPECT_FALSE(rig.window.Visible(C::lblDescGS));
    EXPECT_FALSE(rig.animation.playing);
    ASSERT_TRUE(rig.learning.LastAnimationError().has_value());
    EXPECT_EQ(rig.learning.LastAnimationError()->Number(), row.error.Number());
    EXPECT_EQ(rig.learning.LearnState(), 1);
    EXPECT_TRUE(rig.window.timer.has_value());

    rig.Ticks(21);
    EXPECT_EQ(rig.Searches(), 2);
    rig.PlugInReceiver();
    rig.Ticks(21 * 2);
    EXPECT_EQ(rig.model.commands, (Bytes{3, 16}));
    EXPECT_FALSE(rig.window.Visible(C::lblUSBConnect));
    EXPECT_TRUE(rig.window.Visible(C::lblDescGS));
    rig.model.learning = 0;
    rig.Ticks(21);
    rig.ExpectWindowRestored(3);
  }
}

TEST(Learning, a_tick_during_a_blocked_search_or_read_is_not_run_inside_it) {
  Rig rig;
  rig.PlugInReceiver();
  rig.learning.Start(2);
  int nestedTicks = 0;
  rig.pumping.pump = [&] {
    ++nestedTicks;
    EXPECT_TRUE(rig.learning.ActionRunning());
    const bool shape = rig.window.Visible(A::shpTire, 2);
    const std::int16_t countdown = rig.learning.LearnCountdown();
    const std::size_t sent = rig.model.commands.size();
    // Within the action, before the timer's next tick is due.
    rig.learning.Tick(rig.now + 100);
    EXPECT_EQ(rig.window.Visible(A::shpTire, 2), shape);
    EXPECT_EQ(rig.learning.LearnCountdown(), countdown);
    EXPECT_EQ(rig.model.commands.size(), sent);
  };
  rig.Tick();  // searches
  rig.Ticks(21);        // reads the status
  EXPECT_EQ(nestedTicks, 2);
  EXPECT_FALSE(rig.learning.ActionRunning());
  EXPECT_EQ(rig.model.commands, (Bytes{2, 16}));
  EXPECT_EQ(rig.learning.LearnState(), 2);
  EXPECT_EQ(rig.learning.LearnCountdown(), 20);
  EXPECT_EQ(rig.platform.WaitTimeouts(), std::vector<std::uint32_t>{1000});
}

TEST(Learning, an_abort_during_a_blocked_read_ends_learning_once_the_read_is_over) {
  Rig rig;
  rig.PlugInReceiver();
  rig.learning.Start(2);
  rig.Tick();
  rig.pumping.pump = [&] {
    rig.learning.Abort();
    EXPECT_EQ(rig.learning.LearnState(), 2);
    EXPECT_TRUE(rig.link.LinkUp);
  };
  rig.Ticks(21);
  EXPECT_EQ(rig.model.commands, (Bytes{2, 16, 0}));
  rig.ExpectWindowRestored(2);
}

TEST(Learning, closing_the_window_while_learning_sends_nothing_and_closes_the_link) {
  Rig rig;
  rig.PlugInReceiver();
  rig.learning.Start(5);
  rig.Tick();
  ASSERT_EQ(rig.model.commands, Bytes{5});
  rig.learning.WindowClosing();
  EXPECT_EQ(rig.learning.LearnState(), 0);
  EXPECT_FALSE(rig.window.timer.has_value());
  EXPECT_FALSE(rig.link.LinkUp);
  EXPECT_EQ(rig.platform.OpenFileHandles(), 0);
  rig.Ticks(50);
  EXPECT_EQ(rig.model.commands, Bytes{5});
}

}  // namespace
}  // namespace ventiq
