#pragma once

#include <windows.h>

#include <string>

namespace ventiq::win {

// The module that holds the running code: the plug-in's DLL inside the front
// end's process, or the configuration program.
HMODULE OwnModule();
// Its full file name, as the platform reports it.
std::wstring OwnModuleFileName();

}  // namespace ventiq::win
