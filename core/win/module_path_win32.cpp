#include <windows.h>

#include <string>

#include "core/module_path.h"
#include "core/win/own_module_win32.h"
#include "core/win/text_win32.h"

namespace ventiq {
namespace win {

HMODULE OwnModule() {
  // The address of this function lies in the module that links the core.
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

std::wstring OwnModuleFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(OwnModule(), path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace win

std::string OwnModuleFolder() {
  const std::wstring path = win::OwnModuleFileName();
  return win::Narrow(path.substr(0, path.find_last_of(L"\\/")));
}

}  // namespace ventiq
