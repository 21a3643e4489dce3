#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace ventiq {

// The animation control's numbered errors.
inline constexpr std::int32_t kAnimWindowNotCreated = 45001;
inline constexpr std::int32_t kAnimClipNotOpened = 45002;
inline constexpr std::int32_t kAnimLibraryNotLoaded = 45003;

// An error raised by the animation control: its number, its source (the
// program's name followed by ".ClsAnimControl") and its description.
class AnimControlError : public std::runtime_error {
 public:
  AnimControlError(std::int32_t number, std::string source, const std::string& description)
      : std::runtime_error(description), number_(number), source_(std::move(source)) {}

  std::int32_t Number() const { return number_; }
  const std::string& Source() const { return source_; }
  std::string Description() const { return what(); }

 private:
  std::int32_t number_;
  std::string source_;
};

}  // namespace ventiq
