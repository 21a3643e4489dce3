// The replacement hid.dll of the test and demo prefixes: the HID calls of the
// receiver link, answered for the interfaces that the receiver emulator
// serves. A handle is one connection to an interface's pipe; its pipe name
// says which interface it is. It lies in the prefix's system folder and is
// loaded only where WINEDLLOVERRIDES asks for it.
#include <windows.h>
extern "C" {
#include <hidsdi.h>
}

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "tests/receiver_emulator/emulator_link.h"

namespace ventiq::emulator {
namespace {

constexpr NTSTATUS kHidpStatusSuccess = 0x00110000;
constexpr NTSTATUS kHidpStatusInvalidPreparsedData = static_cast<NTSTATUS>(0xC0110001);
constexpr GUID kHidInterfaceClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// Marks the preparsed data that this library made.
constexpr DWORD kPreparsedTag = 0x56454D55;

struct Preparsed {
  DWORD tag;
  USHORT inputLength;
  USHORT outputLength;
};

// Asks the emulator about the interface behind `device`; none when the handle
// is no pipe of the session or the emulator does not answer.
std::optional<std::string> Ask(HANDLE device, const char* what) {
  const std::optional<std::string> session = SessionFromEnvironment();
  if (!session) return std::nullopt;
  const std::optional<std::string> pipe = PipeNameOf(device);
  if (!pipe) return std::nullopt;
  const std::optional<std::string> name = InterfaceOfPipe(*session, *pipe);
  if (!name) return std::nullopt;
  std::optional<std::string> answer = AskEmulator(*session, std::string(what) + " " + *name);
  if (!answer || *answer == "fail") return std::nullopt;
  return answer;
}

}  // namespace
}  // namespace ventiq::emulator

using namespace ventiq::emulator;

extern "C" {

void WINAPI EmuHidD_GetHidGuid(GUID* guid) {
  if (guid) *guid = kHidInterfaceClass;
}

BOOLEAN WINAPI EmuHidD_GetAttributes(HANDLE device, HIDD_ATTRIBUTES* attributes) {
  if (!attributes) return FALSE;
  const std::optional<std::string> answer = Ask(device, "attributes");
  unsigned vendor = 0;
  unsigned product = 0;
  if (!answer || std::sscanf(answer->c_str(), "%x %x", &vendor, &product) != 2) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  attributes->VendorID = static_cast<USHORT>(vendor);
  attributes->ProductID = static_cast<USHORT>(product);
  attributes->VersionNumber = 0x0100;
  return TRUE;
}

BOOLEAN WINAPI EmuHidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsed) {
  if (!preparsed) return FALSE;
  const std::optional<std::string> answer = Ask(device, "caps");
  unsigned input = 0;
  unsigned output = 0;
  if (!answer || std::sscanf(answer->c_str(), "%u %u", &input, &output) != 2) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  // The caller frees it with HidD_FreePreparsedData, as it would the system's.
  auto* made = static_cast<Preparsed*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Preparsed)));
  if (!made) return FALSE;
  *made = {kPreparsedTag, static_cast<USHORT>(input), static_cast<USHORT>(output)};
  *preparsed = reinterpret_cast<PHIDP_PREPARSED_DATA>(made);
  return TRUE;
}

BOOLEAN WINAPI EmuHidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsed) {
  auto* made = reinterpret_cast<Preparsed*>(preparsed);
  if (!made || made->tag != kPreparsedTag) return FALSE;
  made->tag = 0;
  return HeapFree(GetProcessHeap(), 0, made) ? TRUE : FALSE;
}

NTSTATUS WINAPI EmuHidP_GetCaps(PHIDP_PREPARSED_DATA preparsed, HIDP_CAPS* caps) {
  const auto* made = reinterpret_cast<const Preparsed*>(preparsed);
  if (!made || made->tag != kPreparsedTag || !caps) return kHidpStatusInvalidPreparsedData;
  std::memset(caps, 0, sizeof *caps);
  // A vendor-defined collection, as the receiver declares.
  caps->UsagePage = 0xFF00;
  caps->Usage = 0x0001;
  caps->InputReportByteLength = made->inputLength;
  caps->OutputReportByteLength = made->outputLength;
  caps->NumberLinkCollectionNodes = 1;
  return kHidpStatusSuccess;
}

}  // extern "C"
