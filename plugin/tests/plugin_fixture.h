#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/testing/fake_hid_platform.h"
#include "plugin/dw_extension.h"
#include "plugin/mod_tms.h"
#include "plugin/testing/fake_host.h"
#include "tests/support/temp_folder.h"

namespace ventiq::testing {

// The plug-in on a thread of its own: a settings folder, a front end, a timer
// and a receiver with five sensors.
class PluginTest : public ::testing::Test {
 protected:
  // The history goes nowhere unless a test asks for it: under Wine the per-user
  // file is one for every test program of the prefix.
  PluginTest() {
    receiver.respond = model.Responder();
    tms.SetHistoryAppend(NoHistory);
  }
  static bool NoHistory(const history::HistoryAppend&) { return true; }

  void WriteSettings(std::string_view content) { WriteBytes(folder.File("Ventiq.ini"), content); }
  void StartUp() { tms.StartUp(); }
  // Starts up and forgets the start-up's host call, so tests see the cycle's.
  void StartUpQuietly() {
    tms.StartUp();
    host->calls.clear();
  }
  std::vector<std::string> HostCalls() const { return host->calls; }
  // A plug-in that starts from nothing, as on a thread of its own, sharing this
  // fixture's receiver and front end: unit texts that an index leaves alone stay empty.
  std::unique_ptr<ModTMS> FreshPlugin() {
    auto plugin = std::make_unique<ModTMS>(platform, spareTimer,
                                           [record = host] { return std::make_unique<FakeHost>(record); },
                                           folder.File("Ventiq.ini"));
    plugin->SetHistoryAppend(NoHistory);
    return plugin;
  }
  void Reading(int sensor, std::uint8_t pressure, std::uint8_t temperature, std::uint8_t battery = 100) {
    model.slot(sensor) = {pressure, temperature, battery};
  }

  TempFolder folder;
  FakeHidPlatform platform;
  ReceiverModel model;
  FakeHidPlatform::Device& receiver = platform.AddReceiver();
  std::shared_ptr<FakeHost::Record> host = std::make_shared<FakeHost::Record>();
  FakeTimer timer;
  FakeTimer spareTimer;
  ModTMS tms{platform, timer, [record = host] { return std::make_unique<FakeHost>(record); },
             folder.File("Ventiq.ini")};
  DWExtension extension{tms};
};

}  // namespace ventiq::testing
