#include "core/module_path.h"

#include "core/settings_layout.h"

namespace ventiq {

std::string SettingsFilePath() { return OwnModuleFolder() + std::string(kSettingsFileName); }

}  // namespace ventiq
