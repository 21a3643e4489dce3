#pragma once

namespace ventiq::win {

// Objects and server locks alive in the process, for DllCanUnloadNow.
void ObjectCreated();
void ObjectDestroyed();
void LockServer(bool lock);
bool CanUnload();

}  // namespace ventiq::win
