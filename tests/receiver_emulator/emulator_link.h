#pragma once

// How the replacement hid.dll and setupapi.dll, the tests and the emulator
// program find one another: a running emulator is a session, named by the
// environment variable VENTIQ_RECEIVER_EMULATOR of the processes it serves.
// Its control pipe \\.\pipe\SESSION answers one request per connection; each
// HID interface it presents is the pipe \\.\pipe\SESSION-NAME, one connection
// per open handle.
//
// Control requests, one line each, and their answers:
//   list              the names of the interfaces present, one a line, in enumeration order
//   attributes NAME   "VID PID" in hex, or "fail"
//   caps NAME         "INPUT OUTPUT", the report lengths, or "fail"
//   quit              "ok", and the emulator ends
//   anything else     a command of the scenario language: "ok" or "error: ..."
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace ventiq::emulator {

inline constexpr wchar_t kSessionVariable[] = L"VENTIQ_RECEIVER_EMULATOR";

// The session this process is served by; none when the variable is not set.
std::optional<std::string> SessionFromEnvironment();

std::string ControlPipe(std::string_view session);
std::string InterfacePipe(std::string_view session, std::string_view name);
// The interface name of a pipe name as the platform reports it for a handle
// ("\SESSION-NAME"), or none when it is no pipe of this session.
std::optional<std::string> InterfaceOfPipe(std::string_view session, std::string_view pipeName);

// Sends one request to the control pipe and returns the answer; none when no
// emulator answers within `waitMilliseconds`.
std::optional<std::string> AskEmulator(std::string_view session, std::string_view request,
                                       DWORD waitMilliseconds = 5000);

// The name of the pipe that `handle` is a client end of, as the platform reports it.
std::optional<std::string> PipeNameOf(HANDLE handle);

}  // namespace ventiq::emulator
