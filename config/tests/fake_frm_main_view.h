#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/frm_main.h"

namespace ventiq::testing {

// A model of the window's controls: what each shows, nothing more. Lists start
// with no selection and message boxes empty, as the window's do before start-up.
class FakeFrmMainView : public FrmMainView {
 public:
  struct Shape {
    Colour fill;
    bool visible = false;
  };

  std::array<int, 6> lists{-1, -1, -1, -1, -1, -1};  // index = position
  std::array<std::string, 6> sensorCaptions;
  std::array<Shape, 6> shapes;
  std::array<bool, 6> learnEnabled{};
  std::string pressureUnitCaption = "KPa";  // as designed
  std::string temperatureUnitCaption = "\u00B0C";
  std::map<std::pair<LimitBox, int>, std::string> limits;
  std::map<std::pair<VoiceMessage, int>, std::string> messages;
  int pressureOption = 0;  // "KPa" and "° Celsius" are chosen at design
  int temperatureOption = 0;
  std::string caption;
  std::map<Panel, std::string> descriptions;
  int selectedTab = 1;
  std::array<bool, 5> panelsVisible{false, true, false, false, false};  // index = panel
  std::vector<std::pair<std::string, std::string>> saveFailures;
  // What the window did, in order, of the calls that end or pause it.
  std::vector<std::string> events;

  int SensorLocation(int position) const override { return lists.at(position); }
  void SelectSensorLocation(int position, int listIndex) override { lists.at(position) = listIndex; }
  void SetSensorNumberCaption(int position, std::string_view text) override { sensorCaptions.at(position) = text; }
  void SetShapeFill(int position, Colour fill) override { shapes.at(position).fill = fill; }
  void SetShapeVisible(int position, bool visible) override { shapes.at(position).visible = visible; }
  void SetLearnEnabled(int position, bool enabled) override { learnEnabled.at(position) = enabled; }
  void SetPressureUnitCaption(std::string_view text) override { pressureUnitCaption = text; }
  void SetTemperatureUnitCaption(std::string_view text) override { temperatureUnitCaption = text; }
  std::string LimitText(LimitBox box, int position) const override {
    const auto found = limits.find({box, position});
    return found == limits.end() ? std::string() : found->second;
  }
  void SetLimitText(LimitBox box, int position, std::string_view text) override {
    limits[{box, position}] = text;
  }
  std::string MessageText(VoiceMessage box, int position) const override {
    const auto found = messages.find({box, position});
    return found == messages.end() ? std::string() : found->second;
  }
  void SetMessageText(VoiceMessage box, int position, std::string_view text) override {
    messages[{box, position}] = text;
  }
  void ChoosePressureUnit(int unit) override { pressureOption = unit; }
  void ChooseTemperatureUnit(int unit) override { temperatureOption = unit; }

  void SetCaption(std::string_view text) override { caption = text; }
  void SetDescription(Panel panel, std::string_view text) override { descriptions[panel] = text; }
  int SelectedTab() const override { return selectedTab; }
  void SetPanelVisible(Panel panel, bool visible) override { panelsVisible.at(static_cast<int>(panel)) = visible; }
  void ReportSaveFailure(std::string_view fileName, std::string_view reason) override {
    saveFailures.emplace_back(fileName, reason);
    events.push_back("save failure reported");
  }
  void LetPendingEventsRun() override { events.push_back("pending events run"); }
  void Unload() override { events.push_back("unloaded"); }

  std::array<int, 5> SensorLists() const { return {lists[1], lists[2], lists[3], lists[4], lists[5]}; }
};

}  // namespace ventiq::testing
