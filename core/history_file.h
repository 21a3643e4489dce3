#pragma once

#include <string>
#include <string_view>

namespace ventiq::history {

// A moment in local time with the offset from UTC that applied then.
struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int offsetMinutes = 0;  // east of UTC is positive
};

// Now, on the system's clock and in its time zone.
LocalTime LocalNow();

// ISO 8601 with the offset: 2026-12-13T07:15:07+01:00.
std::string IsoLocalTime(const LocalTime& time);

// Appends `rows` (whole lines, each ending in CRLF) to history.csv in `folder`
// with one write, creating the folder (not its parents) and the file as
// needed; a new file starts with the header line in that same write. When the
// rows would take the file past kRotateBytes it is first renamed to
// history.1.csv (replacing the older one); a rename that fails is tried again
// at the next append, and the rows still go into the current file. False when
// the rows were not written; nothing of them is then in the file.
bool AppendHistory(std::string_view folder, std::string_view rows);

}  // namespace ventiq::history
