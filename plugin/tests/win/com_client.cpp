/*
 * Lets the COM tests act as a late-binding front end and as an installer of the plug-in. Registry
 * helpers work on HKEY_CLASSES_ROOT in an explicitly chosen 32- or 64-bit view, reading through
 * OpenClassesKey and writing or deleting only in the other view. TestHost loads the test host DLL
 * and resolves all its exports in its constructor; every other member calls one of those pointers,
 * so Loaded must be true before any of them is used. LateBoundExtension turns each typed method
 * into Call, which looks the dispatch identifier up by name and then invokes with by-reference
 * VARIANTs built by ByReference. PumpMessages and PumpUntilTimerTick share PumpFor, which drains
 * this thread's queue and sleeps until new input or a deadline.
 */
#include "plugin/tests/win/com_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace ventiq::wintest {
namespace {

// A registry view of the program's own bitness, stated rather than implied.
constexpr REGSAM kOwnView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
// The opposite of kOwnView, used only by the three "InOtherView" helpers.
constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

// Any failure to open gives an empty handle, which callers test through its bool conversion.
UniqueHkey OpenClassesKey(const std::wstring& key, REGSAM view = kOwnView) {
  UniqueHkey opened;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ | view, opened.Put()) != ERROR_SUCCESS) {
    return UniqueHkey();
  }
  return opened;
}

// When the export is missing, GetProcAddress gives null, the casts keep it null, and
// TestHost::Loaded then reports false.
template <typename Function>
Function Export(HMODULE module, const char* name) {
  // FARPROC stands for any function; the export's real type is the one declared for it.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// An argument passed by reference, as a front end passes every argument.
VARIANT ByReference(VARTYPE type, void* pointer) {
  // With VT_BYREF set, the variant only points at the caller's variable: the callee writes through
  // it, and clearing the variant never frees the pointee, so the caller keeps ownership.
  VARIANT argument;
  VariantInit(&argument);
  V_VT(&argument) = type | VT_BYREF;
  V_BYREF(&argument) = pointer;
  return argument;
}

// Each overload picks the type from the pointer it gets; for example a LONG* becomes VT_I4 |
// VT_BYREF.
VARIANT ByReference(BSTR* text) { return ByReference(VT_BSTR, text); }
VARIANT ByReference(IDispatch** object) { return ByReference(VT_DISPATCH, object); }
VARIANT ByReference(LONG* number) { return ByReference(VT_I4, number); }
VARIANT ByReference(VARIANT_BOOL* flag) { return ByReference(VT_BOOL, flag); }

// What a failing call may hand back; the caller owns its texts.
struct ExceptionInfo {
  // Zeroed so that the destructor frees null BSTRs, which SysFreeString ignores, when Invoke fills
  // in nothing.
  EXCEPINFO info{};
  ~ExceptionInfo() {
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
  }
};

// Late binding uses a method's result with both of these flags.
constexpr WORD kCallForResult = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

}  // namespace

// Converts in two passes: the first call, with no buffer, returns the length needed. The length
// excludes any terminator because the size is passed explicitly. For example "/home/b/x.dll"
// becomes "\home\b\x.dll" and then "Z:\home\b\x.dll". A failed conversion gives length 0 and an
// empty result.
std::wstring BuildFile(std::string_view hostPath) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, hostPath.data(), static_cast<int>(hostPath.size()), nullptr, 0);
  std::wstring path(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, hostPath.data(), static_cast<int>(hostPath.size()), path.data(), length);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  // Wine shows the host's root folder as drive Z:.
  if (path.starts_with(L'\\')) path.insert(0, L"Z:");
  return path;
}

std::optional<DWORD> RunRegsvr32(const std::wstring& dll, bool unregister) {
  // A program of either bitness finds the regsvr32 of its own bitness in its
  // system folder: a 32-bit program's view of it is the 32-bit one.
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  // Zero means the call failed; a value of MAX_PATH or more is the size the buffer would have
  // needed.
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  const std::wstring program = std::wstring(system, length) + L"\\regsvr32.exe";
  // Gives for example "C:\Windows\system32\regsvr32.exe" /s /u "x.dll"; the quotes keep paths with
  // spaces whole. The buffer is non-const because CreateProcessW may write to it.
  std::wstring commandLine = L"\"" + program + L"\" /s " + (unregister ? L"/u " : L"") + L"\"" + dll + L"\"";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return std::nullopt;
  }
  // Both handles that CreateProcessW returns are closed by these owners on every path out.
  const UniqueHandle process(started.hProcess);
  const UniqueHandle thread(started.hThread);
  // Waits without a limit, so a regsvr32 that never exits hangs the test.
  if (WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0) return std::nullopt;
  DWORD exitCode = 0;
  if (!GetExitCodeProcess(process.Get(), &exitCode)) return std::nullopt;
  return exitCode;
}

std::wstring Upper(std::wstring_view text) {
  std::wstring upper(text);
  if (!upper.empty()) CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  return upper;
}

std::set<std::wstring> SubkeyNames(const std::wstring& key) {
  std::set<std::wstring> names;
  const UniqueHkey opened = OpenClassesKey(key);
  if (!opened) return names;
  // A key name has at most 255 characters.
  wchar_t name[256];
  // Stops at the first status that is not success, normally ERROR_NO_MORE_ITEMS, but any other
  // error also ends the loop with the names found so far.
  for (DWORD index = 0;; ++index) {
    // Reset on every pass because RegEnumKeyExW overwrites it with the name's length in
    // characters, without the terminator.
    DWORD length = 256;
    const LSTATUS status = RegEnumKeyExW(opened.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) break;
    // The set sorts and removes duplicates; upper-casing makes names that differ only in case
    // collapse into one.
    names.insert(Upper(std::wstring_view(name, length)));
  }
  return names;
}

bool KeyExists(const std::wstring& key) { return static_cast<bool>(OpenClassesKey(key)); }

bool KeyExistsInOtherView(const std::wstring& key) { return static_cast<bool>(OpenClassesKey(key, kOtherView)); }

// RegCreateKeyExW also creates any missing keys along the path. The null value name sets the key's
// default value. The size counts the terminator: "abc" is stored as 4 × 2 = 8 bytes.
bool SetTextInOtherView(const std::wstring& key, const std::wstring& text) {
  UniqueHkey created;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | kOtherView,
                      nullptr, created.Put(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  return RegSetValueExW(created.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Splits at the last backslash: "CLSID\{x}\InprocServer32" gives the parent "CLSID\{x}" and the
// name "InprocServer32". A key without a backslash gets an empty parent name, which opens
// HKEY_CLASSES_ROOT itself.
bool DeleteKeyInOtherView(const std::wstring& key) {
  UniqueHkey parent;
  const std::wstring::size_type slash = key.rfind(L'\\');
  const std::wstring parentName = slash == std::wstring::npos ? L"" : key.substr(0, slash);
  const std::wstring name = slash == std::wstring::npos ? key : key.substr(slash + 1);
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, parentName.c_str(), 0, KEY_READ | KEY_WRITE | kOtherView, parent.Put()) !=
      ERROR_SUCCESS) {
    return false;
  }
  const LSTATUS status = RegDeleteTreeW(parent.Get(), name.c_str());
  // A key that is already absent counts as deleted; a parent that cannot be opened does not.
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// Reads in two queries: the first gets the type and byte size, the second gets the data. A null
// valueName reads the default value.
std::optional<std::wstring> TextValue(const std::wstring& key, const wchar_t* valueName) {
  const UniqueHkey opened = OpenClassesKey(key);
  if (!opened) return std::nullopt;
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(opened.Get(), valueName, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // One spare character makes sure the buffer ends in a null even when the value was stored
  // without one.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(opened.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Example: "abc" stored with its null is 8 bytes; the buffer has 5 characters, is cut to 4, and
  // the trailing null is popped to give "abc".
  text.resize(bytes / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

bool SameFile(const std::wstring& first, const std::wstring& second) {
  const auto identity = [](const std::wstring& path) -> std::optional<BY_HANDLE_FILE_INFORMATION> {
    // Access 0 with every share mode needs no rights and conflicts with no other open;
    // FILE_FLAG_BACKUP_SEMANTICS lets directories open too.
    const HANDLE opened = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return std::nullopt;
    const UniqueHandle file(opened);
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file.Get(), &information)) return std::nullopt;
    return information;
  };
  const auto a = identity(first);
  const auto b = identity(second);
  // Volume serial number plus file index identify a file, so different spellings of one path
  // match. A path that cannot be opened never matches.
  return a && b && a->dwVolumeSerialNumber == b->dwVolumeSerialNumber && a->nFileIndexHigh == b->nFileIndexHigh &&
         a->nFileIndexLow == b->nFileIndexLow;
}

// If the load fails, every pointer stays null and Loaded returns false.
TestHost::TestHost(const std::wstring& dll) : module_(LoadLibraryW(dll.c_str())) {
  if (!module_) return;
  reset_ = Export<ResetTestHostFn>(module_.Get(), kResetTestHost);
  callCount_ = Export<TestHostCallCountFn>(module_.Get(), kTestHostCallCount);
  call_ = Export<TestHostCallFn>(module_.Get(), kTestHostCall);
  setInfo_ = Export<SetTestHostInfoFn>(module_.Get(), kSetTestHostInfo);
  objectsCreated_ = Export<TestHostObjectsCreatedFn>(module_.Get(), kTestHostObjectsCreated);
  liveObjects_ = Export<TestHostLiveObjectsFn>(module_.Get(), kTestHostLiveObjects);
  setGetInfo_ = Export<SetTestHostGetInfoFn>(module_.Get(), kSetTestHostGetInfo);
  setReleaseHook_ = Export<SetTestHostReleaseHookFn>(module_.Get(), kSetTestHostReleaseHook);
}

bool TestHost::Loaded() const {
  return module_ && reset_ && callCount_ && call_ && setInfo_ && objectsCreated_ && liveObjects_ && setGetInfo_ &&
         setReleaseHook_;
}

void TestHost::Reset() const { reset_(); }

std::vector<std::wstring> TestHost::Calls() const {
  std::vector<std::wstring> calls;
  const int count = callCount_();
  for (int index = 0; index < count; ++index) {
    // The returned BSTR is put into a UniqueBstr, so it is released after its text is copied.
    const UniqueBstr call(call_(index));
    calls.emplace_back(BstrText(call.Get()));
  }
  return calls;
}

void TestHost::SetInfo(const wchar_t* name, const wchar_t* answer) const { setInfo_(name, answer); }

int TestHost::ObjectsCreated() const { return objectsCreated_(); }

int TestHost::LiveObjects() const { return liveObjects_(); }

void TestHost::SetGetInfo(TestHostGetInfo how) const { setGetInfo_(how); }

void TestHost::SetReleaseHook(TestHostReleaseHook hook) const { setReleaseHook_(hook); }

HRESULT CreateExtension(ComPtr<IDispatch>& extension) {
  CLSID clsid;
  // A failure here, for example an unregistered programmatic identifier, is returned unchanged
  // without any creation.
  const HRESULT found = CLSIDFromProgID(kExtensionProgId, &clsid);
  if (FAILED(found)) return found;
  return CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, extension.PutVoid());
}

DISPID LateBoundExtension::DispatchId(const wchar_t* method, HRESULT& result) const {
  // GetIDsOfNames takes a non-const array of names, hence the cast; id starts as DISPID_UNKNOWN
  // for a failed lookup.
  LPOLESTR name = const_cast<LPOLESTR>(method);
  DISPID id = DISPID_UNKNOWN;
  result = object_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  return id;
}

// Takes the arguments by value, so reversing them leaves the caller's list alone.
HRESULT LateBoundExtension::Call(const wchar_t* method, WORD flags, std::vector<VARIANT> arguments,
                                 VARIANT* result) const {
  HRESULT found = E_FAIL;
  const DISPID id = DispatchId(method, found);
  if (FAILED(found)) return found;
  // The arguments travel last first. They are references to the caller's
  // variables and own nothing.
  std::reverse(arguments.begin(), arguments.end());
  // There are no named arguments, so the named-argument array is null and its count 0.
  DISPPARAMS parameters{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
  // Any texts that Invoke puts here are freed when this goes out of scope, after the call.
  ExceptionInfo exception;
  UINT argumentError = 0;
  return object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, &exception.info,
                         &argumentError);
}

// EXPECT_EQ only marks the test failed and carries on, so a result of the wrong type still yields
// a value: -99.
std::int16_t LateBoundExtension::ProcessCommand(UniqueBstr& command, IDispatch** form) const {
  UniqueVariant result;
  EXPECT_EQ(Call(L"ProcessCommand", kCallForResult, {ByReference(command.InOut()), ByReference(form)}, result.Put()),
            S_OK);
  EXPECT_EQ(V_VT(&result.Get()), VT_I2) << "ProcessCommand's result";
  return V_VT(&result.Get()) == VT_I2 ? V_I2(&result.Get()) : std::int16_t{-99};
}

std::wstring LateBoundExtension::ReturnLabel(UniqueBstr& label, UniqueBstr& format) const {
  UniqueVariant result;
  EXPECT_EQ(
      Call(L"ReturnLabel", kCallForResult, {ByReference(label.InOut()), ByReference(format.InOut())}, result.Put()),
      S_OK);
  EXPECT_EQ(V_VT(&result.Get()), VT_BSTR) << "ReturnLabel's result";
  return V_VT(&result.Get()) == VT_BSTR ? std::wstring(BstrText(V_BSTR(&result.Get()))) : L"<no text>";
}

std::wstring LateBoundExtension::ReturnIndicatorEx(UniqueBstr& indicator) const {
  UniqueVariant result;
  EXPECT_EQ(Call(L"ReturnIndicatorEx", kCallForResult, {ByReference(indicator.InOut())}, result.Put()), S_OK);
  EXPECT_EQ(V_VT(&result.Get()), VT_BSTR) << "ReturnIndicatorEx's result";
  return V_VT(&result.Get()) == VT_BSTR ? std::wstring(BstrText(V_BSTR(&result.Get()))) : L"<no text>";
}

void LateBoundExtension::IndicatorClick(UniqueBstr& indicator) const {
  UniqueVariant result;
  // Sent as DISPATCH_METHOD alone because no result is wanted; the result must stay VT_EMPTY.
  EXPECT_EQ(Call(L"IndicatorClick", DISPATCH_METHOD, {ByReference(indicator.InOut())}, result.Put()), S_OK);
  EXPECT_EQ(V_VT(&result.Get()), VT_EMPTY) << "IndicatorClick has no result";
}

LONG LateBoundExtension::ReturnSlider(UniqueBstr& slider) const {
  UniqueVariant result;
  EXPECT_EQ(Call(L"ReturnSlider", kCallForResult, {ByReference(slider.InOut())}, result.Put()), S_OK);
  EXPECT_EQ(V_VT(&result.Get()), VT_I4) << "ReturnSlider's result";
  return V_VT(&result.Get()) == VT_I4 ? V_I4(&result.Get()) : LONG{-99};
}

void LateBoundExtension::SetSlider(UniqueBstr& slider, LONG& value, VARIANT_BOOL& direction) const {
  UniqueVariant result;
  EXPECT_EQ(Call(L"SetSlider", DISPATCH_METHOD,
                 {ByReference(slider.InOut()), ByReference(&value), ByReference(&direction)}, result.Put()),
            S_OK);
  EXPECT_EQ(V_VT(&result.Get()), VT_EMPTY) << "SetSlider has no result";
}

// Passes the fixed format "##0" and then checks that neither reference argument came back changed.
// A nullopt name goes in as the null BSTR and is compared as the empty text.
std::wstring LateBoundExtension::Label(TextArg name) const {
  UniqueBstr label = MakeBstr(name);
  UniqueBstr format = MakeBstr(L"##0");
  std::wstring text = ReturnLabel(label, format);
  EXPECT_EQ(std::wstring(BstrText(label.Get())), std::wstring(name.value_or(L"")))
      << "ReturnLabel changed its name argument";
  EXPECT_EQ(std::wstring(BstrText(format.Get())), L"##0") << "ReturnLabel changed its format argument";
  return text;
}

std::wstring LateBoundExtension::Indicator(TextArg name) const {
  UniqueBstr indicator = MakeBstr(name);
  std::wstring text = ReturnIndicatorEx(indicator);
  EXPECT_EQ(std::wstring(BstrText(indicator.Get())), std::wstring(name.value_or(L"")))
      << "ReturnIndicatorEx changed its name argument";
  return text;
}

LONG LateBoundExtension::Slider(TextArg name) const {
  UniqueBstr slider = MakeBstr(name);
  const LONG position = ReturnSlider(slider);
  EXPECT_EQ(std::wstring(BstrText(slider.Get())), std::wstring(name.value_or(L"")))
      << "ReturnSlider changed its name argument";
  return position;
}

HWND TimerWindow() {
  // Message-only windows of every process are found, and other test programs
  // run the plug-in at the same time: only this thread's window counts.
  for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, kTimerWindowClass, nullptr); window;
       window = FindWindowExW(HWND_MESSAGE, window, kTimerWindowClass, nullptr)) {
    // Only the first window owned by the calling thread is returned.
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) return window;
  }
  return nullptr;
}

namespace {

// Dispatches what is queued; whether a WM_TIMER for `window` was among it.
bool DispatchQueued(HWND window) {
  bool ticked = false;
  MSG message;
  // A null window filter takes every message of this thread, thread messages included, so nothing
  // queued is left behind.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // Checked before dispatching; a null window never counts as a tick.
    if (window && message.message == WM_TIMER && message.hwnd == window) ticked = true;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return ticked;
}

// Example: with 200 ms, end is now + 200. Each pass drains the queue and then sleeps until new
// input arrives or the remaining time runs out.
bool PumpFor(DWORD milliseconds, HWND stopAtTickOf) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (;;) {
    // Returns as soon as a tick for the window has been dispatched; with a null window it always
    // runs to the deadline.
    if (DispatchQueued(stopAtTickOf) && stopAtTickOf) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    // The wait's result is ignored because the next pass checks the queue and the clock again
    // anyway.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
  }
}

}  // namespace

// With no window to watch, PumpFor always returns false after the full time, so the result is
// dropped.
void PumpMessages(DWORD milliseconds) { PumpFor(milliseconds, nullptr); }

bool PumpUntilTimerTick(HWND window, DWORD limitMilliseconds) { return PumpFor(limitMilliseconds, window); }

}  // namespace ventiq::wintest
