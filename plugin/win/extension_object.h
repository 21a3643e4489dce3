#pragma once

#include <windows.h>

#include "plugin/win/Ventiq_h.h"

namespace ventiq::win {

// Creates an extension object on the calling thread: refuses an interface
// that the object lacks with E_NOINTERFACE before anything runs, then runs
// the plug-in's start-up, and on its failure returns the failure with an
// error description and makes no object.
HRESULT CreateExtensionObject(REFIID interfaceId, void** object);

}  // namespace ventiq::win
