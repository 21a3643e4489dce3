#include <windows.h>
#include <shlobj.h>

#include <string>

#include "core/history_format.h"
#include "core/win/text_win32.h"

namespace ventiq::history {

std::string HistoryFolder() {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path))) {
    folder = win::Narrow(path) + "\\" + std::string(kFolderName);
  }
  // Freed whatever the call answered, as its documentation asks.
  CoTaskMemFree(path);
  return folder;
}

void SetHistoryFolder(std::string_view) {}

}  // namespace ventiq::history
