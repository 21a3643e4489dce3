// Links hid.dll and setupapi.dll as the receiver link once did, for the PE
// check to refuse. Never run.
#include <windows.h>
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

int main() {
  GUID hidClass{};
  HidD_GetHidGuid(&hidClass);
  return SetupDiDestroyDeviceInfoList(SetupDiGetClassDevsA(&hidClass, nullptr, nullptr, DIGCF_PRESENT)) ? 0 : 1;
}
