#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/win/owners.h"

namespace ventiq::testing {

// The picture box that hosts the clip on the main window: 336 x 97 pixels.
inline constexpr int kPictureBoxWidth = 336;
inline constexpr int kPictureBoxHeight = 97;
// The clip's frames.
inline constexpr int kClipWidth = 316;
inline constexpr int kClipHeight = 90;

// A shown top-level window with a borderless picture box in it, as the main
// window hosts the animation.
class TestWindow {
 public:
  TestWindow();
  HWND Form() const { return form_.Get(); }
  HWND PictureBox() const { return pictureBox_; }

 private:
  win::UniqueWindow form_;
  HWND pictureBox_ = nullptr;  // a child: destroyed with the form
};

// A child window of `parent` that has been destroyed again: its handle names no window.
HWND GoneWindow(HWND parent);

// Runs the thread's message loop for about `milliseconds`.
void PumpMessages(DWORD milliseconds);

// What a window shows in its client area, one 0x00RRGGBB value per pixel, rows top down.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  bool operator==(const Screenshot&) const = default;
  bool Contains(std::uint32_t rgb) const;
};
Screenshot CaptureWindow(HWND window);
// Writes a screenshot as a 32-bit BMP file.
void SaveBitmap(const Screenshot& shot, const std::string& utf8Path);

// The bytes of one of the program's own "AVI" resources.
std::string OwnAviResource(int id);

}  // namespace ventiq::testing
