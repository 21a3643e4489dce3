#pragma once

#include <cstdlib>
#include <string>

namespace ventiq::testing {

// A folder that cannot be written, even by root: the test session mounts a
// read-only file system holding one settings file; without it, /proc serves.
inline std::string ReadOnlyFolder() {
  if (const char* folder = std::getenv("VENTIQ_READONLY_DIR"); folder != nullptr && *folder != '\0') {
#if defined(_WIN32)
    return std::string("Z:") + folder;
#else
    return folder;
#endif
  }
#if defined(_WIN32)
  return "Z:/proc";
#else
  return "/proc";
#endif
}

// A file that already exists in that folder.
inline std::string ExistingReadOnlyFile() {
  return std::getenv("VENTIQ_READONLY_DIR") != nullptr ? ReadOnlyFolder() + "/Ventiq.ini" : ReadOnlyFolder() + "/version";
}

}  // namespace ventiq::testing
