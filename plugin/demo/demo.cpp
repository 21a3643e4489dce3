// The plug-in's main job, end to end, with a simulated receiver and a console
// front end: a tire loses air, the front end switches to the warning screen
// and speaks, the tire is pumped up again, the receiver is unplugged and
// plugged back. Each poll cycle stands for ten seconds.
#include <cstdio>
#include <string>
#include <vector>

#include "core/testing/fake_hid_platform.h"
#include "plugin/dw_extension.h"
#include "plugin/mod_tms.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ventiq;

// A front end that prints what it is asked and passes commands back to the
// plug-in, as the real one does.
class ConsoleFrontEnd final : public Host {
 public:
  DWExtension* extension = nullptr;
  std::string screen = "main.skin";

  std::string GetInfo(std::string_view what) override {
    const std::string answer = what == kSkinFolderInfo ? "C:\\Dashwell\\Skins\\Night\\" : screen;
    std::printf("        front end  GetInfo %s -> \"%s\"\n", std::string(what).c_str(), answer.c_str());
    return answer;
  }
  void Execute(std::string_view command) override {
    std::string text(command);
    const std::int16_t result = extension->ProcessCommand(text);
    if (result == 3 && text.starts_with("LOAD;")) {
      screen = "tms.skin";
      std::printf("        front end  Execute %s -> the plug-in makes it \"%s\": warning screen shown\n",
                  std::string(command).c_str(), text.c_str());
    } else if (text.starts_with("SAY;")) {
      std::printf("        front end  Execute %s -> speaks \"%s\"\n", text.c_str(), text.substr(4).c_str());
    } else {
      std::printf("        front end  Execute %s\n", text.c_str());
    }
  }
};

class NoTimer final : public PollTimer {
 public:
  void Enable(std::uint32_t) override {}
};

// Pads to a width in characters, not bytes: the degree sign takes two bytes.
void PrintCell(const std::string& text, std::size_t width) {
  std::size_t characters = 0;
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  std::printf("%s%*s", text.c_str(), static_cast<int>(width > characters ? width - characters : 0), "");
}

void PrintRow(int cycle, DWExtension& extension) {
  std::printf("%2d:%02d  ", cycle * 10 / 60, cycle * 10 % 60);
  for (const TireSuffix& tire : kTireSuffixes) {
    const std::string suffix(tire.suffix);
    const std::string cell = extension.ReturnLabel("tms_pressure_" + suffix, "") + " " +
                             extension.ReturnLabel("tms_temperature_" + suffix, "") +
                             (extension.ReturnIndicatorEx("tms_alert_" + suffix) == "True" ? " !" : "");
    PrintCell(cell, 17);
  }
  std::printf("%s\n", extension.ReturnIndicatorEx("tms_alert").c_str());
}

}  // namespace

int main() {
  testing::TempFolder folder;
  const std::string settings = folder.File("Ventiq.ini");
  testing::WriteBytes(settings,
                      "[SENSORS LOCATION]\r\nTire1=1\r\nTire2=2\r\nTire3=3\r\nTire4=4\r\nTire5=0\r\n"
                      "[MIN PRESSURE MESSAGE]\r\nTire1=Front left tire is losing air\r\n"
                      "[MAX TEMPERATURE MESSAGE]\r\nTire3=Rear right tire is too hot\r\n"
                      "[UNITS OF MEASUREMENT]\r\nPressure=1\r\nTemperature=0\r\n");

  testing::FakeHidPlatform platform;
  testing::ReceiverModel receiver;
  platform.AddDevice("\\\\?\\hid#vid_046d&pid_c077#mouse", 0x046D, 0xC077);
  auto& device = platform.AddReceiver();
  device.respond = receiver.Responder();
  for (int sensor = 1; sensor <= 4; ++sensor) receiver.slot(sensor) = {140, 65, 100};  // 2.50 bar, 25 degrees

  NoTimer timer;
  DWExtension* plugin = nullptr;
  ModTMS tms(platform, timer,
             [&] {
               auto frontEnd = std::make_unique<ConsoleFrontEnd>();
               frontEnd->extension = plugin;
               return frontEnd;
             },
             settings);
  DWExtension extension(tms);
  plugin = &extension;

  std::printf("Ventiq: the poll cycle against a simulated receiver; one line per cycle of ten seconds.\n");
  std::printf("Settings: bar and degrees Celsius, no sensor on the spare, limits as shipped (1.70 to 3.00 bar, 80 \u00B0C).\n\n");
  tms.StartUp();
  std::printf("\ntime   %-17s%-17s%-17s%-17s%-17salert\n", "front left", "front right", "rear right", "rear left",
              "spare");
  for (int cycle = 1; cycle <= 16; ++cycle) {
    auto& left = receiver.slot(1);
    if (cycle >= 3 && cycle <= 8) left.pressure = static_cast<std::uint8_t>(left.pressure - 6);  // a slow leak
    if (cycle == 10) left.pressure = 140;                                                         // pumped up
    if (cycle == 11) receiver.slot(3).temperature = 125;  // 85 degrees: the rear right runs hot
    if (cycle == 12) device.present = false;              // the receiver is unplugged
    if (cycle == 14) device.present = true;
    if (cycle == 12) std::printf("        (receiver unplugged)\n");
    if (cycle == 14) std::printf("        (receiver plugged back in)\n");
    tms.TimerTick();
    PrintRow(cycle, extension);
  }
  tms.ShutDown();
  return 0;
}
