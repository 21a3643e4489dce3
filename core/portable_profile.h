#pragma once

#include "core/private_profile.h"

namespace ventiq {

// The project's own private-profile implementation, for platforms without one.
// A write replaces the whole file through a temporary file beside it, so an
// interrupted write leaves the old file as it was.
class PortableProfile final : public PrivateProfile {
 public:
  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                        std::uint32_t bufferSize, std::string_view fileName) const override;
  bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                   std::string_view fileName) const override;
};

}  // namespace ventiq
