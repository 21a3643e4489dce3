#include "config/win/picture_box_animation.h"

#include <gtest/gtest.h>

#include "config/learning.h"
#include "config/testing/fake_learning_view.h"
#include "config/tests/win/test_window.h"
#include "core/testing/fake_hid_platform.h"

namespace ventiq::win {
namespace {

using testing::Calls;
using testing::FakeHidPlatform;
using testing::FakeSettings;
using testing::FakeWindow;
using testing::TestWindow;

// Learning with the window's real animation object in a real picture box,
// against a receiver model that is missing at first.
struct LearningWithClip {
  explicit LearningWithClip(HWND pictureBox) : picAnimation(pictureBox) {}

  void PlugInReceiver() {
    FakeHidPlatform::Device& receiver = platform.AddReceiver();
    receiver.respond = model.Responder();
  }
  // One tick of tmrLearning, on time.
  void Tick() {
    now += kLearningIntervalMilliseconds;
    learning.Tick(now);
  }
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) Tick();
  }

  FakeHidPlatform platform;
  testing::ReceiverModel model;
  ModHIDCom link{platform};
  Calls calls;
  FakeWindow window{calls};
  FakeSettings settings;
  WindowOwner picAnimation;
  PictureBoxAnimation animation{picAnimation};
  Learning learning{window, animation, settings, link};
  std::uint64_t now = 0;  // the steady clock, in milliseconds
};

TEST(PictureBoxAnimation, learning_plays_the_clip_in_the_picture_box_while_the_receiver_is_missing) {
  TestWindow form;
  LearningWithClip rig(form.PictureBox());
  rig.learning.Start(1);
  EXPECT_EQ(rig.animation.Object(), nullptr);  // made when first used

  rig.Tick();
  const ClsAnimControl* clip = rig.animation.Object();
  ASSERT_NE(clip, nullptr);
  EXPECT_FALSE(rig.learning.LastAnimationError().has_value());
  EXPECT_TRUE(clip->ClipOpen());
  EXPECT_TRUE(clip->AutoPlay() && clip->Centre() && !clip->Transparent());
  EXPECT_EQ(clip->ResourceId(), 101);
  EXPECT_EQ(GetParent(clip->hwnd()), form.PictureBox());
  EXPECT_TRUE(IsWindowVisible(clip->hwnd()));
  EXPECT_EQ(clip->Width(), testing::kPictureBoxWidth);
  EXPECT_EQ(clip->Height(), testing::kPictureBoxHeight);

  // Found two actions later; the action after that removes the clip.
  rig.Ticks(21);
  rig.PlugInReceiver();
  rig.Ticks(21 * 2);
  EXPECT_EQ(rig.model.commands, (std::vector<std::uint8_t>{1, 16}));
  EXPECT_FALSE(rig.window.Visible(LearningControl::lblUSBConnect));
  EXPECT_EQ(rig.animation.Object(), clip);
  EXPECT_FALSE(clip->ClipOpen());
  EXPECT_EQ(clip->ResourceId(), 0);
  EXPECT_EQ(GetParent(clip->hwnd()), form.PictureBox());
}

TEST(PictureBoxAnimation, a_picture_box_without_its_window_leaves_the_notice_without_the_clip) {
  TestWindow form;
  LearningWithClip rig(testing::GoneWindow(form.Form()));
  rig.learning.Start(2);
  rig.Tick();
  ASSERT_TRUE(rig.learning.LastAnimationError().has_value());
  EXPECT_EQ(rig.learning.LastAnimationError()->Number(), 45001);
  EXPECT_EQ(rig.animation.Object()->hwnd(), nullptr);
  EXPECT_TRUE(rig.window.Visible(LearningControl::lblUSBConnect));
  EXPECT_FALSE(rig.window.Visible(LearningControl::lblDescGS));
  EXPECT_EQ(rig.learning.LearnState(), 1);
  EXPECT_TRUE(rig.window.timer.has_value());

  rig.learning.Abort();
  EXPECT_EQ(rig.learning.LearnState(), 0);
  EXPECT_TRUE(rig.window.Visible(LearningControl::lblDescGS));
}

}  // namespace
}  // namespace ventiq::win
