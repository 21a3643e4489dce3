#pragma once

#include <optional>

#include "config/learning.h"
#include "config/win/cls_anim_control.h"

namespace ventiq::win {

// The window's one animation object as learning drives it: a ClsAnimControl,
// created the first time it is used and released with this object, hosted in
// the picture box picAnimation.
class PictureBoxAnimation final : public LearningAnimation {
 public:
  // picAnimation outlives this object.
  explicit PictureBoxAnimation(const AnimOwner& picAnimation) : picAnimation_(picAnimation) {}

  void AutoPlay(bool bState) override { Control().AutoPlay(bState); }
  void Centre(bool bState) override { Control().Centre(bState); }
  void Transparent(bool bState) override { Control().Transparent(bState); }
  void ResourceId(std::int32_t lId) override { Control().ResourceId(lId); }
  void AssignOwner() override { Control().Owner(picAnimation_); }

  // The animation object; none before its first use.
  const ClsAnimControl* Object() const { return control_ ? &*control_ : nullptr; }
  // Releases the animation object with the window, while its window still
  // lies in picAnimation; a later use makes a new one.
  void Release() { control_.reset(); }

 private:
  ClsAnimControl& Control() {
    if (!control_) control_.emplace();
    return *control_;
  }

  const AnimOwner& picAnimation_;
  std::optional<ClsAnimControl> control_;
};

}  // namespace ventiq::win
