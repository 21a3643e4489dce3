#pragma once

// Owners for the platform resources that the COM tests and the test host hold:
// each releases what it holds exactly once, also on an early return.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ventiq::wintest {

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
  // For an in-and-out parameter: the callee may free the value and store another,
  // which this owner then holds.
  T* InOut() { return &value_; }

 private:
  T value_{};
};

inline void CloseRegistryKey(HKEY key) { RegCloseKey(key); }
inline void CloseKernelHandle(HANDLE handle) { CloseHandle(handle); }
inline void ReleaseLibrary(HMODULE module) { FreeLibrary(module); }
inline void FreeBstrText(BSTR value) { SysFreeString(value); }

using UniqueHkey = Unique<HKEY, &CloseRegistryKey>;
using UniqueHandle = Unique<HANDLE, &CloseKernelHandle>;
using UniqueModule = Unique<HMODULE, &ReleaseLibrary>;
using UniqueBstr = Unique<BSTR, &FreeBstrText>;

// A BSTR holding `text`; nullopt gives the null BSTR, which automation treats as "".
inline UniqueBstr MakeBstr(std::optional<std::wstring_view> text) {
  if (!text) return UniqueBstr();
  return UniqueBstr(SysAllocStringLen(text->data(), static_cast<UINT>(text->size())));
}

inline std::wstring_view BstrText(BSTR value) {
  return value ? std::wstring_view(value, SysStringLen(value)) : std::wstring_view();
}

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }

  T* Get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  void Reset() {
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }
  T** Put() {
    Reset();
    return &pointer_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

 private:
  T* pointer_ = nullptr;
};

class UniqueVariant {
 public:
  UniqueVariant() { VariantInit(&value_); }
  ~UniqueVariant() { VariantClear(&value_); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;

  const VARIANT& Get() const { return value_; }
  VARIANT* Put() {
    VariantClear(&value_);
    return &value_;
  }

 private:
  VARIANT value_;
};

// COM on the calling thread, in a single-threaded apartment as a front end's
// user-interface thread has it.
class Apartment {
 public:
  Apartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~Apartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  HRESULT Result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace ventiq::wintest
