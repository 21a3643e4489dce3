// The poll cycle with its exchanges on a worker: the tick only hands them
// over, and the cycle ends when their result comes back. A worker of the
// test's own holds the jobs until the test runs them, as a thread still
// waiting for the receiver would, and delivers their ends as the hidden
// form's message would.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "plugin/mod_tms.h"
#include "plugin/poll_worker.h"
#include "plugin/tests/plugin_fixture.h"

namespace ventiq {
namespace {

using Calls = std::vector<std::string>;

class HeldWorker final : public PollWorker {
 public:
  void Run(std::function<void()> job, std::function<void()> finished) override {
    jobs.push_back({std::move(job), std::move(finished)});
  }
  // The worker thread's part: the next job.
  void RunJob() {
    ASSERT_FALSE(jobs.empty());
    auto [job, finished] = std::move(jobs.front());
    jobs.pop_front();
    inJob = true;
    if (job) job();
    inJob = false;
    if (finished) ends.push_back(std::move(finished));
  }
  void RunJobs() {
    while (!jobs.empty()) RunJob();
  }
  // The form's part: the ends of the jobs run so far.
  void DeliverEnds() {
    while (!ends.empty()) {
      auto end = std::move(ends.front());
      ends.pop_front();
      end();
    }
  }

  std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs;
  std::deque<std::function<void()>> ends;
  bool inJob = false;
};

class CycleOnWorker : public testing::PluginTest {
 protected:
  CycleOnWorker() {
    tms.SetWorker(&worker);
    tms.SetHistoryAppend([this](const history::HistoryAppend& append) {
      EXPECT_TRUE(worker.inJob) << "the history file is written on the worker only";
      written += std::string(append.waiting) + std::string(append.rows);
      return true;
    });
    WriteSettings("[MIN PRESSURE MESSAGE]\r\nTire1=Front left low\r\nTire2=Front right low\r\n");
  }
  void StartUpWithJobs() {
    StartUpQuietly();
    worker.RunJobs();
    worker.DeliverEnds();
  }
  std::string Label(const char* name) const { return extension.ReturnLabel(name, ""); }

  HeldWorker worker;
  std::string written;
};

TEST_F(CycleOnWorker, the_tick_hands_the_exchanges_over_and_the_table_changes_only_when_their_result_comes_back) {
  StartUpWithJobs();
  for (int sensor = 1; sensor <= 5; ++sensor) Reading(sensor, 140, 65);
  Reading(1, 96, 65);  // 140 kPa: below the lower limit
  Reading(2, 97, 65);
  tms.TimerTick();
  EXPECT_TRUE(model.commands.empty()) << "the tick itself sends nothing";
  EXPECT_TRUE(tms.CycleRunning());

  worker.RunJob();  // the exchanges, on the worker
  EXPECT_EQ(model.commands, (std::vector<std::uint8_t>{33, 34, 35, 36, 37}));
  // A host call meanwhile sees the table as the last cycle left it.
  EXPECT_EQ(Label("tms_pressure_fl"), "--- KPa");
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_pressure_alert"), "False");
  EXPECT_EQ(HostCalls(), Calls{});

  worker.DeliverEnds();  // the result, on the front end's thread
  EXPECT_EQ(Label("tms_pressure_fl"), "140KPa");
  EXPECT_EQ(Label("tms_pressure_st"), "250KPa");
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_pressure_alert"), "True");
  EXPECT_EQ(HostCalls(), (Calls{"GetInfo DWSCREEN", "Execute TMS", "Execute SAY;Front left low", "GetInfo DWSCREEN",
                                "Execute TMS", "Execute SAY;Front right low"}));
  EXPECT_FALSE(tms.CycleRunning());
  EXPECT_EQ(written, "") << "the rows are written by the worker's next job";
  worker.RunJobs();
  EXPECT_NE(written.find(",FL,1,140.0,25,100,136.0,pressure,0,0,,"), std::string::npos) << written;
}

TEST_F(CycleOnWorker, a_tick_while_the_exchanges_run_is_skipped_and_leaves_no_trace) {
  StartUpWithJobs();
  Reading(1, 140, 65);
  tms.TimerTick();
  tms.TimerTick();  // the receiver is slow: the next tick comes first
  EXPECT_EQ(worker.jobs.size(), 1u);
  worker.RunJobs();
  tms.TimerTick();  // the result waits in the form's queue
  EXPECT_TRUE(worker.jobs.empty());
  worker.DeliverEnds();
  EXPECT_EQ(model.commands.size(), 5u) << "one cycle's exchanges";
  worker.RunJobs();  // the cycle's history rows
  const std::string once = written;

  tms.TimerTick();
  worker.RunJobs();
  worker.DeliverEnds();
  worker.RunJobs();
  EXPECT_EQ(model.commands.size(), 10u) << "the next tick after the cycle's end starts one";
  EXPECT_EQ(written, once) << "a second cycle with the same readings writes no row";
}

TEST_F(CycleOnWorker, a_release_while_the_exchanges_run_drops_their_result_and_the_link_goes_after_them) {
  StartUpWithJobs();
  Reading(1, 140, 65);
  tms.TimerTick();
  worker.RunJobs();
  worker.DeliverEnds();
  worker.RunJobs();
  Reading(1, 96, 65);
  tms.TimerTick();
  // The last object goes while the second request waits for its answer.
  const auto answer = model.Responder();
  bool released = false;
  receiver.respond = [&](std::span<const std::uint8_t> request) {
    if (request.size() > 1 && request[1] == 34 && !released) {
      released = true;
      tms.ReleaseResources();
      EXPECT_FALSE(tms.CycleRunning());
    }
    return answer(request);
  };
  worker.RunJobs();  // the exchange in flight ends; then the link's release and the STOP row
  worker.DeliverEnds();
  EXPECT_TRUE(released);
  EXPECT_EQ(model.commands, (std::vector<std::uint8_t>{33, 34, 35, 36, 37, 33, 34})) << "no request after the release";
  EXPECT_EQ(platform.OpenFileHandles(), 0) << "the link went after the exchange";
  EXPECT_EQ(platform.OpenEvents(), 0);
  EXPECT_EQ(Label("tms_pressure_fl"), "250KPa") << "the result was dropped";
  EXPECT_EQ(HostCalls(), Calls{});
  EXPECT_TRUE(written.ends_with(",STOP,,,,,,,,,,\r\n")) << written;

  // A cycle handed over but not begun when the release comes asks nothing at all.
  StartUpWithJobs();
  receiver.respond = answer;
  tms.TimerTick();
  tms.ReleaseResources();
  worker.RunJobs();
  worker.DeliverEnds();
  EXPECT_EQ(model.commands.size(), 7u);

  // The thread's next object polls on a link of its own.
  StartUpWithJobs();
  tms.TimerTick();
  worker.RunJobs();
  worker.DeliverEnds();
  EXPECT_EQ(Label("tms_pressure_fl"), "140KPa");
  EXPECT_EQ(HostCalls(), (Calls{"GetInfo DWSCREEN", "Execute TMS", "Execute SAY;Front left low"}));
}

TEST_F(CycleOnWorker, a_start_up_while_the_exchanges_run_drops_their_result) {
  StartUpWithJobs();
  Reading(1, 96, 65);
  tms.TimerTick();
  StartUpQuietly();  // another object of the thread
  worker.RunJobs();
  worker.DeliverEnds();
  EXPECT_EQ(Label("tms_pressure_fl"), "--- KPa") << "nothing is polled during start-up";
  EXPECT_EQ(HostCalls(), Calls{});
  EXPECT_FALSE(tms.CycleRunning());
  tms.TimerTick();
  worker.RunJobs();
  worker.DeliverEnds();
  EXPECT_EQ(Label("tms_pressure_fl"), "140KPa");
}

TEST_F(CycleOnWorker, shut_down_closes_the_link_after_the_exchange_in_flight) {
  StartUpWithJobs();
  Reading(1, 140, 65);
  tms.TimerTick();
  tms.ShutDown();  // an object goes; another stays
  EXPECT_EQ(worker.jobs.size(), 2u);
  worker.RunJob();
  EXPECT_GT(platform.OpenFileHandles(), 0) << "the link is open for the exchange";
  worker.RunJob();
  EXPECT_EQ(platform.OpenFileHandles(), 0);
  worker.DeliverEnds();
  EXPECT_EQ(Label("tms_pressure_fl"), "250KPa") << "the cycle ends with its readings";
}

// A host call at the cycle's end that runs the front end's message loop
// delivers the next tick: it is skipped while the cycle ends, as before.
TEST_F(CycleOnWorker, a_tick_inside_a_host_call_at_the_cycles_end_is_skipped) {
  StartUpWithJobs();
  Reading(1, 96, 65);
  tms.TimerTick();
  worker.RunJobs();
  host->duringCall = [this] { tms.TimerTick(); };
  worker.DeliverEnds();
  host->duringCall = nullptr;
  EXPECT_EQ(worker.jobs.size(), 1u) << "only the cycle's history rows were queued";
  EXPECT_FALSE(tms.CycleRunning());
}

}  // namespace
}  // namespace ventiq
