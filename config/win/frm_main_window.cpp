#include "config/win/frm_main_window.h"

#include <windowsx.h>
#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "config/win/frm_main_ids.h"
#include "config/win/history_page_ids.h"
#include "config/win/tab_texts.h"
#include "core/history_format.h"
#include "core/tire_values.h"
#include "core/win/text_win32.h"

// A message cracker of windowsx.h inside a dialog procedure: the handler's
// result goes where the dialog manager looks for it.
#define HANDLE_DLGMSG(window, message, handler) \
  case (message):                               \
    return SetDlgMsgResult(window, message, HANDLE_##message((window), (wParam), (lParam), (handler)))

namespace ventiq::win {
namespace {

// The list index of an entry is the sensor number.
constexpr const wchar_t* kSensorListTexts[] = {L"None", L"Sensor 1", L"Sensor 2", L"Sensor 3", L"Sensor 4",
                                               L"Sensor 5"};
static_assert(std::size(kSensorListTexts) == kSensorListEntries);

// The panels' tab pictures; the History page's tab has none.
constexpr Picture kTabPictures[kPanels] = {Picture::GeneralSettings, Picture::MinPressure, Picture::MaxPressure,
                                           Picture::MaxTemperature};

// The History page's tab follows the four panels' tabs.
constexpr int kHistoryTab = kPanels + 1;
constexpr int kTabCount = kPanels + 1;
static_assert(std::size(kTabTexts) == kTabCount);

// The longest text each limit family takes: "1.20" bar, "-40" degrees.
constexpr int kLimitLength[] = {4, 4, 3};

// The outer size of the window in twips, and the animation's picture box in
// pixels at 96 DPI.
constexpr int kWindowWidthTwips = 10200;
constexpr int kWindowHeightTwips = 6480;
constexpr int kAnimationWidth = 336;
constexpr int kAnimationHeight = 97;

// Dialog units of the window's own margins and command buttons.
constexpr RECT kMarginAndButton{4, 4, 56, 16};

// Posted to the window at start, so that the speech object is made once the
// window is on the screen.
constexpr UINT kCreateSpeech = WM_APP + 1;
// Posted likewise for the panels of the hidden pages.
constexpr UINT kCreatePanels = WM_APP + 2;
// Posted on activation when learning ended while the window was inactive.
constexpr UINT kFocusAfterActivation = WM_APP + 13;

// Each panel has a top row of groups and a bottom one, which starts at this
// many dialog units. Room that the tab strip leaves beyond the panel's design
// goes to the top row's groups, and the bottom row moves down by it.
constexpr int kBottomRowTop[kPanels] = {104, 108, 108, 108};

// A member of a family of five controls: its tire position, 0 when `id` is
// none of the family whose first member is `first`.
int PositionIn(int id, int first) { return id >= first && id < first + kTirePositions ? id - first + 1 : 0; }

// A member of a family repeated on the three limit panels.
struct PanelMember {
  int family;  // 0 minimum pressure, 1 maximum pressure, 2 maximum temperature
  int position;
};
std::optional<PanelMember> MemberOf(int id, int firstOnPanel2) {
  for (int family = 0; family < 3; ++family) {
    if (const int position = PositionIn(id, firstOnPanel2 + IDC_PANEL_STRIDE * family)) {
      return PanelMember{family, position};
    }
  }
  return std::nullopt;
}

int LimitBoxId(LimitBox box, int position) {
  return IDC_TXT_MIN_PRESSURE1 + IDC_PANEL_STRIDE * static_cast<int>(box) + position - 1;
}
int MessageBoxId(VoiceMessage box, int position) {
  return IDC_TXT_MIN_PRES_MSG1 + IDC_PANEL_STRIDE * static_cast<int>(box) + position - 1;
}
int DescriptionId(Panel panel) {
  return panel == Panel::GeneralSettings
             ? IDC_LBL_DESC_GS
             : IDC_LBL_DESC_MIN_PRES + IDC_PANEL_STRIDE * (static_cast<int>(panel) - 2);
}
bool IsDescription(int id) {
  for (int panel = 1; panel <= kPanels; ++panel) {
    if (id == DescriptionId(static_cast<Panel>(panel))) return true;
  }
  return false;
}

// The picture that a group box shows over the blanks that begin its caption.
std::optional<Picture> GroupPicture(int id) {
  switch (id) {
    case IDC_FRA_LEARN: return Picture::LearnSensors;
    case IDC_FRA_DESC_GS: return Picture::Description;
    case IDC_FRA_SENSORS: return Picture::SensorsLocation;
    case IDC_FRA_UNITS: return Picture::MeasurementUnits;
    case IDC_FRA_PRESSURE: return Picture::Pressure;
    case IDC_FRA_TEMPERATURE: return Picture::Temperature;
  }
  for (int family = 0; family < 3; ++family) {
    const int offset = IDC_PANEL_STRIDE * family;
    if (id == IDC_FRA_THRESHOLDS_MIN_PRES + offset) return Picture::Thresholds;
    if (id == IDC_FRA_DESC_MIN_PRES + offset) return Picture::Description;
    if (id == IDC_FRA_VOICE_MIN_PRES + offset) return Picture::VoiceMessages;
  }
  return std::nullopt;
}

// Draws a group box's icon over the five blanks that begin its caption; the
// group box draws its caption a few pixels in from its left edge.
void DrawGroupIcon(HWND group, Picture picture) {
  const WindowDc dc(group);
  const Selection font(dc.Get(), GetWindowFont(group));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc.Get(), &metrics);
  SIZE blanks{};
  GetTextExtentPoint32W(dc.Get(), L"     ", 5, &blanks);
  // A pixel clear of the frame's end, and two of the caption's first letter.
  const int size = std::min<int>(blanks.cx - 3, metrics.tmHeight);
  constexpr int kCaptionLeft = 7;
  const int left = kCaptionLeft + 1;
  const int top = std::max(0, static_cast<int>(metrics.tmHeight - size) / 2);
  DrawPicture(dc.Get(), picture, {left, top, left + size, top + size});
}

// A group box's own painting, then its icon over it.
LRESULT CALLBACK GroupBoxProcedure(HWND group, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR picture) {
  if (message == WM_NCDESTROY) RemoveWindowSubclass(group, &GroupBoxProcedure, 0);
  const LRESULT result = DefSubclassProc(group, message, wParam, lParam);
  if (message == WM_PAINT || message == WM_ENABLE) {
    try {
      DrawGroupIcon(group, static_cast<Picture>(picture));
    } catch (...) {
      // An icon that cannot be drawn is left out; nothing may unwind into the system.
    }
  }
  return result;
}

bool IsGroupBox(HWND control) {
  wchar_t className[16] = {};
  GetClassNameW(control, className, static_cast<int>(std::size(className)));
  return lstrcmpiW(className, L"Button") == 0 &&
         (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// A control's rectangle in its parent's client coordinates.
RECT RectInParent(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void Place(HWND control, const RECT& rect) {
  SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT Centred(POINT centre, SIZE size) {
  const LONG left = centre.x - size.cx / 2;
  const LONG top = centre.y - size.cy / 2;
  return {left, top, left + size.cx, top + size.cy};
}

POINT Centre(const RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }
SIZE Size(const RECT& rect) { return {rect.right - rect.left, rect.bottom - rect.top}; }

// Paints into a bitmap first, so that a blinking tire shape does not flicker.
template <typename Paint>
void PaintBuffered(const DRAWITEMSTRUCT& item, Paint&& paint) {
  const RECT& area = item.rcItem;
  const SIZE size = Size(area);
  const UniqueMemoryDc buffer(CreateCompatibleDC(item.hDC));
  const UniqueBitmap bitmap(CreateCompatibleBitmap(item.hDC, size.cx, size.cy));
  if (!buffer || !bitmap) {
    paint(item.hDC, area);
    return;
  }
  {
    const Selection selected(buffer.Get(), bitmap.Get());
    const RECT local{0, 0, size.cx, size.cy};
    paint(buffer.Get(), local);
    BitBlt(item.hDC, area.left, area.top, size.cx, size.cy, buffer.Get(), 0, 0, SRCCOPY);
  }
}

// What the panel shows behind a control, its texture included where tab pages have one.
void PaintParentBackground(HWND control, HDC dc, RECT area) { DrawThemeParentBackground(control, dc, &area); }

// A path in lines broken after its folder separators, so that a message box,
// which breaks lines only at blanks, shows a long path whole.
std::wstring BrokenPath(std::wstring_view path) {
  constexpr std::size_t kLine = 36;
  std::wstring broken;
  std::size_t lineStart = 0;
  while (path.size() - lineStart > kLine) {
    const std::size_t separator = path.find_last_of(L'\\', lineStart + kLine - 1);
    const std::size_t end = separator == std::wstring_view::npos || separator < lineStart
                                ? path.find(L'\\', lineStart + kLine)
                                : separator;
    if (end == std::wstring_view::npos || end + 1 >= path.size()) break;
    broken.append(path.substr(lineStart, end + 1 - lineStart)).append(L"\r\n");
    lineStart = end + 1;
  }
  return broken.append(path.substr(lineStart));
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Learning's controls by their identifiers on the window.
int LearningControlId(LearningControl control) {
  switch (control) {
    case LearningControl::cmdAbort: return IDC_CMD_ABORT;
    case LearningControl::TabStrip: return IDC_TAB_STRIP;
    case LearningControl::cmdOK: return IDC_CMD_OK;
    case LearningControl::cmdApply: return IDC_CMD_APPLY;
    case LearningControl::cmdExit: return IDC_CMD_EXIT;
    case LearningControl::lblDescGS: return IDC_LBL_DESC_GS;
    case LearningControl::lblUSBConnect: return IDC_LBL_USB_CONNECT;
    case LearningControl::picAnimation: return IDC_PIC_ANIMATION;
  }
  return 0;
}

// The control of an array by its index; shpTire is drawn, not a control.
int LearningControlId(LearningControlArray array, int index) {
  switch (array) {
    case LearningControlArray::cmdLearn: return IDC_CMD_LEARN1 + index - 1;
    case LearningControlArray::cboSensorLoc: return IDC_CBO_SENSOR_LOC1 + index - 1;
    case LearningControlArray::optPressure: return IDC_OPT_PRESSURE0 + index;
    case LearningControlArray::optTemperature: return IDC_OPT_TEMPERATURE0 + index;
    case LearningControlArray::shpTire: break;
  }
  return 0;
}

// A control's own Visible: shown by itself, whether or not its page or the window is.
bool ShownByItself(HWND control) {
  return control != nullptr && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

void ShowByItself(HWND control, bool visible) {
  if (control != nullptr) ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
}

}  // namespace

FrmMainWindow::FrmMainWindow(HINSTANCE instance, FrmMainPlatform& platform, std::string settingsFile,
                             ProgramVersion version, const PrivateProfile& profile)
    : instance_(instance), logic_(*this, platform, std::move(settingsFile), version, profile) {}

FrmMainWindow::~FrmMainWindow() {
  if (dialog_) DestroyWindow(dialog_);
}

bool FrmMainWindow::Create() {
  return CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_FRM_MAIN), nullptr, &FrmMainWindow::DialogProcedure,
                            reinterpret_cast<LPARAM>(this)) != nullptr;
}

INT_PTR CALLBACK FrmMainWindow::DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
  auto* self = reinterpret_cast<FrmMainWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  if (self == nullptr) return FALSE;
  try {
    return self->HandleMessage(window, message, wParam, lParam);
  } catch (...) {
    // Nothing may unwind through the dialog manager; the event is dropped.
    return FALSE;
  }
}

// The panels' controls report to their panel; the window handles them.
INT_PTR CALLBACK FrmMainWindow::PanelProcedure(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(panel, DWLP_USER, lParam);
    return FALSE;
  }
  auto* self = reinterpret_cast<FrmMainWindow*>(GetWindowLongPtrW(panel, DWLP_USER));
  if (self == nullptr || self->dialog_ == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
      try {
        return self->HandleMessage(self->dialog_, message, wParam, lParam);
      } catch (...) {
        return FALSE;
      }
  }
  return FALSE;
}

INT_PTR FrmMainWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    HANDLE_DLGMSG(window, WM_INITDIALOG, OnInitDialog);
    HANDLE_DLGMSG(window, WM_COMMAND, OnCommand);
    HANDLE_DLGMSG(window, WM_NOTIFY, OnNotify);
    HANDLE_DLGMSG(window, WM_TIMER, OnTimer);
    HANDLE_DLGMSG(window, WM_DRAWITEM, OnDrawItem);
    HANDLE_DLGMSG(window, WM_CLOSE, OnClose);
    HANDLE_DLGMSG(window, WM_DESTROY, OnDestroy);
    case WM_ACTIVATE:
      // The dialog manager gives the focus back to the control that had it at
      // deactivation, even a hidden Abort; this runs after it has done so.
      if (LOWORD(wParam) != WA_INACTIVE && focusAfterActivation_) PostMessageW(dialog_, kFocusAfterActivation, 0, 0);
      return FALSE;
    case WM_SETFOCUS:
      // The dialog would pass it to its first control in tab order, which is
      // on the panel above the tab strip.
      if (!std::exchange(focusTabStripFirst_, false)) return FALSE;
      SetFocus(Control(IDC_TAB_STRIP));
      return TRUE;
    case kFocusAfterActivation:
      if (focusAfterActivation_) FocusAfterLearning();
      return TRUE;
    case kCreateSpeech:
      logic_.CreateSpeechObject();
      return TRUE;
    case kCreatePanels:
      for (int panel = 1; panel < kPanels; ++panel) CreatePanel(panel);
      return TRUE;
  }
  return FALSE;
}

BOOL FrmMainWindow::OnInitDialog(HWND window, HWND, LPARAM) {
  dialog_ = window;
  {
    const WindowDc screen(nullptr);
    dpi_ = GetDeviceCaps(screen.Get(), LOGPIXELSY);
  }
  CreateFonts();
  AddControls(dialog_);
  FillWindow();
  LayOutWindow();
  CreatePanel(0);
  TabCtrl_SetCurSel(Control(IDC_TAB_STRIP), 0);
  logic_.TabStripClick();
  logic_.Initialize();
  // The hidden panels and the speech object follow once the window is shown.
  PostMessageW(dialog_, kCreatePanels, 0, 0);
  PostMessageW(dialog_, kCreateSpeech, 0, 0);
  // The tab strip takes the focus when the window is first shown: a focus set
  // now, on the hidden window, would activate it once more before it shows.
  focusTabStripFirst_ = true;
  return FALSE;
}

void FrmMainWindow::CreateFonts() {
  const auto font = [&](const wchar_t* face, int hundredthsOfPoint, bool bold, bool underline = false) {
    return UniqueFont(CreateFontW(-MulDiv(hundredthsOfPoint, dpi_, 7200), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                                  underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face));
  };
  titleFont_ = font(L"Arial", 1200, true, true);
  sensorNumberFont_ = font(L"Arial", 2025, true);
  abortFont_ = font(L"Arial", 1575, true);
  usbNoticeFont_ = font(L"Arial", 1425, true);
  descriptionFont_ = font(L"MS Sans Serif", 975, false);
}

void FrmMainWindow::AddControls(HWND parent) {
  // Looking a control up through the system costs a round trip each time; the
  // editor's redisplay asks for dozens.
  for (HWND control = GetWindow(parent, GW_CHILD); control != nullptr; control = GetWindow(control, GW_HWNDNEXT)) {
    controls_.emplace(GetDlgCtrlID(control), control);
  }
}

void FrmMainWindow::FillWindow() {
  const HWND tab = Control(IDC_TAB_STRIP);
  const int small = GetSystemMetrics(SM_CXSMICON);
  tabImages_.Reset(ImageList_Create(small, small, ILC_COLOR32, kPanels, 0));
  for (const Picture picture : kTabPictures) {
    const UniqueBitmap image = PictureBitmap(picture, small);
    ImageList_Add(tabImages_.Get(), image.Get(), nullptr);
  }
  TabCtrl_SetImageList(tab, tabImages_.Get());
  for (int page = 0; page < kTabCount; ++page) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<wchar_t*>(kTabTexts[page]);
    item.iImage = page < kPanels ? page : -1;
    TabCtrl_InsertItem(tab, page, &item);
  }
  bigIcon_ = PictureIcon(Picture::Program, GetSystemMetrics(SM_CXICON));
  smallIcon_ = PictureIcon(Picture::Program, small);
  SendMessageW(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.Get()));
  SendMessageW(dialog_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.Get()));
}

// The size of the panels' dialog template, in dialog units; every panel has it.
SIZE PanelTemplateUnits(HINSTANCE instance) {
  const HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(IDD_PIC_CONTAINER1), MAKEINTRESOURCEW(5));
  const HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
  const auto* bytes = loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  // DLGTEMPLATEEX: version, signature, help ID, extended style, style, item count, x, y, cx, cy.
  constexpr DWORD kSizeOffset = 2 + 2 + 4 + 4 + 4 + 2 + 2 + 2;
  if (bytes == nullptr || SizeofResource(instance, found) < kSizeOffset + 4) return {};
  WORD size[2] = {};
  std::memcpy(size, bytes + kSizeOffset, sizeof size);
  return {size[0], size[1]};
}

void FrmMainWindow::LayOutWindow() {
  // The window's outer size is fixed in twips, centred on the screen.
  int width = MulDiv(kWindowWidthTwips, dpi_, 1440);
  int height = MulDiv(kWindowHeightTwips, dpi_, 1440);
  const auto place = [&] {
    SetWindowPos(dialog_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place();

  RECT client{};
  GetClientRect(dialog_, &client);
  RECT units = kMarginAndButton;
  MapDialogRect(dialog_, &units);
  const LONG marginX = units.left;
  const LONG marginY = units.top;
  const SIZE button{units.right, units.bottom};

  // The pages are laid out in dialog units, which follow the system font; at
  // some DPIs that font is wider or taller than the twips allow for, and the
  // window grows to hold a whole page rather than clip it.
  const SIZE panelUnits = PanelTemplateUnits(instance_);
  RECT page{0, 0, panelUnits.cx, panelUnits.cy};
  MapDialogRect(dialog_, &page);
  TabCtrl_AdjustRect(Control(IDC_TAB_STRIP), TRUE, &page);
  const LONG wider = (page.right - page.left) + 2 * marginX - client.right;
  const LONG taller = (page.bottom - page.top) + 3 * marginY + button.cy - client.bottom;
  if (wider > 0 || taller > 0) {
    width += std::max<LONG>(0, wider);
    height += std::max<LONG>(0, taller);
    place();
    GetClientRect(dialog_, &client);
  }

  // Keyboard at the left edge; OK, Exit and Apply at the right, in this order.
  const LONG buttonTop = client.bottom - marginY - button.cy;
  Place(Control(IDC_CMD_KEYBOARD), {marginX, buttonTop, marginX + button.cx, buttonTop + button.cy});
  LONG right = client.right - marginX;
  for (const int id : {IDC_CMD_APPLY, IDC_CMD_EXIT, IDC_CMD_OK}) {
    Place(Control(id), {right - button.cx, buttonTop, right, buttonTop + button.cy});
    right -= button.cx + marginX;
  }

  const HWND tab = Control(IDC_TAB_STRIP);
  const RECT tabRect{marginX, marginY, client.right - marginX, buttonTop - marginY};
  Place(tab, tabRect);
  display_ = tabRect;
  TabCtrl_AdjustRect(tab, FALSE, &display_);
}

void FrmMainWindow::CreatePanel(int index) {
  HWND& panel = panels_.at(static_cast<std::size_t>(index));
  if (panel != nullptr || dialog_ == nullptr) return;
  panel = CreateDialogParamW(instance_, MAKEINTRESOURCEW(IDD_PIC_CONTAINER1 + index), dialog_,
                             &FrmMainWindow::PanelProcedure, reinterpret_cast<LPARAM>(this));
  if (panel == nullptr) return;
  SetWindowLongPtrW(panel, GWLP_ID, IDC_PIC_CONTAINER1 + index);
  controls_.emplace(IDC_PIC_CONTAINER1 + index, panel);
  AddControls(panel);
  // Where the system draws tab pages with a texture, the panels take it.
  if (IsAppThemed()) EnableThemeDialogTexture(panel, ETDT_ENABLETAB);
  for (HWND control = GetWindow(panel, GW_CHILD); control != nullptr; control = GetWindow(control, GW_HWNDNEXT)) {
    if (const auto picture = GroupPicture(GetDlgCtrlID(control))) {
      SetWindowSubclass(control, &GroupBoxProcedure, 0, static_cast<DWORD_PTR>(*picture));
    }
  }
  const auto setFont = [&](int id, HFONT font) { SetWindowFont(Control(id), font, FALSE); };
  if (index == 0) {
    picAnimation_ = WindowOwner(Control(IDC_PIC_ANIMATION));
    setFont(IDC_LBL_TITLE_GS, titleFont_.Get());
    setFont(IDC_LBL_DESC_GS, descriptionFont_.Get());
    setFont(IDC_CMD_ABORT, abortFont_.Get());
    setFont(IDC_LBL_USB_CONNECT, usbNoticeFont_.Get());
    for (int position = 1; position <= kTirePositions; ++position) {
      setFont(IDC_LBL_SENSOR_NUM1 + position - 1, sensorNumberFont_.Get());
      const HWND list = Control(IDC_CBO_SENSOR_LOC1 + position - 1);
      for (const wchar_t* entry : kSensorListTexts) ComboBox_AddString(list, entry);
    }
  } else {
    const int family = index - 1;
    setFont(IDC_LBL_TITLE_MIN_PRES + IDC_PANEL_STRIDE * family, titleFont_.Get());
    setFont(IDC_LBL_DESC_MIN_PRES + IDC_PANEL_STRIDE * family, descriptionFont_.Get());
    for (int position = 1; position <= kTirePositions; ++position) {
      Edit_LimitText(Control(LimitBoxId(kLimitBoxes[family], position)), kLimitLength[family]);
      // The message boxes take text of any length.
      Edit_LimitText(Control(MessageBoxId(kVoiceMessages[family], position)), 0);
    }
  }
  LayOutPanel(index);
  // What the editor gave this panel before it existed.
  for (auto pending = pendingTexts_.begin(); pending != pendingTexts_.end();) {
    if (const HWND control = Control(pending->first)) {
      SetWindowTextW(control, pending->second.c_str());
      pending = pendingTexts_.erase(pending);
    } else {
      ++pending;
    }
  }
}

void FrmMainWindow::LayOutPanel(int index) {
  const HWND window = panels_.at(static_cast<std::size_t>(index));
  // The panel's design fixes its width; the height is what the tab strip has.
  RECT design{};
  GetClientRect(window, &design);
  const LONG displayWidth = display_.right - display_.left;
  const LONG displayHeight = display_.bottom - display_.top;
  const LONG panelWidth = std::min(design.right, displayWidth);
  const LONG left = display_.left + (displayWidth - panelWidth) / 2;
  // Above the tab strip, which clips them out of its painting.
  SetWindowPos(window, HWND_TOP, left, display_.top, panelWidth, displayHeight, SWP_NOACTIVATE);

  RECT bottomRow{0, kBottomRowTop[index], 0, 0};
  MapDialogRect(window, &bottomRow);
  const LONG room = std::max<LONG>(0, displayHeight - design.bottom);
  for (HWND control = GetWindow(window, GW_CHILD); control != nullptr; control = GetWindow(control, GW_HWNDNEXT)) {
    RECT rect = RectInParent(control);
    if (rect.top >= bottomRow.top) {
      OffsetRect(&rect, 0, room);
    } else if (IsGroupBox(control) || IsDescription(GetDlgCtrlID(control))) {
      rect.bottom += room;
    } else {
      continue;
    }
    Place(control, rect);
  }
  // The larger fonts grow with the DPI faster than the dialog units that size
  // their labels: at 144 DPI a title or the notice would lose its last rows of pixels.
  const int title = index == 0 ? IDC_LBL_TITLE_GS : IDC_LBL_TITLE_MIN_PRES + IDC_PANEL_STRIDE * (index - 1);
  FitTextHeight(Control(title), titleFont_.Get(), DT_SINGLELINE);
  if (index != 0) return;
  FitTextHeight(Control(IDC_LBL_USB_CONNECT), usbNoticeFont_.Get(), DT_WORDBREAK | DT_CENTER);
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

void FrmMainWindow::FitTextHeight(HWND control, HFONT font, UINT format) {
  if (control == nullptr) return;
  RECT rect = RectInParent(control);
  const std::wstring text = WindowText(control);
  RECT needed{0, 0, rect.right - rect.left, 0};
  {
    const WindowDc dc(control);
    const Selection selected(dc.Get(), font);
    DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &needed, format | DT_CALCRECT | DT_NOPREFIX);
  }
  const LONG growth = needed.bottom - (rect.bottom - rect.top);
  if (growth <= 0) return;
  // Into the margin above first, which these labels have, then downwards.
  const LONG up = std::min(growth, rect.top);
  rect.top -= up;
  rect.bottom += growth - up;
  Place(control, rect);
}

void FrmMainWindow::ShowHistoryPage(bool visible) {
  if (!visible && !historyPage_) return;
  if (!historyPage_) {
    // Made on first choice, so that it costs the start of the window nothing.
    historyPage_ = std::make_unique<HistoryPage>(
        instance_, dialog_, history::HistoryFolder(),
        HistoryPage::SystemServices([this] { return CurrentHistorySettings(); }));
    if (historyPage_->Handle() == nullptr) {
      historyPage_.reset();
      return;
    }
    controls_.emplace(IDC_HISTORY_PAGE, historyPage_->Handle());
    SetWindowPos(historyPage_->Handle(), HWND_TOP, display_.left, display_.top, display_.right - display_.left,
                 display_.bottom - display_.top, SWP_NOACTIVATE);
  }
  if (!visible && IsChild(historyPage_->Handle(), GetFocus())) {
    SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(IDC_TAB_STRIP)), TRUE);
  }
  historyPage_->Show(visible);
}

HistorySettings FrmMainWindow::CurrentHistorySettings() {
  const SettingsEditor& editor = logic_.Editor();
  HistorySettings settings;
  settings.units = {editor.PressureUnit, editor.TemperatureUnit, UserDecimalSeparator()};
  for (std::size_t tire = 0; tire < settings.colours.size(); ++tire) {
    const TireSetting& setting = editor.TireSettings.at(tire + 1);
    const auto sensor = static_cast<std::size_t>(setting.SensorNumber);
    const Colour colour = sensor < SensorColors.size() ? SensorColors[sensor] : Colour{};
    settings.colours[tire] = RGB(colour.red, colour.green, colour.blue);
    settings.assigned[tire] = sensor != 0 && sensor < SensorColors.size();
    settings.minPressureKpa[tire] = PressureValue(setting.MinPressure, kKilopascal);
    settings.maxPressureKpa[tire] = PressureValue(setting.MaxPressure, kKilopascal);
    settings.maxTemperatureC[tire] = TemperatureValue(setting.MaxTemperature, kCelsius);
  }
  return settings;
}

void FrmMainWindow::LayOutCar() {
  const HWND panel = panels_[0];
  const RECT group = RectInParent(Control(IDC_FRA_LEARN));
  const SIZE car{MulDiv(kCarWidthTwips, dpi_, 1440), MulDiv(kCarHeightTwips, dpi_, 1440)};
  const SIZE learn = Size(RectInParent(Control(IDC_CMD_LEARN1)));
  const LONG gap = MulDiv(6, dpi_, 96);
  TEXTMETRICW metrics{};
  {
    const WindowDc dc(panel);
    const Selection font(dc.Get(), GetWindowFont(dialog_));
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
    const WindowDc dc(panel);
    const Selection font(dc.Get(), sensorNumberFont_.Get());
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

bool FrmMainWindow::TranslateDialogMessage(MSG& message) {
  if (dialog_ == nullptr) return false;
  const bool ours = message.hwnd == dialog_ || IsChild(dialog_, message.hwnd);
  if (ours && message.message == WM_KEYDOWN && GetKeyState(VK_CONTROL) < 0) {
    // Ctrl+Tab and Ctrl+Page Down go to the next page, as in other tabbed windows.
    int step = 0;
    if (message.wParam == VK_TAB) step = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
    if (message.wParam == VK_NEXT) step = 1;
    if (message.wParam == VK_PRIOR) step = -1;
    if (step != 0) {
      const HWND tab = Control(IDC_TAB_STRIP);
      if (IsWindowEnabled(tab)) TabCtrl_SetCurFocus(tab, (TabCtrl_GetCurSel(tab) + step + kTabCount) % kTabCount);
      return true;
    }
  }
  return IsDialogMessageW(dialog_, &message) != FALSE;
}

HWND FrmMainWindow::Control(int id) const {
  if (dialog_ == nullptr) return nullptr;
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}


void FrmMainWindow::OnCommand(HWND, int id, HWND control, UINT code) {
  switch (id) {
    case IDOK:
      // Enter ends a typed limit and keeps the window.
      ValidateFocusedLimit();
      return;
    case IDCANCEL:
      // Escape closes nothing.
      return;
    case IDC_CMD_KEYBOARD:
      if (code == BN_CLICKED) {
        logic_.cmdKeyboardClick();
        RestoreEditFocus();
      }
      return;
    case IDC_CMD_OK:
      if (code == BN_CLICKED) logic_.cmdOKClick();
      return;
    case IDC_CMD_EXIT:
      if (code == BN_CLICKED) logic_.cmdExitClick();
      return;
    case IDC_CMD_APPLY:
      if (code == BN_CLICKED) logic_.cmdApplyClick();
      return;
    case IDC_CMD_ABORT:
      if (code == BN_CLICKED) AbortClick();
      return;
  }
  if (const int position = PositionIn(id, IDC_CMD_LEARN1)) {
    if (code == BN_CLICKED) LearnClick(position);
    return;
  }
  if (const int position = PositionIn(id, IDC_CBO_SENSOR_LOC1)) {
    SensorListEvent(position, code);
    return;
  }
  if (id >= IDC_OPT_PRESSURE0 && id < IDC_OPT_PRESSURE0 + std::ssize(kPressureUnitTexts)) {
    if (code == BN_CLICKED) logic_.Editor().optPressureClick(id - IDC_OPT_PRESSURE0);
    return;
  }
  if (id >= IDC_OPT_TEMPERATURE0 && id < IDC_OPT_TEMPERATURE0 + std::ssize(kTemperatureUnitTexts)) {
    if (code == BN_CLICKED) logic_.Editor().optTemperatureClick(id - IDC_OPT_TEMPERATURE0);
    return;
  }
  if (const auto limit = MemberOf(id, IDC_TXT_MIN_PRESSURE1)) {
    LimitBoxFocus(kLimitBoxes[limit->family], limit->position, code);
    return;
  }
  if (MemberOf(id, IDC_TXT_MIN_PRES_MSG1) && code == EN_SETFOCUS) {
    lastEdit_ = control;
    return;
  }
  if (const auto test = MemberOf(id, IDC_CMD_MIN_PRES_TEST1); test && code == BN_CLICKED) {
    logic_.TestClick(kVoiceMessages[test->family], test->position);
  }
}

LRESULT FrmMainWindow::OnNotify(HWND, int id, NMHDR* header) {
  if (id == IDC_TAB_STRIP && header->code == TCN_SELCHANGE) {
    logic_.TabStripClick();
    ShowHistoryPage(SelectedTab() == kHistoryTab);
  }
  return 0;
}

void FrmMainWindow::OnTimer(HWND, UINT id) {
  if (id != IDT_TMR_LEARNING) return;
  const bool wasLearning = learning_.LearnState() != 0;
  learning_.Tick(GetTickCount64());
  if (!wasLearning || learning_.LearnState() != 0) return;
  // Keys typed while the status read blocked this thread were meant for
  // Abort; delivered now, they would reach the Learn button that takes the
  // focus and start a new run.
  MSG typed;
  while (PeekMessageW(&typed, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
  FocusAfterLearning();
}

void FrmMainWindow::LearnClick(int position) {
  learning_.Start(position);
  if (learning_.LearnState() == 0) return;
  learnButton_ = position;
  FocusAfterLearning();
}

void FrmMainWindow::AbortClick() {
  learning_.Abort();
  FocusAfterLearning();
}

void FrmMainWindow::FocusAfterLearning() {
  // The focus of another program's window is not this window's to move; the
  // window puts it right when it is activated again.
  if (GetActiveWindow() != dialog_) {
    focusAfterActivation_ = true;
    return;
  }
  focusAfterActivation_ = false;
  // A disabled or hidden control has dropped the focus, or passed it to a label.
  const HWND focus = GetFocus();
  const bool usable = focus != nullptr && IsChild(dialog_, focus) && IsWindowVisible(focus) &&
                      IsWindowEnabled(focus) && (GetWindowLongW(focus, GWL_STYLE) & WS_TABSTOP) != 0;
  const HWND abort = Control(IDC_CMD_ABORT);
  HWND next = nullptr;
  if (learning_.LearnState() != 0) {
    if (!usable) next = abort;
  } else if (!usable || focus == abort) {
    const HWND learn = Control(IDC_CMD_LEARN1 + learnButton_ - 1);
    next = learn != nullptr && IsWindowEnabled(learn) ? learn : Control(IDC_TAB_STRIP);
  }
  if (next != nullptr) SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
}

void FrmMainWindow::OnClose(HWND) { logic_.cmdExitClick(); }

void FrmMainWindow::OnDestroy(HWND) {
  // Learning stops with nothing sent, and the animation object goes while
  // its window still lies in picAnimation.
  learning_.WindowClosing();
  historyPage_.reset();
  animation_.Release();
  picAnimation_ = WindowOwner();
  logic_.Terminate();
  focusedLimit_.reset();
  lastEdit_ = nullptr;
  dialog_ = nullptr;
  panels_ = {};
  controls_.clear();
  PostQuitMessage(0);
}

void FrmMainWindow::LimitBoxFocus(LimitBox box, int position, UINT code) {
  if (code == EN_SETFOCUS) {
    focusedLimit_ = std::pair{box, position};
    lastEdit_ = Control(LimitBoxId(box, position));
    return;
  }
  if (code != EN_KILLFOCUS || focusedLimit_ != std::pair{box, position}) return;
  // Leaving for another program is not leaving for another control: the box
  // is validated when the focus moves on inside this window.
  const HWND next = GetFocus();
  if (next == nullptr || (next != dialog_ && !IsChild(dialog_, next))) return;
  ValidateFocusedLimit();
  focusedLimit_.reset();
}

void FrmMainWindow::ValidateFocusedLimit() {
  if (focusedLimit_) logic_.Editor().ValidateLimit(focusedLimit_->first, focusedLimit_->second);
}

void FrmMainWindow::SensorListEvent(int position, UINT code) {
  // While a list is open, stepping through its entries changes nothing yet:
  // the choice counts when it closes. A closed list stepped from the keyboard
  // changes at once.
  const auto changed = [&] {
    if (SensorLocation(position) != logic_.Editor().TireSettings[position].SensorNumber) {
      logic_.Editor().cboSensorLocClick(position);
    }
  };
  switch (code) {
    case CBN_DROPDOWN:
      openList_ = position;
      logic_.Editor().cboSensorLocDropDown(position);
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

void FrmMainWindow::RestoreEditFocus() {
  // The on-screen keyboard types into the box that was being edited.
  if (lastEdit_ && IsWindowVisible(lastEdit_) && IsWindowEnabled(lastEdit_)) {
    SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(lastEdit_), TRUE);
  }
}

void FrmMainWindow::OnDrawItem(HWND, const DRAWITEMSTRUCT* item) {
  const int id = static_cast<int>(item->CtlID);
  if (id == IDC_IMG_CAR) {
    DrawCarPicture(*item);
  } else if (const int position = PositionIn(id, IDC_LBL_SENSOR_NUM1)) {
    DrawSensorNumber(*item, position);
  } else if (id == IDC_LBL_USB_CONNECT) {
    DrawUsbNotice(*item);
  }
}

void FrmMainWindow::DrawCarPicture(const DRAWITEMSTRUCT& item) {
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

void FrmMainWindow::DrawSensorNumber(const DRAWITEMSTRUCT& item, int position) {
  // The label is transparent: under its number lie the car and the tire shape.
  const RECT label = RectInParent(item.hwndItem);
  RECT car = RectInParent(Control(IDC_IMG_CAR));
  OffsetRect(&car, -label.left, -label.top);
  const std::wstring number = WindowText(item.hwndItem);
  PaintBuffered(item, [&](HDC dc, const RECT& area) {
    PaintParentBackground(item.hwndItem, dc, area);
    DrawCar(dc, car, shapes_);
    const Selection font(dc, sensorNumberFont_.Get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, SensorNumberColour(position, shapes_[static_cast<std::size_t>(position)]));
    RECT text = area;
    DrawTextW(dc, number.c_str(), static_cast<int>(number.size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  });
}

void FrmMainWindow::DrawUsbNotice(const DRAWITEMSTRUCT& item) {
  const std::wstring notice = WindowText(item.hwndItem);
  PaintBuffered(item, [&](HDC dc, const RECT& area) {
    PaintParentBackground(item.hwndItem, dc, area);
    const Selection font(dc, usbNoticeFont_.Get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    RECT text = area;
    DrawTextW(dc, notice.c_str(), static_cast<int>(notice.size()), &text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  });
}

void FrmMainWindow::SetText(int id, std::string_view text) {
  const HWND control = Control(id);
  std::wstring wide = Widen(text);
  if (control == nullptr) {
    pendingTexts_[id] = std::move(wide);
    return;
  }
  // The editor redisplays everything after each change; a control whose text
  // stays is left alone rather than redrawn.
  if (WindowText(control) != wide) SetWindowTextW(control, wide.c_str());
}

std::string FrmMainWindow::Text(int id) const {
  if (const HWND control = Control(id)) return Narrow(WindowText(control));
  const auto pending = pendingTexts_.find(id);
  return pending == pendingTexts_.end() ? std::string() : Narrow(pending->second);
}

void FrmMainWindow::InvalidateTire(int position) {
  InvalidateRect(Control(IDC_IMG_CAR), nullptr, FALSE);
  InvalidateRect(Control(IDC_LBL_SENSOR_NUM1 + position - 1), nullptr, FALSE);
}

int FrmMainWindow::SensorLocation(int position) const {
  return ComboBox_GetCurSel(Control(IDC_CBO_SENSOR_LOC1 + position - 1));
}

void FrmMainWindow::SelectSensorLocation(int position, int listIndex) {
  ComboBox_SetCurSel(Control(IDC_CBO_SENSOR_LOC1 + position - 1), listIndex);
}

void FrmMainWindow::SetSensorNumberCaption(int position, std::string_view text) {
  const int id = IDC_LBL_SENSOR_NUM1 + position - 1;
  if (Text(id) == text) return;
  SetText(id, text);
  InvalidateTire(position);
}

void FrmMainWindow::SetShapeFill(int position, Colour fill) {
  COLORREF& shown = shapes_.at(static_cast<std::size_t>(position)).fill;
  const COLORREF before = std::exchange(shown, RGB(fill.red, fill.green, fill.blue));
  if (before != shown) InvalidateTire(position);
}

void FrmMainWindow::SetShapeVisible(int position, bool visible) {
  bool& shown = shapes_.at(static_cast<std::size_t>(position)).visible;
  const bool before = std::exchange(shown, visible);
  if (before != shown) InvalidateTire(position);
}

void FrmMainWindow::SetLearnEnabled(int position, bool enabled) {
  EnableWindow(Control(IDC_CMD_LEARN1 + position - 1), enabled);
}

void FrmMainWindow::SetPressureUnitCaption(std::string_view text) {
  for (int index = 0; index < kTirePositions; ++index) {
    SetText(IDC_LBL_PRESSURE_UM0 + index, text);
    SetText(IDC_LBL_PRESSURE_UM5 + index, text);
  }
}

void FrmMainWindow::SetTemperatureUnitCaption(std::string_view text) {
  for (int index = 0; index < kTirePositions; ++index) SetText(IDC_LBL_TEMPERATURE_UM0 + index, text);
}

std::string FrmMainWindow::LimitText(LimitBox box, int position) const { return Text(LimitBoxId(box, position)); }

void FrmMainWindow::SetLimitText(LimitBox box, int position, std::string_view text) {
  SetText(LimitBoxId(box, position), text);
}

std::string FrmMainWindow::MessageText(VoiceMessage box, int position) const {
  return Text(MessageBoxId(box, position));
}

void FrmMainWindow::SetMessageText(VoiceMessage box, int position, std::string_view text) {
  SetText(MessageBoxId(box, position), text);
}

void FrmMainWindow::ChoosePressureUnit(int unit) {
  CheckRadioButton(panels_[0], IDC_OPT_PRESSURE0, IDC_OPT_PRESSURE0 + 2, IDC_OPT_PRESSURE0 + unit);
}

void FrmMainWindow::ChooseTemperatureUnit(int unit) {
  CheckRadioButton(panels_[0], IDC_OPT_TEMPERATURE0, IDC_OPT_TEMPERATURE0 + 1, IDC_OPT_TEMPERATURE0 + unit);
}

void FrmMainWindow::SetCaption(std::string_view text) { SetWindowTextW(dialog_, Widen(text).c_str()); }

void FrmMainWindow::SetDescription(Panel panel, std::string_view text) { SetText(DescriptionId(panel), text); }

int FrmMainWindow::SelectedTab() const { return TabCtrl_GetCurSel(Control(IDC_TAB_STRIP)) + 1; }

void FrmMainWindow::SetPanelVisible(Panel panel, bool visible) {
  const int index = static_cast<int>(panel) - 1;
  if (visible) CreatePanel(index);
  const HWND window = panels_.at(static_cast<std::size_t>(index));
  if (window == nullptr) return;
  // A hidden panel keeps no focus: it goes to the tab strip, which validates
  // a limit box that is being left.
  if (!visible && IsChild(window, GetFocus())) {
    SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(IDC_TAB_STRIP)), TRUE);
  }
  ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

void FrmMainWindow::ReportSaveFailure(std::string_view fileName, std::string_view reason) {
  std::wstring file = Widen(fileName);
  std::replace(file.begin(), file.end(), L'/', L'\\');
  const std::wstring text = L"Ventiq Config could not save the settings to the file\r\n" + BrokenPath(file) +
                            L"\r\n\r\n" + Widen(reason);
  MessageBoxW(dialog_, text.c_str(), WindowText(dialog_).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void FrmMainWindow::LetPendingEventsRun() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The loop that called us ends as well.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (!TranslateDialogMessage(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

void FrmMainWindow::Unload() {
  if (dialog_ != nullptr) DestroyWindow(dialog_);
}

bool FrmMainWindow::Visible(LearningControl control) const {
  return ShownByItself(Control(LearningControlId(control)));
}

void FrmMainWindow::SetVisible(LearningControl control, bool visible) {
  ShowByItself(Control(LearningControlId(control)), visible);
}

void FrmMainWindow::SetEnabled(LearningControl control, bool enabled) {
  if (const HWND window = Control(LearningControlId(control))) EnableWindow(window, enabled);
}

bool FrmMainWindow::Visible(LearningControlArray array, int index) const {
  if (array == LearningControlArray::shpTire) return shapes_.at(static_cast<std::size_t>(index)).visible;
  return ShownByItself(Control(LearningControlId(array, index)));
}

void FrmMainWindow::SetVisible(LearningControlArray array, int index, bool visible) {
  if (array == LearningControlArray::shpTire) {
    SetShapeVisible(index, visible);
    return;
  }
  ShowByItself(Control(LearningControlId(array, index)), visible);
}

void FrmMainWindow::SetEnabled(LearningControlArray array, int index, bool enabled) {
  if (array == LearningControlArray::shpTire) return;
  if (const HWND window = Control(LearningControlId(array, index))) EnableWindow(window, enabled);
}

void FrmMainWindow::SetDescription(std::string_view caption) { SetText(IDC_LBL_DESC_GS, caption); }

void FrmMainWindow::StartLearningTimer(std::uint32_t intervalMilliseconds) {
  if (dialog_ != nullptr) SetTimer(dialog_, IDT_TMR_LEARNING, intervalMilliseconds, nullptr);
}

void FrmMainWindow::StopLearningTimer() {
  if (dialog_ != nullptr) KillTimer(dialog_, IDT_TMR_LEARNING);
}

}  // namespace ventiq::win
