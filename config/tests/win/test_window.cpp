#include "config/tests/win/test_window.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace ventiq::testing {
namespace {

const wchar_t* const kFormClass = L"VentiqAnimTestForm";
const wchar_t* const kPictureBoxClass = L"VentiqAnimTestPictureBox";

void RegisterClasses() {
  static const bool registered = [] {
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = DefWindowProcW;
    form.hInstance = GetModuleHandleW(nullptr);
    form.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    WNDCLASSEXW pictureBox = form;
    pictureBox.lpszClassName = kPictureBoxClass;
    return RegisterClassExW(&form) != 0 && RegisterClassExW(&pictureBox) != 0;
  }();
  if (!registered) throw std::runtime_error("the test window classes could not be registered");
}

}  // namespace

TestWindow::TestWindow() {
  RegisterClasses();
  RECT frame{0, 0, kPictureBoxWidth + 40, kPictureBoxHeight + 40};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  form_.Reset(CreateWindowExW(0, kFormClass, L"ClsAnimControl", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr));
  if (!form_) throw std::runtime_error("the test window could not be created");
  pictureBox_ = CreateWindowExW(0, kPictureBoxClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20,
                                kPictureBoxWidth, kPictureBoxHeight, form_.Get(), nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (pictureBox_ == nullptr) throw std::runtime_error("the picture box could not be created");
  ShowWindow(form_.Get(), SW_SHOWNORMAL);
  UpdateWindow(form_.Get());
}

HWND GoneWindow(HWND parent) {
  const HWND window = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD, 0, 0, 10, 10, parent, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
  DestroyWindow(window);
  return window;
}

void PumpMessages(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  do {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  } while (GetTickCount64() < end);
}

bool Screenshot::Contains(std::uint32_t rgb) const {
  return std::find(pixels.begin(), pixels.end(), rgb) != pixels.end();
}

Screenshot CaptureWindow(HWND window) {
  // From the top-level window's own pixels, which windows of other programs cannot cover.
  const HWND form = GetAncestor(window, GA_ROOT);
  RECT area{};
  GetClientRect(window, &area);
  MapWindowPoints(window, form, reinterpret_cast<POINT*>(&area), 2);
  Screenshot shot;
  shot.width = area.right - area.left;
  shot.height = area.bottom - area.top;
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = shot.width;
  format.bmiHeader.biHeight = -shot.height;  // top down
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const win::WindowDc source(form);
  const win::UniqueMemoryDc memory(CreateCompatibleDC(source.Get()));
  const win::UniqueBitmap bitmap(CreateDIBSection(source.Get(), &format, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!memory || !bitmap) throw std::runtime_error("no bitmap to capture the window into");
  const HGDIOBJ previous = SelectObject(memory.Get(), bitmap.Get());
  BitBlt(memory.Get(), 0, 0, shot.width, shot.height, source.Get(), area.left, area.top, SRCCOPY);
  SelectObject(memory.Get(), previous);
  GdiFlush();
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  shot.pixels.assign(pixels, pixels + static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height));
  for (std::uint32_t& pixel : shot.pixels) pixel &= 0x00FFFFFF;
  return shot;
}

void SaveBitmap(const Screenshot& shot, const std::string& utf8Path) {
  const auto imageBytes = static_cast<DWORD>(shot.pixels.size() * sizeof(std::uint32_t));
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + imageBytes;
  info.biSize = sizeof info;
  info.biWidth = shot.width;
  info.biHeight = -shot.height;
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  info.biSizeImage = imageBytes;
  std::ofstream out(std::filesystem::u8path(utf8Path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(reinterpret_cast<const char*>(shot.pixels.data()), imageBytes);
}

std::string OwnAviResource(int id) {
  const HMODULE program = GetModuleHandleW(nullptr);
  const HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(id), L"AVI");
  const HGLOBAL loaded = found ? LoadResource(program, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) throw std::runtime_error("no AVI resource " + std::to_string(id));
  return std::string(static_cast<const char*>(bytes), SizeofResource(program, found));
}

}  // namespace ventiq::testing
