#pragma once

// Owners for platform resources: each releases what it holds exactly once, also
// on an early return; a released or empty owner holds none.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <oleauto.h>

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/win/text_win32.h"

namespace ventiq::win {

template <typename T, auto Close>
class Unique {
 public:
  Unique() = default;
  explicit Unique(T value) : value_(value) {}
  ~Unique() { Reset(); }
  Unique(Unique&& other) noexcept : value_(std::exchange(other.value_, T{})) {}
  Unique& operator=(Unique&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.value_, T{}));
    return *this;
  }
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;

  T Get() const { return value_; }
  explicit operator bool() const { return value_ != T{}; }
  void Reset(T value = T{}) {
    if (value_ != T{}) Close(value_);
    value_ = value;
  }
  // For an out-parameter: whatever was held is released first.
  T* Put() {
    Reset();
    return &value_;
  }
  // For an in-and-out parameter: the callee may free the value and store
  // another, which this owner then holds.
  T* InOut() { return &value_; }
  // Hands the value to a new owner, such as a caller's [out] parameter.
  T Release() { return std::exchange(value_, T{}); }

 private:
  T value_{};
};

inline void CloseRegistryKey(HKEY key) { RegCloseKey(key); }
inline void CloseKernelHandle(HANDLE handle) { CloseHandle(handle); }
inline void ReleaseLibrary(HMODULE module) { FreeLibrary(module); }
inline void FreeBstr(BSTR text) { SysFreeString(text); }
template <typename GdiObject>
void DeleteGdiObject(GdiObject object) {
  DeleteObject(object);
}
inline void DeleteMemoryDc(HDC dc) { DeleteDC(dc); }
inline void DestroyOwnWindow(HWND window) { DestroyWindow(window); }
inline void DestroyIconHandle(HICON icon) { DestroyIcon(icon); }
inline void DestroyImageListHandle(HIMAGELIST list) { ImageList_Destroy(list); }

using UniqueHkey = Unique<HKEY, &CloseRegistryKey>;
using UniqueHandle = Unique<HANDLE, &CloseKernelHandle>;
using UniqueModule = Unique<HMODULE, &ReleaseLibrary>;
using UniqueBstr = Unique<BSTR, &FreeBstr>;
using UniqueFont = Unique<HFONT, &DeleteGdiObject<HFONT>>;
using UniqueBrush = Unique<HBRUSH, &DeleteGdiObject<HBRUSH>>;
using UniquePen = Unique<HPEN, &DeleteGdiObject<HPEN>>;
using UniqueBitmap = Unique<HBITMAP, &DeleteGdiObject<HBITMAP>>;
using UniqueIcon = Unique<HICON, &DestroyIconHandle>;
using UniqueImageList = Unique<HIMAGELIST, &DestroyImageListHandle>;
using UniqueMemoryDc = Unique<HDC, &DeleteMemoryDc>;
using UniqueWindow = Unique<HWND, &DestroyOwnWindow>;

// A window's device context, released to the window it came from.
class WindowDc {
 public:
  // The client area's context, or the whole window's with its frame; no window gives the screen's.
  explicit WindowDc(HWND window, bool wholeWindow = false)
      : window_(window), dc_(wholeWindow ? GetWindowDC(window) : GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC Get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// An object selected into a device context, taken out again at the end of the scope.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~Selection() { SelectObject(dc_, previous_); }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// A BSTR holding `text`; nullopt gives the null BSTR, which automation reads as "".
inline UniqueBstr MakeBstr(std::optional<std::wstring_view> text) {
  if (!text) return UniqueBstr();
  return UniqueBstr(SysAllocStringLen(text->data(), static_cast<UINT>(text->size())));
}

// A BSTR holding a UTF-8 text; the null BSTR when memory runs out.
inline UniqueBstr Utf8Bstr(std::string_view utf8) {
  // The front end asks for short texts many times a second: they convert on
  // the stack, and those of one- and two-byte characters (the labels' digits,
  // unit texts and degree signs) without a conversion call.
  wchar_t small[128];
  if (utf8.size() > std::size(small)) return MakeBstr(Widen(utf8));
  UINT length = 0;
  for (std::size_t i = 0; i < utf8.size(); ++length) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      small[length] = lead;
      i += 1;
    } else if (lead >= 0xC2 && lead < 0xE0 && i + 1 < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      small[length] = static_cast<wchar_t>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      i += 2;
    } else {
      length = static_cast<UINT>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), small,
                                                     static_cast<int>(std::size(small))));
      break;
    }
  }
  return UniqueBstr(SysAllocStringLen(small, length));
}

inline std::wstring_view BstrText(BSTR text) {
  return text ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view();
}

// A BSTR's text in UTF-8; the null BSTR is the empty text.
inline std::string FromBstr(BSTR text) { return Narrow(BstrText(text)); }

// A counted COM reference with one owner.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(Interface* adopted) : pointer_(adopted) {}
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }

  Interface* Get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  void Reset() {
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }
  // For functions that return a new reference through an out parameter.
  Interface** Put() {
    Reset();
    return &pointer_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

 private:
  Interface* pointer_ = nullptr;
};

// A VARIANT with one owner.
class UniqueVariant {
 public:
  UniqueVariant() { VariantInit(&value_); }
  ~UniqueVariant() { VariantClear(&value_); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;

  const VARIANT& Get() const { return value_; }
  // For an out-parameter: whatever was held is cleared first.
  VARIANT* Put() {
    VariantClear(&value_);
    return &value_;
  }

 private:
  VARIANT value_;
};

}  // namespace ventiq::win
