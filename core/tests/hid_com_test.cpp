#include "core/hid_com.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/testing/fake_hid_platform.h"

namespace ventiq {
namespace {

using testing::FakeHidPlatform;
using Report = FakeHidPlatform::Report;

const std::string kReceiver = "\\\\?\\hid#vid_0000&pid_0001#receiver";

// Echoes each command byte back in byte 1, so that a reply tells which command it answers.
FakeHidPlatform::Responder Echo(std::uint32_t delay = 0) {
  return [delay](std::span<const std::uint8_t> report) -> std::optional<FakeHidPlatform::Reply> {
    return FakeHidPlatform::Reply{Report{0, report[1], 0x50, 0x64, 0}, delay};
  };
}

class HidLink : public ::testing::Test {
 protected:
  void Exchange(std::uint8_t command) {
    link.CommandBytes[0] = command;
    link.WriteReport();
    link.ReadReport();
  }

  FakeHidPlatform platform;
  ModHIDCom link{platform};
};

TEST_F(HidLink, no_interface_present_finds_nothing_and_leaves_nothing_open) {
  EXPECT_FALSE(link.FindReceiver());
  EXPECT_FALSE(link.LinkUp);
  EXPECT_EQ(platform.OpenFileHandles(), 0);
  EXPECT_EQ(platform.OpenDeviceLists(), 0);
  EXPECT_EQ(platform.EventsCreated(), 0);
}

TEST_F(HidLink, interfaces_before_the_receiver_are_opened_queried_and_closed) {
  platform.AddDevice("mouse", 0x046D, 0xC077);
  platform.AddDevice("keyboard", 0x0000, 0x0002);
  platform.AddReceiver(kReceiver).respond = Echo();

  ASSERT_TRUE(link.FindReceiver());
  EXPECT_TRUE(link.LinkUp);
  EXPECT_EQ(link.DevicePath(), kReceiver);
  EXPECT_EQ(platform.Log(), (std::vector<std::string>{
                                "open overlapped mouse", "attributes mouse", "close overlapped mouse",
                                "open overlapped keyboard", "attributes keyboard", "close overlapped keyboard",
                                "open overlapped " + kReceiver, "attributes " + kReceiver,
                                "open overlapped " + kReceiver}));
  EXPECT_EQ(platform.OpenFileHandles(kReceiver), 2);
  EXPECT_EQ(platform.OpenFileHandles(), 2);
  EXPECT_EQ(platform.OpenDeviceLists(), 0);
  EXPECT_EQ(platform.LivePreparsedData(), 0);  // freed right after the capabilities query
  EXPECT_NE(link.DeviceHandle(), kNoHandle);
  EXPECT_NE(link.ReadHandle(), kNoHandle);
  EXPECT_NE(link.ReadEvent(), kNoHandle);
  EXPECT_EQ(link.Capabilities().InputReportByteLength, 5);
  EXPECT_EQ(link.Capabilities().OutputReportByteLength, 3);
}

TEST_F(HidLink, the_first_receiver_in_enumeration_order_wins) {
  platform.AddReceiver("first");
  platform.AddReceiver("second");
  ASSERT_TRUE(link.FindReceiver());
  EXPECT_EQ(link.DevicePath(), "first");
  EXPECT_EQ(platform.OpenFileHandles("second"), 0);
  for (const std::string& entry : platform.Log()) EXPECT_EQ(entry.find("second"), std::string::npos) << entry;
}

TEST_F(HidLink, devices_that_cannot_be_opened_or_queried_never_match) {
  const struct {
    const char* name;
    bool canOpen;
    bool attributesFail;
  } rows[] = {
      {"attributes query fails", true, true},  // a zero vendor ID would otherwise look like the receiver's
      {"cannot be opened", false, false},
  };
  for (const auto& row : rows) {
    FakeHidPlatform fake;
    auto& lookalike = fake.AddDevice("lookalike", 0x0000, 0x0001);
    lookalike.canOpen = row.canOpen;
    lookalike.attributesFail = row.attributesFail;
    ModHIDCom probe(fake);
    EXPECT_FALSE(probe.FindReceiver()) << row.name;
    EXPECT_FALSE(probe.LinkUp) << row.name;
    EXPECT_EQ(fake.OpenFileHandles(), 0) << row.name;

    fake.AddReceiver("behind it");
    EXPECT_TRUE(probe.FindReceiver()) << row.name;
    EXPECT_EQ(probe.DevicePath(), "behind it") << row.name;
  }
}

TEST_F(HidLink, output_reports_carry_report_id_command_and_zeros) {
  const struct {
    std::uint16_t length;
    Report expected;
  } rows[] = {
      {3, {0, 35, 0}},
      {2, {0, 35}},
      {5, {0, 35, 0, 0, 0}},  // past the command area: zeros
      {1, {0}},
      {0, {}},
  };
  for (const auto& row : rows) {
    FakeHidPlatform fake;
    fake.AddReceiver("r").outputReportLength = row.length;
    ModHIDCom probe(fake);
    ASSERT_TRUE(probe.FindReceiver());
    probe.CommandBytes[0] = 35;
    probe.WriteReport();
    ASSERT_EQ(fake.device("r").written.size(), 1u);
    EXPECT_EQ(fake.device("r").written[0], row.expected) << "length " << row.length;
  }
}

TEST_F(HidLink, a_reply_arrives_on_the_fresh_read_handle) {
  platform.AddReceiver(kReceiver).respond = Echo();
  ASSERT_TRUE(link.FindReceiver());
  const NativeHandle before = link.ReadHandle();
  Exchange(33);
  EXPECT_TRUE(link.LinkUp);
  EXPECT_NE(link.ReadHandle(), before);
  EXPECT_EQ(link.ReplyBytes(), (std::vector<std::uint8_t>{0, 33, 0x50, 0x64, 0}));
  EXPECT_EQ(platform.OpenFileHandles(kReceiver), 2);
}

TEST_F(HidLink, a_stale_reply_is_dropped_by_the_next_write) {
  platform.AddReceiver(kReceiver).respond = Echo();
  ASSERT_TRUE(link.FindReceiver());
  link.CommandBytes[0] = 4;  // answered, never read
  link.WriteReport();
  Exchange(16);
  EXPECT_EQ(link.ReplyBytes()[1], 16);
}

TEST_F(HidLink, a_reply_later_than_1000_ms_takes_the_link_down) {
  platform.AddReceiver(kReceiver).respond = Echo(1500);
  ASSERT_TRUE(link.FindReceiver());
  const std::uint64_t start = platform.Now();
  Exchange(33);
  EXPECT_EQ(platform.Now() - start, 1000u);
  EXPECT_EQ(platform.WaitTimeouts(), std::vector<std::uint32_t>{1000});
  EXPECT_FALSE(link.LinkUp);
  EXPECT_EQ(link.ReplyBytes(), std::vector<std::uint8_t>(5, 0));
  EXPECT_EQ(platform.OpenFileHandles(), 0);
  EXPECT_EQ(platform.PendingReads(), 0);

  platform.AdvanceTime(1000);  // the late reply finds no handle to land on
  ASSERT_TRUE(link.FindReceiver());
  platform.device(kReceiver).respond = Echo();
  Exchange(34);
  EXPECT_EQ(link.ReplyBytes()[1], 34);
}

TEST_F(HidLink, a_receiver_unplugged_while_a_reply_is_awaited_times_out) {
  auto& receiver = platform.AddReceiver(kReceiver);
  receiver.respond = [&receiver](std::span<const std::uint8_t>) -> std::optional<FakeHidPlatform::Reply> {
    receiver.present = false;
    return std::nullopt;
  };
  ASSERT_TRUE(link.FindReceiver());
  const std::uint64_t start = platform.Now();
  Exchange(33);
  EXPECT_EQ(platform.Now() - start, 1000u);
  EXPECT_FALSE(link.LinkUp);
  EXPECT_EQ(link.ReplyBytes(), std::vector<std::uint8_t>(5, 0));
  EXPECT_EQ(platform.OpenFileHandles(), 0);
  EXPECT_FALSE(link.FindReceiver());  // the caller's next step searches again

  receiver.present = true;
  receiver.respond = Echo();
  ASSERT_TRUE(link.FindReceiver());
  Exchange(35);
  EXPECT_EQ(link.ReplyBytes()[1], 35);
}

// On real HID the pending read ends at once, with an error, when the receiver
// is pulled out: its signalled event is no reply.
TEST_F(HidLink, a_read_that_ends_with_an_error_takes_the_link_down_at_once) {
  auto& receiver = platform.AddReceiver(kReceiver);
  receiver.respond = Echo(600);
  ASSERT_TRUE(link.FindReceiver());
  Exchange(33);
  ASSERT_TRUE(link.LinkUp);
  ASSERT_EQ(link.ReplyBytes()[1], 33);

  platform.PullOutAfter(kReceiver, 250);
  const std::uint64_t start = platform.Now();
  Exchange(34);
  EXPECT_EQ(platform.Now() - start, 250u) << "the failed read ends the wait";
  EXPECT_FALSE(link.LinkUp);
  EXPECT_EQ(link.ReplyBytes(), std::vector<std::uint8_t>(5, 0));
  EXPECT_EQ(link.DeviceHandle(), kNoHandle);
  EXPECT_EQ(link.ReadHandle(), kNoHandle);
  EXPECT_EQ(platform.OpenFileHandles(), 0);
  EXPECT_EQ(platform.PendingReads(), 0);
  EXPECT_FALSE(link.FindReceiver());

  receiver.present = true;
  ASSERT_TRUE(link.FindReceiver());
  Exchange(35);
  EXPECT_TRUE(link.LinkUp);
  EXPECT_EQ(link.ReplyBytes()[1], 35);
  EXPECT_EQ(platform.EventsCreated(), 1);
}

// A receiver that stops taking output reports: the write is given up after
// its limit, and the link goes down without a read.
TEST_F(HidLink, a_report_that_the_receiver_does_not_take_takes_the_link_down_after_the_write_limit) {
  auto& receiver = platform.AddReceiver(kReceiver);
  receiver.respond = Echo();
  ASSERT_TRUE(link.FindReceiver());
  receiver.takesOutput = false;
  const std::size_t waitsBefore = platform.WaitTimeouts().size();
  const std::uint64_t start = platform.Now();
  Exchange(33);
  EXPECT_EQ(platform.Now() - start, 1000u);
  EXPECT_EQ(platform.WaitTimeouts().size(), waitsBefore) << "a read after the failed write";
  EXPECT_FALSE(link.LinkUp);
  EXPECT_EQ(link.ReplyBytes(), std::vector<std::uint8_t>(5, 0));
  EXPECT_EQ(platform.OpenFileHandles(), 0);
  EXPECT_TRUE(receiver.written.empty());

  receiver.takesOutput = true;
  ASSERT_TRUE(link.FindReceiver());
  Exchange(36);
  EXPECT_EQ(link.ReplyBytes()[1], 36);
}

TEST_F(HidLink, a_receiver_unplugged_between_exchanges_goes_down_at_the_reopen) {
  auto& receiver = platform.AddReceiver(kReceiver);
  receiver.respond = Echo();
  ASSERT_TRUE(link.FindReceiver());
  receiver.present = false;
  const std::uint64_t start = platform.Now();
  Exchange(33);
  EXPECT_FALSE(link.LinkUp);
  EXPECT_EQ(link.ReplyBytes(), std::vector<std::uint8_t>(5, 0));
  EXPECT_EQ(platform.OpenFileHandles(), 0);
  EXPECT_EQ(platform.Now(), start);  // nothing to wait for without a read handle
  EXPECT_TRUE(receiver.written.empty());
}

TEST_F(HidLink, the_read_event_is_created_once_over_many_link_changes) {
  platform.AddReceiver(kReceiver);  // answers nothing
  for (int change = 0; change < 10; ++change) {
    ASSERT_TRUE(link.FindReceiver());
    Exchange(33);  // times out: link down
    EXPECT_FALSE(link.LinkUp);
  }
  EXPECT_EQ(platform.EventsCreated(), 1);
  EXPECT_EQ(platform.OpenEvents(), 1);
}

TEST_F(HidLink, a_failed_wait_cancels_the_read_and_the_next_search_reopens_cleanly) {
  platform.AddReceiver(kReceiver).respond = Echo(300);
  ASSERT_TRUE(link.FindReceiver());
  platform.FailNextWaits(1);
  Exchange(33);
  EXPECT_FALSE(link.LinkUp);
  EXPECT_EQ(link.ReplyBytes(), std::vector<std::uint8_t>(5, 0));
  EXPECT_EQ(platform.PendingReads(), 0);  // nothing may land in the buffer any more
  EXPECT_EQ(platform.OpenFileHandles(kReceiver), 2);  // the handles stay open until the next search

  platform.AdvanceTime(1000);
  EXPECT_EQ(link.ReplyBytes(), std::vector<std::uint8_t>(5, 0));
  ASSERT_TRUE(link.FindReceiver());
  EXPECT_EQ(platform.OpenFileHandles(kReceiver), 2);
  Exchange(36);
  EXPECT_EQ(link.ReplyBytes()[1], 36);
}

// A driver that does not honour the cancel: the wait for the read's end is
// bounded, and the read's buffer, overlapped record and event are never used again.
TEST_F(HidLink, a_read_that_goes_on_after_its_cancel_takes_the_link_down_and_is_never_reused) {
  const struct {
    const char* name;
    bool waitFails;  // else the reply never comes and the wait times out
    std::uint64_t waited;
  } rows[] = {
      {"time-out", false, 1000 + kCancelWaitMilliseconds},
      {"failed wait", true, kCancelWaitMilliseconds},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeHidPlatform fake;
    auto& receiver = fake.AddReceiver(kReceiver);
    receiver.cancelEndsReads = false;
    ModHIDCom stuck(fake);
    ASSERT_TRUE(stuck.FindReceiver());
    if (row.waitFails) fake.FailNextWaits(1);
    const std::uint64_t start = fake.Now();
    stuck.CommandBytes[0] = 33;
    stuck.WriteReport();
    stuck.ReadReport();
    EXPECT_EQ(fake.Now() - start, row.waited);
    EXPECT_FALSE(stuck.LinkUp);
    EXPECT_EQ(stuck.ReplyBytes(), std::vector<std::uint8_t>(5, 0));
    EXPECT_EQ(fake.StuckReads(), 1);
    EXPECT_EQ(fake.OpenFileHandles(), 0);
    EXPECT_EQ(fake.OpenEvents(), 0) << "the event that the read will set at its end is still in use";

    receiver.cancelEndsReads = true;
    receiver.respond = Echo();
    ASSERT_TRUE(stuck.FindReceiver());
    EXPECT_EQ(fake.EventsCreated(), 2);
    stuck.CommandBytes[0] = 34;
    stuck.WriteReport();
    fake.EndStuckReads(Report{0, 99, 99, 99, 99});  // at last, into its own buffer
    stuck.ReadReport();
    EXPECT_EQ(stuck.ReplyBytes(), (Report{0, 34, 0x50, 0x64, 0}));
    stuck.CommandBytes[0] = 35;
    stuck.WriteReport();
    stuck.ReadReport();
    EXPECT_EQ(stuck.ReplyBytes(), (Report{0, 35, 0x50, 0x64, 0}));
  }
}

TEST_F(HidLink, an_identified_receiver_that_cannot_be_opened_for_reading_leaves_the_link_down) {
  platform.AddReceiver(kReceiver);
  platform.FailOverlappedOpens(kReceiver, true);
  EXPECT_FALSE(link.FindReceiver());
  EXPECT_FALSE(link.LinkUp);
  EXPECT_EQ(platform.OpenFileHandles(), 0);

  // Nor when the reopen before a write fails.
  platform.FailOverlappedOpens(kReceiver, false);
  ASSERT_TRUE(link.FindReceiver());
  platform.FailOverlappedOpens(kReceiver, true);
  Exchange(33);
  EXPECT_FALSE(link.LinkUp);
  EXPECT_EQ(platform.OpenFileHandles(), 0);
  EXPECT_TRUE(platform.device(kReceiver).written.empty());
}

// A write that fails gets no answer, and a learn or cancel command none that
// would tell: the link goes down at once instead of after a time-out, or never.
TEST_F(HidLink, a_report_that_cannot_be_sent_takes_the_link_down_at_once) {
  platform.AddReceiver(kReceiver).respond = Echo();
  ASSERT_TRUE(link.FindReceiver());
  platform.FailCall(3);  // the cancel of the old read, the fresh read handle, then the write
  const std::uint64_t start = platform.Now();
  Exchange(33);
  ASSERT_EQ(platform.FailedCall(), "WriteReport");
  EXPECT_FALSE(link.LinkUp);
  EXPECT_EQ(link.ReplyBytes(), std::vector<std::uint8_t>(5, 0));
  EXPECT_EQ(platform.OpenFileHandles(), 0);
  EXPECT_EQ(platform.Now(), start);
  EXPECT_TRUE(platform.device(kReceiver).written.empty());
}

TEST_F(HidLink, without_a_read_event_the_link_stays_down) {
  platform.AddReceiver(kReceiver);
  platform.FailReadEventCreation(true);
  EXPECT_FALSE(link.FindReceiver());
  EXPECT_EQ(platform.OpenFileHandles(), 0);
  platform.FailReadEventCreation(false);
  EXPECT_TRUE(link.FindReceiver());
}

TEST_F(HidLink, a_receiver_whose_report_lengths_cannot_be_read_is_not_found) {
  platform.AddReceiver(kReceiver).respond = Echo();
  for (const char* failing : {"GetPreparsedData", "GetCaps"}) {
    platform.FailCall(failing == std::string("GetCaps") ? 6 : 5);
    EXPECT_FALSE(link.FindReceiver()) << failing;
    EXPECT_EQ(platform.FailedCall(), failing);
    EXPECT_FALSE(link.LinkUp);
    EXPECT_EQ(platform.OpenFileHandles(), 0);
    EXPECT_EQ(platform.LivePreparsedData(), 0);
  }
  ASSERT_TRUE(link.FindReceiver());
  Exchange(33);
  EXPECT_EQ(link.ReplyBytes()[1], 33);
}

TEST_F(HidLink, reply_bytes_cover_five_bytes_whatever_the_input_report_length) {
  const struct {
    std::uint16_t length;
    std::vector<std::uint8_t> expected;
  } rows[] = {
      {3, {0, 33, 0x50, 0, 0}},  // past a short report: zeros
      {5, {0, 33, 0x50, 0x64, 0}},
      {8, {0, 33, 0x50, 0x64, 0, 0, 0, 0}},
  };
  for (const auto& row : rows) {
    FakeHidPlatform fake;
    auto& receiver = fake.AddReceiver("r");
    receiver.inputReportLength = row.length;
    receiver.respond = Echo();
    ModHIDCom probe(fake);
    ASSERT_TRUE(probe.FindReceiver());
    probe.CommandBytes[0] = 33;
    probe.WriteReport();
    probe.ReadReport();
    EXPECT_EQ(probe.ReplyBytes(), row.expected) << "length " << row.length;
  }
}

TEST_F(HidLink, close_receiver_closes_the_write_handle_then_the_read_handle) {
  platform.AddReceiver(kReceiver);
  ASSERT_TRUE(link.FindReceiver());
  const std::vector<NativeHandle> inOrder{link.DeviceHandle(), link.ReadHandle()};
  platform.ClearLog();
  link.CloseReceiver();
  EXPECT_EQ(platform.ClosedFiles(), inOrder);
  EXPECT_EQ(link.DeviceHandle(), kNoHandle);
  EXPECT_EQ(link.ReadHandle(), kNoHandle);
  link.CloseReceiver();  // closing none does nothing
  EXPECT_EQ(platform.OpenFileHandles(), 0);
}

TEST_F(HidLink, destroying_the_link_releases_every_handle) {
  {
    FakeHidPlatform fake;
    fake.AddReceiver("r");
    {
      ModHIDCom scoped(fake);
      ASSERT_TRUE(scoped.FindReceiver());
    }
    EXPECT_EQ(fake.OpenFileHandles(), 0);
    EXPECT_EQ(fake.OpenEvents(), 0);
  }
}

}  // namespace
}  // namespace ventiq
