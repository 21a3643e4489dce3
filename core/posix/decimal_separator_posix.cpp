#include <string>

#include "core/tire_values.h"

namespace ventiq {
namespace {

std::string& Separator() {
  static std::string separator = ".";
  return separator;
}

}  // namespace

std::string UserDecimalSeparator() { return Separator(); }

void SetUserDecimalSeparator(std::string_view separator) { Separator() = separator; }

}  // namespace ventiq
