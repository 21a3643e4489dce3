#pragma once

// The fixture of the tests that use the plug-in as a front end does: the
// plug-in installed with regsvr32 in a folder of its own, beside the settings
// file that a test writes, and the test host registered as the front end's
// object, for the whole test suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/tests/win/com_client.h"
#include "tests/support/temp_folder.h"

namespace ventiq::wintest {

// The plug-in as installed: a copy in a folder of its own, so that the settings
// file beside it is the test's, registered there with regsvr32; and the test
// host registered as the front end's object. Unregisters both when it goes.
class Installation {
 public:
  Installation()
      : dll_(folder_.Path().wstring() + L"\\Ventiq.dll"), hostDll_(BuildFile(TEST_HOST_DLL_FILE)), host_(hostDll_) {
    if (!host_.Loaded()) {
      problem_ = "the test host could not be loaded with its entry points";
      return;
    }
    if (!RegisterHost()) {
      problem_ = "regsvr32 could not register the test host";
      return;
    }
    if (!CopyFileW(BuildFile(VENTIQ_DLL_FILE).c_str(), dll_.c_str(), TRUE)) {
      problem_ = "the plug-in could not be copied";
      return;
    }
    if (RunRegsvr32(dll_, false) != 0u) {
      problem_ = "regsvr32 could not register the plug-in";
      return;
    }
    pluginRegistered_ = true;
  }
  ~Installation() {
    if (pluginRegistered_) RunRegsvr32(dll_, true);
    UnregisterHost();
  }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  const std::string& Problem() const { return problem_; }
  const std::wstring& Dll() const { return dll_; }
  const TestHost& Host() const { return host_; }
  std::filesystem::path SettingsFile() const { return folder_.Path() / "Ventiq.ini"; }

  bool RegisterHost() {
    hostRegistered_ = RunRegsvr32(hostDll_, false) == 0u;
    return hostRegistered_;
  }
  bool UnregisterHost() {
    if (!hostRegistered_) return true;
    hostRegistered_ = RunRegsvr32(hostDll_, true) != 0u;
    return !hostRegistered_;
  }

 private:
  testing::TempFolder folder_;
  std::wstring dll_;
  std::wstring hostDll_;
  TestHost host_;
  bool hostRegistered_ = false;
  bool pluginRegistered_ = false;
  std::string problem_;
};

class ExtensionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installation.emplace(); }
  static void TearDownTestSuite() { installation.reset(); }

  void SetUp() override {
    ASSERT_EQ(installation->Problem(), "");
    ASSERT_EQ(apartment.Result(), S_OK);
    Host().Reset();
    ASSERT_TRUE(RemoveSettings());
  }
  // A front end frees the libraries it no longer uses, as here after every
  // test; the plug-in stays loaded from its first object on, and the thread's
  // module state (silent mode among it) with it.
  void TearDown() override { CoFreeUnusedLibrariesEx(0, 0); }

  static const TestHost& Host() { return installation->Host(); }
  static void WriteSettings(std::string_view content) {
    testing::WriteBytes(testing::Utf8(installation->SettingsFile()), content);
  }
  static bool RemoveSettings() {
    std::error_code ignored;
    std::filesystem::remove(installation->SettingsFile(), ignored);
    return !std::filesystem::exists(installation->SettingsFile());
  }

  // The plug-in's own answer whether it can be unloaded; nullopt when it is not loaded.
  static std::optional<HRESULT> CanUnloadNow() {
    const HMODULE module = GetModuleHandleW(installation->Dll().c_str());
    if (!module) return std::nullopt;
    const auto canUnloadNow =
        reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllCanUnloadNow")));
    if (!canUnloadNow) return std::nullopt;
    return canUnloadNow();
  }
  static bool PluginLoaded() { return GetModuleHandleW(installation->Dll().c_str()) != nullptr; }

  static inline std::optional<Installation> installation;
  Apartment apartment;
};

}  // namespace ventiq::wintest
