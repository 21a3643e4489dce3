#pragma once

#include <string>

namespace ventiq {

// The folder of the file that holds the running code: the DLL for the plug-in,
// the executable for the configuration program. No trailing separator.
std::string OwnModuleFolder();

// The settings file beside the running deliverable's own file.
std::string SettingsFilePath();

}  // namespace ventiq
