#pragma once

#include <memory>

#include "config/frm_main.h"

namespace ventiq::win {

// "SAPI.SpVoice", created by programmatic identifier and called late-bound
// through IDispatch, as a script would. Null when it cannot be created. The
// calling thread must be in a COM apartment.
std::unique_ptr<Speech> CreateSapiVoice();

}  // namespace ventiq::win
