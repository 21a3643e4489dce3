#pragma once

// What the COM tests use to act as a late-binding front end and as the
// installer that registers the plug-in: the identifiers they bind by, regsvr32,
// the registry of classes, the test host, and calls through IDispatch.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/tests/win/test_dashwell_sdk.h"
#include "core/win/owners.h"

namespace ventiq::wintest {

using win::BstrText;
using win::ComPtr;
using win::MakeBstr;
using win::UniqueBstr;
using win::UniqueHandle;
using win::UniqueHkey;
using win::UniqueModule;
using win::UniqueVariant;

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

// The identifiers a front end binds by. They are fixed for good, so the tests
// state them rather than take them from the build.
inline constexpr wchar_t kExtensionProgId[] = L"Ventiq.DWExtension";
inline constexpr CLSID kExtensionClsid = {0x43616510, 0xAB61, 0x42B5, {0x9E, 0x2F, 0x8C, 0x40, 0x4F, 0xDE, 0x66, 0x06}};
inline constexpr wchar_t kExtensionClsidText[] = L"{43616510-AB61-42B5-9E2F-8C404FDE6606}";
inline constexpr IID kExtensionIid = {0x53F9ADAC, 0xF14B, 0x44F5, {0x8E, 0x8D, 0x76, 0x7D, 0x7D, 0xE6, 0xA8, 0x83}};
inline constexpr wchar_t kExtensionIidText[] = L"{53F9ADAC-F14B-44F5-8E8D-767D7DE6A883}";
inline constexpr wchar_t kTypeLibraryIdText[] = L"{6C6D8C9F-76B5-4A7B-882F-A8204FE35530}";
// The class of the plug-in's hidden timer window.
inline constexpr wchar_t kTimerWindowClass[] = L"VentiqFrmTimer";

// A file of the build tree, named by its host path, as a Windows path.
std::wstring BuildFile(std::string_view hostPath);

// Runs the system's regsvr32 of this program's bitness, silently, and returns
// its exit code (0 on success); nullopt when it could not be started.
std::optional<DWORD> RunRegsvr32(const std::wstring& dll, bool unregister);

// The registry of classes (HKEY_CLASSES_ROOT) in the view of this program's
// bitness. Key names come back in capitals: the registry ignores their case.
std::set<std::wstring> SubkeyNames(const std::wstring& key);
bool KeyExists(const std::wstring& key);
// Whether the key exists in the view of the other bitness, where a class of
// this bitness must not appear.
bool KeyExistsInOtherView(const std::wstring& key);
// Writes a key's default text in the other bitness's view, as the other build's
// registration would; and deletes a key there with everything under it.
bool SetTextInOtherView(const std::wstring& key, const std::wstring& text);
bool DeleteKeyInOtherView(const std::wstring& key);
std::optional<std::wstring> TextValue(const std::wstring& key, const wchar_t* valueName = nullptr);

std::wstring Upper(std::wstring_view text);
// Whether two paths name one file, however each is spelled.
bool SameFile(const std::wstring& first, const std::wstring& second);

// The test host, loaded into this process: its record of calls and its answers.
class TestHost {
 public:
  explicit TestHost(const std::wstring& dll);
  bool Loaded() const;
  void Reset() const;
  std::vector<std::wstring> Calls() const;
  void SetInfo(const wchar_t* name, const wchar_t* answer) const;
  int ObjectsCreated() const;
  int LiveObjects() const;
  void SetGetInfo(TestHostGetInfo how) const;
  void SetReleaseHook(TestHostReleaseHook hook) const;

 private:
  UniqueModule module_;
  ResetTestHostFn reset_ = nullptr;
  TestHostCallCountFn callCount_ = nullptr;
  TestHostCallFn call_ = nullptr;
  SetTestHostInfoFn setInfo_ = nullptr;
  TestHostObjectsCreatedFn objectsCreated_ = nullptr;
  TestHostLiveObjectsFn liveObjects_ = nullptr;
  SetTestHostGetInfoFn setGetInfo_ = nullptr;
  SetTestHostReleaseHookFn setReleaseHook_ = nullptr;
};

// Creates the extension as a front end does: by programmatic identifier, asking
// for IDispatch. Returns the result of the creation.
HRESULT CreateExtension(ComPtr<IDispatch>& extension);

// A text argument; nullopt passes the null BSTR, as a front end passes an empty text.
using TextArg = std::optional<std::wstring_view>;

// The extension's methods called by name through IDispatch, every argument by
// reference as the type library declares it. A call that does not succeed, or
// whose result has the wrong type, fails the test.
class LateBoundExtension {
 public:
  explicit LateBoundExtension(IDispatch* object) : object_(object) {}

  // The method's dispatch identifier, found by name as late binding does
  // before every call; the result of GetIDsOfNames in `result`.
  DISPID DispatchId(const wchar_t* method, HRESULT& result) const;

  std::int16_t ProcessCommand(UniqueBstr& command, IDispatch** form) const;
  std::wstring ReturnLabel(UniqueBstr& label, UniqueBstr& format) const;
  std::wstring ReturnIndicatorEx(UniqueBstr& indicator) const;
  void IndicatorClick(UniqueBstr& indicator) const;
  LONG ReturnSlider(UniqueBstr& slider) const;
  void SetSlider(UniqueBstr& slider, LONG& value, VARIANT_BOOL& direction) const;

  // Reads that also check that the name comes back as it went in: the methods
  // take it by reference but must not change it.
  std::wstring Label(TextArg name) const;
  std::wstring Indicator(TextArg name) const;
  LONG Slider(TextArg name) const;

 private:
  HRESULT Call(const wchar_t* method, WORD flags, std::vector<VARIANT> arguments, VARIANT* result) const;
  IDispatch* object_;
};

// The plug-in's hidden timer window on this thread, if one exists.
HWND TimerWindow();

// Runs this thread's message loop for about `milliseconds`, as a front end
// does between its calls.
void PumpMessages(DWORD milliseconds);

// Runs the message loop until a WM_TIMER for `window` has been dispatched, or
// `limitMilliseconds` have passed; whether it came.
bool PumpUntilTimerTick(HWND window, DWORD limitMilliseconds);

}  // namespace ventiq::wintest
