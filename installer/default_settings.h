#pragma once

#include <string>

namespace ventiq {

// Writes `fileName` as Ventiq Config writes it when it opens without a settings
// file and the user saves at once: its own defaults, through its own editor.
// An existing file is replaced. True when every key was written.
bool WriteDefaultSettings(const std::string& fileName);

}  // namespace ventiq
