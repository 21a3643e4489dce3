#include "config/win/config_platform.h"

#include "config/win/on_screen_keyboard.h"
#include "config/win/sapi_voice.h"
#include "core/win/owners.h"

namespace ventiq::win {

std::string ReportingProfile::GetString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue, std::uint32_t bufferSize,
                                        std::string_view fileName) const {
  return SystemProfile().GetString(section, key, defaultValue, bufferSize, fileName);
}

bool ReportingProfile::WriteString(std::string_view section, std::string_view key, std::string_view value,
                                   std::string_view fileName) const {
  const bool written = SystemProfile().WriteString(section, key, value, fileName);
  if (!written && !failure_) failure_ = GetLastError();
  return written;
}

std::string ReportingProfile::TakeFailureReason() {
  const DWORD error = failure_.value_or(ERROR_SUCCESS);
  failure_.reset();
  return SystemMessage(error);
}

std::string SystemMessage(DWORD error) {
  // A failure that left no error code still says what failed.
  if (error == ERROR_SUCCESS) return "The file could not be written.";
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "Error " + std::to_string(error) + ".";
  std::wstring message(text, length);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return Narrow(message);
}

std::unique_ptr<Speech> ConfigPlatform::CreateSpeech() { return CreateSapiVoice(); }

void ConfigPlatform::StartOnScreenKeyboard() { win::StartOnScreenKeyboard(); }

}  // namespace ventiq::win
