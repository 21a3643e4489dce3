#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "config/anim_control_error.h"
#include "core/win/owners.h"

namespace ventiq::win {

// A form or control that can host the animation window: it gives its window
// handle, or 0 while it has none.
class AnimOwner {
 public:
  virtual ~AnimOwner() = default;
  virtual HWND hwnd() const = 0;
};

// A window known by its handle, such as a picture box, as an owner.
class WindowOwner final : public AnimOwner {
 public:
  explicit WindowOwner(HWND window = nullptr) : window_(window) {}
  HWND hwnd() const override { return window_; }

 private:
  HWND window_;
};

// The system's animation control ("SysAnimate32") in a child window that
// fills its owner's client area, playing a silent AVI clip from a resource of
// the program, a resource of a library, or a file. Failures raise
// AnimControlError with the numbers 45001 to 45003. Everything runs on the
// owner's thread.
class ClsAnimControl {
 public:
  ClsAnimControl() = default;
  ~ClsAnimControl();
  ClsAnimControl(const ClsAnimControl&) = delete;
  ClsAnimControl& operator=(const ClsAnimControl&) = delete;

  // ACM_PLAY from frame From to frame To_ (-1: the last), Repeat times (-1:
  // endlessly); nothing while no clip is open.
  void StartPlay(std::int32_t From = 0, std::int32_t To_ = -1, std::int32_t Repeat = -1);
  void StopPlay();

  // The clip's source: a resource identifier of the program or of the library
  // ResourceFileName, else a file; assigning one closes the clip and opens it anew.
  const std::string& FileName() const { return fileName_; }
  void FileName(std::string_view sFile);
  std::int32_t ResourceId() const { return resourceId_; }
  void ResourceId(std::int32_t lId);
  const std::string& ResourceFileName() const { return resourceFileName_; }
  void ResourceFileName(std::string_view sFileName);

  // Assigning an owner, even the same one again, rebuilds the window in it and
  // opens the clip; an owner whose handle is 0 is ignored. The owner must
  // outlive this object or be replaced first.
  const AnimOwner* Owner() const { return owner_; }
  void Owner(const AnimOwner& oFormOrControl);

  // Style flags; a change rebuilds an existing window, which stays empty until
  // the clip source or the owner is assigned again.
  bool Transparent() const { return transparent_; }
  void Transparent(bool bState);
  bool Centre() const { return centre_; }
  void Centre(bool bState);
  bool AutoPlay() const { return autoPlay_; }
  void AutoPlay(bool bState);

  // The window's size when the clip was last opened: the clip's frame size, or
  // with Centre the size the window already had.
  std::int32_t Width() const { return clipRect_.right - clipRect_.left; }
  std::int32_t Height() const { return clipRect_.bottom - clipRect_.top; }
  HWND hwnd() const { return window_.Get(); }

  bool ClipOpen() const { return clipOpen_; }
  HMODULE LibraryHandle() const { return libraryHandle_.Get(); }

 private:
  void AttachOwner(const AnimOwner& candidate);
  bool CreateAnimWindow();
  void FitToOwner();
  void OpenClip();
  void CloseClip();
  void DestroyAnimWindow();
  bool InitAnimateClass();
  void ChangeStyle(bool& flag, bool bState);

  bool autoPlay_ = false;
  bool centre_ = false;
  bool transparent_ = false;
  std::string fileName_;
  std::int32_t resourceId_ = 0;
  std::string resourceFileName_;
  const AnimOwner* owner_ = nullptr;
  // The library that registers the animation class stays loaded while this
  // object can create windows of that class.
  UniqueModule commonControls_;
  UniqueWindow window_;
  bool clipOpen_ = false;
  UniqueModule libraryHandle_;
  bool controlsReady_ = false;
  RECT clipRect_{};
};

// The program's executable name without its extension, followed by
// ".ClsAnimControl": the source of the class's errors.
std::string AnimControlErrorSource();

}  // namespace ventiq::win
