/*
 * Exercises ClsAnimControl, which puts an animation control window inside an owner window and
 * opens a clip from the program's own resources, from a resource library or from a file. Each test
 * builds a TestWindow form and gives its picture box to the control through a WindowOwner. It then
 * checks the child window, its style bits, the clip size, the library handle and any
 * AnimControlError raised. Clip sources and style flags can be set before any owner; the window is
 * created, and the clip opened, once an owner with a window is assigned, and a style change or a
 * repeated owner rebuilds that window. PlayRecorder subclasses the animation window to catch the
 * play and stop messages the control sends, and ErrorOf turns a thrown error into a value the test
 * can inspect.
 */
#include "config/win/cls_anim_control.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/tests/win/test_window.h"
#include "core/module_path.h"
#include "tests/support/temp_folder.h"

namespace ventiq::win {
namespace {

using testing::CaptureWindow;
using testing::kClipHeight;
using testing::kClipWidth;
using testing::kPictureBoxHeight;
using testing::kPictureBoxWidth;
using testing::PumpMessages;
using testing::Screenshot;
using testing::TestWindow;

// Found in the test program's own module but not in ClipLibrary.dll, so retrying it from that
// library fails with 45002.
constexpr std::int32_t kOwnClip = 101;
// Opening it while no library is set raises 45002.
constexpr std::int32_t kLibraryClip = 102;  // only in the resource library
// Two colours of the clip's picture: the case's front and the plug's body.
constexpr std::uint32_t kCaseFront = 0xDAD6CA;
constexpr std::uint32_t kPlugBody = 0x3A3A40;

// Built again on each call from the test program's folder, so GetModuleHandleA on the same path
// shows whether the control still holds the library loaded.
std::string ClipLibrary() { return OwnModuleFolder() + "\\ClipLibrary.dll"; }

// The error an operation raises; fails the test when it raises none.
template <typename Operation>
AnimControlError ErrorOf(Operation operation) {
  // Runs the operation once and returns the first AnimControlError it throws; other exception
  // types pass through to the test.
  try {
    operation();
  } catch (const AnimControlError& error) {
    return error;
  }
  ADD_FAILURE() << "no error raised";
  // A placeholder with number 0 is returned after ADD_FAILURE, so the caller's checks on Number()
  // still run and also fail.
  return AnimControlError(0, "", "");
}

// Reads the WS_VISIBLE bit itself instead of calling IsWindowVisible, so the answer does not
// depend on whether the parent windows are shown.
bool Shown(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// Width and height of the client area; GetClientRect gives a rectangle whose left and top are
// zero.
SIZE ClientSize(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return {client.right - client.left, client.bottom - client.top};
}

// Records the play and stop requests that reach an animation window.
class PlayRecorder {
 public:
  // One intercepted message with its raw parameters; the defaulted == lets a whole vector be
  // compared with the expected list.
  struct Request {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Request&) const = default;
  };

  // The recorder is stored as a window property before the window procedure is swapped, so
  // Procedure can find it from the first message onward; the old procedure returned by
  // SetWindowLongPtrW is kept so every message can be forwarded.
  explicit PlayRecorder(HWND window) : window_(window) {
    SetPropW(window_, kProperty, this);
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PlayRecorder::Procedure)));
  }
  // If the control has already destroyed the window, there is nothing left to unhook.
  ~PlayRecorder() {
    if (!IsWindow(window_)) return;
    // The original procedure goes back before the property is removed, so no message reaches
    // Procedure once the property is gone.
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    RemovePropW(window_, kProperty);
  }
  // Not copyable, because the window property points at this one instance.
  PlayRecorder(const PlayRecorder&) = delete;
  PlayRecorder& operator=(const PlayRecorder&) = delete;

  // ACM_PLAY and ACM_STOP requests, in the order they arrived.
  std::vector<Request> requests;

 private:
  static constexpr const wchar_t* kProperty = L"VentiqPlayRecorder";

  // Finds the recorder through the window property and records only play and stop messages. Every
  // message is still forwarded to the original procedure, so the control keeps working while it is
  // watched.
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* recorder = static_cast<PlayRecorder*>(GetPropW(window, kProperty));
    if (message == ACM_PLAY || message == ACM_STOP) recorder->requests.push_back({message, wParam, lParam});
    return CallWindowProcW(recorder->original_, window, message, wParam, lParam);
  }

  HWND window_;
  WNDPROC original_ = nullptr;
};

// The clip as the window shows it while the receiver is missing.
void ShowOwnClip(ClsAnimControl& animation, const AnimOwner& pictureBox) {
  // Flags and source are set before the owner, so the window is created once with ACS_AUTOPLAY |
  // ACS_CENTER and opens kOwnClip as soon as it exists.
  animation.AutoPlay(true);
  animation.Centre(true);
  animation.Transparent(false);
  animation.ResourceId(kOwnClip);
  animation.Owner(pictureBox);
}

TEST(ClsAnimControl, starts_empty_and_ignores_an_owner_without_a_window) {
  TestWindow form;
  ClsAnimControl animation;
  EXPECT_EQ(animation.hwnd(), nullptr);
  EXPECT_EQ(animation.Owner(), nullptr);
  EXPECT_EQ(animation.Width(), 0);
  EXPECT_EQ(animation.Height(), 0);
  EXPECT_FALSE(animation.AutoPlay() || animation.Centre() || animation.Transparent());
  EXPECT_EQ(animation.ResourceId(), 0);
  EXPECT_EQ(animation.FileName(), "");
  EXPECT_EQ(animation.ResourceFileName(), "");
  // With no window and no clip, play requests do nothing and raise nothing.
  animation.StartPlay();
  animation.StopPlay();

  const WindowOwner none;
  // An owner without a window is ignored: it is not stored and no window is created.
  animation.Owner(none);
  EXPECT_EQ(animation.Owner(), nullptr);
  EXPECT_EQ(animation.hwnd(), nullptr);

  const WindowOwner pictureBox(form.PictureBox());
  animation.Owner(pictureBox);
  const HWND window = animation.hwnd();
  ASSERT_NE(window, nullptr);
  // A window but no clip: the size is still unknown.
  EXPECT_EQ(animation.Width(), 0);
  EXPECT_EQ(animation.Height(), 0);
  // Once a window exists, an owner without one is still ignored, and the previous owner and window
  // stay.
  animation.Owner(none);
  EXPECT_EQ(animation.Owner(), &pictureBox);
  EXPECT_EQ(animation.hwnd(), window);
  EXPECT_TRUE(IsWindow(window));
}

TEST(ClsAnimControl, each_clip_source_clears_the_other) {
  // Without a window nothing is opened, so no source fails.
  ClsAnimControl animation;
  animation.ResourceId(kOwnClip);
  animation.ResourceFileName("no such library.dll");
  EXPECT_EQ(animation.ResourceId(), kOwnClip);
  animation.FileName("clip.avi");
  // A file and the resource pair exclude each other: FileName clears both the id and the library,
  // while ResourceId and ResourceFileName each clear only the file name.
  EXPECT_EQ(animation.ResourceId(), 0);
  EXPECT_EQ(animation.ResourceFileName(), "");
  EXPECT_EQ(animation.FileName(), "clip.avi");
  animation.ResourceFileName("library.dll");
  EXPECT_EQ(animation.FileName(), "");
  EXPECT_EQ(animation.ResourceFileName(), "library.dll");
  animation.FileName("clip.avi");
  animation.ResourceId(7);
  EXPECT_EQ(animation.FileName(), "");
  EXPECT_EQ(animation.ResourceId(), 7);
  EXPECT_FALSE(animation.ClipOpen());
}

TEST(ClsAnimControl, the_programs_clip_plays_in_the_picture_box) {
  TestWindow form;
  const WindowOwner pictureBox(form.PictureBox());
  ClsAnimControl animation;
  ShowOwnClip(animation, pictureBox);

  ASSERT_TRUE(animation.ClipOpen());
  const HWND window = animation.hwnd();
  EXPECT_EQ(GetParent(window), form.PictureBox());
  EXPECT_TRUE(IsWindowVisible(window));
  // The low word holds the ACS_ bits; masking drops WS_CHILD and WS_VISIBLE.
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & 0xFFFF, ACS_AUTOPLAY | ACS_CENTER);
  // Centred, the window keeps the picture box's client size, and so does ClipRect.
  const SIZE client = ClientSize(window);
  EXPECT_EQ(client.cx, kPictureBoxWidth);
  EXPECT_EQ(client.cy, kPictureBoxHeight);
  EXPECT_EQ(animation.Width(), kPictureBoxWidth);
  EXPECT_EQ(animation.Height(), kPictureBoxHeight);

  // Two moments of the clip on the screen: the picture moves by itself.
  PumpMessages(300);
  const Screenshot first = CaptureWindow(form.PictureBox());
  Screenshot second = first;
  // Captures up to 50 more times, 100 apart, and stops at the first change; this is the 5 s limit
  // named in the failure message.
  for (int wait = 0; wait < 50 && second == first; ++wait) {
    PumpMessages(100);
    second = CaptureWindow(form.PictureBox());
  }
  const std::string folder = OwnModuleFolder();
  // Both frames are saved next to the test program so they can be looked at after a run.
  testing::SaveBitmap(first, folder + "\\clip_playing_1.bmp");
  testing::SaveBitmap(second, folder + "\\clip_playing_2.bmp");
  EXPECT_NE(first, second) << "the picture did not change within 5 s";
  // Both colours appear in each capture, which shows the clip itself was drawn and not only a
  // background.
  EXPECT_TRUE(first.Contains(kCaseFront) && first.Contains(kPlugBody));
  EXPECT_TRUE(second.Contains(kCaseFront) && second.Contains(kPlugBody));
}

TEST(ClsAnimControl, without_centre_the_window_takes_the_clips_size_before_it_fills_the_owner) {
  TestWindow form;
  const WindowOwner pictureBox(form.PictureBox());
  ClsAnimControl animation;
  animation.Owner(pictureBox);
  animation.ResourceId(kOwnClip);
  ASSERT_TRUE(animation.ClipOpen());
  // Width and Height give the clip's own size, while the window's client area still matches the
  // picture box.
  EXPECT_EQ(animation.Width(), kClipWidth);
  EXPECT_EQ(animation.Height(), kClipHeight);
  const SIZE client = ClientSize(animation.hwnd());
  EXPECT_EQ(client.cx, kPictureBoxWidth);
  EXPECT_EQ(client.cy, kPictureBoxHeight);
}

TEST(ClsAnimControl, resource_id_0_closes_the_clip_and_hides_the_window) {
  TestWindow form;
  const WindowOwner pictureBox(form.PictureBox());
  ClsAnimControl animation;
  ShowOwnClip(animation, pictureBox);
  const HWND window = animation.hwnd();
  // Id 0 closes the clip but keeps the same window, only hiding it.
  animation.ResourceId(0);
  EXPECT_FALSE(animation.ClipOpen());
  EXPECT_EQ(animation.hwnd(), window);
  EXPECT_FALSE(Shown(window));
}

TEST(ClsAnimControl, the_same_owner_again_rebuilds_a_visible_window_empty_without_a_clip_source) {
  TestWindow form;
  const WindowOwner pictureBox(form.PictureBox());
  ClsAnimControl animation;
  ShowOwnClip(animation, pictureBox);
  const HWND first = animation.hwnd();

  // Assigning the owner the control already has destroys the old window, creates a new one and
  // reopens the clip from the source that is still set.
  animation.Owner(pictureBox);
  const HWND second = animation.hwnd();
  EXPECT_NE(second, first);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(Shown(second));
  EXPECT_TRUE(animation.ClipOpen());

  // As learning removes the clip: no source, then the owner again.
  animation.ResourceId(0);
  // The rebuilt window is visible even though no clip opens in it.
  animation.Owner(pictureBox);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_TRUE(Shown(animation.hwnd()));
  EXPECT_FALSE(animation.ClipOpen());
}

TEST(ClsAnimControl, a_style_change_leaves_an_empty_window_and_the_same_value_changes_nothing) {
  TestWindow form;
  const WindowOwner pictureBox(form.PictureBox());
  ClsAnimControl animation;
  ShowOwnClip(animation, pictureBox);
  const HWND playing = animation.hwnd();
  // Setting each flag to the value it already has keeps both the window and the open clip.
  animation.AutoPlay(true);
  animation.Centre(true);
  animation.Transparent(false);
  EXPECT_EQ(animation.hwnd(), playing);
  EXPECT_TRUE(animation.ClipOpen());

  // A real change rebuilds the window without a clip; the clip opens again only when a source is
  // assigned.
  animation.Transparent(true);
  EXPECT_FALSE(IsWindow(playing));
  ASSERT_NE(animation.hwnd(), nullptr);
  EXPECT_FALSE(animation.ClipOpen());
  EXPECT_EQ(GetWindowLongW(animation.hwnd(), GWL_STYLE) & 0xFFFF, ACS_AUTOPLAY | ACS_CENTER | ACS_TRANSPARENT);
  animation.ResourceId(kOwnClip);
  EXPECT_TRUE(animation.ClipOpen());

  const struct {
    bool autoPlay, centre, transparent;
    LONG style;
  } rows[] = {
      {false, false, false, 0},
      {true, false, false, ACS_AUTOPLAY},
      {false, true, false, ACS_CENTER},
      {false, false, true, ACS_TRANSPARENT},
      {true, true, true, ACS_AUTOPLAY | ACS_CENTER | ACS_TRANSPARENT},
  };
  for (const auto& row : rows) {
    animation.AutoPlay(row.autoPlay);
    animation.Centre(row.centre);
    animation.Transparent(row.transparent);
    ASSERT_NE(animation.hwnd(), nullptr);
    // The full style is compared: every rebuilt window carries WS_CHILD | WS_VISIBLE plus exactly
    // the ACS_ bits of its row.
    EXPECT_EQ(GetWindowLongW(animation.hwnd(), GWL_STYLE), WS_CHILD | WS_VISIBLE | row.style) << row.style;
  }
}

TEST(ClsAnimControl, start_and_stop_play_only_an_open_clip) {
  TestWindow form;
  const WindowOwner pictureBox(form.PictureBox());
  ClsAnimControl animation;
  animation.Owner(pictureBox);
  // Hooked before any clip exists, so it can show that the calls made without a clip send nothing.
  PlayRecorder recorder(animation.hwnd());
  animation.StartPlay();
  animation.StopPlay();
  EXPECT_TRUE(recorder.requests.empty());

  animation.ResourceId(kOwnClip);
  ASSERT_TRUE(animation.ClipOpen());
  // The first two numbers go into the low and high words of lParam and the third into wParam: 2,
  // 5, 3 gives wParam 3 and lParam 0x00050002.
  animation.StartPlay(2, 5, 3);
  // With no arguments the repeat count is -1 and the frames run from 0 to 0xFFFF.
  animation.StartPlay();
  // 0x12345 is cut to 0x2345 and -2 becomes 0xFFFE, giving lParam 0xFFFE2345.
  animation.StartPlay(0x12345, -2, 1);  // only the low 16 bits of each frame number
  animation.StopPlay();
  using Request = PlayRecorder::Request;
  EXPECT_EQ(recorder.requests, (std::vector<Request>{
                                   {ACM_PLAY, 3, 0x00050002},
                                   {ACM_PLAY, static_cast<WPARAM>(-1), static_cast<LPARAM>(0xFFFF0000u)},
                                   {ACM_PLAY, 1, static_cast<LPARAM>(0xFFFE2345u)},
                                   {ACM_STOP, 0, 0},
                               }));
}

TEST(ClsAnimControl, a_clip_opens_from_a_resource_library_which_is_held_while_it_is_open) {
  TestWindow form;
  const WindowOwner pictureBox(form.PictureBox());
  ClsAnimControl animation;
  animation.Owner(pictureBox);
  // With no library set, the id is looked up in the program's own module, where it does not exist.
  EXPECT_EQ(ErrorOf([&] { animation.ResourceId(kLibraryClip); }).Number(), 45002);  // not in the program
  // Assigning the library reopens the id that is still set, this time from that library.
  animation.ResourceFileName(ClipLibrary());
  ASSERT_TRUE(animation.ClipOpen());
  EXPECT_EQ(animation.Width(), kClipWidth);
  // The handle equals the loaded module's handle, which shows the control loaded the DLL itself.
  EXPECT_EQ(animation.LibraryHandle(), GetModuleHandleA(ClipLibrary().c_str()));
  EXPECT_NE(animation.LibraryHandle(), nullptr);

  // Closing the clip frees the library; nothing else holds it, so the module leaves the process.
  animation.ResourceId(0);
  EXPECT_EQ(animation.LibraryHandle(), nullptr);
  EXPECT_EQ(GetModuleHandleA(ClipLibrary().c_str()), nullptr);
}

TEST(ClsAnimControl, a_clip_opens_from_a_file) {
  TestWindow form;
  const WindowOwner pictureBox(form.PictureBox());
  testing::TempFolder folder;
  const std::string clip = folder.File("usb clip.avi");
  // The file holds the program's own clip resource, so the size it reports is the known clip size.
  testing::WriteBytes(clip, testing::OwnAviResource(kOwnClip));
  ClsAnimControl animation;
  // Set before the owner; the file is opened once the window is created.
  animation.FileName(clip);
  animation.Owner(pictureBox);
  ASSERT_TRUE(animation.ClipOpen());
  EXPECT_EQ(animation.Width(), kClipWidth);
  EXPECT_EQ(animation.Height(), kClipHeight);
  // The file is free again once the clip is closed.
  animation.FileName("");
  // Deleting the file succeeds only if the control no longer holds it open.
  EXPECT_TRUE(DeleteFileW((folder.Path() / L"usb clip.avi").wstring().c_str()));
}

TEST(ClsAnimControl, an_owner_whose_window_is_gone_raises_45001_and_is_kept_without_a_window) {
  TestWindow form;
  const WindowOwner pictureBox(form.PictureBox());
  const WindowOwner gone(testing::GoneWindow(form.Form()));
  ClsAnimControl animation;
  ShowOwnClip(animation, pictureBox);
  const HWND previous = animation.hwnd();

  // The old window is destroyed before creation fails, so the control ends with no window but
  // keeps the new owner.
  const AnimControlError error = ErrorOf([&] { animation.Owner(gone); });
  EXPECT_EQ(error.Number(), 45001);
  EXPECT_EQ(error.Description(), "Could not create Animation Control.");
  EXPECT_EQ(error.Source(), "cls_anim_control_tests.ClsAnimControl");
  EXPECT_EQ(animation.Owner(), &gone);
  EXPECT_EQ(animation.hwnd(), nullptr);
  EXPECT_FALSE(IsWindow(previous));
  EXPECT_FALSE(animation.ClipOpen());

  // A style change cannot rebuild it either, and raises nothing.
  animation.Centre(false);
  EXPECT_EQ(animation.hwnd(), nullptr);
  // A working owner creates the window again, and the source that was kept reopens the clip.
  animation.Owner(pictureBox);
  EXPECT_TRUE(animation.ClipOpen());
}

TEST(ClsAnimControl, a_refused_clip_raises_45002_and_leaves_the_window_as_it_was) {
  TestWindow form;
  const WindowOwner pictureBox(form.PictureBox());
  testing::TempFolder folder;
  const std::string notAClip = folder.File("notes.avi");
  // The file starts with RIFF but holds no clip.
  testing::WriteBytes(notAClip, "RIFF but not a clip");
  // This file is never written.
  const std::string missing = folder.File("missing.avi");

  const struct {
    std::function<void(ClsAnimControl&)> assign;
    std::string description;
  } rows[] = {
      {[](ClsAnimControl& a) { a.ResourceId(999); }, "Failed to open the AVI from the resource 999"},
      // Not integer resource identifiers: the control would read them as addresses.
      {[](ClsAnimControl& a) { a.ResourceId(70000); }, "Failed to open the AVI from the resource 70000"},
      {[](ClsAnimControl& a) { a.ResourceId(-5); }, "Failed to open the AVI from the resource -5"},
      {[&](ClsAnimControl& a) { a.FileName(notAClip); }, "Failed to open the file '" + notAClip + "'"},
      {[&](ClsAnimControl& a) { a.FileName(missing); }, "Failed to open the file '" + missing + "'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.description);
    ClsAnimControl animation;
    // The owner comes first, so each source is opened at once by the existing window.
    animation.Owner(pictureBox);
    // Assigned as a source, after the clip closed and hid the window.
    AnimControlError error = ErrorOf([&] { row.assign(animation); });
    EXPECT_EQ(error.Number(), 45002);
    EXPECT_EQ(error.Description(), row.description);
    EXPECT_EQ(error.Source(), "cls_anim_control_tests.ClsAnimControl");
    EXPECT_FALSE(animation.ClipOpen());
    EXPECT_FALSE(Shown(animation.hwnd()));
    // Opened by the owner's new window, which stays visible.
    error = ErrorOf([&] { animation.Owner(pictureBox); });
    EXPECT_EQ(error.Number(), 45002);
    EXPECT_FALSE(animation.ClipOpen());
    EXPECT_TRUE(Shown(animation.hwnd()));
  }
}

TEST(ClsAnimControl, a_library_without_the_clip_raises_45002_and_is_held_until_the_clip_closes) {
  TestWindow form;
  const WindowOwner pictureBox(form.PictureBox());
  ClsAnimControl animation;
  animation.Owner(pictureBox);
  animation.ResourceId(kOwnClip);
  // Assigning the library keeps id 101 and retries it there, which fails, yet the library stays
  // loaded.
  const AnimControlError error = ErrorOf([&] { animation.ResourceFileName(ClipLibrary()); });
  EXPECT_EQ(error.Number(), 45002);
  EXPECT_EQ(error.Description(), "Failed to open the AVI from the resource 101");
  EXPECT_NE(animation.LibraryHandle(), nullptr);
  // Only closing the clip with id 0 frees the library.
  animation.ResourceId(0);
  EXPECT_EQ(animation.LibraryHandle(), nullptr);
}

TEST(ClsAnimControl, a_missing_resource_library_raises_45003_and_holds_no_library) {
  TestWindow form;
  const WindowOwner pictureBox(form.PictureBox());
  ClsAnimControl animation;
  animation.ResourceFileName(ClipLibrary());
  animation.ResourceId(kLibraryClip);
  animation.Owner(pictureBox);
  ASSERT_TRUE(animation.ClipOpen());

  // A library that cannot be loaded leaves the clip closed and the previous library freed.
  const AnimControlError error = ErrorOf([&] { animation.ResourceFileName("no_such_library.dll"); });
  EXPECT_EQ(error.Number(), 45003);
  EXPECT_EQ(error.Description(), "Failed to load the resource library 'no_such_library.dll'");
  EXPECT_EQ(error.Source(), "cls_anim_control_tests.ClsAnimControl");
  EXPECT_FALSE(animation.ClipOpen());
  EXPECT_EQ(animation.LibraryHandle(), nullptr);
  EXPECT_EQ(GetModuleHandleA(ClipLibrary().c_str()), nullptr);
}

TEST(ClsAnimControl, releasing_the_object_destroys_its_window_and_frees_its_library) {
  TestWindow form;
  const WindowOwner pictureBox(form.PictureBox());
  HWND window = nullptr;
  {
    // Scoped so that its destructor runs at the closing brace.
    ClsAnimControl animation;
    animation.ResourceFileName(ClipLibrary());
    animation.ResourceId(kLibraryClip);
    animation.Owner(pictureBox);
    ASSERT_TRUE(animation.ClipOpen());
    window = animation.hwnd();
  }
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(GetModuleHandleA(ClipLibrary().c_str()), nullptr);
  // The picture box is left with no child window at all.
  EXPECT_EQ(GetWindow(form.PictureBox(), GW_CHILD), nullptr);
}

}  // namespace
}  // namespace ventiq::win
