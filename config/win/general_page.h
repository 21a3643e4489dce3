#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "config/editor_view.h"
#include "config/settings_editor.h"
#include "config/win/page_parts.h"
#include "config/win/pictures.h"

namespace ventiq::win {

// Page 1, general settings, the panel picContainer(1) that frmMain hosts: the
// car with its tire shapes and Learn buttons, the description that learning
// takes over, the sensor-location lists and the measurement units. Its lists
// and option buttons go to the settings editor; Learn and Abort go to the
// window, which runs learning.
class GeneralPage {
 public:
  struct Commands {
    std::function<void(int position)> learn;  // cmdLearn(position) Click
    std::function<void()> abort;              // cmdAbort Click
  };

  GeneralPage(SettingsEditor& editor, Commands commands);
  ~GeneralPage();
  GeneralPage(const GeneralPage&) = delete;
  GeneralPage& operator=(const GeneralPage&) = delete;

  // Makes the page on the tab strip's display area of `window`, hidden.
  bool Create(HINSTANCE instance, HWND window, const RECT& display, int dpi, const PageFonts& fonts);
  void Destroy();
  HWND Handle() const { return page_; }
  HWND Control(int id) const { return controls_.Find(id); }
  void Show(bool visible);

  // The editor's view of this page.
  int SensorLocation(int position) const;
  void SelectSensorLocation(int position, int listIndex);
  void SetSensorNumberCaption(int position, std::string_view text);
  void SetShapeFill(int position, Colour fill);
  void SetShapeVisible(int position, bool visible);
  void SetLearnEnabled(int position, bool enabled);
  void ChoosePressureUnit(int unit);
  void ChooseTemperatureUnit(int unit);
  // lblDescGS, which learning fills with its instructions.
  void SetDescription(std::string_view text);

  // shpTire(position), which is drawn rather than a control.
  bool ShapeVisible(int position) const { return shapes_.at(static_cast<std::size_t>(position)).visible; }

 private:
  static INT_PTR CALLBACK PageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(HWND page, int id, HWND control, UINT code);
  void OnDrawItem(HWND page, const DRAWITEMSTRUCT* item);

  void LayOut(const RECT& display);
  void LayOutCar();
  void SensorListEvent(int position, UINT code);
  void InvalidateTire(int position);
  void DrawCarPicture(const DRAWITEMSTRUCT& item);
  void DrawSensorNumber(const DRAWITEMSTRUCT& item, int position);
  void DrawUsbNotice(const DRAWITEMSTRUCT& item);

  SettingsEditor& editor_;
  Commands commands_;
  HWND page_ = nullptr;
  PageControls controls_;
  const PageFonts* fonts_ = nullptr;
  int dpi_ = 96;
  TireShapes shapes_{};
  // The sensor-location list that is open, 0 when none.
  int openList_ = 0;
};

}  // namespace ventiq::win
