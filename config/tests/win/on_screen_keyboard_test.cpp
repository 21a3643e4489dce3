// The Keyboard button's start of "osk.exe", with CreateProcess refusing the
// keyboard as Windows does with UAC on: the keyboard's manifest asks for
// access to other programs' windows, and only the shell's start may run it.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/win/on_screen_keyboard.h"
#include "tests/support/temp_folder.h"

namespace ventiq::wintest {
namespace {

// ERROR_ELEVATION_REQUIRED, which mingw-w64's headers lack.
constexpr DWORD kElevationRequired = 740;

bool EndsWithOsk(const wchar_t* path) {
  if (path == nullptr) return false;
  const std::wstring text(path);
  constexpr std::wstring_view kName = L"osk.exe";
  return text.size() >= kName.size() &&
         lstrcmpiW(text.substr(text.size() - kName.size()).c_str(), std::wstring(kName).c_str()) == 0;
}

// This program's own calls to CreateProcessW: refused for an osk.exe as
// Windows refuses it, passed on for anything else. The shell's calls go
// through its own import table and are left alone.
decltype(&CreateProcessW) realCreateProcess = nullptr;
int refused = 0;

BOOL WINAPI RefusingCreateProcess(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES process,
                                  LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                                  LPCWSTR folder, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION information) {
  if (EndsWithOsk(application) || (application == nullptr && commandLine != nullptr &&
                                   std::wstring(commandLine).find(L"osk.exe") != std::wstring::npos)) {
    ++refused;
    SetLastError(kElevationRequired);
    return FALSE;
  }
  return realCreateProcess(application, commandLine, process, thread, inherit, flags, environment, folder, startup,
                           information);
}

// Replaces one import of this program for the life of the object.
class ImportPatch {
 public:
  ImportPatch(const char* dll, const char* function, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name != 0; ++import) {
      if (lstrcmpiA(reinterpret_cast<const char*>(base + import->Name), dll) != 0) continue;
      auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
      for (; names->u1.AddressOfData != 0; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
        slot_ = reinterpret_cast<void**>(&slots->u1.Function);
        original_ = *slot_;
        Write(replacement);
        return;
      }
    }
  }
  ~ImportPatch() {
    if (slot_ != nullptr) Write(original_);
  }
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

  bool Patched() const { return slot_ != nullptr; }
  void* Original() const { return original_; }

 private:
  void Write(void* value) {
    DWORD previous = 0;
    VirtualProtect(slot_, sizeof(void*), PAGE_READWRITE, &previous);
    *slot_ = value;
    VirtualProtect(slot_, sizeof(void*), previous, &previous);
  }

  void** slot_ = nullptr;
  void* original_ = nullptr;
};

std::string ReadFile(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(OnScreenKeyboard, starts_through_the_shell_without_focus_where_create_process_is_refused) {
  testing::TempFolder folder;
  const std::wstring osk = folder.Path().wstring() + L"\\osk.exe";
  const std::wstring log = folder.Path().wstring() + L"\\osk.log";
  wchar_t standIn[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, standIn, MAX_PATH);
  ASSERT_TRUE(length > 0 && length < MAX_PATH);
  std::wstring testOsk(standIn, length);
  testOsk = testOsk.substr(0, testOsk.find_last_of(L'\\')) + L"\\" TEST_OSK_NAME;
  ASSERT_TRUE(CopyFileW(testOsk.c_str(), osk.c_str(), FALSE)) << "no stand-in at " << testing::Utf8(testOsk);
  SetEnvironmentVariableW(L"VENTIQ_TEST_OSK_LOG", log.c_str());

  const ImportPatch patch("kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(&RefusingCreateProcess));
  ASSERT_TRUE(patch.Patched()) << "this program imports no CreateProcessW to refuse";
  realCreateProcess = reinterpret_cast<decltype(&CreateProcessW)>(patch.Original());
  refused = 0;
  // The refusal is the one Windows gives.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"\"" + osk + L"\"";
  EXPECT_FALSE(CreateProcessW(osk.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process));
  EXPECT_EQ(GetLastError(), kElevationRequired);
  EXPECT_EQ(refused, 1);

  EXPECT_TRUE(win::StartWithoutFocus(osk));
  std::string started;
  for (int wait = 0; wait < 500 && started.find('\n') == std::string::npos; ++wait) {
    Sleep(20);
    started = ReadFile(log);
  }
  // Show mode 4, SW_SHOWNOACTIVATE: a normal window that leaves the focus where it is.
  ASSERT_FALSE(started.empty()) << "the stand-in never ran";
  EXPECT_EQ(started.substr(0, 2), "4 ");
  EXPECT_NE(started.find("osk.exe"), std::string::npos) << started;
  EXPECT_EQ(refused, 1) << "the keyboard was started with CreateProcess";

  // A program that is not there is reported as not started.
  EXPECT_FALSE(win::StartWithoutFocus(folder.Path().wstring() + L"\\missing\\osk.exe"));
  SetEnvironmentVariableW(L"VENTIQ_TEST_OSK_LOG", nullptr);
}

}  // namespace
}  // namespace ventiq::wintest
