#include "config/win/frm_main_window.h"

#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "config/win/frm_main_ids.h"
#include "config/win/health_page_ids.h"
#include "config/win/history_page_ids.h"
#include "config/win/tab_texts.h"
#include "core/history_format.h"
#include "core/tire_values.h"
#include "core/win/text_win32.h"

namespace ventiq::win {
namespace {

// The tab pictures of the four panels and the Health page; the History page's tab has none.
constexpr Picture kTabPictures[] = {Picture::GeneralSettings, Picture::MinPressure, Picture::MaxPressure,
                                    Picture::MaxTemperature, Picture::HealthWarnings};

// The Health page's tab follows the four panels' tabs, and the History page's it.
constexpr int kHealthTab = kPanels + 1;
constexpr int kHistoryTab = kPanels + 2;
constexpr int kTabCount = kPanels + 2;
static_assert(std::size(kTabTexts) == kTabCount);

// The outer size of the window in twips.
constexpr int kWindowWidthTwips = 10200;
constexpr int kWindowHeightTwips = 6480;

// Dialog units of the window's own margins and command buttons.
constexpr RECT kMarginAndButton{4, 4, 56, 16};

// Posted to the window at start, so that the speech object is made once the
// window is on the screen.
constexpr UINT kCreateSpeech = WM_APP + 1;
// Posted likewise for the panels of the hidden pages.
constexpr UINT kCreatePanels = WM_APP + 2;
// Posted on activation when learning ended while the window was inactive.
constexpr UINT kFocusAfterActivation = WM_APP + 13;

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

// The size of the panels' dialog template, in dialog units; every page has it.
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

}  // namespace

FrmMainWindow::FrmMainWindow(HINSTANCE instance, FrmMainPlatform& platform, std::string settingsFile,
                             ProgramVersion version, const PrivateProfile& profile)
    : instance_(instance),
      logic_(*this, platform, std::move(settingsFile), version, profile),
      generalPage_(logic_.Editor(), {[this](int position) { LearnClick(position); }, [this] { AbortClick(); }}),
      limitPages_{{LimitPage(LimitBox::MinPressure, logic_, [this](HWND edit) { lastEdit_ = edit; }),
                   LimitPage(LimitBox::MaxPressure, logic_, [this](HWND edit) { lastEdit_ = edit; }),
                   LimitPage(LimitBox::MaxTemperature, logic_, [this](HWND edit) { lastEdit_ = edit; })}} {}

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

INT_PTR FrmMainWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    HANDLE_DLGMSG(window, WM_INITDIALOG, OnInitDialog);
    HANDLE_DLGMSG(window, WM_COMMAND, OnCommand);
    HANDLE_DLGMSG(window, WM_NOTIFY, OnNotify);
    HANDLE_DLGMSG(window, WM_TIMER, OnTimer);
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
  fonts_ = CreatePageFonts(dpi_);
  controls_.Collect(dialog_);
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

void FrmMainWindow::FillWindow() {
  const HWND tab = Control(IDC_TAB_STRIP);
  const int small = GetSystemMetrics(SM_CXSMICON);
  tabImages_.Reset(ImageList_Create(small, small, ILC_COLOR32, static_cast<int>(std::size(kTabPictures)), 0));
  for (const Picture picture : kTabPictures) {
    const UniqueBitmap image = PictureBitmap(picture, small);
    ImageList_Add(tabImages_.Get(), image.Get(), nullptr);
  }
  TabCtrl_SetImageList(tab, tabImages_.Get());
  for (int page = 0; page < kTabCount; ++page) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<wchar_t*>(kTabTexts[page]);
    item.iImage = page < std::ssize(kTabPictures) ? page : -1;
    TabCtrl_InsertItem(tab, page, &item);
  }
  bigIcon_ = PictureIcon(Picture::Program, GetSystemMetrics(SM_CXICON));
  smallIcon_ = PictureIcon(Picture::Program, small);
  SendMessageW(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.Get()));
  SendMessageW(dialog_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.Get()));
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
  if (dialog_ == nullptr) return;
  if (index == 0) {
    if (generalPage_.Handle() != nullptr ||
        !generalPage_.Create(instance_, dialog_, display_, dpi_, fonts_)) {
      return;
    }
    picAnimation_ = WindowOwner(Control(IDC_PIC_ANIMATION));
  } else {
    LimitPage& page = limitPages_.at(static_cast<std::size_t>(index - 1));
    if (page.Handle() == nullptr) page.Create(instance_, dialog_, display_, fonts_);
  }
}

void FrmMainWindow::ShowHealthPage(bool visible) {
  if (!visible && !healthPage_) return;
  if (!healthPage_) {
    // Made on first choice, so that it costs the start of the window nothing.
    healthPage_ = std::make_unique<HealthPage>(
        instance_, dialog_, display_, fonts_, logic_.Editor().Health,
        HealthPage::Services{[this](std::string_view text) { logic_.SpeakMessage(text); },
                             [this](HWND edit) { lastEdit_ = edit; }});
    if (healthPage_->Handle() == nullptr) {
      healthPage_.reset();
      return;
    }
  }
  healthPage_->Show(visible);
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
  if (const HWND control = controls_.Find(id)) return control;
  if (const HWND control = generalPage_.Control(id)) return control;
  for (const LimitPage& page : limitPages_) {
    if (const HWND control = page.Control(id)) return control;
  }
  if (healthPage_) {
    if (id == IDC_HEALTH_PAGE) return healthPage_->Handle();
    if (const HWND control = healthPage_->Control(id)) return control;
  }
  if (historyPage_ && id == IDC_HISTORY_PAGE) return historyPage_->Handle();
  switch (id) {
    case IDC_PIC_CONTAINER1: return generalPage_.Handle();
    case IDC_PIC_CONTAINER1 + 1:
    case IDC_PIC_CONTAINER1 + 2:
    case IDC_PIC_CONTAINER1 + 3: return limitPages_.at(static_cast<std::size_t>(id - IDC_PIC_CONTAINER1 - 1)).Handle();
  }
  return nullptr;
}

void FrmMainWindow::OnCommand(HWND, int id, HWND, UINT code) {
  switch (id) {
    case IDOK:
      // Enter ends a typed limit and keeps the window.
      ValidateFocusedBox();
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
      if (code != BN_CLICKED) return;
      if (healthPage_) healthPage_->ReadDisplays();
      logic_.cmdOKClick();
      return;
    case IDC_CMD_EXIT:
      if (code == BN_CLICKED) logic_.cmdExitClick();
      return;
    case IDC_CMD_APPLY:
      if (code != BN_CLICKED) return;
      if (healthPage_) healthPage_->ReadDisplays();
      logic_.cmdApplyClick();
      return;
  }
}

LRESULT FrmMainWindow::OnNotify(HWND, int id, NMHDR* header) {
  if (id == IDC_TAB_STRIP && header->code == TCN_SELCHANGE) {
    logic_.TabStripClick();
    ShowHealthPage(SelectedTab() == kHealthTab);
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
  healthPage_.reset();
  historyPage_.reset();
  animation_.Release();
  picAnimation_ = WindowOwner();
  logic_.Terminate();
  lastEdit_ = nullptr;
  generalPage_.Destroy();
  for (LimitPage& page : limitPages_) page.Destroy();
  dialog_ = nullptr;
  controls_.Clear();
  PostQuitMessage(0);
}

void FrmMainWindow::ValidateFocusedBox() {
  for (LimitPage& page : limitPages_) page.ValidateFocusedLimit();
  if (healthPage_) healthPage_->ValidateFocusedQuietPeriod();
}

void FrmMainWindow::RestoreEditFocus() {
  // The on-screen keyboard types into the box that was being edited.
  if (lastEdit_ && IsWindowVisible(lastEdit_) && IsWindowEnabled(lastEdit_)) {
    SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(lastEdit_), TRUE);
  }
}

int FrmMainWindow::SensorLocation(int position) const { return generalPage_.SensorLocation(position); }

void FrmMainWindow::SelectSensorLocation(int position, int listIndex) {
  generalPage_.SelectSensorLocation(position, listIndex);
}

void FrmMainWindow::SetSensorNumberCaption(int position, std::string_view text) {
  generalPage_.SetSensorNumberCaption(position, text);
}

void FrmMainWindow::SetShapeFill(int position, Colour fill) { generalPage_.SetShapeFill(position, fill); }

void FrmMainWindow::SetShapeVisible(int position, bool visible) { generalPage_.SetShapeVisible(position, visible); }

void FrmMainWindow::SetLearnEnabled(int position, bool enabled) { generalPage_.SetLearnEnabled(position, enabled); }

void FrmMainWindow::SetPressureUnitCaption(std::string_view text) {
  Limits(LimitBox::MinPressure).SetUnitCaption(text);
  Limits(LimitBox::MaxPressure).SetUnitCaption(text);
}

void FrmMainWindow::SetTemperatureUnitCaption(std::string_view text) {
  Limits(LimitBox::MaxTemperature).SetUnitCaption(text);
}

std::string FrmMainWindow::LimitText(LimitBox box, int position) const { return Limits(box).LimitText(position); }

void FrmMainWindow::SetLimitText(LimitBox box, int position, std::string_view text) {
  Limits(box).SetLimitText(position, text);
}

// Each family of message boxes lies on the page of its family of limit boxes.
std::string FrmMainWindow::MessageText(VoiceMessage box, int position) const {
  return limitPages_.at(static_cast<std::size_t>(box)).MessageText(position);
}

void FrmMainWindow::SetMessageText(VoiceMessage box, int position, std::string_view text) {
  limitPages_.at(static_cast<std::size_t>(box)).SetMessageText(position, text);
}

void FrmMainWindow::ChoosePressureUnit(int unit) { generalPage_.ChoosePressureUnit(unit); }

void FrmMainWindow::ChooseTemperatureUnit(int unit) { generalPage_.ChooseTemperatureUnit(unit); }

void FrmMainWindow::SetCaption(std::string_view text) { SetWindowTextW(dialog_, Widen(text).c_str()); }

void FrmMainWindow::SetDescription(Panel panel, std::string_view text) {
  if (panel == Panel::GeneralSettings) {
    generalPage_.SetDescription(text);
  } else {
    limitPages_.at(static_cast<std::size_t>(panel) - 2).SetDescription(text);
  }
}

int FrmMainWindow::SelectedTab() const { return TabCtrl_GetCurSel(Control(IDC_TAB_STRIP)) + 1; }

void FrmMainWindow::SetPanelVisible(Panel panel, bool visible) {
  const int index = static_cast<int>(panel) - 1;
  if (visible) CreatePanel(index);
  if (panel == Panel::GeneralSettings) {
    generalPage_.Show(visible);
  } else {
    limitPages_.at(static_cast<std::size_t>(index - 1)).Show(visible);
  }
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
  if (array == LearningControlArray::shpTire) return generalPage_.ShapeVisible(index);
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

void FrmMainWindow::SetDescription(std::string_view caption) { generalPage_.SetDescription(caption); }

void FrmMainWindow::StartLearningTimer(std::uint32_t intervalMilliseconds) {
  if (dialog_ != nullptr) SetTimer(dialog_, IDT_TMR_LEARNING, intervalMilliseconds, nullptr);
}

void FrmMainWindow::StopLearningTimer() {
  if (dialog_ != nullptr) KillTimer(dialog_, IDT_TMR_LEARNING);
}

}  // namespace ventiq::win
