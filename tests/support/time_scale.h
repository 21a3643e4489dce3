#pragma once
#include <windows.h>

#include <cstdlib>

namespace ventiq::testing {

// How many times longer the tests' waits for a program may be here: the
// emulated machine of the 32-bit tests sets VENTIQ_TIME_SCALE, where starting
// a Wine program took over 20 s with another test program beside it.
inline DWORD TimeScale() {
  wchar_t text[8] = {};
  const DWORD length = GetEnvironmentVariableW(L"VENTIQ_TIME_SCALE", text, 8);
  const int scale = length > 0 && length < 8 ? _wtoi(text) : 1;
  return scale >= 1 && scale <= 10 ? static_cast<DWORD>(scale) : 1;
}

}  // namespace ventiq::testing
