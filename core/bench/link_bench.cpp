// The receiver link's own cost per exchange: one reopen of the read handle, one
// write and one read. Against a platform whose calls do nothing the figure is
// the link's algorithm alone; against the platform model it includes the model.
#include <cstdio>
#include <cstring>

#include "core/hid_com.h"
#include "core/receiver_protocol.h"
#include "core/testing/fake_hid_platform.h"
#include "tests/support/bench.h"

namespace ventiq {
namespace {

// Every call succeeds at once; a read completes with a fixed reading.
class InstantPlatform final : public HidPlatform {
 public:
  NativeHandle GetPresentHidInterfaces() override { return 1; }
  std::optional<std::string> GetInterfacePath(NativeHandle, std::uint32_t index) override {
    if (index > 0) return std::nullopt;
    return std::string("\\\\?\\hid#vid_0000&pid_0001#7&2d0b55a4&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
  }
  void DestroyDeviceInfoList(NativeHandle) override {}
  NativeHandle OpenDevice(const std::string&, bool) override { return ++next_; }
  void GetAttributes(NativeHandle, HidAttributes& attributes) override { attributes = {0x0000, 0x0001}; }
  NativeHandle GetPreparsedData(NativeHandle) override { return 7; }
  std::optional<HidCaps> GetCaps(NativeHandle) override { return HidCaps{5, 3}; }
  void FreePreparsedData(NativeHandle) override {}
  NativeHandle CreateReadEvent() override { return 9; }
  void CloseHandle(NativeHandle) override {}
  bool WriteReport(NativeHandle, std::span<const std::uint8_t>) override { return true; }
  void SetReadOverlapped(NativeHandle) override {}
  void StartRead(NativeHandle, std::span<std::uint8_t> buffer) override {
    static const std::uint8_t reply[5] = {0, 140, 65, 100, 0};
    std::memcpy(buffer.data(), reply, std::min<std::size_t>(buffer.size(), 5));
  }
  std::uint32_t WaitForSingleObject(NativeHandle, std::uint32_t) override { return kWaitObject0; }
  void ResetEvent(NativeHandle) override {}
  bool ReadResult(NativeHandle) override { return true; }
  bool CancelRead(NativeHandle, std::vector<std::uint8_t>&) override { return true; }

 private:
  NativeHandle next_ = 100;
};

}  // namespace
}  // namespace ventiq

int main() {
  using namespace ventiq;
  std::printf("Receiver link, cost of one read-sensor exchange (median of 5 rounds, then the lowest and highest)\n");
  {
    InstantPlatform platform;
    ModHIDCom link(platform);
    bench::Print("link algorithm alone (instant platform)", bench::NanosecondsPerCall([&] {
                   ReadSensor(link, 1);
                   if (!DecodeSensorReply(link.ReplyBytes())) std::abort();
                 }));
    bench::Print("FindReceiver, one interface (instant platform)",
                 bench::NanosecondsPerCall([&] { link.FindReceiver(); }));
  }
  {
    testing::FakeHidPlatform platform;
    testing::ReceiverModel model;
    model.slot(1) = {140, 65, 100};
    platform.AddReceiver().respond = model.Responder();
    ModHIDCom link(platform);
    bench::Print("link with the platform model and a receiver", bench::NanosecondsPerCall(
                                                                     [&] {
                                                                       ReadSensor(link, 1);
                                                                       model.commands.clear();
                                                                       platform.device(link.DevicePath()).written.clear();
                                                                       platform.ClearLog();
                                                                     },
                                                                     100));
  }
  return 0;
}
