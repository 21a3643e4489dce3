#pragma once

// The test host's own entry points beside its COM ones. The test client runs in
// the process that the plug-in loads the host into, so it finds them by name in
// the loaded module and sees the very objects that the plug-in calls.
#include <windows.h>
#include <oleauto.h>

namespace ventiq::wintest {

// The class registered as "Dashwell.SDK".
inline constexpr CLSID kTestHostClsid = {0xD8D6262A, 0x57EC, 0x49CE, {0xBD, 0xFF, 0xBA, 0xE0, 0x19, 0x91, 0x61, 0xB6}};
inline constexpr wchar_t kTestHostClsidText[] = L"{D8D6262A-57EC-49CE-BDFF-BAE0199161B6}";
inline constexpr wchar_t kHostProgId[] = L"Dashwell.SDK";

// What GetInfo answers until a test sets otherwise.
inline constexpr wchar_t kDefaultSkinFolder[] = L"C:\\Dashwell\\Skins\\Night\\";
inline constexpr wchar_t kDefaultScreen[] = L"Main.skin";

// Forgets the calls and creations so far and restores the default answers.
using ResetTestHostFn = void(WINAPI*)();
inline constexpr char kResetTestHost[] = "ResetTestHost";
// How many calls the host objects have received since the last reset.
using TestHostCallCountFn = int(WINAPI*)();
inline constexpr char kTestHostCallCount[] = "TestHostCallCount";
// One call as "GetInfo DWSKIN" or "Execute TMS", in the order received; the
// caller owns the BSTR. Null outside 0..count-1.
using TestHostCallFn = BSTR(WINAPI*)(int index);
inline constexpr char kTestHostCall[] = "TestHostCall";
// What GetInfo answers for "DWSKIN" or "DWSCREEN" from now on.
using SetTestHostInfoFn = void(WINAPI*)(const wchar_t* name, const wchar_t* answer);
inline constexpr char kSetTestHostInfo[] = "SetTestHostInfo";
// Host objects created since the last reset.
using TestHostObjectsCreatedFn = int(WINAPI*)();
inline constexpr char kTestHostObjectsCreated[] = "TestHostObjectsCreated";
// Host objects that exist now, whoever holds them.
using TestHostLiveObjectsFn = int(WINAPI*)();
inline constexpr char kTestHostLiveObjects[] = "TestHostLiveObjects";

// How GetInfo fails from now on, until the next reset.
enum TestHostGetInfo : int {
  kGetInfoAnswers = 0,
  kNoGetInfo = 1,                // the object has no method of that name
  kGetInfoFailsWithDescription = 2,  // an exception with kGetInfoFailure and kGetInfoFailureText
  kGetInfoFailsWithoutDescription = 3,  // E_FAIL, nothing more
  kGetInfoAnswersNull = 4,       // a result that is no text
};
inline constexpr HRESULT kGetInfoFailure = static_cast<HRESULT>(0x80040200L);
inline constexpr wchar_t kGetInfoFailureText[] = L"The front end has no skin loaded yet";
using SetTestHostGetInfoFn = void(WINAPI*)(int how);
inline constexpr char kSetTestHostGetInfo[] = "SetTestHostGetInfo";

// Called whenever a host object goes, until the next reset: a front end whose
// object runs its message loop while it is released.
using TestHostReleaseHook = void(WINAPI*)();
using SetTestHostReleaseHookFn = void(WINAPI*)(TestHostReleaseHook hook);
inline constexpr char kSetTestHostReleaseHook[] = "SetTestHostReleaseHook";

}  // namespace ventiq::wintest
