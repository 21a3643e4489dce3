// A stand-in for the front end's automation object "Dashwell.SDK": the two
// methods the plug-in calls, bound late through a hand-written IDispatch, and a
// record of every call so that a test can see what the plug-in asked its host.
// Everything runs on the one thread of a single-threaded apartment, so the
// counters and the record need no locks.
#include "plugin/tests/win/test_dashwell_sdk.h"

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <olectl.h>

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/win/owners.h"
#include "tests/support/win/late_bound_object.h"

namespace ventiq::wintest {

using win::BstrText;
using win::MakeBstr;
using win::UniqueBstr;
namespace {

// The ids that MemberId hands out for the two names and that Call accepts; any other id is refused
// with DISP_E_MEMBERNOTFOUND.
constexpr DISPID kGetInfoId = 1;
constexpr DISPID kExecuteId = 2;

// Everything a test can set through the exports, plus the record of calls; ResetTestHost puts each
// field back to these starting values. behavingCall is matched against the count of calls after
// the current one is recorded, so it counts from 1 and 0 matches no call.
struct HostRecord {
  std::vector<std::wstring> calls;
  std::wstring skinFolder = kDefaultSkinFolder;
  std::wstring screen = kDefaultScreen;
  int getInfo = kGetInfoAnswers;
  TestHostReleaseHook releaseHook = nullptr;
  int behavingCall = 0;
  int behaviour = kCallAnswers;
  TestHostCallHook callHook = nullptr;
  bool destroyedDuringCall = false;
};

// A function-local static, so it is built on first use, even when the first use is an export or an
// object's destructor.
HostRecord& Record() {
  static HostRecord record;
  return record;
}

// DllCanUnloadNow's two counts: live objects, and server locks (which the
// class factory also takes while a client holds it).
LONG liveObjects = 0;
// Every reference to the factory and every LockServer lock adds here. objectsCreated only grows,
// and only ResetTestHost clears it.
LONG serverLocks = 0;
LONG objectsCreated = 0;

// Any name other than the two answers empty text.
std::wstring InfoAnswer(std::wstring_view name) {
  if (name == L"DWSKIN") return Record().skinFolder;
  if (name == L"DWSCREEN") return Record().screen;
  return {};
}

class SdkObject final : public LateBoundObject {
 public:
  SdkObject() {
    ++liveObjects;
    ++objectsCreated;
  }
  // The release hook runs after liveObjects has dropped, inside the caller's last Release, so the
  // hook sees the count without this object.
  ~SdkObject() {
    --liveObjects;
    if (Record().releaseHook) Record().releaseHook();
  }
  SdkObject(const SdkObject&) = delete;
  SdkObject& operator=(const SdkObject&) = delete;

  // References start at 0, so a creator must AddRef first. No interlocking is needed on the one
  // apartment thread.
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      // The caller let go of its last reference while one of its calls still
      // runs: a real object would be gone under that call. The fault is
      // recorded, and this one goes when the call has returned.
      if (callsRunning_ > 0) {
        Record().destroyedDuringCall = true;
        goneAfterCall_ = true;
        return 0;
      }
      delete this;
    }
    return left;
  }

  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                      EXCEPINFO* exception, UINT* argumentError) override {
    // Counted while it runs, without a reference of its own: a caller's last
    // release inside it must show.
    ++callsRunning_;
    const HRESULT outcome = Call(id, iid, locale, flags, parameters, result, exception, argumentError);
    // Only the outermost call deletes: a hook that calls back into this object raises
    // callsRunning_ to 2, and the inner return only brings it back to 1.
    if (--callsRunning_ == 0 && goneAfterCall_) delete this;
    return outcome;
  }

 private:
  // lstrcmpiW ignores letter case, so "getinfo" finds the same member.
  DISPID MemberId(const wchar_t* name) const override {
    // A host without GetInfo, for the start-up that must then fail.
    if (lstrcmpiW(name, L"GetInfo") == 0 && Record().getInfo != kNoGetInfo) return kGetInfoId;
    if (lstrcmpiW(name, L"Execute") == 0) return kExecuteId;
    return DISPID_UNKNOWN;
  }

  // The checks run in order: interface, member, flags, then exactly one positional argument that
  // reads as text.
  HRESULT Call(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
               UINT* argumentError) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (id != kGetInfoId && id != kExecuteId) return DISP_E_MEMBERNOTFOUND;
    // Late binding calls a method with DISPATCH_METHOD, often together with
    // DISPATCH_PROPERTYGET when it uses the result.
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!parameters) return E_INVALIDARG;
    if (parameters->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (parameters->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    const std::optional<std::wstring_view> argument = TextArgument(parameters->rgvarg[0]);
    if (!argument) {
      // The mismatch is reported against index 0, the only argument.
      if (argumentError) *argumentError = 0;
      return DISP_E_TYPEMISMATCH;
    }

    // The answer is taken before the hook runs, so a hook that changes the settings affects only
    // later calls.
    std::wstring answer;
    if (id == kGetInfoId) answer = InfoAnswer(*argument);
    // Every call is recorded, failing ones included, and the record is shared by all objects since
    // the last reset. So SetTestHostCall(1, ...) acts on the first GetInfo DWSKIN, whichever
    // object gets it.
    Record().calls.push_back((id == kGetInfoId ? L"GetInfo " : L"Execute ") + std::wstring(*argument));
    const int behaviour =
        static_cast<int>(Record().calls.size()) == Record().behavingCall ? Record().behaviour : kCallAnswers;
    // The hook may call back into the plug-in; the calls it makes are recorded after this one.
    // With kCallRunsHook the usual answer then follows.
    if (behaviour == kCallRunsHook && Record().callHook) Record().callHook();
    if (behaviour != kCallAnswers && behaviour != kCallRunsHook) return Behave(behaviour, result, exception);
    // The GetInfo settings act only on calls that go the usual way.
    if (id == kGetInfoId && Record().getInfo == kGetInfoFailsWithoutDescription) return E_FAIL;
    if (id == kGetInfoId && Record().getInfo == kGetInfoFailsWithDescription) {
      // Without an EXCEPINFO to fill, the failure code is returned directly.
      if (!exception) return kGetInfoFailure;
      *exception = EXCEPINFO{};
      exception->bstrSource = SysAllocString(L"Dashwell.SDK");
      exception->bstrDescription = SysAllocString(kGetInfoFailureText);
      exception->scode = kGetInfoFailure;
      return DISP_E_EXCEPTION;
    }
    // A caller that wants no result gets success without an answer.
    if (!result) return S_OK;
    VariantInit(result);
    if (id == kGetInfoId && Record().getInfo == kGetInfoAnswersNull) {
      V_VT(result) = VT_NULL;
      return S_OK;
    }
    // Execute leaves the result VT_EMPTY.
    if (id == kGetInfoId) {
      // The caller owns the answer.
      UniqueBstr text = MakeBstr(answer);
      if (!text) return E_OUTOFMEMORY;
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = text.Get();
      *text.InOut() = nullptr;
    }
    return S_OK;
  }

  // The call that a test has asked to go otherwise; its answer, if any, replaces the usual one.
  HRESULT Behave(int behaviour, VARIANT* result, EXCEPINFO* exception) {
    // The result is initialised first so that a failure leaves no stale value in it.
    if (result) VariantInit(result);
    switch (behaviour) {
      case kCallFailsWithDescription:
        if (!exception) return kCallFailure;
        *exception = EXCEPINFO{};
        exception->bstrSource = SysAllocString(L"Dashwell.SDK");
        exception->bstrDescription = SysAllocString(kCallFailureText);
        exception->scode = kCallFailure;
        return DISP_E_EXCEPTION;
      case kCallFailsWithoutDescription: return E_FAIL;
      default: break;
    }
    if (!result) return S_OK;
    switch (behaviour) {
      case kCallAnswersNumber:
        V_VT(result) = VT_I4;
        V_I4(result) = 42;
        break;
      case kCallAnswersBoolean:
        V_VT(result) = VT_BOOL;
        V_BOOL(result) = VARIANT_TRUE;
        break;
      case kCallAnswersNull: V_VT(result) = VT_NULL; break;
      case kCallAnswersObject: {
        // A fresh object with one reference owned by the caller. It counts in liveObjects, which
        // is how a test sees that the answer was released.
        SdkObject* object = new (std::nothrow) SdkObject;
        if (!object) return E_OUTOFMEMORY;
        object->AddRef();
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = object;
        break;
      }
      case kCallAnswersError:
        V_VT(result) = VT_ERROR;
        V_ERROR(result) = DISP_E_PARAMNOTFOUND;
        break;
      // kCallAnswersEmpty, and any other value, keep the VT_EMPTY set above.
      default: break;  // VT_EMPTY
    }
    return S_OK;
  }

  // callsRunning_ and goneAfterCall_ together defer the delete of an object released during its
  // own Invoke.
  ULONG references_ = 0;
  int callsRunning_ = 0;
  bool goneAfterCall_ = false;
};

// One factory for the module's lifetime; a client that holds it keeps the module loaded.
class SdkFactory final : public IClassFactory {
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
  // The factory is a static that is never deleted, so the returned counts are fixed; each
  // reference instead holds a server lock, and DllCanUnloadNow answers S_FALSE while a client
  // keeps it.
  STDMETHODIMP_(ULONG) AddRef() override {
    ++serverLocks;
    return 2;
  }
  STDMETHODIMP_(ULONG) Release() override {
    --serverLocks;
    return 1;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    SdkObject* object = new (std::nothrow) SdkObject;
    if (!object) return E_OUTOFMEMORY;
    // The object's first reference decides its life: a refused interface frees it.
    object->AddRef();
    // On failure the Release below takes the count back to 0 and deletes the object; on success
    // the caller holds the one reference left.
    const HRESULT result = object->QueryInterface(iid, out);
    object->Release();
    return result;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      ++serverLocks;
    } else {
      --serverLocks;
    }
    return S_OK;
  }
};

SdkFactory factory;

// Finds the module that holds the factory, that is this DLL, without adding a reference. A full
// buffer means the name was cut off, so it doubles: 260, then 520, until the name fits.
std::wstring ModulePath() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&factory), &self)) {
    return {};
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The byte count includes the terminating null.
bool SetText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, value.c_str(),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool DeleteTree(const std::wstring& key) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  // A key that is already missing counts as removed, so unregistering twice still succeeds.
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

std::wstring ClassKey() { return std::wstring(L"CLSID\\") + kTestHostClsidText; }

}  // namespace
}  // namespace ventiq::wintest

using namespace ventiq::wintest;

extern "C" {

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Only the test host's class is served; the factory answers any other interface with
  // E_NOINTERFACE.
  if (!IsEqualCLSID(clsid, kTestHostClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, out);
}

// Both counts must be zero: live objects and factory references or locks.
STDAPI DllCanUnloadNow() { return liveObjects == 0 && serverLocks == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  const std::wstring path = ModulePath();
  if (path.empty()) return SELFREG_E_CLASS;
  // The writes stop at the first failure, and the keys written before it stay behind.
  const bool written = SetText(ClassKey(), nullptr, L"Dashwell SDK (test host)") &&
                       SetText(ClassKey() + L"\\InprocServer32", nullptr, path) &&
                       SetText(ClassKey() + L"\\InprocServer32", L"ThreadingModel", L"Apartment") &&
                       SetText(ClassKey() + L"\\ProgID", nullptr, kHostProgId) &&
                       SetText(kHostProgId, nullptr, L"Dashwell SDK (test host)") &&
                       SetText(std::wstring(kHostProgId) + L"\\CLSID", nullptr, kTestHostClsidText);
  return written ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer() {
  // If the ProgID cannot be removed, the class key is left untouched.
  const bool removed = DeleteTree(kHostProgId) && DeleteTree(ClassKey());
  return removed ? S_OK : SELFREG_E_CLASS;
}

// liveObjects and serverLocks are left alone, since they count objects and references that still
// exist.
void WINAPI ResetTestHost() {
  HostRecord& record = Record();
  record.calls.clear();
  record.skinFolder = kDefaultSkinFolder;
  record.screen = kDefaultScreen;
  record.getInfo = kGetInfoAnswers;
  record.releaseHook = nullptr;
  record.behavingCall = 0;
  record.behaviour = kCallAnswers;
  record.callHook = nullptr;
  record.destroyedDuringCall = false;
  objectsCreated = 0;
}

int WINAPI TestHostCallCount() { return static_cast<int>(Record().calls.size()); }

// The caller owns the returned string; an index out of range gives nullptr.
BSTR WINAPI TestHostCall(int index) {
  const std::vector<std::wstring>& calls = Record().calls;
  if (index < 0 || static_cast<std::size_t>(index) >= calls.size()) return nullptr;
  const std::wstring& call = calls[static_cast<std::size_t>(index)];
  return SysAllocStringLen(call.data(), static_cast<UINT>(call.size()));
}

void WINAPI SetTestHostInfo(const wchar_t* name, const wchar_t* answer) {
  // A null name or answer reads as empty text; a name other than the two is ignored.
  const std::wstring_view which = name ? name : L"";
  const std::wstring text = answer ? answer : L"";
  if (which == L"DWSKIN") Record().skinFolder = text;
  if (which == L"DWSCREEN") Record().screen = text;
}

int WINAPI TestHostObjectsCreated() { return static_cast<int>(objectsCreated); }

int WINAPI TestHostLiveObjects() { return static_cast<int>(liveObjects); }

void WINAPI SetTestHostGetInfo(int how) { Record().getInfo = how; }

void WINAPI SetTestHostReleaseHook(TestHostReleaseHook hook) { Record().releaseHook = hook; }

// Call 0 matches no call, so it turns the behaviour off.
void WINAPI SetTestHostCall(int call, int how, TestHostCallHook hook) {
  Record().behavingCall = call;
  Record().behaviour = how;
  Record().callHook = hook;
}

BOOL WINAPI TestHostDestroyedDuringCall() { return Record().destroyedDuringCall ? TRUE : FALSE; }

}  // extern "C"
