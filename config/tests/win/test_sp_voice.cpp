// The test speech object: Speak(text, flags) bound late through a hand-written
// IDispatch, recording what it is asked into a log file. One object serves
// every creation; its references tell when the program released it.
#include "config/tests/win/test_sp_voice.h"

#include <ole2.h>
#include <oleauto.h>

#include <string>
#include <string_view>

#include "tests/support/win/late_bound_object.h"

namespace ventiq::wintest {
namespace {

constexpr DISPID kSpeakId = 1;

void Log(std::wstring_view line, const wchar_t* variable = kSpeechLogVariable) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(variable, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::wstring withEnd = std::wstring(line) + L"\n";
  std::string utf8(withEnd.size() * 3, '\0');
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, withEnd.data(), static_cast<int>(withEnd.size()), utf8.data(),
                                        static_cast<int>(utf8.size()), nullptr, nullptr);
  DWORD written = 0;
  WriteFile(file, utf8.data(), static_cast<DWORD>(bytes), &written, nullptr);
  CloseHandle(file);
}

LONG serverLocks = 0;

// The first shown window of this program, or shown control of one, that still
// waits for its paint; null when none does.
HWND Unpainted() {
  struct Search {
    HWND found = nullptr;
    static BOOL CALLBACK Child(HWND window, LPARAM parameter) {
      auto* search = reinterpret_cast<Search*>(parameter);
      if (IsWindowVisible(window) && GetUpdateRect(window, nullptr, FALSE)) search->found = window;
      return search->found == nullptr;
    }
    static BOOL CALLBACK TopLevel(HWND window, LPARAM parameter) {
      auto* search = reinterpret_cast<Search*>(parameter);
      DWORD process = 0;
      GetWindowThreadProcessId(window, &process);
      if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
      if (GetUpdateRect(window, nullptr, FALSE)) {
        search->found = window;
      } else {
        EnumChildWindows(window, &Child, parameter);
      }
      return search->found == nullptr;
    }
  } search;
  EnumWindows(&Search::TopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void LogPaint() {
  if (GetEnvironmentVariableW(kPaintLogVariable, nullptr, 0) == 0) return;
  const HWND unpainted = Unpainted();
  if (unpainted == nullptr) {
    Log(L"painted", kPaintLogVariable);
    return;
  }
  wchar_t className[64] = {};
  GetClassNameW(unpainted, className, 64);
  Log(std::wstring(L"unpainted ") + className, kPaintLogVariable);
}

class Voice final : public LateBoundObject {
 public:
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) Log(L"released");
    return static_cast<ULONG>(left);
  }
  bool InUse() const { return references_ > 0; }

  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (id != kSpeakId || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!parameters) return E_INVALIDARG;
    if (parameters->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (parameters->cArgs != 2) return DISP_E_BADPARAMCOUNT;
    // Arguments arrive last first.
    const VARIANT& text = parameters->rgvarg[1];
    VARIANT& speakFlags = parameters->rgvarg[0];
    VARIANT flagsAsNumber;
    VariantInit(&flagsAsNumber);
    const HRESULT converted = VariantChangeType(&flagsAsNumber, &speakFlags, 0, VT_I4);
    const std::wstring words = V_VT(&text) == VT_BSTR && V_BSTR(&text)
                                   ? std::wstring(V_BSTR(&text), SysStringLen(V_BSTR(&text)))
                                   : std::wstring();
    Log(L"Speak " + std::to_wstring(V_VT(&text)) + L" " + std::to_wstring(V_VT(&speakFlags)) + L" " +
        (SUCCEEDED(converted) ? std::to_wstring(V_I4(&flagsAsNumber)) : L"?") + L" " + words);
    if (words == kRefusedText) return E_FAIL;
    if (result) {
      VariantInit(result);
      V_VT(result) = VT_I4;
      V_I4(result) = 1;  // the stream number
    }
    return S_OK;
  }

 private:
  DISPID MemberId(const wchar_t* name) const override {
    return lstrcmpiW(name, L"Speak") == 0 ? kSpeakId : DISPID_UNKNOWN;
  }

  LONG references_ = 0;
};

Voice voice;

class Factory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override {
    InterlockedIncrement(&serverLocks);
    return 2;
  }
  STDMETHODIMP_(ULONG) Release() override {
    InterlockedDecrement(&serverLocks);
    return 1;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    const HRESULT result = voice.QueryInterface(iid, out);
    if (SUCCEEDED(result)) {
      Log(L"created");
      LogPaint();
    }
    return result;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      InterlockedIncrement(&serverLocks);
    } else {
      InterlockedDecrement(&serverLocks);
    }
    return S_OK;
  }
};

Factory factory;

}  // namespace
}  // namespace ventiq::wintest

using namespace ventiq::wintest;

extern "C" {

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, kTestVoiceClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow() { return !voice.InUse() && serverLocks == 0 ? S_OK : S_FALSE; }

}  // extern "C"
