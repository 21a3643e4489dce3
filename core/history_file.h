#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/history_format.h"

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

// The history folder's lock, shared by every process of the user that writes
// or reads the files (32- and 64-bit front ends, Ventiq Config): held from
// construction, within `waitMilliseconds`, to destruction. Where the lock
// cannot be had at all (another user's), it counts as acquired and the files
// are used without it, as a plain append would.
class HistoryFolderLock {
 public:
  HistoryFolderLock(std::string_view folder, std::uint32_t waitMilliseconds);
  ~HistoryFolderLock();
  HistoryFolderLock(const HistoryFolderLock&) = delete;
  HistoryFolderLock& operator=(const HistoryFolderLock&) = delete;
  // False when another holder kept it for the whole wait.
  bool Acquired() const { return acquired_; }

 private:
  std::uintptr_t lock_ = 0;  // the platform's mutex handle or descriptor + 1; 0 for none
  bool held_ = false;
  bool acquired_ = false;
};

// How long a writer or reader waits for another to finish with the files.
// The plug-in does not wait: rows it cannot write now wait for its next append.
inline constexpr std::uint32_t kNoWait = 0;
inline constexpr std::uint32_t kReaderWaitMilliseconds = 1000;

// What one append writes: whole lines, each ending in CRLF.
struct HistoryAppend {
  std::string_view waiting;  // rows of earlier appends that could not be written, oldest first
  std::string_view rows;     // this append's rows
  std::string_view state;    // in a new file, in place of `rows`: the writer's whole state now
};

// Appends `waiting` and `rows` to history.csv in `folder` with one write,
// creating the folder (not its parents) and the file as needed; a new file
// gets the header, `waiting` and `state`, so that it stands on its own. When
// the rows would take the file past kRotateBytes it is first renamed to
// history.1.csv (replacing the older one) and a new file begun; a rename that
// fails is tried again at the next append, and the rows still go into the
// current file. Every writer of the folder, in any process, takes the folder's
// lock for the check, the rotation and the write, so that two of them never
// rotate twice or write into a file that is being moved. False when nothing
// was written (the lock not had within `waitMilliseconds` among the reasons);
// nothing of the rows is then in the file.
bool AppendHistory(std::string_view folder, const HistoryAppend& append, std::uint32_t waitMilliseconds = kNoWait);

// The two files as of one moment: both are opened under the folder's lock
// (waiting at most `waitMilliseconds` for it, then opened anyway), then read,
// so that a rotation meanwhile neither loses nor repeats a file's rows. A file
// that is not there is nullopt. Of a file larger than a writer ever makes only
// its last kLargestHistoryRead bytes are read.
struct HistoryFiles {
  std::optional<std::string> rotated;  // history.1.csv
  std::optional<std::string> current;  // history.csv
};
inline constexpr std::uint64_t kLargestHistoryRead = 8 * kRotateBytes;
HistoryFiles ReadHistoryFiles(std::string_view folder, std::uint32_t waitMilliseconds = kReaderWaitMilliseconds);

}  // namespace ventiq::history
