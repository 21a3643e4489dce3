#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ventiq::win {

// Where "osk.exe" is looked for, in order: the system folder as this program
// sees it, then, for a 32-bit program on 64-bit Windows, the native system
// folder, since the 32-bit one may hold no on-screen keyboard.
std::vector<std::wstring> OnScreenKeyboardPaths();

// Starts a program through the shell, in a normal window that does not take
// the focus; false when it could not be started.
bool StartWithoutFocus(const std::wstring& path);

// Starts the on-screen keyboard from the first place where it starts; false
// when it starts from none.
bool StartOnScreenKeyboard(const std::function<bool(const std::wstring&)>& start = StartWithoutFocus);

}  // namespace ventiq::win
