#include "core/receiver_protocol.h"

namespace ventiq {
namespace {

bool Exchange(ModHIDCom& link, std::uint8_t command, bool readReply) {
  if (!link.LinkUp) link.LinkUp = link.FindReceiver();
  if (!link.LinkUp) return false;
  link.CommandBytes[0] = command;
  link.WriteReport();
  if (readReply) link.ReadReport();
  return true;
}

}  // namespace

std::optional<SensorReading> DecodeSensorReply(std::span<const std::uint8_t> reply) {
  const auto byte = [&](std::size_t index) -> std::uint8_t { return index < reply.size() ? reply[index] : 0; };
  if (byte(1) < kLowestReading) return std::nullopt;
  return SensorReading{byte(1), byte(2), BatteryLevel(byte(3))};
}

bool LearningGoesOn(std::span<const std::uint8_t> reply, std::int32_t learnedSensor) {
  return reply.size() > 1 && reply[1] == learnedSensor;
}

bool ReadSensor(ModHIDCom& link, std::int32_t sensorNumber) {
  if (!IsReceiverSlot(sensorNumber)) return false;
  return Exchange(link, static_cast<std::uint8_t>(sensorNumber + kReadSensorOffset), true);
}

bool LearnSensor(ModHIDCom& link, std::int32_t sensorNumber) {
  if (!IsReceiverSlot(sensorNumber)) return false;
  return Exchange(link, static_cast<std::uint8_t>(sensorNumber), false);
}

bool QueryLearningStatus(ModHIDCom& link) { return Exchange(link, kLearningStatusCommand, true); }

bool CancelLearning(ModHIDCom& link) { return Exchange(link, kCancelLearningCommand, false); }

}  // namespace ventiq
