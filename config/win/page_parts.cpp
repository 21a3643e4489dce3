#include "config/win/page_parts.h"

#include <commctrl.h>
#include <uxtheme.h>

#include "config/win/frm_main_ids.h"
#include "core/win/text_win32.h"

namespace ventiq::win {
namespace {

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

}  // namespace

PageFonts CreatePageFonts(int dpi) {
  const auto font = [&](const wchar_t* face, int hundredthsOfPoint, bool bold, bool underline = false) {
    return UniqueFont(CreateFontW(-MulDiv(hundredthsOfPoint, dpi, 7200), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                                  underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face));
  };
  PageFonts fonts;
  fonts.title = font(L"Arial", 1200, true, true);
  fonts.sensorNumber = font(L"Arial", 2025, true);
  fonts.abort = font(L"Arial", 1575, true);
  fonts.usbNotice = font(L"Arial", 1425, true);
  fonts.description = font(L"MS Sans Serif", 975, false);
  return fonts;
}

void PageControls::Collect(HWND parent) {
  for (HWND control = GetWindow(parent, GW_CHILD); control != nullptr; control = GetWindow(control, GW_HWNDNEXT)) {
    controls_.emplace(GetDlgCtrlID(control), control);
  }
}

HWND PageControls::Find(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

std::string PageControls::Text(int id) const {
  if (const HWND control = Find(id)) return Narrow(WindowText(control));
  const auto held = held_.find(id);
  return held == held_.end() ? std::string() : Narrow(held->second);
}

void PageControls::SetText(int id, std::string_view text) {
  std::wstring wide = Widen(text);
  if (const HWND control = Find(id)) {
    SetTextIfChanged(control, wide);
  } else {
    held_[id] = std::move(wide);
  }
}

void PageControls::ShowHeldTexts() {
  for (auto held = held_.begin(); held != held_.end();) {
    if (const HWND control = Find(held->first)) {
      SetWindowTextW(control, held->second.c_str());
      held = held_.erase(held);
    } else {
      ++held;
    }
  }
}

void ShowGroupIcon(HWND group, Picture picture) {
  SetWindowSubclass(group, &GroupBoxProcedure, 0, static_cast<DWORD_PTR>(picture));
}

bool IsGroupBox(HWND control) {
  wchar_t className[16] = {};
  GetClassNameW(control, className, static_cast<int>(std::size(className)));
  return lstrcmpiW(className, L"Button") == 0 &&
         (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

void UseTabPageBackground(HWND page) {
  if (IsAppThemed()) EnableThemeDialogTexture(page, ETDT_ENABLETAB);
}

void ShowPage(HWND page, bool visible) {
  if (page == nullptr) return;
  const HWND window = GetParent(page);
  if (!visible && IsChild(page, GetFocus())) {
    SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, IDC_TAB_STRIP)), TRUE);
  }
  ShowWindow(page, visible ? SW_SHOWNA : SW_HIDE);
}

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

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

void SetTextIfChanged(HWND control, std::wstring_view text) {
  if (control == nullptr || WindowText(control) == text) return;
  SetWindowTextW(control, std::wstring(text).c_str());
}

void FitTextHeight(HWND control, HFONT font, UINT format) {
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

void PaintParentBackground(HWND control, HDC dc, RECT area) { DrawThemeParentBackground(control, dc, &area); }

}  // namespace ventiq::win
