#include "core/portable_profile.h"

namespace ventiq {

const PrivateProfile& SystemProfile() {
  static const PortableProfile profile;
  return profile;
}

}  // namespace ventiq
