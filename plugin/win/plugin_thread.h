#pragma once

#include <windows.h>
#include <oaidl.h>

#include "core/win/owners.h"
#include "core/win/hid_platform_win32.h"
#include "plugin/mod_tms.h"
#include "plugin/win/frm_timer.h"

namespace ventiq::win {

// What the plug-in keeps for one thread that uses it: the module state with
// its receiver link and host object, the hidden timer form and the type
// information that serves IDispatch. It exists while an extension object of
// the thread exists, and a little longer when the last one goes in the middle
// of a poll cycle.
class PluginThread {
 public:
  // The thread's state, made on first use. Throws when it cannot be made.
  static PluginThread& Acquire();
  // Whether any thread's state is alive: the DLL must stay loaded until none is.
  static bool AnyAlive();

  PluginThread();
  ~PluginThread();
  PluginThread(const PluginThread&) = delete;
  PluginThread& operator=(const PluginThread&) = delete;

  ModTMS& Tms() { return tms_; }
  ITypeInfo* TypeInfo() const { return typeInfo_.Get(); }

  void ObjectCreated() { ++objects_; }
  // Runs the object's termination; the last object of the thread also stops
  // the timer, destroys the form and frees the state, once no cycle is running.
  void ObjectDestroyed();
  // Frees the state when no object is left and no cycle is running.
  void ReleaseIfUnused();

 private:
  void TimerTick();

  Win32HidPlatform hid_;
  FrmTimer timer_;
  ModTMS tms_;
  ComPtr<ITypeInfo> typeInfo_;
  int objects_ = 0;
};

}  // namespace ventiq::win
