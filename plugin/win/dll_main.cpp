// The in-process server's entry points: the class factory, the unload check
// and self-registration.
#include <windows.h>
#include <olectl.h>
#include <oleauto.h>

#include <array>
#include <atomic>
#include <string>

#include "core/win/own_module_win32.h"
#include "core/win/owners.h"
#include "plugin/win/Ventiq_h.h"
#include "plugin/win/extension_object.h"
#include "plugin/win/frm_timer.h"
#include "plugin/win/plugin_thread.h"

namespace ventiq::win {
namespace {

// Server locks; the class factory's references count as locks too.
constinit std::atomic<long> g_locks{0};

void LockServer(bool lock) { lock ? ++g_locks : --g_locks; }

constexpr wchar_t kProgId[] = L"Ventiq.DWExtension";
constexpr wchar_t kThreadingModel[] = L"Apartment";
constexpr LCID kTypeLibraryLocale = 0x0409;
#if defined(_WIN64)
constexpr SYSKIND kSystem = SYS_WIN64;
#else
constexpr SYSKIND kSystem = SYS_WIN32;
#endif

std::wstring GuidText(REFGUID guid) {
  std::array<wchar_t, 40> text{};
  StringFromGUID2(guid, text.data(), static_cast<int>(text.size()));
  return text.data();
}

std::wstring ClassKey() { return L"CLSID\\" + GuidText(CLSID_DWExtension); }

// Sets the default value (name nullptr) or a named value of a key under
// HKEY_CLASSES_ROOT, making the key when it is missing.
bool SetClassesValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  UniqueHkey opened;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                      opened.Put(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(opened.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) ==
         ERROR_SUCCESS;
}

void DeleteClassesTree(const std::wstring& key) { RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str()); }

HRESULT Register() {
  const std::wstring path = OwnModuleFileName();
  const std::wstring classId = GuidText(CLSID_DWExtension);
  const bool written = SetClassesValue(ClassKey(), nullptr, kProgId) &&
                       SetClassesValue(ClassKey() + L"\\InprocServer32", nullptr, path) &&
                       SetClassesValue(ClassKey() + L"\\InprocServer32", L"ThreadingModel", kThreadingModel) &&
                       SetClassesValue(ClassKey() + L"\\ProgID", nullptr, kProgId) &&
                       SetClassesValue(ClassKey() + L"\\TypeLib", nullptr, GuidText(LIBID_Ventiq)) &&
                       SetClassesValue(ClassKey() + L"\\Version", nullptr, L"1.0") &&
                       SetClassesValue(kProgId, nullptr, kProgId) &&
                       SetClassesValue(std::wstring(kProgId) + L"\\CLSID", nullptr, classId);
  if (!written) return SELFREG_E_CLASS;
  ComPtr<ITypeLib> library;
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, library.Put()))) return SELFREG_E_TYPELIB;
  return S_OK;
}

// The registry view of the other build: the 32-bit and the 64-bit build each
// register their class in their own view. (A 32-bit Windows has one view and
// ignores the flag.)
constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

bool ClassRegisteredInOtherView() {
  UniqueHkey opened;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, ClassKey().c_str(), 0, KEY_READ | kOtherView, opened.Put()) ==
         ERROR_SUCCESS;
}

void Unregister() {
  UnRegisterTypeLib(LIBID_Ventiq, 1, 0, kTypeLibraryLocale, kSystem);
  DeleteClassesTree(ClassKey());
  // The programmatic identifier is one key for both builds: it stays while the
  // other build's class is registered.
  if (!ClassRegisteredInOtherView()) DeleteClassesTree(kProgId);
}

// The DLL stays loaded from its first object on. Its static thread runtime
// takes a TLS index and per-thread records at every load and never gives them
// back, so a front end that frees unused libraries and loads the plug-in again
// would leak on every round until the process fails; and the thread's module
// state (silent mode among it) stays for the front end's next object.
void PinOnFirstObject() {
  static constinit std::atomic<bool> pinned{false};
  if (pinned.exchange(true)) return;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCWSTR>(&PinOnFirstObject), &module);
}

// The one class factory; it lives as long as the DLL.
class ClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // References to the factory count as server locks, so the DLL stays while a caller holds it.
  ULONG STDMETHODCALLTYPE AddRef() override {
    LockServer(TRUE);
    return 2;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    LockServer(FALSE);
    return 1;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    PinOnFirstObject();
    return CreateExtensionObject(id, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    win::LockServer(lock != FALSE);
    return S_OK;
  }
};

constinit ClassFactory g_factory;

}  // namespace

// An object keeps its thread's resources, and with them the DLL, until its
// termination has run on that thread.
bool CanUnload() { return g_locks.load() == 0 && !PluginThread::AnyRunning(); }

}  // namespace ventiq::win

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  // Unloaded while the process goes on (never once an object was made): the
  // threads' records and the form's window class go with the DLL.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    ventiq::win::PluginThread::FreeAll();
    ventiq::win::FrmTimer::UnregisterWindowClass();
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID interfaceId, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(classId, CLSID_DWExtension)) return CLASS_E_CLASSNOTAVAILABLE;
  return ventiq::win::g_factory.QueryInterface(interfaceId, object);
}

STDAPI DllCanUnloadNow() { return ventiq::win::CanUnload() ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  const HRESULT result = ventiq::win::Register();
  // A half-written registration is taken back whole.
  if (FAILED(result)) ventiq::win::Unregister();
  return result;
}

STDAPI DllUnregisterServer() {
  ventiq::win::Unregister();
  return S_OK;
}
