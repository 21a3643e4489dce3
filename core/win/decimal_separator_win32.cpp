#include <windows.h>

#include "core/tire_values.h"
#include "core/win/text_win32.h"

namespace ventiq {

std::string UserDecimalSeparator() {
  wchar_t separator[8] = {};  // the platform allows at most four characters
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) == 0) return ".";
  return win::Narrow(separator);
}

// The user's locale decides on Windows.
void SetUserDecimalSeparator(std::string_view) {}

}  // namespace ventiq
