// The receiver link over the real Win32 layer. The platform presents HID
// devices of its own but no receiver: the search must pass them all over and
// leave nothing open.
#include <windows.h>
// The device-setup and HID headers need windows.h first; this hidsdi.h
// declares its functions without C linkage.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/hid_com.h"
#include "core/receiver_protocol.h"
#include "core/win/hid_platform_win32.h"
#include "core/win/owners.h"

namespace ventiq {
namespace {

// Passes every call on and keeps count of what is open.
class CountingPlatform final : public HidPlatform {
 public:
  explicit CountingPlatform(HidPlatform& inner) : inner_(inner) {}

  std::set<NativeHandle> openFiles, openEvents, openLists, livePreparsed;
  std::vector<std::string> paths;
  std::vector<HidAttributes> attributesSeen;

  NativeHandle GetPresentHidInterfaces() override { return Track(openLists, inner_.GetPresentHidInterfaces()); }
  std::optional<std::string> GetInterfacePath(NativeHandle interfaces, std::uint32_t index) override {
    auto path = inner_.GetInterfacePath(interfaces, index);
    if (path) paths.push_back(*path);
    return path;
  }
  void DestroyDeviceInfoList(NativeHandle interfaces) override {
    openLists.erase(interfaces);
    inner_.DestroyDeviceInfoList(interfaces);
  }
  NativeHandle OpenDevice(const std::string& path, bool overlapped) override {
    return Track(openFiles, inner_.OpenDevice(path, overlapped));
  }
  void GetAttributes(NativeHandle device, HidAttributes& attributes) override {
    inner_.GetAttributes(device, attributes);
    attributesSeen.push_back(attributes);
  }
  NativeHandle GetPreparsedData(NativeHandle device) override {
    return Track(livePreparsed, inner_.GetPreparsedData(device));
  }
  std::optional<HidCaps> GetCaps(NativeHandle preparsedData) override { return inner_.GetCaps(preparsedData); }
  void FreePreparsedData(NativeHandle preparsedData) override {
    livePreparsed.erase(preparsedData);
    inner_.FreePreparsedData(preparsedData);
  }
  NativeHandle CreateReadEvent() override { return Track(openEvents, inner_.CreateReadEvent()); }
  void CloseHandle(NativeHandle handle) override {
    openFiles.erase(handle);
    openEvents.erase(handle);
    inner_.CloseHandle(handle);
  }
  bool WriteReport(NativeHandle device, std::span<const std::uint8_t> report) override {
    return inner_.WriteReport(device, report);
  }
  void SetReadOverlapped(NativeHandle event) override { inner_.SetReadOverlapped(event); }
  void StartRead(NativeHandle readHandle, std::span<std::uint8_t> buffer) override {
    inner_.StartRead(readHandle, buffer);
  }
  std::uint32_t WaitForSingleObject(NativeHandle event, std::uint32_t milliseconds) override {
    return inner_.WaitForSingleObject(event, milliseconds);
  }
  void ResetEvent(NativeHandle event) override { inner_.ResetEvent(event); }
  bool ReadResult(NativeHandle readHandle) override { return inner_.ReadResult(readHandle); }
  bool CancelRead(NativeHandle readHandle, std::vector<std::uint8_t>& buffer) override {
    return inner_.CancelRead(readHandle, buffer);
  }

 private:
  static NativeHandle Track(std::set<NativeHandle>& open, NativeHandle handle) {
    if (handle != kNoHandle) open.insert(handle);
    return handle;
  }
  HidPlatform& inner_;
};

DWORD ProcessHandles() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
}

TEST(Win32HidLink, the_platforms_own_hid_devices_are_passed_over_and_closed) {
  win::Win32HidPlatform win32;
  CountingPlatform platform(win32);
  const DWORD handlesBefore = ProcessHandles();
  {
    ModHIDCom link(platform);
    for (int attempt = 0; attempt < 3; ++attempt) {
      EXPECT_FALSE(link.FindReceiver());
      EXPECT_FALSE(link.LinkUp);
      EXPECT_EQ(link.DeviceHandle(), kNoHandle);
      EXPECT_EQ(link.ReadHandle(), kNoHandle);
    }
    // A poll step makes no exchange without the receiver.
    EXPECT_FALSE(ReadSensor(link, 1));
  }
  EXPECT_TRUE(platform.openFiles.empty());
  EXPECT_TRUE(platform.openEvents.empty());
  EXPECT_TRUE(platform.openLists.empty());
  EXPECT_TRUE(platform.livePreparsed.empty());
  EXPECT_EQ(ProcessHandles(), handlesBefore);

  // The search did look at devices: each one was opened and asked who it is.
  ASSERT_FALSE(platform.paths.empty());
  ASSERT_FALSE(platform.attributesSeen.empty());
  for (const HidAttributes& attributes : platform.attributesSeen) {
    EXPECT_FALSE(attributes.VendorID == kReceiverVendorId && attributes.ProductID == kReceiverProductId);
  }
}

std::wstring ModuleFile(HMODULE module) {
  wchar_t path[MAX_PATH];
  return std::wstring(path, GetModuleFileNameW(module, path, MAX_PATH));
}

// Neither library is linked: they come from the system folder when the link
// first searches, and go with the platform object.
TEST(Win32HidLibraries, are_loaded_from_the_system_folder_at_the_first_search_and_released_with_the_platform) {
  ASSERT_EQ(GetModuleHandleW(L"hid.dll"), nullptr) << "hid.dll is loaded before any platform object exists";
  wchar_t system[MAX_PATH];
  const std::wstring systemFolder(system, GetSystemDirectoryW(system, MAX_PATH));
  {
    win::Win32HidPlatform platform;
    ModHIDCom link(platform);
    EXPECT_EQ(GetModuleHandleW(L"hid.dll"), nullptr) << "loaded before the first search";
    EXPECT_FALSE(link.FindReceiver());
    for (const wchar_t* name : {L"hid.dll", L"setupapi.dll"}) {
      const HMODULE module = GetModuleHandleW(name);
      ASSERT_NE(module, nullptr) << win::Narrow(name) << " was not loaded by the search";
      const std::wstring expected = systemFolder + L"\\" + name;
      EXPECT_EQ(lstrcmpiW(ModuleFile(module).c_str(), expected.c_str()), 0) << win::Narrow(ModuleFile(module));
    }
  }
  EXPECT_EQ(GetModuleHandleW(L"hid.dll"), nullptr) << "still loaded after the platform object went";
}

// A system without either library, or with one that lacks an entry point the
// link calls, has no receiver to find, and the search says so.
TEST(Win32HidLibraries, a_library_or_entry_point_that_cannot_be_had_leaves_no_receiver_found) {
  const struct {
    const char* name;
    const wchar_t* hid;
    const wchar_t* setupapi;
  } rows[] = {
      {"no hid.dll", L"ventiq-missing-hid.dll", L"setupapi.dll"},
      {"no setupapi.dll", L"hid.dll", L"ventiq-missing-setupapi.dll"},
      {"no HID entry points", L"kernel32.dll", L"setupapi.dll"},
      {"no device-setup entry points", L"hid.dll", L"kernel32.dll"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    win::Win32HidPlatform platform{win::HidLibraries(row.hid, row.setupapi)};
    EXPECT_EQ(platform.GetPresentHidInterfaces(), kNoHandle);
    ModHIDCom link(platform);
    EXPECT_FALSE(link.FindReceiver());
    EXPECT_FALSE(link.LinkUp);
    EXPECT_EQ(link.DeviceHandle(), kNoHandle);
  }
}

TEST(Win32HidLink, record_sizes_are_the_platforms_own) {
#if defined(_WIN64)
  EXPECT_EQ(sizeof(SP_DEVICE_INTERFACE_DATA), 32u);
  EXPECT_EQ(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A), 8u);
#else
  EXPECT_EQ(sizeof(SP_DEVICE_INTERFACE_DATA), 28u);
  EXPECT_EQ(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A), 5u);
#endif
  EXPECT_EQ(sizeof(HIDD_ATTRIBUTES), 12u);
}

// A pipe that stands in for a receiver, opened for the link's overlapped
// reads through the platform's own calls; everything is closed at its end.
struct PipeDevice {
  explicit PipeDevice(const std::string& name)
      : server(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 64, 64,
                                0, nullptr)) {
    if (server.Get() == INVALID_HANDLE_VALUE) return;
    client = platform.OpenDevice(name, true);
    event = platform.CreateReadEvent();
    if (event != kNoHandle) platform.SetReadOverlapped(event);
  }
  ~PipeDevice() {
    if (client != kNoHandle) platform.CloseHandle(client);
    if (event != kNoHandle) platform.CloseHandle(event);
  }
  PipeDevice(const PipeDevice&) = delete;
  PipeDevice& operator=(const PipeDevice&) = delete;
  bool Ready() const { return server.Get() != INVALID_HANDLE_VALUE && client != kNoHandle && event != kNoHandle; }

  win::UniqueHandle server;
  win::Win32HidPlatform platform;
  NativeHandle client = kNoHandle;
  NativeHandle event = kNoHandle;
};

TEST(Win32HidLink, a_read_on_a_file_that_never_answers_times_out_and_is_cancelled) {
  // A pipe stands in for a device that stays silent: the overlapped read, the
  // 1000 ms wait and the cancel are the platform's own.
  const std::string name = "\\\\.\\pipe\\ventiq-link-test-" + std::to_string(GetCurrentProcessId());
  PipeDevice device(name);
  ASSERT_TRUE(device.Ready());
  win::Win32HidPlatform& platform = device.platform;
  const HANDLE server = device.server.Get();
  const NativeHandle client = device.client;
  const NativeHandle event = device.event;

  std::vector<std::uint8_t> buffer(5, 0);
  platform.StartRead(client, buffer);
  const DWORD start = GetTickCount();
  EXPECT_EQ(platform.WaitForSingleObject(event, 1000), kWaitTimeout);
  EXPECT_GE(GetTickCount() - start, 900u);
  EXPECT_TRUE(platform.CancelRead(client, buffer));
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(5, 0));

  // After the cancel the record is free for the next read, which completes.
  platform.StartRead(client, buffer);
  DWORD written = 0;
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const std::uint8_t reply[5] = {0, 0x50, 0x41, 0x64, 0};
  if (!WriteFile(server, reply, 5, &written, &overlapped)) GetOverlappedResult(server, &overlapped, &written, TRUE);
  EXPECT_EQ(platform.WaitForSingleObject(event, 1000), kWaitObject0);
  EXPECT_TRUE(platform.ReadResult(client));
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{0, 0x50, 0x41, 0x64, 0}));

  CloseHandle(overlapped.hEvent);
}

// A device pulled out under a pending read ends the read with an error, which
// signals its event as a report would: the read's own result tells them apart.
TEST(Win32HidLink, a_read_that_ends_with_an_error_is_told_from_a_report) {
  const std::string name = "\\\\.\\pipe\\ventiq-broken-read-" + std::to_string(GetCurrentProcessId());
  PipeDevice device(name);
  ASSERT_TRUE(device.Ready());
  win::Win32HidPlatform& platform = device.platform;
  const HANDLE server = device.server.Get();
  const NativeHandle client = device.client;
  const NativeHandle event = device.event;

  std::vector<std::uint8_t> buffer(5, 0);
  platform.StartRead(client, buffer);
  // The other end goes away: the read ends now.
  DisconnectNamedPipe(server);
  EXPECT_EQ(platform.WaitForSingleObject(event, 1000), kWaitObject0);
  EXPECT_FALSE(platform.ReadResult(client));
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(5, 0));
}

// An output report that nobody takes: a pipe without an inbound buffer holds
// a write until the other end reads it. The write must come back, failed,
// after its limit, and the next one must work once the other end reads again.
TEST(Win32HidLink, a_write_that_nobody_takes_is_given_up_after_its_limit) {
  const std::string name = "\\\\.\\pipe\\ventiq-stalled-write-" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 64, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  win::Win32HidPlatform platform;
  NativeHandle client = platform.OpenDevice(name, true);
  ASSERT_NE(client, kNoHandle);
  const std::vector<std::uint8_t> report{0, 0x21, 0};

  bool sent = true;
  const HANDLE returned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread writer([&] {
    sent = platform.WriteReport(client, report);
    SetEvent(returned);
  });
  if (WaitForSingleObject(returned, 5000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the write still waits after 5 s";
    // Breaking the pipe ends the write, and with it the wait.
    DisconnectNamedPipe(server);
  }
  writer.join();
  EXPECT_FALSE(sent);

  // The other end takes reports again: the next write goes out whole.
  std::vector<std::uint8_t> received(16, 0);
  DWORD read = 0;
  std::thread reader([&] {
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!ReadFile(server, received.data(), static_cast<DWORD>(received.size()), nullptr, &overlapped) &&
        GetLastError() == ERROR_IO_PENDING && WaitForSingleObject(overlapped.hEvent, 5000) != WAIT_OBJECT_0) {
      CancelIo(server);
    }
    GetOverlappedResult(server, &overlapped, &read, TRUE);
    CloseHandle(overlapped.hEvent);
  });
  const bool second = platform.WriteReport(client, report);
  if (!second) DisconnectNamedPipe(server);
  reader.join();
  EXPECT_TRUE(second);
  EXPECT_EQ(std::vector<std::uint8_t>(received.begin(), received.begin() + read), report);

  platform.CloseHandle(client);
  CloseHandle(returned);
  CloseHandle(server);
}

// CancelIo ends only the calling thread's reads: a read that another thread
// started goes on after it, as a read does under a driver that does not honour
// the cancel. The wait for its end must not block the caller for ever.
TEST(Win32HidLink, a_read_that_goes_on_after_its_cancel_is_given_up_after_a_bounded_wait) {
  const std::string name = "\\\\.\\pipe\\ventiq-stuck-read-" + std::to_string(GetCurrentProcessId());
  // Two instances: one for the read that goes on, one for the next read.
  HANDLE servers[2];
  for (HANDLE& server : servers) {
    server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 2, 64, 64, 0,
                              nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
  }
  win::Win32HidPlatform platform;
  NativeHandle client = platform.OpenDevice(name, true);
  ASSERT_NE(client, kNoHandle);
  const NativeHandle event = platform.CreateReadEvent();
  platform.SetReadOverlapped(event);

  std::vector<std::uint8_t> buffer(5, 0);
  const HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const HANDLE mayEnd = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The thread that started a read must outlive the cancel: its end would end the read.
  std::thread starter([&] {
    platform.StartRead(client, buffer);
    SetEvent(started);
    WaitForSingleObject(mayEnd, INFINITE);
  });
  EXPECT_EQ(WaitForSingleObject(started, 5000), WAIT_OBJECT_0);

  bool ended = true;
  const HANDLE returned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const DWORD start = GetTickCount();
  std::thread canceller([&] {
    ended = platform.CancelRead(client, buffer);
    SetEvent(returned);
  });
  if (WaitForSingleObject(returned, 5000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "CancelRead still waits after 5 s";
    // Closing the handle ends the read, and with it the wait.
    platform.CloseHandle(std::exchange(client, kNoHandle));
  }
  canceller.join();
  const DWORD waited = GetTickCount() - start;
  EXPECT_FALSE(ended);
  EXPECT_LT(waited, 2000u);
  EXPECT_TRUE(buffer.empty()) << "the read's buffer was not taken";

  // The platform reads again at once, with a fresh event; the old record and
  // buffer stay with the old read.
  platform.CloseHandle(event);
  const NativeHandle freshEvent = platform.CreateReadEvent();
  platform.SetReadOverlapped(freshEvent);
  const NativeHandle second = platform.OpenDevice(name, true);
  EXPECT_NE(second, kNoHandle);
  if (second != kNoHandle) {
    std::vector<std::uint8_t> fresh(5, 0);
    platform.StartRead(second, fresh);
    EXPECT_EQ(platform.WaitForSingleObject(freshEvent, 50), kWaitTimeout);
    EXPECT_TRUE(platform.CancelRead(second, fresh));
    EXPECT_EQ(fresh.size(), 5u);
    platform.CloseHandle(second);
  }

  // Closing the handle ends the old read at last, into memory the platform kept for it.
  if (client != kNoHandle) platform.CloseHandle(client);
  SetEvent(mayEnd);
  starter.join();
  platform.CloseHandle(freshEvent);
  CloseHandle(started);
  CloseHandle(mayEnd);
  CloseHandle(returned);
  for (HANDLE server : servers) CloseHandle(server);
}

}  // namespace
}  // namespace ventiq
