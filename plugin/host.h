#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ventiq {

// The front end's automation object "Dashwell.SDK", as the plug-in uses it.
// Each call throws HostCallFailed when the host fails it, and GetInfo also
// when its result cannot be read as text. Results of Execute are not used.
class Host {
 public:
  virtual ~Host() = default;
  virtual std::string GetInfo(std::string_view what) = 0;
  virtual void Execute(std::string_view command) = 0;
};

// A call into the host failed; `code` is the host's error, what() its
// description, empty when the host gave none.
class HostCallFailed : public std::runtime_error {
 public:
  HostCallFailed(const std::string& what, long code) : std::runtime_error(what), code_(code) {}
  long code() const { return code_; }

 private:
  long code_;
};

// The host object could not be created; `code` is the platform's reason.
class HostUnavailable : public std::runtime_error {
 public:
  HostUnavailable(const std::string& what, long code) : std::runtime_error(what), code_(code) {}
  long code() const { return code_; }

 private:
  long code_;
};

inline constexpr std::string_view kHostProgId = "Dashwell.SDK";
inline constexpr std::string_view kSkinFolderInfo = "DWSKIN";
inline constexpr std::string_view kScreenInfo = "DWSCREEN";
inline constexpr std::string_view kWarningScreenCommand = "TMS";
inline constexpr std::string_view kSayCommand = "SAY;";
// The screen name GetInfo reports while the warning screen shows; compared exactly.
inline constexpr std::string_view kWarningScreen = "tms.skin";

}  // namespace ventiq
