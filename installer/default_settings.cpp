#include "installer/default_settings.h"

#include <array>
#include <cstdio>
#include <map>
#include <utility>

#include "config/settings_editor.h"

namespace ventiq {
namespace {

// The window's controls as plain values: the editor fills them from the
// settings file and reads back what it saves, with nobody clicking.
class HeadlessView final : public EditorView {
 public:
  int SensorLocation(int position) const override { return sensors_.at(Index(position)); }
  void SelectSensorLocation(int position, int listIndex) override { sensors_.at(Index(position)) = listIndex; }
  void SetSensorNumberCaption(int, std::string_view) override {}
  void SetShapeFill(int, Colour) override {}
  void SetShapeVisible(int, bool) override {}
  void SetLearnEnabled(int, bool) override {}
  void SetPressureUnitCaption(std::string_view) override {}
  void SetTemperatureUnitCaption(std::string_view) override {}
  std::string LimitText(LimitBox box, int position) const override { return Find(limits_, {box, position}); }
  void SetLimitText(LimitBox box, int position, std::string_view text) override {
    limits_[{box, position}] = std::string(text);
  }
  std::string MessageText(VoiceMessage box, int position) const override { return Find(messages_, {box, position}); }
  void SetMessageText(VoiceMessage box, int position, std::string_view text) override {
    messages_[{box, position}] = std::string(text);
  }
  void ChoosePressureUnit(int) override {}
  void ChooseTemperatureUnit(int) override {}

 private:
  static std::size_t Index(int position) { return static_cast<std::size_t>(position - 1); }
  template <typename Box>
  static std::string Find(const std::map<std::pair<Box, int>, std::string>& texts, std::pair<Box, int> at) {
    const auto found = texts.find(at);
    return found == texts.end() ? std::string() : found->second;
  }

  std::array<int, kTirePositions> sensors_{-1, -1, -1, -1, -1};
  std::map<std::pair<LimitBox, int>, std::string> limits_;
  std::map<std::pair<VoiceMessage, int>, std::string> messages_;
};

}  // namespace

bool WriteDefaultSettings(const std::string& fileName) {
  // A file already there would be read instead of the defaults.
  std::remove(fileName.c_str());
  HeadlessView view;
  SettingsEditor editor(view, fileName);
  editor.LoadSettings();
  return editor.SaveSettings();
}

}  // namespace ventiq
