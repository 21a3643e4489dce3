#include "config/win/general_page.h"

#include <commctrl.h>

#include <iterator>
#include <optional>
#include <utility>

#include "config/win/frm_main_ids.h"
#include "core/tire_values.h"

namespace ventiq::win {
namespace {

// The list index of an entry is the sensor number.
constexpr const wchar_t* kSensorListTexts[] = {L"None", L"Sensor 1", L"Sensor 2", L"Sensor 3", L"Sensor 4",
                                               L"Sensor 5"};
static_assert(std::size(kSensorListTexts) == kSensorListEntries);

// The animation's picture box in pixels at 96 DPI.
constexpr int kAnimationWidth = 336;
constexpr int kAnimationHeight = 97;

// The row of the sensor locations and the units starts here, in dialog units;
// the room the tab strip gives beyond the design goes to the row above.
constexpr int kBottomRowTop = 104;

// A member of a family of five controls: its tire position, 0 when `id` is
// none of the family whose first member is `first`.
int PositionIn(int id, int first) { return id >= first && id < first + kTirePositions ? id - first + 1 : 0; }

std::optional<Picture> GroupPicture(int id) {
  switch (id) {
    case IDC_FRA_LEARN: return Picture::LearnSensors;
    case IDC_FRA_DESC_GS: return Picture::Description;
    case IDC_FRA_SENSORS: return Picture::SensorsLocation;
    case IDC_FRA_UNITS: return Picture::MeasurementUnits;
    case IDC_FRA_PRESSURE: return Picture::Pressure;
    case IDC_FRA_TEMPERATURE: return Picture::Temperature;
  }
  return std::nullopt;
}

}  // namespace

GeneralPage::GeneralPage(SettingsEditor& editor, Commands commands)
    : editor_(editor), commands_(std::move(commands)) {}

GeneralPage::~GeneralPage() { Destroy(); }

bool GeneralPage::Create(HINSTANCE instance, HWND window, const RECT& display, int dpi, const PageFonts& fonts) {
  if (page_ != nullptr) return true;
  fonts_ = &fonts;
  dpi_ = dpi;
  page_ = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_PIC_CONTAINER1), window, &GeneralPage::PageProcedure,
                             reinterpret_cast<LPARAM>(this));
  if (page_ == nullptr) return false;
  SetWindowLongPtrW(page_, GWLP_ID, IDC_PIC_CONTAINER1);
  controls_.Collect(page_);
  UseTabPageBackground(page_);
  for (HWND control = GetWindow(page_, GW_CHILD); control != nullptr; control = GetWindow(control, GW_HWNDNEXT)) {
    if (const auto picture = GroupPicture(GetDlgCtrlID(control))) ShowGroupIcon(control, *picture);
  }
  const auto setFont = [&](int id, const UniqueFont& font) { SetWindowFont(Control(id), font.Get(), FALSE); };
  setFont(IDC_LBL_TITLE_GS, fonts.title);
  setFont(IDC_LBL_DESC_GS, fonts.description);
  setFont(IDC_CMD_ABORT, fonts.abort);
  setFont(IDC_LBL_USB_CONNECT, fonts.usbNotice);
  for (int position = 1; position <= kTirePositions; ++position) {
    setFont(IDC_LBL_SENSOR_NUM1 + position - 1, fonts.sensorNumber);
    const HWND list = Control(IDC_CBO_SENSOR_LOC1 + position - 1);
    for (const wchar_t* entry : kSensorListTexts) ComboBox_AddString(list, entry);
  }
  LayOut(display);
  controls_.ShowHeldTexts();
  return true;
}

void GeneralPage::Destroy() {
  if (page_ == nullptr) return;
  SetWindowLongPtrW(page_, DWLP_USER, 0);
  DestroyWindow(page_);
  page_ = nullptr;
  controls_.Clear();
}

void GeneralPage::Show(bool visible) { ShowPage(page_, visible); }

INT_PTR CALLBACK GeneralPage::PageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(page, DWLP_USER, lParam);
    return FALSE;
  }
  auto* self = reinterpret_cast<GeneralPage*>(GetWindowLongPtrW(page, DWLP_USER));
  if (self == nullptr) return FALSE;
  try {
    return self->HandleMessage(page, message, wParam, lParam);
  } catch (...) {
    // Nothing may unwind through the dialog manager; the event is dropped.
    return FALSE;
  }
}

INT_PTR GeneralPage::HandleMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    HANDLE_DLGMSG(page, WM_COMMAND, OnCommand);
    HANDLE_DLGMSG(page, WM_DRAWITEM, OnDrawItem);
  }
  return FALSE;
}

void GeneralPage::OnCommand(HWND, int id, HWND, UINT code) {
  if (id == IDC_CMD_ABORT) {
    if (code == BN_CLICKED) commands_.abort();
    return;
  }
  if (const int position = PositionIn(id, IDC_CMD_LEARN1)) {
    if (code == BN_CLICKED) commands_.learn(position);
    return;
  }
  if (const int position = PositionIn(id, IDC_CBO_SENSOR_LOC1)) {
    SensorListEvent(position, code);
    return;
  }
  if (id >= IDC_OPT_PRESSURE0 && id < IDC_OPT_PRESSURE0 + std::ssize(kPressureUnitTexts)) {
    if (code == BN_CLICKED) editor_.optPressureClick(id - IDC_OPT_PRESSURE0);
    return;
  }
  if (id >= IDC_OPT_TEMPERATURE0 && id < IDC_OPT_TEMPERATURE0 + std::ssize(kTemperatureUnitTexts)) {
    if (code == BN_CLICKED) editor_.optTemperatureClick(id - IDC_OPT_TEMPERATURE0);
  }
}

void GeneralPage::SensorListEvent(int position, UINT code) {
  // While a list is open, stepping through its entries changes nothing yet:
  // the choice counts when it closes. A closed list stepped from the keyboard
  // changes at once.
  const auto changed = [&] {
    if (SensorLocation(position) != editor_.TireSettings[position].SensorNumber) editor_.cboSensorLocClick(position);
  };
  switch (code) {
    case CBN_DROPDOWN:
      openList_ = position;
      editor_.cboSensorLocDropDown(position);
      break;
    case CBN_CLOSEUP:
      openList_ = 0;
      changed();
      break;
    case CBN_SELCHANGE:
      if (openList_ != position) changed();
      break;
  }
}

void GeneralPage::LayOut(const RECT& display) {
  PlaceOnDisplay(page_, display, kBottomRowTop, [](int id) { return id == IDC_LBL_DESC_GS; });
  // The larger fonts grow with the DPI faster than the dialog units that size
  // their labels: at 144 DPI the title or the notice would lose its last rows of pixels.
  FitTextHeight(Control(IDC_LBL_TITLE_GS), fonts_->title.Get(), DT_SINGLELINE);
  FitTextHeight(Control(IDC_LBL_USB_CONNECT), fonts_->usbNotice.Get(), DT_WORDBREAK | DT_CENTER);
  LayOutCar();

  // The animation's picture box has the size of its clip plus a margin, at
  // the middle of the description under the device notice.
  const RECT group = RectInParent(Control(IDC_FRA_DESC_GS));
  const RECT notice = RectInParent(Control(IDC_LBL_USB_CONNECT));
  const SIZE box{MulDiv(kAnimationWidth, dpi_, 96), MulDiv(kAnimationHeight, dpi_, 96)};
  const LONG top = notice.bottom + MulDiv(4, dpi_, 96);
  const LONG boxLeft = (group.left + group.right - box.cx) / 2;
  Place(Control(IDC_PIC_ANIMATION), {boxLeft, top, boxLeft + box.cx, top + box.cy});
}

void GeneralPage::LayOutCar() {
  const RECT group = RectInParent(Control(IDC_FRA_LEARN));
  const SIZE car{MulDiv(kCarWidthTwips, dpi_, 1440), MulDiv(kCarHeightTwips, dpi_, 1440)};
  const SIZE learn = Size(RectInParent(Control(IDC_CMD_LEARN1)));
  const LONG gap = MulDiv(6, dpi_, 96);
  TEXTMETRICW metrics{};
  {
    const WindowDc dc(page_);
    const Selection font(dc.Get(), GetWindowFont(page_));
    GetTextMetricsW(dc.Get(), &metrics);
  }
  // The car with the spare's Learn button under it, in the middle of the group.
  const LONG inside = group.top + metrics.tmHeight;
  const LONG height = car.cy + gap + learn.cy;
  const LONG top = inside + std::max<LONG>(0, (group.bottom - gap - inside - height) / 2);
  const LONG left = (group.left + group.right - car.cx) / 2;
  const RECT carRect{left, top, left + car.cx, top + car.cy};
  Place(Control(IDC_IMG_CAR), carRect);

  SIZE digit{};
  {
    const WindowDc dc(page_);
    const Selection font(dc.Get(), fonts_->sensorNumber.Get());
    GetTextExtentPoint32W(dc.Get(), L"5", 1, &digit);
  }
  const SIZE label{digit.cx + MulDiv(6, dpi_, 96), digit.cy};
  for (int position = 1; position <= kTirePositions; ++position) {
    const RECT shape = TireShapeRect(position, carRect);
    const POINT centre = Centre(shape);
    Place(Control(IDC_LBL_SENSOR_NUM1 + position - 1), Centred(centre, label));
    LONG x = 0;
    LONG y = centre.y - learn.cy / 2;
    switch (position) {
      case 1:
      case 4: x = carRect.left - gap - learn.cx; break;
      case 2:
      case 3: x = carRect.right + gap; break;
      default:
        x = centre.x - learn.cx / 2;
        y = carRect.bottom + gap;
    }
    Place(Control(IDC_CMD_LEARN1 + position - 1), {x, y, x + learn.cx, y + learn.cy});
  }
  Place(Control(IDC_CMD_ABORT), Centred(Centre(carRect), Size(RectInParent(Control(IDC_CMD_ABORT)))));
}

void GeneralPage::OnDrawItem(HWND, const DRAWITEMSTRUCT* item) {
  const int id = static_cast<int>(item->CtlID);
  if (id == IDC_IMG_CAR) {
    DrawCarPicture(*item);
  } else if (const int position = PositionIn(id, IDC_LBL_SENSOR_NUM1)) {
    DrawSensorNumber(*item, position);
  } else if (id == IDC_LBL_USB_CONNECT) {
    DrawUsbNotice(*item);
  }
}

void GeneralPage::DrawCarPicture(const DRAWITEMSTRUCT& item) {
  // The buttons and sensor numbers over the car paint themselves; the group
  // box around it paints only its frame.
  const RECT car = RectInParent(item.hwndItem);
  for (HWND above = GetWindow(item.hwndItem, GW_HWNDPREV); above != nullptr; above = GetWindow(above, GW_HWNDPREV)) {
    if (!IsWindowVisible(above) || IsGroupBox(above)) continue;
    RECT covered = RectInParent(above);
    OffsetRect(&covered, -car.left, -car.top);
    ExcludeClipRect(item.hDC, covered.left, covered.top, covered.right, covered.bottom);
  }
  PaintBuffered(item, [&](HDC dc, const RECT& area) {
    PaintParentBackground(item.hwndItem, dc, area);
    DrawCar(dc, area, shapes_);
  });
}

void GeneralPage::DrawSensorNumber(const DRAWITEMSTRUCT& item, int position) {
  // The label is transparent: under its number lie the car and the tire shape.
  const RECT label = RectInParent(item.hwndItem);
  RECT car = RectInParent(Control(IDC_IMG_CAR));
  OffsetRect(&car, -label.left, -label.top);
  const std::wstring number = WindowText(item.hwndItem);
  PaintBuffered(item, [&](HDC dc, const RECT& area) {
    PaintParentBackground(item.hwndItem, dc, area);
    DrawCar(dc, car, shapes_);
    const Selection font(dc, fonts_->sensorNumber.Get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, SensorNumberColour(position, shapes_[static_cast<std::size_t>(position)]));
    RECT text = area;
    DrawTextW(dc, number.c_str(), static_cast<int>(number.size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  });
}

void GeneralPage::DrawUsbNotice(const DRAWITEMSTRUCT& item) {
  const std::wstring notice = WindowText(item.hwndItem);
  PaintBuffered(item, [&](HDC dc, const RECT& area) {
    PaintParentBackground(item.hwndItem, dc, area);
    const Selection font(dc, fonts_->usbNotice.Get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    RECT text = area;
    DrawTextW(dc, notice.c_str(), static_cast<int>(notice.size()), &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  });
}

void GeneralPage::InvalidateTire(int position) {
  InvalidateRect(Control(IDC_IMG_CAR), nullptr, FALSE);
  InvalidateRect(Control(IDC_LBL_SENSOR_NUM1 + position - 1), nullptr, FALSE);
}

int GeneralPage::SensorLocation(int position) const {
  return ComboBox_GetCurSel(Control(IDC_CBO_SENSOR_LOC1 + position - 1));
}

void GeneralPage::SelectSensorLocation(int position, int listIndex) {
  ComboBox_SetCurSel(Control(IDC_CBO_SENSOR_LOC1 + position - 1), listIndex);
}

void GeneralPage::SetSensorNumberCaption(int position, std::string_view text) {
  const int id = IDC_LBL_SENSOR_NUM1 + position - 1;
  if (controls_.Text(id) == text) return;
  controls_.SetText(id, text);
  InvalidateTire(position);
}

void GeneralPage::SetShapeFill(int position, Colour fill) {
  COLORREF& shown = shapes_.at(static_cast<std::size_t>(position)).fill;
  const COLORREF before = std::exchange(shown, RGB(fill.red, fill.green, fill.blue));
  if (before != shown) InvalidateTire(position);
}

void GeneralPage::SetShapeVisible(int position, bool visible) {
  bool& shown = shapes_.at(static_cast<std::size_t>(position)).visible;
  const bool before = std::exchange(shown, visible);
  if (before != shown) InvalidateTire(position);
}

void GeneralPage::SetLearnEnabled(int position, bool enabled) {
  EnableWindow(Control(IDC_CMD_LEARN1 + position - 1), enabled);
}

void GeneralPage::ChoosePressureUnit(int unit) {
  CheckRadioButton(page_, IDC_OPT_PRESSURE0, IDC_OPT_PRESSURE0 + 2, IDC_OPT_PRESSURE0 + unit);
}

void GeneralPage::ChooseTemperatureUnit(int unit) {
  CheckRadioButton(page_, IDC_OPT_TEMPERATURE0, IDC_OPT_TEMPERATURE0 + 1, IDC_OPT_TEMPERATURE0 + unit);
}

void GeneralPage::SetDescription(std::string_view text) { controls_.SetText(IDC_LBL_DESC_GS, text); }

}  // namespace ventiq::win
