#include <windows.h>

#include <string>

#include "core/module_path.h"
#include "core/win/text_win32.h"

namespace ventiq {

std::string OwnModuleFolder() {
  // The address of this function lies in the module that links the core: the
  // plug-in's DLL inside the front end's process, or the configuration program.
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&OwnModuleFolder), &module);
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return win::Narrow(path.substr(0, path.find_last_of(L"\\/")));
}

}  // namespace ventiq
