// The shipped plug-in from end to end: the very Ventiq.dll of the build,
// copied into a folder of its own and registered there, runs inside the
// substitute front end (in this process) against the receiver emulator (a
// process of its own), reached through the replacement hid.dll and
// setupapi.dll in the prefix's system folder; a trap hid.dll lies beside the
// plug-in. Every check reads what a user or the receiver would see: the front
// end's screen, its calls and spoken texts, and the reports in the emulator's log.
//
// The plug-in polls every ten seconds; the tests deliver its timer's tick
// through the message loop instead of waiting, except where the real timer
// itself is the point.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <shlobj.h>

#include "core/history_format.h"
#include "core/win/hid_platform_win32.h"
#include "core/win/owners.h"
#include "plugin/tests/win/com_client.h"
#include "tests/frontend/front_end.h"
#include "tests/receiver_emulator/emulator_process.h"
#include "tests/support/temp_folder.h"

namespace ventiq::e2e {
namespace {

using emulator::EmulatorProcess;
using frontend::FrontEnd;
using wintest::Apartment;
using wintest::BuildFile;
using wintest::RunRegsvr32;
using win::ComPtr;

constexpr std::string_view kFineTires =
    "sensor 1 pressure 140 temperature 65 battery 100\n"
    "sensor 2 pressure 141 temperature 66 battery 90\n"
    "sensor 3 pressure 142 temperature 67 battery 80\n"
    "sensor 4 pressure 143 temperature 68 battery 70\n"
    "sensor 5 pressure 150 temperature 60 battery 60\n";

constexpr std::string_view kSettings =
    "[MIN PRESSURE MESSAGE]\r\n"
    "Tire1=Front left tire: pressure low\r\n"
    "Tire2=Front right tire: pressure low\r\n"
    "[MAX TEMPERATURE MESSAGE]\r\n"
    "Tire3=Rear right tire: too hot\r\n";

constexpr wchar_t kSkinFolder[] = L"C:\\Dashwell\\Skins\\Substitute\\";

// The plug-in as installed, with the front end's program and a trap hid.dll
// beside it, registered in this prefix.
class Installation {
 public:
  Installation() : dll_(folder_.Path().wstring() + L"\\Ventiq.dll") {
    for (const auto& [from, to] : {std::pair{BuildFile(VENTIQ_DLL_FILE), std::wstring(L"Ventiq.dll")},
                                   std::pair{BuildFile(TRAP_FILE), std::wstring(L"hid.dll")},
                                   std::pair{BuildFile(FRONT_END_FILE), std::wstring(L"FrontEnd.exe")}}) {
      if (!CopyFileW(from.c_str(), (folder_.Path().wstring() + L"\\" + to).c_str(), FALSE)) {
        problem_ = "cannot copy " + win::Narrow(from);
        return;
      }
    }
    if (RunRegsvr32(dll_, false) != 0u) {
      problem_ = "regsvr32 could not register the plug-in";
      return;
    }
    registered_ = true;
  }
  ~Installation() {
    if (registered_) RunRegsvr32(dll_, true);
    frontend::UnregisterSdk();
  }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  const std::string& Problem() const { return problem_; }
  std::filesystem::path Folder() const { return folder_.Path(); }
  // The programs that loaded the trap beside the plug-in, one a line.
  std::string TrapLoadedBy() const {
    const std::filesystem::path marker = folder_.Path() / "hid.dll.loaded";
    return std::filesystem::exists(marker) ? testing::ReadBytes(testing::Utf8(marker)) : std::string();
  }

 private:
  testing::TempFolder folder_;
  std::wstring dll_;
  bool registered_ = false;
  std::string problem_;
};

// A line of the emulator's log: what it is and on which handles.
struct LogLine {
  std::string text;
  bool Starts(std::string_view prefix) const { return text.starts_with(prefix); }
};

std::vector<int> HandleNumbers(const std::string& line) {
  std::vector<int> numbers;
  static const std::regex number("#([0-9]+)");
  for (auto match = std::sregex_iterator(line.begin(), line.end(), number); match != std::sregex_iterator(); ++match) {
    numbers.push_back(std::stoi((*match)[1]));
  }
  return numbers;
}

class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installation.emplace(); }
  static void TearDownTestSuite() { installation.reset(); }

  void SetUp() override {
    ASSERT_EQ(installation->Problem(), "");
    ASSERT_EQ(apartment_.Result(), S_OK);
    ASSERT_TRUE(frontend::RegisterSdk());
    WriteSettings(kSettings);
  }
  void TearDown() override {
    frontEnd_.reset();
    CoFreeUnusedLibrariesEx(0, 0);
    emulator_.reset();
  }

  static void WriteSettings(std::string_view content) {
    testing::WriteBytes(testing::Utf8(installation->Folder() / "Ventiq.ini"), content);
  }

  // The emulator on `scenario`, then the front end with the plug-in in it.
  void Start(std::string_view scenario) {
    logs_.emplace();
    emulator_.emplace(BuildFile(EMULATOR_FILE), logs_->Path().wstring(), scenario);
    ASSERT_EQ(emulator_->Problem(), "");
    emulator_->ServeThisProcess();
    frontend::Options options;
    options.skinFolder = kSkinFolder;
    options.showWindow = false;
    frontEnd_.emplace(std::move(options));
    ASSERT_EQ(frontEnd_->Start(), S_OK);
  }

  // One poll cycle; the front end's calls during it, without the cycle's own line.
  std::vector<std::wstring> Cycle() {
    const std::size_t before = frontEnd_->HostLog().size();
    EXPECT_TRUE(frontEnd_->RunCycleNow()) << "no poll cycle ran";
    std::vector<std::wstring> calls(frontEnd_->HostLog().begin() + static_cast<std::ptrdiff_t>(before),
                                    frontEnd_->HostLog().end());
    std::erase_if(calls, [](const std::wstring& call) { return call.starts_with(L"cycle "); });
    return calls;
  }

  void Receiver(std::string_view command) { ASSERT_EQ(emulator_->Command(command), "ok") << command; }

  // A cycle's calls that switched the main screen to the tire screen and said `message`.
  static void ExpectAnnounced(const std::vector<std::wstring>& calls, const std::wstring& message) {
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0], L"GetInfo DWSCREEN -> Main.skin");
    EXPECT_EQ(calls[1], L"Execute TMS");
    EXPECT_EQ(calls[2], L"ProcessCommand TMS -> 3 LOAD;TMS.skin");
    EXPECT_EQ(calls[3], L"LOAD TMS.skin");
    EXPECT_EQ(calls[4], L"Execute SAY;" + message);
    EXPECT_EQ(calls[5], L"ProcessCommand SAY;" + message + L" -> 0");
    EXPECT_TRUE(calls[6].starts_with(L"SAY " + message + L" (")) << win::Narrow(calls[6]);
  }

  // The emulator's log lines from `from` on.
  std::vector<LogLine> ReceiverLog(std::size_t from = 0) const {
    std::vector<LogLine> lines;
    const std::vector<std::string> all = emulator_->Log();
    for (std::size_t i = from; i < all.size(); ++i) lines.push_back({all[i]});
    return lines;
  }
  std::size_t ReceiverLogSize() const { return emulator_->Log().size(); }
  // The emulator writes its log beside the plug-in's work, in a process of
  // its own: a line may come a moment after the cycle that caused it. The log
  // from `from` on, once `done` holds for it or after `limitMilliseconds`,
  // the front end's messages pumped meanwhile.
  std::vector<LogLine> ReceiverLogOnce(std::size_t from, const std::function<bool(const std::vector<LogLine>&)>& done,
                                       DWORD limitMilliseconds = 5000) {
    const ULONGLONG deadline = GetTickCount64() + limitMilliseconds;
    for (;;) {
      std::vector<LogLine> lines = ReceiverLog(from);
      if (done(lines) || GetTickCount64() >= deadline) return lines;
      frontEnd_->Pump(20);
    }
  }

  static std::vector<std::string> Matching(const std::vector<LogLine>& lines, std::string_view prefix) {
    std::vector<std::string> found;
    for (const LogLine& line : lines) {
      if (line.Starts(prefix)) found.push_back(line.text);
    }
    return found;
  }

  const frontend::TireView& Tire(int position) const {
    return frontEnd_->View().tires.at(static_cast<std::size_t>(position - 1));
  }

  static inline std::optional<Installation> installation;
  Apartment apartment_;
  std::optional<testing::TempFolder> logs_;
  std::optional<EmulatorProcess> emulator_;
  std::optional<FrontEnd> frontEnd_;
};

// Neither library is a protected system one: a copy beside the plug-in, which
// COM loads from its folder, would be taken before the system's.
TEST_F(EndToEnd, the_plug_in_takes_hid_and_setupapi_from_the_system_folder_never_from_its_own) {
  ASSERT_NO_FATAL_FAILURE(Start(kFineTires));
  Cycle();
  EXPECT_EQ(Tire(1).pressure, L"250KPa") << "the receiver was not reached through the system folder's libraries";
  wchar_t system[MAX_PATH];
  const std::wstring systemFolder(system, GetSystemDirectoryW(system, MAX_PATH));
  for (const wchar_t* name : {L"hid.dll", L"setupapi.dll"}) {
    const HMODULE module = GetModuleHandleW(name);
    ASSERT_NE(module, nullptr) << win::Narrow(name);
    wchar_t path[MAX_PATH];
    const std::wstring file(path, GetModuleFileNameW(module, path, MAX_PATH));
    const std::wstring expected = systemFolder + L"\\" + name;
    EXPECT_EQ(lstrcmpiW(file.c_str(), expected.c_str()), 0) << win::Narrow(file) << " is not " << win::Narrow(expected);
  }
  EXPECT_EQ(installation->TrapLoadedBy(), "") << "the hid.dll beside the plug-in was loaded";
}

TEST_F(EndToEnd, one_event_from_end_to_end_switches_the_screen_and_speaks_once) {
  ASSERT_NO_FATAL_FAILURE(Start(kFineTires));
  EXPECT_EQ(Cycle(), std::vector<std::wstring>{}) << "fine tires raise nothing";
  EXPECT_EQ(Tire(1).pressure, L"250KPa");
  EXPECT_EQ(Tire(1).temperature, L"25\u00B0C");
  EXPECT_EQ(Tire(1).battery, 65536);
  EXPECT_EQ(Tire(5).pressure, L"275KPa");
  EXPECT_EQ(frontEnd_->Screen(), L"Main.skin");

  // The tire loses air: 140 kPa, below the lower limit of 170 kPa.
  Receiver("sensor 1 pressure 96");
  const std::size_t logBefore = ReceiverLogSize();
  const std::wstring message = L"Front left tire: pressure low";
  ExpectAnnounced(Cycle(), message);
  EXPECT_EQ(frontEnd_->Screen(), L"TMS.skin");
  EXPECT_EQ(frontEnd_->Said(), std::vector<std::wstring>{message});
  EXPECT_EQ(Tire(1).pressure, L"140KPa");
  EXPECT_EQ(Tire(1).alert, L"True");
  EXPECT_EQ(Tire(2).alert, L"False");
  EXPECT_EQ(frontEnd_->View().pressureAlert, L"True");
  EXPECT_EQ(frontEnd_->View().alertPicture, std::wstring(kSkinFolder) + L"tms_pressure.gif");
  const std::vector<std::string> exchange = Matching(ReceiverLog(logBefore), "out ");
  ASSERT_FALSE(exchange.empty());
  EXPECT_TRUE(exchange[0].ends_with("receiver: 00 21 00 (read-sensor 1)")) << exchange[0];
  const std::vector<std::string> replies = Matching(ReceiverLog(logBefore), "in ");
  ASSERT_FALSE(replies.empty());
  EXPECT_TRUE(replies[0].ends_with("receiver: 00 60 41 64 00")) << replies[0];

  EXPECT_EQ(Cycle(), std::vector<std::wstring>{}) << "a tire that stays low is announced once";
  EXPECT_EQ(Tire(1).alert, L"True");

  // Pumped up: the alert clears, silently.
  Receiver("sensor 1 pressure 140");
  EXPECT_EQ(Cycle(), std::vector<std::wstring>{});
  EXPECT_EQ(Tire(1).alert, L"False");
  EXPECT_EQ(frontEnd_->View().pressureAlert, L"False");
  EXPECT_EQ(frontEnd_->View().alertPicture, L"False");

  // Low again while the warning screen shows: spoken. The front end names
  // that screen "TMS.skin", which is not "tms.skin" compared exactly, so the
  // switch is asked for again.
  Receiver("sensor 1 pressure 96");
  const std::vector<std::wstring> again = Cycle();
  ASSERT_EQ(again.size(), 7u);
  EXPECT_EQ(again[0], L"GetInfo DWSCREEN -> TMS.skin");
  EXPECT_EQ(again[1], L"Execute TMS");
  EXPECT_EQ(again[4], L"Execute SAY;" + message);
  EXPECT_EQ(frontEnd_->Screen(), L"TMS.skin");
  EXPECT_EQ(frontEnd_->Said().size(), 2u);
}

TEST_F(EndToEnd, the_link_opens_a_fresh_read_handle_for_every_exchange_beside_one_write_handle) {
  ASSERT_NO_FATAL_FAILURE(Start(kFineTires));
  Cycle();
  const std::vector<LogLine> log = ReceiverLog();
  // The search opens, queries and closes each other interface before the receiver.
  const std::vector<std::string> search = Matching(log, "open #");
  ASSERT_GE(search.size(), 4u);
  EXPECT_TRUE(search[0].ends_with("touch-panel")) << search[0];
  EXPECT_TRUE(search[1].ends_with("keypad")) << search[1];
  EXPECT_TRUE(search[2].ends_with("receiver")) << search[2];
  EXPECT_EQ(Matching(log, "attributes ").size(), 3u);
  EXPECT_EQ(Matching(log, "caps ").size(), 1u) << "only the receiver's capabilities are read";
  const int writeHandle = HandleNumbers(search[2]).at(0);

  // Which receiver handles are open, line by line.
  std::set<int> open;
  std::set<int> readHandles;
  int exchanges = 0;
  for (const LogLine& line : log) {
    const bool aboutReceiver = line.text.ends_with(" receiver") || line.text.find(" receiver:") != std::string::npos;
    if (!aboutReceiver) continue;
    if (line.Starts("open #") && line.text.ends_with(" receiver")) open.insert(HandleNumbers(line.text).at(0));
    if (line.Starts("close #") && line.text.ends_with(" receiver")) open.erase(HandleNumbers(line.text).at(0));
    if (line.Starts("out #")) {
      ++exchanges;
      EXPECT_EQ(HandleNumbers(line.text), std::vector<int>{writeHandle}) << "every write goes through one handle";
      EXPECT_EQ(open.size(), 2u) << line.text;
    }
    if (line.Starts("in #")) {
      const std::vector<int> queuedOn = HandleNumbers(line.text);
      ASSERT_EQ(queuedOn.size(), 2u) << line.text;
      EXPECT_EQ(queuedOn[0], writeHandle);
      EXPECT_TRUE(readHandles.insert(queuedOn[1]).second) << "a read handle served two exchanges: " << line.text;
    }
  }
  EXPECT_EQ(exchanges, 5);
  EXPECT_EQ(readHandles.size(), 5u);
}

TEST_F(EndToEnd, unplugging_clears_every_reading_and_replugging_announces_a_persisting_alert_again) {
  ASSERT_NO_FATAL_FAILURE(Start(std::string(kFineTires) + "sensor 1 pressure 96\n"));
  Cycle();
  EXPECT_EQ(frontEnd_->Said().size(), 1u);
  EXPECT_EQ(Tire(1).alert, L"True");

  Receiver("unplug");
  EXPECT_EQ(Cycle(), std::vector<std::wstring>{});
  for (int position = 1; position <= 5; ++position) {
    EXPECT_EQ(Tire(position).pressure, L"--- KPa") << position;
    EXPECT_EQ(Tire(position).temperature, L"--\u00B0C") << position;
    EXPECT_EQ(Tire(position).battery, 0) << position;
    EXPECT_EQ(Tire(position).alert, L"False") << position;
  }
  EXPECT_EQ(frontEnd_->View().pressureAlert, L"False");
  const std::size_t logBefore = ReceiverLogSize();
  EXPECT_EQ(Cycle(), std::vector<std::wstring>{}) << "nothing to announce while unplugged";
  EXPECT_EQ(Matching(ReceiverLog(logBefore), "list: "), std::vector<std::string>{"list: touch-panel, keypad"});

  Receiver("plug");
  const std::vector<std::wstring> back = Cycle();
  EXPECT_EQ(Tire(1).pressure, L"140KPa");
  EXPECT_EQ(Tire(2).pressure, L"253KPa");
  EXPECT_EQ(frontEnd_->Said().size(), 2u) << "the tire still low is announced again";
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back[0], L"GetInfo DWSCREEN -> TMS.skin");
}

TEST_F(EndToEnd, a_receiver_that_does_not_answer_takes_the_link_down_and_is_searched_again) {
  ASSERT_NO_FATAL_FAILURE(Start(kFineTires));
  Cycle();
  EXPECT_EQ(Tire(3).pressure, L"255KPa");
  Receiver("replies none");
  const std::size_t logBefore = ReceiverLogSize();
  const ULONGLONG started = GetTickCount64();
  Cycle();
  const ULONGLONG waited = GetTickCount64() - started;
  EXPECT_GE(waited, 900u) << "the read waits its second before it gives up";
  for (int position = 1; position <= 5; ++position) EXPECT_EQ(Tire(position).pressure, L"--- KPa") << position;
  const auto closedAfterSilence = [](const std::vector<LogLine>& lines) {
    const auto unanswered =
        std::find_if(lines.begin(), lines.end(), [](const LogLine& line) { return line.text == "no answer"; });
    return unanswered != lines.end() && Matching(std::vector<LogLine>(unanswered, lines.end()), "close #").size() >= 2;
  };
  const std::vector<LogLine> silence = ReceiverLogOnce(logBefore, closedAfterSilence);
  EXPECT_EQ(Matching(silence, "out ").size(), 1u) << "one time-out ends the cycle";
  const auto unanswered =
      std::find_if(silence.begin(), silence.end(), [](const LogLine& line) { return line.text == "no answer"; });
  ASSERT_NE(unanswered, silence.end());
  EXPECT_EQ(Matching(std::vector<LogLine>(unanswered, silence.end()), "close #").size(), 2u)
      << "both handles are closed after the time-out";

  Receiver("replies normal");
  const std::size_t searchFrom = ReceiverLogSize();
  Cycle();
  EXPECT_EQ(Matching(ReceiverLog(searchFrom), "list: ").size(), 1u);
  EXPECT_EQ(Tire(3).pressure, L"255KPa");
}

// Pulled out while the plug-in waits for its answer, the receiver ends the
// read with an error: no reading is taken from it, and the link goes down in
// that cycle, not at the next one's write.
TEST_F(EndToEnd, a_receiver_pulled_out_while_its_answer_is_awaited_takes_the_link_down_in_that_cycle) {
  ASSERT_NO_FATAL_FAILURE(Start(kFineTires));
  Cycle();
  ASSERT_EQ(Tire(1).pressure, L"250KPa");
  Receiver("replies unplug 300");
  const std::size_t logBefore = ReceiverLogSize();
  EXPECT_EQ(Cycle(), std::vector<std::wstring>{});
  for (int position = 1; position <= 5; ++position) {
    EXPECT_EQ(Tire(position).pressure, L"--- KPa") << position;
    EXPECT_EQ(Tire(position).alert, L"False") << position;
  }
  const std::vector<LogLine> log = ReceiverLogOnce(logBefore, [](const std::vector<LogLine>& lines) {
    return !Matching(lines, "pulled out while").empty();
  });
  EXPECT_EQ(Matching(log, "out ").size(), 1u) << "the cycle went on after the failed read";
  EXPECT_EQ(Matching(log, "pulled out while").size(), 1u);

  Receiver("plug");
  Cycle();
  EXPECT_EQ(Tire(1).pressure, L"250KPa");
}

// A receiver that stops taking output reports holds each write: the front
// end's thread is held for the write's limit, not for good.
TEST_F(EndToEnd, a_receiver_that_takes_no_output_report_takes_the_link_down_after_the_write_limit) {
  ASSERT_NO_FATAL_FAILURE(Start(kFineTires));
  Cycle();
  ASSERT_EQ(Tire(1).pressure, L"250KPa");
  Receiver("output stalls");
  const std::size_t logBefore = ReceiverLogSize();
  EXPECT_EQ(Cycle(), std::vector<std::wstring>{});
  for (int position = 1; position <= 5; ++position) EXPECT_EQ(Tire(position).pressure, L"--- KPa") << position;
  EXPECT_EQ(Matching(ReceiverLog(logBefore), "out "), std::vector<std::string>{}) << "a report was taken";

  Receiver("output normal");
  Cycle();
  EXPECT_EQ(Tire(1).pressure, L"250KPa");
  EXPECT_EQ(Tire(5).pressure, L"275KPa");
}

// The emulator fails a write as HID does: an output report of another length
// than the receiver's, or with a report ID other than 0. Written through the
// link's own platform layer, one fresh handle a report.
TEST_F(EndToEnd, the_emulated_receiver_fails_a_write_that_hid_would_refuse) {
  logs_.emplace();
  emulator_.emplace(BuildFile(EMULATOR_FILE), logs_->Path().wstring(), kFineTires);
  ASSERT_EQ(emulator_->Problem(), "");
  const std::string receiverPipe = "\\\\.\\pipe\\" + emulator_->Session() + "-receiver";
  const struct {
    const char* name;
    std::vector<std::uint8_t> report;
    bool sent;
    const char* logged;
  } rows[] = {
      {"the receiver's own length", {0x00, 0x21, 0x00}, true, ": 00 21 00 (read-sensor 1)"},
      {"one byte short", {0x00, 0x21}, false, ": 00 21 (refused: 2 bytes, the output report has 3; the write fails"},
      {"one byte long", {0x00, 0x21, 0x00, 0x00}, false, ": 00 21 00 00 (refused: 4 bytes, the output report has 3;"},
      {"report ID 1", {0x01, 0x21, 0x00}, false, ": 01 21 00 (refused: report ID 1; the write fails"},
  };
  // The emulator makes its interfaces' pipes just after its control pipe, and
  // answers a command only once it has.
  ASSERT_EQ(emulator_->Command("replies normal"), "ok");
  win::Win32HidPlatform platform;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const NativeHandle device = platform.OpenDevice(receiverPipe, true);
    ASSERT_NE(device, kNoHandle) << receiverPipe << ": error " << GetLastError();
    const std::size_t logBefore = ReceiverLogSize();
    EXPECT_EQ(platform.WriteReport(device, row.report), row.sent);
    platform.CloseHandle(device);
    std::vector<std::string> written;
    for (int attempt = 0; attempt < 100 && written.empty(); ++attempt) {
      written = Matching(ReceiverLog(logBefore), "out ");
      if (written.empty()) Sleep(20);
    }
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find(row.logged), std::string::npos) << written[0];
  }
}

TEST_F(EndToEnd, a_late_reply_goes_to_no_handle_and_is_never_read_as_a_later_answer) {
  ASSERT_NO_FATAL_FAILURE(Start(kFineTires));
  Receiver("replies late 1500");
  Cycle();
  EXPECT_EQ(Tire(1).pressure, L"--- KPa");
  // The late reply comes half a second after the read gave up.
  const std::vector<LogLine> late = ReceiverLogOnce(
      0, [](const std::vector<LogLine>& lines) { return !Matching(lines, "in ").empty(); }, 10000);
  EXPECT_EQ(Matching(late, "in "), std::vector<std::string>{"in (no open handle) receiver: 00 8C 41 64 00"});

  Receiver("replies normal");
  Receiver("sensor 1 pressure 100");
  Cycle();
  EXPECT_EQ(Tire(1).pressure, L"150KPa");
}

TEST_F(EndToEnd, silent_mode_keeps_screen_and_voice_still_until_it_is_switched_off) {
  ASSERT_NO_FATAL_FAILURE(Start(std::string(kFineTires) + "sensor 2 pressure 96\n"));
  frontEnd_->ClickSilentMode();
  EXPECT_EQ(frontEnd_->HostLog().back(), L"ProcessCommand tms_silent -> 2");
  EXPECT_EQ(frontEnd_->View().silent, L"True");

  EXPECT_EQ(Cycle(), std::vector<std::wstring>{});
  EXPECT_EQ(frontEnd_->View().pressureAlert, L"True");
  EXPECT_EQ(Tire(2).alert, L"False");
  EXPECT_EQ(frontEnd_->Screen(), L"Main.skin");

  frontEnd_->ClickSilentMode();
  EXPECT_EQ(frontEnd_->View().silent, L"False");
  Cycle();
  EXPECT_EQ(frontEnd_->Screen(), L"TMS.skin");
  EXPECT_EQ(frontEnd_->Said(), std::vector<std::wstring>{L"Front right tire: pressure low"});
  EXPECT_EQ(Tire(2).alert, L"True");
}

TEST_F(EndToEnd, a_reply_with_byte_1_of_39_ends_the_cycle_and_keeps_every_reading) {
  ASSERT_NO_FATAL_FAILURE(Start(kFineTires));
  Cycle();
  Receiver("reply 1 39 80 100 0");
  Receiver("sensor 2 pressure 96");
  const std::size_t logBefore = ReceiverLogSize();
  EXPECT_EQ(Cycle(), std::vector<std::wstring>{});
  const std::vector<std::string> asked = Matching(ReceiverLog(logBefore), "out ");
  ASSERT_EQ(asked.size(), 1u) << "no position after the first is queried";
  EXPECT_TRUE(asked[0].ends_with("00 21 00 (read-sensor 1)"));
  EXPECT_EQ(Tire(1).pressure, L"250KPa");
  EXPECT_EQ(Tire(2).pressure, L"253KPa") << "the low tire behind it was not read";
  EXPECT_EQ(Tire(2).alert, L"False");

  Receiver("reply 1 reading");
  Cycle();
  EXPECT_EQ(Tire(2).pressure, L"140KPa");
  EXPECT_EQ(Tire(2).alert, L"True");
}

TEST_F(EndToEnd, short_and_long_reports_are_written_and_read_at_the_receivers_lengths) {
  const struct {
    const char* receiver;
    const char* written;
    const char* queued;
    LONG battery;
  } rows[] = {
      {"receiver input 3 output 2", "00 21 (read-sensor 1)", "receiver: 00 8C 41", 0},
      {"receiver input 9 output 5", "00 21 00 00 00 (read-sensor 1)", "receiver: 00 8C 41 64 00 00 00 00 00", 65536},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.receiver);
    Start(std::string(row.receiver) + "\n" + std::string(kFineTires));
    Cycle();
    EXPECT_EQ(Tire(1).pressure, L"250KPa");
    EXPECT_EQ(Tire(1).temperature, L"25\u00B0C");
    EXPECT_EQ(Tire(1).battery, row.battery) << "bytes past a short report read as zeros";
    const std::vector<LogLine> log = ReceiverLog();
    const std::vector<std::string> written = Matching(log, "out ");
    ASSERT_FALSE(written.empty());
    EXPECT_TRUE(written[0].ends_with(row.written)) << written[0];
    const std::vector<std::string> queued = Matching(log, "in ");
    ASSERT_FALSE(queued.empty());
    EXPECT_TRUE(queued[0].ends_with(row.queued)) << queued[0];
    frontEnd_.reset();
    CoFreeUnusedLibrariesEx(0, 0);
    emulator_.reset();
  }
}

// The times of the read-sensor 1 requests, by the emulator's clock.
std::vector<double> FirstReadTimes(const EmulatorProcess& emulator) {
  std::vector<double> times;
  for (const EmulatorProcess::LogEntry& entry : emulator.TimedLog()) {
    if (entry.text.starts_with("out ") && entry.text.ends_with("(read-sensor 1)")) times.push_back(entry.seconds);
  }
  return times;
}

TEST_F(EndToEnd, the_plug_ins_own_timer_runs_a_cycle_ten_seconds_after_start_and_every_ten_seconds_after) {
  ASSERT_NO_FATAL_FAILURE(Start(kFineTires));
  const ULONGLONG started = GetTickCount64();
  ASSERT_TRUE(frontEnd_->PumpUntilCycles(1, 15000)) << "no tick within 15 s";
  EXPECT_GE(GetTickCount64() - started, 9000u) << "nothing is polled during start-up";
  EXPECT_EQ(Tire(1).pressure, L"250KPa");
  EXPECT_EQ(Matching(ReceiverLog(), "out ").size(), 5u);

  Receiver("sensor 1 pressure 100");
  ASSERT_TRUE(frontEnd_->PumpUntilCycles(1, 15000)) << "no second tick within 15 s";
  EXPECT_EQ(Tire(1).pressure, L"150KPa");
  EXPECT_EQ(Matching(ReceiverLog(), "out ").size(), 10u);
  const std::vector<double> reads = FirstReadTimes(*emulator_);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_GE(reads[1] - reads[0], 9.0) << "the second cycle came before its interval";
}

// The front end makes a second object and lets it go: the poll timer, which
// the thread's objects share, goes on ticking for the one that is left.
TEST_F(EndToEnd, the_timer_ticks_on_for_the_object_left_when_one_of_two_is_released) {
  ASSERT_NO_FATAL_FAILURE(Start(kFineTires));
  {
    ComPtr<IDispatch> second;
    ASSERT_EQ(wintest::CreateExtension(second), S_OK);
  }
  ASSERT_TRUE(frontEnd_->PumpUntilCycles(1, 15000)) << "no tick within 15 s after the second object went";
  EXPECT_EQ(Tire(1).pressure, L"250KPa");
  EXPECT_EQ(Matching(ReceiverLog(), "out ").size(), 5u);
}

TEST_F(EndToEnd, the_front_end_program_shows_the_plug_in_against_the_emulator) {
  logs_.emplace();
  emulator_.emplace(BuildFile(EMULATOR_FILE), logs_->Path().wstring(),
                    std::string(kFineTires) + "sensor 3 temperature 130\n");
  ASSERT_EQ(emulator_->Problem(), "");
  emulator_->ServeThisProcess();
  const std::wstring hostLog = logs_->Path().wstring() + L"\\host.log";
  std::wstring commandLine = L"FrontEnd.exe /cycles 1 /hidden /log \"" + hostLog + L"\"";
  const std::wstring program = installation->Folder().wstring() + L"\\FrontEnd.exe";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // It inherits this process's environment: the DLL overrides and the emulator's session.
  ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &started));
  const win::UniqueHandle process(started.hProcess);
  const win::UniqueHandle thread(started.hThread);
  ASSERT_EQ(WaitForSingleObject(process.Get(), 40000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.Get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
  const std::vector<std::string> lines = testing::NonBlankLines(testing::ReadBytes(testing::Utf8(hostLog)));
  const auto has = [&lines](std::string_view text) {
    return std::any_of(lines.begin(), lines.end(), [text](const std::string& line) { return line.ends_with(text); });
  };
  EXPECT_TRUE(has("Ventiq.DWExtension created"));
  EXPECT_TRUE(has("ProcessCommand TMS -> 3 LOAD;TMS.skin"));
  EXPECT_TRUE(has("SAY Rear right tire: too hot (shown, not spoken: 0x80004001)") ||
              has("SAY Rear right tire: too hot (spoken)"));
  EXPECT_TRUE(has("cycle 1"));
  EXPECT_TRUE(has("Ventiq.DWExtension released"));
  EXPECT_EQ(installation->TrapLoadedBy(), "") << "the hid.dll beside the plug-in and the program was loaded";
  win::UniqueHkey left;
  EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Dashwell.SDK", 0, KEY_READ, left.Put()), ERROR_SUCCESS)
      << "the program left its registration behind at its end";
  EXPECT_TRUE(frontend::RegisterSdk());
}

// The per-user history file, as the plug-in in this process writes it.
std::wstring HistoryFile() {
  PWSTR folder = nullptr;
  std::wstring file;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) {
    file = std::wstring(folder) + L"\\Ventiq\\history.csv";
  }
  CoTaskMemFree(folder);
  return file;
}

// The plug-in's own timer runs the cycles here, ten seconds apart, as the
// leak window counts real time: about two minutes.
TEST_F(EndToEnd, a_tire_losing_30_kpa_over_two_minutes_turns_its_leak_indicator_on_above_its_lower_limit) {
  DeleteFileW(HistoryFile().c_str());
  ASSERT_NO_FATAL_FAILURE(Start(kFineTires));
  EXPECT_EQ(Cycle(), std::vector<std::wstring>{});
  EXPECT_EQ(Tire(1).leak, L"False");
  EXPECT_EQ(frontEnd_->View().receiver, L"True");
  EXPECT_EQ(frontEnd_->View().receiverStatus, L"Receiver connected");
  // 250 kPa at 25 C: 351.325 x 293.15 / 298.15 - 101.325 = 244.1
  EXPECT_EQ(Tire(1).coldPressure, L"244KPa");

  Receiver("sensor 1 pressure 220kPa over 120");
  const std::size_t heardBefore = frontEnd_->Said().size();
  std::optional<std::wstring> pressureWhenFound;
  for (int cycle = 0; cycle < 14 && !pressureWhenFound; ++cycle) {
    const std::size_t callsBefore = frontEnd_->HostLog().size();
    ASSERT_TRUE(frontEnd_->PumpUntilCycles(1, 15000)) << "no tick within 15 s";
    frontEnd_->Refresh();
    if (Tire(1).leak == L"True") pressureWhenFound = Tire(1).pressure;
    EXPECT_EQ(frontEnd_->View().anyLeak, Tire(1).leak);
    // Nothing is said until the leak is found.
    const bool announced = std::any_of(frontEnd_->HostLog().begin() + static_cast<std::ptrdiff_t>(callsBefore),
                                       frontEnd_->HostLog().end(),
                                       [](const std::wstring& line) { return !line.starts_with(L"cycle "); });
    EXPECT_EQ(announced, pressureWhenFound.has_value()) << "cycle " << cycle;
  }
  ASSERT_TRUE(pressureWhenFound.has_value()) << "no leak within two minutes; the tire reads " << win::Narrow(Tire(1).pressure);
  // 20 kPa of cold pressure at 25 C is 20.34 kPa on the gauge: 227.5 kPa or
  // less (shown as "228KPa"), far above the lower limit of 170 kPa.
  const int kilopascal = std::stoi(*pressureWhenFound);
  EXPECT_LE(kilopascal, 228);
  EXPECT_GE(kilopascal, 220);
  EXPECT_EQ(Tire(1).alert, L"False");
  EXPECT_EQ(frontEnd_->View().pressureAlert, L"False");
  EXPECT_EQ(frontEnd_->View().alertPicture, L"False");
  // No limit alert, but the leak's own warning: the screen, and its message once.
  EXPECT_EQ(frontEnd_->Screen(), L"TMS.skin");
  EXPECT_EQ(frontEnd_->Said().size(), heardBefore + 1);
  EXPECT_EQ(frontEnd_->Said().back(), L"Front left tire is losing pressure");
  EXPECT_EQ(Tire(2).leak, L"False");

  // The history holds the run's start, the receiver's row, every tire's row and the front left tire's falling rows.
  const std::vector<std::string> rows = testing::NonBlankLines(testing::ReadBytes(win::Narrow(HistoryFile())));
  ASSERT_GE(rows.size(), 10u);
  EXPECT_EQ(rows[0], history::kHeader);
  const std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)";
  EXPECT_TRUE(std::regex_match(rows[1], std::regex(time + ",START,,,,,,,,,,"))) << rows[1];
  EXPECT_TRUE(std::regex_match(rows[2], std::regex(time + ",RX,,,,,,,,,connected,"))) << rows[2];
  EXPECT_TRUE(rows[3].ends_with(",FL,1,250.0,25,100,244.1,none,0,0,,")) << rows[3];
  EXPECT_TRUE(rows.back().find(",FL,1,") != std::string::npos && rows.back().ends_with(",none,1,0,,")) << rows.back();
}

// A tire that loses 25 kPa between two cycles, still far above its lower
// limit: the front end switches to the tire screen and says so, once.
TEST_F(EndToEnd, a_tire_losing_25_kpa_between_two_cycles_is_announced_as_a_leak_once) {
  ASSERT_NO_FATAL_FAILURE(Start(kFineTires));
  EXPECT_EQ(Cycle(), std::vector<std::wstring>{});
  // 225 kPa at 25 C: 25 x 293.15 / 298.15 = 24.6 kPa of cold pressure lost.
  Receiver("sensor 1 pressure 130");
  const std::wstring message = L"Front left tire is losing pressure";
  ExpectAnnounced(Cycle(), message);
  EXPECT_EQ(frontEnd_->Screen(), L"TMS.skin");
  EXPECT_EQ(frontEnd_->Said(), std::vector<std::wstring>{message});
  EXPECT_EQ(Tire(1).pressure, L"225KPa");
  EXPECT_EQ(Tire(1).leak, L"True");
  EXPECT_EQ(Tire(1).alert, L"False") << "within its limits";
  EXPECT_EQ(Cycle(), std::vector<std::wstring>{}) << "once while it holds";
}

TEST_F(EndToEnd, unplugging_the_receiver_turns_its_indicator_off_and_its_status_to_not_found) {
  ASSERT_NO_FATAL_FAILURE(Start(kFineTires));
  Cycle();
  EXPECT_EQ(frontEnd_->View().receiver, L"True");
  EXPECT_EQ(frontEnd_->View().receiverStatus, L"Receiver connected");
  Receiver("unplug");
  Cycle();  // the exchange fails on the broken handles
  EXPECT_EQ(frontEnd_->View().receiver, L"False");
  Cycle();  // the search finds no receiver
  EXPECT_EQ(frontEnd_->View().receiver, L"False");
  EXPECT_EQ(frontEnd_->View().receiverStatus, L"Receiver not found");
  EXPECT_EQ(Tire(1).coldPressure, L"--- KPa");
  EXPECT_EQ(Tire(1).pressure, L"--- KPa") << "the specified labels as before";
  Receiver("plug");
  Cycle();
  EXPECT_EQ(frontEnd_->View().receiver, L"True");
  EXPECT_EQ(frontEnd_->View().receiverStatus, L"Receiver connected");
}


// ---- the exchanges on the plug-in's own thread ----

// A receiver that answers each request 600 ms late: a cycle's five exchanges
// take three seconds, which the front end's thread spends on its own work.
constexpr std::string_view kSlowReceiver = "replies late 600\n";

TEST_F(EndToEnd, while_a_slow_cycle_exchanges_the_front_end_sees_the_last_table_and_a_second_tick_is_skipped) {
  ASSERT_NO_FATAL_FAILURE(Start(std::string(kFineTires) + std::string(kSlowReceiver)));
  Cycle();
  ASSERT_EQ(Tire(1).pressure, L"250KPa");
  Receiver("sensor 1 pressure 96");  // 140 kPa: below the limit
  const std::size_t logBefore = ReceiverLogSize();
  const std::size_t hostBefore = frontEnd_->HostLog().size();
  const int cyclesBefore = frontEnd_->Cycles();
  ASSERT_TRUE(frontEnd_->TickNow());
  // The first request has gone out; its answer, and four more, are still to come.
  const auto asked = ReceiverLogOnce(logBefore, [](const std::vector<LogLine>& lines) {
    return !Matching(lines, "out ").empty();
  });
  ASSERT_EQ(Matching(asked, "out ").size(), 1u);
  ASSERT_TRUE(frontEnd_->TickNow()) << "the next tick, while the exchanges run";
  frontEnd_->Pump(300);
  frontEnd_->Refresh();
  EXPECT_EQ(Tire(1).pressure, L"250KPa") << "a label asked meanwhile answers from the last complete table";
  EXPECT_EQ(Tire(1).alert, L"False");
  EXPECT_EQ(frontEnd_->HostLog().size(), hostBefore) << "no call into the front end before the cycle ends";
  EXPECT_EQ(frontEnd_->Cycles(), cyclesBefore);

  ASSERT_TRUE(frontEnd_->PumpUntilCycles(1, 15000));
  EXPECT_EQ(Tire(1).pressure, L"140KPa");
  EXPECT_EQ(Tire(1).alert, L"True");
  EXPECT_EQ(frontEnd_->Said(), std::vector<std::wstring>{L"Front left tire: pressure low"});
  // The skipped tick started nothing: five requests in all, and no second cycle.
  frontEnd_->Pump(2000);
  EXPECT_EQ(Matching(ReceiverLog(logBefore), "out ").size(), 5u);
  EXPECT_EQ(frontEnd_->Cycles(), cyclesBefore + 1);
}

TEST_F(EndToEnd, an_object_released_while_its_exchanges_run_lets_the_exchange_end_and_the_link_close) {
  ASSERT_NO_FATAL_FAILURE(Start(std::string(kFineTires) + std::string(kSlowReceiver)));
  Cycle();
  const std::size_t logBefore = ReceiverLogSize();
  ASSERT_TRUE(frontEnd_->TickNow());
  ReceiverLogOnce(logBefore, [](const std::vector<LogLine>& lines) { return !Matching(lines, "out ").empty(); });
  const std::size_t hostBefore = frontEnd_->HostLog().size();
  frontEnd_->Stop();  // the front end closes the skin: the last object goes mid-exchange
  // The plug-in's thread finishes the exchange in flight on its own, then lets the receiver go.
  const auto after = ReceiverLogOnce(logBefore, [](const std::vector<LogLine>& lines) {
    return Matching(lines, "close #").size() >= 2;
  }, 10000);
  EXPECT_GE(Matching(after, "close #").size(), 2u) << "the link's handles were closed";
  EXPECT_LE(Matching(after, "out ").size(), 1u) << "no request after the release";
  frontEnd_->Pump(1000);
  ASSERT_GE(frontEnd_->HostLog().size(), hostBefore);
  for (std::size_t i = hostBefore; i < frontEnd_->HostLog().size(); ++i) {
    EXPECT_FALSE(frontEnd_->HostLog()[i].starts_with(L"GetInfo") || frontEnd_->HostLog()[i].starts_with(L"Execute"))
        << win::Narrow(frontEnd_->HostLog()[i]);
  }

  // The next object of the thread polls as the first did.
  frontend::Options options;
  options.skinFolder = kSkinFolder;
  options.showWindow = false;
  frontEnd_.emplace(std::move(options));
  ASSERT_EQ(frontEnd_->Start(), S_OK);
  EXPECT_TRUE(frontEnd_->RunCycleNow());
  EXPECT_EQ(Tire(1).pressure, L"250KPa");
}

// Two front-end threads, each with its own front end and object: each has its
// own table and silent mode, and both poll at the same time.
TEST_F(EndToEnd, two_front_end_threads_poll_at_once_each_with_its_own_table) {
  ASSERT_NO_FATAL_FAILURE(Start(std::string(kFineTires) + "replies late 200\n"));
  std::wstring secondPressure;
  std::wstring secondSilent;
  bool secondCycled = false;
  std::thread second([&] {
    const Apartment apartment;
    frontend::Options options;
    options.skinFolder = kSkinFolder;
    options.showWindow = false;
    FrontEnd frontEnd(std::move(options));
    if (frontEnd.Start() != S_OK) return;
    frontEnd.ClickSilentMode();
    secondCycled = frontEnd.RunCycleNow() && frontEnd.RunCycleNow();
    frontEnd.Refresh();
    secondPressure = frontEnd.View().tires[0].pressure;
    secondSilent = frontEnd.View().silent;
    frontEnd.Stop();
  });
  bool firstCycled = true;
  for (int cycle = 0; cycle < 3; ++cycle) firstCycled = frontEnd_->RunCycleNow() && firstCycled;
  second.join();
  EXPECT_TRUE(firstCycled);
  EXPECT_TRUE(secondCycled);
  EXPECT_EQ(Tire(1).pressure, L"250KPa");
  EXPECT_EQ(secondPressure, L"250KPa");
  EXPECT_EQ(secondSilent, L"True");
  EXPECT_EQ(frontEnd_->View().silent, L"False") << "silent mode is the other thread's own";
  // Each thread's link opened its own handles: two write handles took requests.
  std::set<std::vector<int>> writers;
  for (const std::string& line : Matching(ReceiverLog(), "out #")) writers.insert(HandleNumbers(line));
  EXPECT_GE(writers.size(), 2u);
}

// The front end ends, plug-in and all, while a cycle's exchange waits for the
// receiver: the process ends, with the loader's lock held as its libraries
// let go, and the plug-in's thread neither hangs nor crashes it.
TEST_F(EndToEnd, a_process_that_ends_while_an_exchange_runs_ends_cleanly) {
  logs_.emplace();
  emulator_.emplace(BuildFile(EMULATOR_FILE), logs_->Path().wstring(),
                    std::string(kFineTires) + "replies late 5000\n");
  ASSERT_EQ(emulator_->Problem(), "");
  emulator_->ServeThisProcess();
  std::wstring commandLine = L"FrontEnd.exe /hidden /exit-during-cycle \"" + emulator_->LogFile() + L"\"";
  const std::wstring program = installation->Folder().wstring() + L"\\FrontEnd.exe";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &started));
  const win::UniqueHandle process(started.hProcess);
  const win::UniqueHandle thread(started.hThread);
  ASSERT_EQ(WaitForSingleObject(process.Get(), 90000), WAIT_OBJECT_0) << "the process did not end";
  DWORD exitCode = 1;
  GetExitCodeProcess(process.Get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_FALSE(Matching(ReceiverLog(), "out #").empty()) << "the exchange had begun";
  EXPECT_TRUE(frontend::RegisterSdk());
}

}  // namespace
}  // namespace ventiq::e2e
