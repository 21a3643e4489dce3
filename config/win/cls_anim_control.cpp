#include "config/win/cls_anim_control.h"

#include <commctrl.h>

#include <filesystem>
#include <string>

#include "core/win/text_win32.h"

namespace ventiq::win {
namespace {

AnimControlError Raise(std::int32_t number, const std::string& description) {
  return AnimControlError(number, AnimControlErrorSource(), description);
}

}  // namespace

std::string AnimControlErrorSource() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return Narrow(std::filesystem::path(path).stem().wstring()) + ".ClsAnimControl";
}

ClsAnimControl::~ClsAnimControl() { DestroyAnimWindow(); }

void ClsAnimControl::StartPlay(std::int32_t From, std::int32_t To_, std::int32_t Repeat) {
  if (!clipOpen_ || !window_) return;
  const DWORD frames = static_cast<DWORD>(From & 0xFFFF) | static_cast<DWORD>(To_ & 0xFFFF) << 16;
  SendMessageW(window_.Get(), ACM_PLAY, static_cast<WPARAM>(Repeat), static_cast<LPARAM>(frames));
}

void ClsAnimControl::StopPlay() {
  if (!clipOpen_ || !window_) return;
  SendMessageW(window_.Get(), ACM_STOP, 0, 0);
}

void ClsAnimControl::FileName(std::string_view sFile) {
  CloseClip();
  resourceId_ = 0;
  resourceFileName_.clear();
  fileName_ = sFile;
  OpenClip();
}

void ClsAnimControl::ResourceId(std::int32_t lId) {
  CloseClip();
  fileName_.clear();
  resourceId_ = lId;
  OpenClip();
}

void ClsAnimControl::ResourceFileName(std::string_view sFileName) {
  CloseClip();
  fileName_.clear();
  resourceFileName_ = sFileName;
  OpenClip();
}

void ClsAnimControl::Owner(const AnimOwner& oFormOrControl) { AttachOwner(oFormOrControl); }

void ClsAnimControl::Transparent(bool bState) { ChangeStyle(transparent_, bState); }
void ClsAnimControl::Centre(bool bState) { ChangeStyle(centre_, bState); }
void ClsAnimControl::AutoPlay(bool bState) { ChangeStyle(autoPlay_, bState); }

void ClsAnimControl::ChangeStyle(bool& flag, bool bState) {
  if (flag == bState) return;
  flag = bState;
  // A failed rebuild leaves the object without a window, and raises nothing.
  if (window_) CreateAnimWindow();
}

void ClsAnimControl::AttachOwner(const AnimOwner& candidate) {
  if (candidate.hwnd() == nullptr) return;
  owner_ = &candidate;
  if (!CreateAnimWindow()) throw Raise(kAnimWindowNotCreated, "Could not create Animation Control.");
  OpenClip();
}

bool ClsAnimControl::CreateAnimWindow() {
  if (window_) DestroyAnimWindow();
  if (!InitAnimateClass()) return false;
  DWORD style = WS_CHILD | WS_VISIBLE;
  if (autoPlay_) style |= ACS_AUTOPLAY;
  if (transparent_) style |= ACS_TRANSPARENT;
  if (centre_) style |= ACS_CENTER;
  const HWND parent = owner_->hwnd();
  window_.Reset(CreateWindowExA(0, ANIMATE_CLASSA, nullptr, style, 0, 0, 0, 0, parent, nullptr,
                                GetModuleHandleW(nullptr), nullptr));
  if (!window_) return false;
  SetParent(window_.Get(), parent);
  FitToOwner();
  return true;
}

void ClsAnimControl::FitToOwner() {
  RECT client{};
  GetClientRect(owner_->hwnd(), &client);
  MoveWindow(window_.Get(), client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
}

void ClsAnimControl::OpenClip() {
  if (!window_) return;
  if (resourceId_ != 0) {
    HMODULE module = GetModuleHandleW(nullptr);
    if (!resourceFileName_.empty()) {
      libraryHandle_.Reset(LoadLibraryExA(ToAnsi(resourceFileName_).c_str(), nullptr, 0));
      if (!libraryHandle_) {
        throw Raise(kAnimLibraryNotLoaded, "Failed to load the resource library '" + resourceFileName_ + "'");
      }
      module = libraryHandle_.Get();
    }
    // An integer resource identifier is 16 bits wide; the control would take
    // any other value as the address of a resource name.
    const bool integerResource = resourceId_ > 0 && resourceId_ <= 0xFFFF;
    if (!integerResource ||
        SendMessageA(window_.Get(), ACM_OPENA, reinterpret_cast<WPARAM>(module),
                     reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(resourceId_))) == 0) {
      throw Raise(kAnimClipNotOpened, "Failed to open the AVI from the resource " + std::to_string(resourceId_));
    }
  } else {
    if (fileName_.empty()) return;
    const std::string path = ToAnsi(fileName_);
    if (SendMessageA(window_.Get(), ACM_OPENA, 0, reinterpret_cast<LPARAM>(path.c_str())) == 0) {
      throw Raise(kAnimClipNotOpened, "Failed to open the file '" + fileName_ + "'");
    }
  }
  ShowWindow(window_.Get(), SW_SHOW);
  GetWindowRect(window_.Get(), &clipRect_);
  FitToOwner();
  clipOpen_ = true;
}

void ClsAnimControl::CloseClip() {
  if (window_) {
    StopPlay();
    SendMessageA(window_.Get(), ACM_OPENA, 0, 0);
    ShowWindow(window_.Get(), SW_HIDE);
  }
  // The control reads the clip from the library's memory until it is closed.
  libraryHandle_.Reset();
  clipOpen_ = false;
}

void ClsAnimControl::DestroyAnimWindow() {
  if (!window_) return;
  CloseClip();
  ShowWindow(window_.Get(), SW_HIDE);
  SetParent(window_.Get(), nullptr);
  window_.Reset();
}

bool ClsAnimControl::InitAnimateClass() {
  if (controlsReady_) return true;
  commonControls_.Reset(LoadLibraryA("comctl32.dll"));
  if (!commonControls_) return false;
  using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  // Through void (*)(): GetProcAddress's own function type has another signature.
  const auto init = reinterpret_cast<InitFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(commonControls_.Get(), "InitCommonControlsEx")));
  if (init == nullptr) {
    commonControls_.Reset();
    return false;
  }
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_ANIMATE_CLASS};
  init(&classes);
  controlsReady_ = true;
  return true;
}

}  // namespace ventiq::win
