#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/hid_com.h"

namespace ventiq {

// Command bytes; N is a receiver slot, 1 to 5.
inline constexpr std::uint8_t kCancelLearningCommand = 0;   // no reply read
inline constexpr std::uint8_t kLearningStatusCommand = 16;  // reply read
inline constexpr std::uint8_t kReadSensorOffset = 32;       // N + 32, reply read; learn is N itself
inline constexpr std::uint8_t kLowestReading = 40;          // 0 kPa: below it a reply is no reading

// The receiver has five slots. A hand-edited sensor number outside them is no
// sensor: its command byte would be undefined and could change the receiver's state.
constexpr bool IsReceiverSlot(std::int32_t sensorNumber) { return sensorNumber >= 1 && sensorNumber <= 5; }

struct SensorReading {
  std::uint8_t RawPressure;     // 255: no reading
  std::uint8_t RawTemperature;  // 255: no reading
  std::uint8_t BatteryLevel;    // 0..127
};

// The low seven bits of the battery byte; 255 means none.
constexpr std::uint8_t BatteryLevel(std::uint8_t batteryByte) {
  return batteryByte == 255 ? 0 : static_cast<std::uint8_t>(batteryByte & 0x7F);
}

// A read-sensor reply: nullopt when byte 1 is below 40 (what a failed read's
// zeros give too); bytes 1 and 2 pass 255 through as no reading.
std::optional<SensorReading> DecodeSensorReply(std::span<const std::uint8_t> reply);

// A learning-status reply: true while byte 1 still names the slot being learned.
bool LearningGoesOn(std::span<const std::uint8_t> reply, std::int32_t learnedSensor);

// The four exchanges. Each first opens the link when it is down and makes no
// exchange while that fails; each returns whether an exchange was made. After
// the two with a reply, the caller reads link.ReplyBytes() and link.LinkUp
// (false: no reply came and the reply reads as zeros). A sensor number outside
// the receiver's slots makes no exchange.
bool ReadSensor(ModHIDCom& link, std::int32_t sensorNumber);
bool LearnSensor(ModHIDCom& link, std::int32_t sensorNumber);
bool QueryLearningStatus(ModHIDCom& link);
bool CancelLearning(ModHIDCom& link);

}  // namespace ventiq
