#include "core/hid_platform.h"

namespace ventiq {
namespace {

// Off Windows the deliverables do not run; the logic is tested against the
// model of the platform. This stand-in presents no HID interface at all.
class NoHidPlatform final : public HidPlatform {
 public:
  NativeHandle GetPresentHidInterfaces() override { return 1; }
  std::optional<std::string> GetInterfacePath(NativeHandle, std::uint32_t) override { return std::nullopt; }
  void DestroyDeviceInfoList(NativeHandle) override {}
  NativeHandle OpenDevice(const std::string&, bool) override { return kNoHandle; }
  void GetAttributes(NativeHandle, HidAttributes&) override {}
  NativeHandle GetPreparsedData(NativeHandle) override { return kNoHandle; }
  std::optional<HidCaps> GetCaps(NativeHandle) override { return std::nullopt; }
  void FreePreparsedData(NativeHandle) override {}
  NativeHandle CreateReadEvent() override { return kNoHandle; }
  void CloseHandle(NativeHandle) override {}
  bool WriteReport(NativeHandle, std::span<const std::uint8_t>) override { return false; }
  void SetReadOverlapped(NativeHandle) override {}
  void StartRead(NativeHandle, std::span<std::uint8_t>) override {}
  std::uint32_t WaitForSingleObject(NativeHandle, std::uint32_t) override { return kWaitFailed; }
  void ResetEvent(NativeHandle) override {}
  bool ReadResult(NativeHandle) override { return false; }
  bool CancelRead(NativeHandle, std::vector<std::uint8_t>&) override { return true; }
};

}  // namespace

std::unique_ptr<HidPlatform> SystemHidPlatform() { return std::make_unique<NoHidPlatform>(); }

}  // namespace ventiq
