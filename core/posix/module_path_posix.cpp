#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <string>

#include "core/module_path.h"

namespace ventiq {

std::string OwnModuleFolder() {
  // The address of this function lies in the module that links the core.
  Dl_info info{};
  std::string path = "/proc/self/exe";
  if (dladdr(reinterpret_cast<void*>(&OwnModuleFolder), &info) != 0 && info.dli_fname != nullptr &&
      std::string(info.dli_fname).find('/') != std::string::npos) {
    path = info.dli_fname;
  }
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) path = resolved;
  return path.substr(0, path.rfind('/'));
}

}  // namespace ventiq
