#include "core/win/hid_platform_win32.h"

namespace ventiq {

std::unique_ptr<HidPlatform> SystemHidPlatform() { return std::make_unique<win::Win32HidPlatform>(); }

}  // namespace ventiq
