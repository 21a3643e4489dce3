#pragma once

// What frmMain's pages share: their fonts, their group boxes' icons, the
// lookup of their controls, and the few layout and painting steps that every
// page takes.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "config/win/pictures.h"
#include "core/win/owners.h"

// A message cracker of windowsx.h inside a dialog procedure: the handler's
// result goes where the dialog manager looks for it.
#define HANDLE_DLGMSG(window, message, handler) \
  case (message):                               \
    return SetDlgMsgResult(window, message, HANDLE_##message((window), (wParam), (lParam), (handler)))

namespace ventiq::win {

// The fonts of the pages beyond the dialog font, made once at the system's DPI.
struct PageFonts {
  UniqueFont title;          // Arial 12 bold underlined, each page's title
  UniqueFont description;    // MS Sans Serif 9.75, the description labels
  UniqueFont sensorNumber;   // Arial 20.25 bold, the numbers over the tires
  UniqueFont abort;          // Arial 15.75 bold, "Abort!"
  UniqueFont usbNotice;      // Arial 14.25 bold, the device notice
};
PageFonts CreatePageFonts(int dpi);

// A page's controls by identifier. Asking the system costs a round trip each
// time, and a redisplay asks for dozens. The editor may give a control its
// text before the page is made: the text is held for it until then.
class PageControls {
 public:
  void Collect(HWND parent);
  HWND Find(int id) const;
  // The page is gone; texts given from now on are held again.
  void Clear() { controls_.clear(); }

  std::string Text(int id) const;
  // Unless the control already shows it: an unchanged control is not redrawn.
  void SetText(int id, std::string_view text);
  // Gives the controls just collected what was held for them.
  void ShowHeldTexts();

 private:
  std::unordered_map<int, HWND> controls_;
  std::unordered_map<int, std::wstring> held_;
};

// Draws `picture` over the five blanks that begin a group box's caption, each
// time the group box paints.
void ShowGroupIcon(HWND group, Picture picture);
bool IsGroupBox(HWND control);

// A page's dialog as a tab page: the tab strip's texture where the system
// draws pages with one.
void UseTabPageBackground(HWND page);
// Shows or hides a page. A hidden page keeps no focus: it goes to the tab
// strip, which validates a box that is being left.
void ShowPage(HWND page, bool visible);

// A control's rectangle in its parent's client coordinates.
RECT RectInParent(HWND control);
void Place(HWND control, const RECT& rect);
RECT Centred(POINT centre, SIZE size);
POINT Centre(const RECT& rect);
SIZE Size(const RECT& rect);

std::wstring WindowText(HWND window);
// Sets a control's text unless it already shows it: the editor redisplays
// everything after each change, and an unchanged control is not redrawn.
void SetTextIfChanged(HWND control, std::wstring_view text);

// Places a page on the tab strip's display area. The page's design fixes its
// width; its height is what the display area gives, and the room beyond the
// design goes to its top row: the controls from `bottomRowTop` dialog units
// down move by it, and the top row's group boxes and the controls that
// `growsWithTopRow` names grow by it.
template <typename Grows>
void PlaceOnDisplay(HWND page, const RECT& display, int bottomRowTop, Grows growsWithTopRow);

// Makes a label tall enough for its text in `font`, into the margin above it first.
void FitTextHeight(HWND control, HFONT font, UINT format);

// What a page shows behind a control, its texture included where tab pages have one.
void PaintParentBackground(HWND control, HDC dc, RECT area);

// Paints into a bitmap first, then onto the control at once: no flicker.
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
  const Selection selected(buffer.Get(), bitmap.Get());
  const RECT local{0, 0, size.cx, size.cy};
  paint(buffer.Get(), local);
  BitBlt(item.hDC, area.left, area.top, size.cx, size.cy, buffer.Get(), 0, 0, SRCCOPY);
}

template <typename Grows>
void PlaceOnDisplay(HWND page, const RECT& display, int bottomRowTop, Grows growsWithTopRow) {
  RECT design{};
  GetClientRect(page, &design);
  const LONG displayWidth = display.right - display.left;
  const LONG displayHeight = display.bottom - display.top;
  const LONG pageWidth = std::min(design.right, displayWidth);
  const LONG left = display.left + (displayWidth - pageWidth) / 2;
  // Above the tab strip, which clips them out of its painting.
  SetWindowPos(page, HWND_TOP, left, display.top, pageWidth, displayHeight, SWP_NOACTIVATE);

  RECT bottomRow{0, bottomRowTop, 0, 0};
  MapDialogRect(page, &bottomRow);
  const LONG room = std::max<LONG>(0, displayHeight - design.bottom);
  if (room == 0) return;
  for (HWND control = GetWindow(page, GW_CHILD); control != nullptr; control = GetWindow(control, GW_HWNDNEXT)) {
    RECT rect = RectInParent(control);
    if (rect.top >= bottomRow.top) {
      OffsetRect(&rect, 0, room);
    } else if (IsGroupBox(control) || growsWithTopRow(GetDlgCtrlID(control))) {
      rect.bottom += room;
    } else {
      continue;
    }
    Place(control, rect);
  }
}

}  // namespace ventiq::win
