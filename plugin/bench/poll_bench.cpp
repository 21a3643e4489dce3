// The plug-in's own work: one poll cycle against a receiver model that answers
// at once, and the three queries the front end repeats several times a second.
#include <cstdio>
#include <cstdlib>

#include "core/testing/fake_hid_platform.h"
#include "plugin/dw_extension.h"
#include "plugin/mod_tms.h"
#include "plugin/testing/fake_host.h"
#include "tests/support/bench.h"
#include "tests/support/temp_folder.h"

int main() {
  using namespace ventiq;
  testing::TempFolder folder;
  testing::FakeHidPlatform platform;
  testing::ReceiverModel model;
  for (int sensor = 1; sensor <= 5; ++sensor) model.slot(sensor) = {140, 65, 100};
  auto& receiver = platform.AddReceiver();
  receiver.respond = model.Responder();
  auto record = std::make_shared<testing::FakeHost::Record>();
  testing::FakeTimer timer;
  ModTMS tms(platform, timer, [record] { return std::make_unique<testing::FakeHost>(record); },
             folder.File("Ventiq.ini"));
  tms.StartUp();
  DWExtension extension(tms);

  std::printf("Plug-in work (median of 5 rounds, then the lowest and highest)\n");
  bench::Print("poll cycle, five sensors, with the receiver model", bench::NanosecondsPerCall(
                                                                        [&] {
                                                                          tms.PollCycle();
                                                                          model.commands.clear();
                                                                          receiver.written.clear();
                                                                          platform.ClearLog();
                                                                        },
                                                                        20));
  bench::Print("ReturnLabel \"TMS_Pressure_FL\"", bench::NanosecondsPerCall([&] {
                 if (extension.ReturnLabel("TMS_Pressure_FL", "").empty()) std::abort();
               }));
  bench::Print("ReturnIndicatorEx \"tms_alert\"", bench::NanosecondsPerCall([&] {
                 if (extension.ReturnIndicatorEx("tms_alert").empty()) std::abort();
               }));
  bench::Print("ReturnSlider \"tms_battery_st\"", bench::NanosecondsPerCall([&] {
                 if (extension.ReturnSlider("tms_battery_st") < 0) std::abort();
               }));
  return 0;
}
