#pragma once

#include <windows.h>
#include <oleauto.h>

#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "core/win/text_win32.h"

namespace ventiq::win {

// A counted COM reference with one owner.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(Interface* adopted) : pointer_(adopted) {}
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  Interface* Get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For functions that return a new reference through an out parameter.
  Interface** Put() {
    Reset();
    return &pointer_;
  }
  void Reset() {
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }

 private:
  Interface* pointer_ = nullptr;
};

// A BSTR with one owner.
class UniqueBstr {
 public:
  UniqueBstr() = default;
  // A null BSTR when memory runs out.
  explicit UniqueBstr(std::string_view utf8) {
    // The front end asks for short texts many times a second: convert them on the stack.
    wchar_t small[128];
    if (utf8.size() <= std::size(small)) {
      const int length = utf8.empty() ? 0
                                      : MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                            small, static_cast<int>(std::size(small)));
      bstr_ = SysAllocStringLen(small, static_cast<UINT>(length));
    } else {
      const std::wstring wide = Widen(utf8);
      bstr_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
  }
  UniqueBstr(UniqueBstr&& other) noexcept : bstr_(std::exchange(other.bstr_, nullptr)) {}
  UniqueBstr& operator=(UniqueBstr&& other) noexcept {
    std::swap(bstr_, other.bstr_);
    return *this;
  }
  UniqueBstr(const UniqueBstr&) = delete;
  UniqueBstr& operator=(const UniqueBstr&) = delete;
  ~UniqueBstr() { SysFreeString(bstr_); }

  BSTR Get() const { return bstr_; }
  // Hands the string to a caller that takes ownership, such as an [out] parameter.
  BSTR Release() { return std::exchange(bstr_, nullptr); }

 private:
  BSTR bstr_ = nullptr;
};

// A BSTR's text in UTF-8; a null BSTR is the empty text.
inline std::string FromBstr(BSTR text) {
  return text == nullptr ? std::string() : Narrow(std::wstring_view(text, SysStringLen(text)));
}

// A VARIANT with one owner.
class UniqueVariant {
 public:
  UniqueVariant() { VariantInit(&variant_); }
  ~UniqueVariant() { VariantClear(&variant_); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;

  VARIANT* Get() { return &variant_; }
  const VARIANT* Get() const { return &variant_; }

 private:
  VARIANT variant_;
};

// A registry key with one owner.
class UniqueHkey {
 public:
  UniqueHkey() = default;
  explicit UniqueHkey(HKEY key) : key_(key) {}
  UniqueHkey(UniqueHkey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  UniqueHkey& operator=(UniqueHkey&& other) noexcept {
    std::swap(key_, other.key_);
    return *this;
  }
  UniqueHkey(const UniqueHkey&) = delete;
  UniqueHkey& operator=(const UniqueHkey&) = delete;
  ~UniqueHkey() {
    if (key_) RegCloseKey(key_);
  }

  HKEY Get() const { return key_; }
  HKEY* Put() {
    if (key_) RegCloseKey(std::exchange(key_, nullptr));
    return &key_;
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace ventiq::win
