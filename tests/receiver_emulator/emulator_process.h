#pragma once

// Starts the receiver emulator for a test, talks to it, and stops it when the
// test is done. The emulator also ends by itself when the process that
// started it ends, so a test that crashes leaves no emulator behind.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/win/owners.h"

namespace ventiq::emulator {

class EmulatorProcess {
 public:
  // Writes `scenario` into `folder`, starts `program` (ReceiverEmulator.exe)
  // on it with its log in the same folder, and waits until it serves.
  EmulatorProcess(const std::wstring& program, const std::wstring& folder, std::string_view scenario);
  ~EmulatorProcess();
  EmulatorProcess(const EmulatorProcess&) = delete;
  EmulatorProcess& operator=(const EmulatorProcess&) = delete;

  // Empty when the emulator runs; otherwise why it does not.
  const std::string& Problem() const { return problem_; }
  const std::string& Session() const { return session_; }
  // Points this process, and the processes it starts from now on, at this emulator.
  void ServeThisProcess() const;

  // Sends one command of the scenario language; "ok", "error: ...", or "" when
  // the emulator does not answer.
  std::string Command(std::string_view command) const;
  // One line of the log: when, in seconds since the emulator started, and what.
  struct LogEntry {
    double seconds = 0;
    std::string text;
  };
  // The log's lines without their time stamps.
  std::vector<std::string> Log() const;
  std::vector<LogEntry> TimedLog() const;
  const std::wstring& LogFile() const { return logFile_; }
  // Asks the emulator to end and waits for it; whether it ended by itself.
  bool Stop();

 private:
  std::string session_;
  std::wstring logFile_;
  win::UniqueHandle process_;
  std::string problem_;
};

}  // namespace ventiq::emulator
