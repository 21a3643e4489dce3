#pragma once

#include <windows.h>

#include <string>

namespace ventiq::win {

// The plug-in DLL's own module and its full file name.
HMODULE PluginModule();
std::wstring ModuleFileName();

// Objects and server locks alive in the process, for DllCanUnloadNow.
void ObjectCreated();
void ObjectDestroyed();
void LockServer(bool lock);
bool CanUnload();

}  // namespace ventiq::win
