#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "config/frm_main.h"
#include "core/private_profile.h"

namespace ventiq::win {

// The platform's profile functions, remembering why the first write of a save
// failed: the later writes fail for the same reason, and the user is told once.
class ReportingProfile final : public PrivateProfile {
 public:
  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                        std::uint32_t bufferSize, std::string_view fileName) const override;
  bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                   std::string_view fileName) const override;

  // The system's words for the first failed write since the last call; then forgets it.
  std::string TakeFailureReason();

 private:
  mutable std::optional<DWORD> failure_;
};

// The system's message for an error code, without its line end.
std::string SystemMessage(DWORD error);

class ConfigPlatform final : public FrmMainPlatform {
 public:
  const PrivateProfile& Profile() const { return profile_; }

  std::unique_ptr<Speech> CreateSpeech() override;
  void StartOnScreenKeyboard() override;
  std::string SaveFailureReason() override { return profile_.TakeFailureReason(); }

 private:
  ReportingProfile profile_;
};

}  // namespace ventiq::win
