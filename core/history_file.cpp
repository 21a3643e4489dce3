#include "core/history_file.h"

#include <cstdio>
#include <cstdlib>

namespace ventiq::history {

std::string IsoLocalTime(const LocalTime& time) {
  const int offset = std::abs(time.offsetMinutes);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second, time.offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

}  // namespace ventiq::history
