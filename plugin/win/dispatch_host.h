#pragma once

#include <memory>

#include "plugin/host.h"

namespace ventiq::win {

// Creates the front end's automation object "Dashwell.SDK" by its programmatic
// identifier and calls it late-bound through IDispatch. Throws HostUnavailable
// when it cannot be created.
std::unique_ptr<Host> CreateDispatchHost();

}  // namespace ventiq::win
