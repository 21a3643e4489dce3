/*
 * Tests the receiver protocol against FakeHidPlatform and a ReceiverModel that answers the written
 * reports. DecodeSensorReply turns a reply into a SensorReading or nothing, and LearningGoesOn
 * reads byte 1 of a status reply. ReadSensor, LearnSensor, QueryLearningStatus and CancelLearning
 * each write one output report through a ModHIDCom link, finding the receiver first while the link
 * is down. Replies are waited for only after reading a sensor or querying the learning status, and
 * the link's ReplyBytes keeps the last reply for decoding.
 */
#include "core/receiver_protocol.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/testing/fake_hid_platform.h"

namespace ventiq {
namespace {

using testing::FakeHidPlatform;
using testing::ReceiverModel;
using Report = FakeHidPlatform::Report;

TEST(ReceiverProtocol, read_sensor_replies_decode_byte_by_byte) {
  const struct {
    Report reply;
    std::optional<SensorReading> expected;
  } rows[] = {
      {{0x00, 0x28, 0x50, 0xE4, 0xFF}, SensorReading{40, 80, 100}},  // 0 kPa, 40 degrees, bit 7 dropped, byte 4 ignored
      {{0, 39, 80, 100, 0}, std::nullopt},                            // below 0 kPa: no reading
      {{0, 0, 0, 0, 0}, std::nullopt},                                // what a failed read leaves
      {{0, 255, 80, 100, 0}, SensorReading{255, 80, 100}},            // no pressure reading, the rest taken
      {{0, 140, 255, 50, 0}, SensorReading{140, 255, 50}},
      {{0, 140, 65, 0xFF, 0}, SensorReading{140, 65, 0}},             // battery byte 255: none
      {{0, 140, 65, 0xFE, 0}, SensorReading{140, 65, 126}},
      {{0, 140, 65, 0x7F, 0}, SensorReading{140, 65, 127}},
      {{0, 140, 65, 0x85, 0}, SensorReading{140, 65, 5}},
      {{0, 140}, SensorReading{140, 0, 0}},                           // short: zeros past its end
      {{}, std::nullopt},
  };
  // Byte 1 is pressure, byte 2 temperature and byte 3 battery with bit 7 dropped and 0xFF meaning
  // none; a pressure byte below 40 gives no reading, while 255 still does, and a short or empty
  // reply counts as zeros past its end.
  for (const auto& row : rows) {
    const std::optional<SensorReading> decoded = DecodeSensorReply(row.reply);
    // ASSERT ends the test at a mismatch, so an empty optional is never dereferenced.
    ASSERT_EQ(decoded.has_value(), row.expected.has_value()) << ::testing::PrintToString(row.reply);
    if (!decoded) continue;
    EXPECT_EQ(decoded->RawPressure, row.expected->RawPressure);
    EXPECT_EQ(decoded->RawTemperature, row.expected->RawTemperature);
    EXPECT_EQ(decoded->BatteryLevel, row.expected->BatteryLevel);
  }
}

TEST(ReceiverProtocol, learning_goes_on_while_byte_1_names_the_learned_slot) {
  EXPECT_TRUE(LearningGoesOn(Report{0, 4, 0, 0, 0}, 4));
  EXPECT_FALSE(LearningGoesOn(Report{0, 0, 0, 0, 0}, 4));
  EXPECT_FALSE(LearningGoesOn(Report{0, 3, 0, 0, 0}, 4));
  EXPECT_FALSE(LearningGoesOn(Report{0, 0xFF, 0, 0, 0}, 4));
  // Report(5, 0) is five zero bytes, whose byte 1 names no slot from 1 to 5.
  for (int slot = 1; slot <= 5; ++slot) EXPECT_FALSE(LearningGoesOn(Report(5, 0), slot));
}

class Exchanges : public ::testing::Test {
 protected:
  // Wires the model's answers into the fake receiver, so each written report gets the model's
  // reply.
  void SetUp() override { receiver.respond = model.Responder(); }

  FakeHidPlatform platform;
  ReceiverModel model;
  // Member order matters: platform must exist before AddReceiver, and link is built on it
  // afterwards.
  FakeHidPlatform::Device& receiver = platform.AddReceiver("receiver");
  ModHIDCom link{platform};
};

TEST_F(Exchanges, each_command_goes_out_as_its_byte_and_only_replies_are_read) {
  model.slot(3) = {0x50, 0x41, 0xE4};
  model.learning = 0;

  ASSERT_TRUE(ReadSensor(link, 3));  // opens the link first
  EXPECT_TRUE(link.LinkUp);
  // The reply starts with report ID 0, then the slot's three bytes and a trailing zero.
  EXPECT_EQ(link.ReplyBytes(), (std::vector<std::uint8_t>{0, 0x50, 0x41, 0xE4, 0}));

  ASSERT_TRUE(LearnSensor(link, 4));
  ASSERT_TRUE(QueryLearningStatus(link));
  EXPECT_TRUE(LearningGoesOn(link.ReplyBytes(), 4));
  ASSERT_TRUE(CancelLearning(link));
  ASSERT_TRUE(QueryLearningStatus(link));
  EXPECT_FALSE(LearningGoesOn(link.ReplyBytes(), 4));

  // Each report is report ID 0, the command byte and padding to an output length of three: reading
  // slot n sends 32 + n, learning slot n sends n, 16 queries the status and 0 cancels.
  EXPECT_EQ(receiver.written, (std::vector<Report>{{0, 35, 0}, {0, 4, 0}, {0, 16, 0}, {0, 0, 0}, {0, 16, 0}}));
  EXPECT_EQ(platform.WaitTimeouts().size(), 3u);  // read sensor and the two status queries
}

TEST_F(Exchanges, a_two_byte_output_report_is_report_id_and_command) {
  receiver.outputReportLength = 2;
  ASSERT_TRUE(ReadSensor(link, 1));
  ASSERT_TRUE(CancelLearning(link));
  // With an output length of 2 the padding byte goes: 33 reads slot 1, 0 cancels.
  EXPECT_EQ(receiver.written, (std::vector<Report>{{0, 33}, {0, 0}}));
}

TEST_F(Exchanges, no_exchange_is_made_while_the_receiver_cannot_be_found) {
  receiver.present = false;
  // Each command fails before writing while the search finds nothing, and no reply is waited for.
  EXPECT_FALSE(ReadSensor(link, 1));
  EXPECT_FALSE(LearnSensor(link, 1));
  EXPECT_FALSE(QueryLearningStatus(link));
  EXPECT_FALSE(CancelLearning(link));
  EXPECT_FALSE(link.LinkUp);
  EXPECT_TRUE(platform.WaitTimeouts().empty());

  receiver.present = true;
  EXPECT_TRUE(ReadSensor(link, 1));
  // Once the receiver is present, the next command finds it and writes one report.
  EXPECT_EQ(receiver.written.size(), 1u);
}

TEST_F(Exchanges, sensor_numbers_outside_the_receivers_slots_send_nothing) {
  // Only slots 1 to 5 are sent; 0 and below, and 6 and above, are refused before any search.
  for (const std::int32_t sensor : {0, -1, 6, 223, 224, 32767, -32768}) {
    EXPECT_FALSE(ReadSensor(link, sensor)) << sensor;
    EXPECT_FALSE(LearnSensor(link, sensor)) << sensor;
  }
  EXPECT_TRUE(receiver.written.empty());
  EXPECT_FALSE(link.LinkUp);  // not even the search
}

TEST_F(Exchanges, a_silent_receiver_reads_as_zeros_with_the_link_down) {
  model.silent = true;
  // The command itself succeeds; the missing reply is what drops the link.
  ASSERT_TRUE(ReadSensor(link, 2));
  EXPECT_FALSE(link.LinkUp);
  EXPECT_FALSE(DecodeSensorReply(link.ReplyBytes()).has_value());
  ASSERT_TRUE(QueryLearningStatus(link));  // searches again, and ends learning the same way
  EXPECT_FALSE(LearningGoesOn(link.ReplyBytes(), 2));
}

}  // namespace
}  // namespace ventiq
