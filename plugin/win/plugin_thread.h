#pragma once

#include <windows.h>
#include <oaidl.h>

#include "core/win/hid_platform_win32.h"
#include "core/win/owners.h"
#include "plugin/mod_tms.h"
#include "plugin/win/frm_timer.h"
#include "plugin/win/poll_thread.h"

namespace ventiq::win {

// What the plug-in keeps for one thread that uses it. The module state, the
// tire table and the plug-in-wide values, is made on the thread's first use
// and stays while the DLL is loaded: every extension object of the thread
// shares it, one after another as well as side by side. The resources (the
// hidden timer form, the worker thread with the receiver link, the host
// object and the type information) are held while an object of the thread
// exists, and a little longer when the last one goes while a cycle's end runs
// its host calls. When it goes while the worker exchanges with the receiver,
// the worker finishes the exchange on its own and its result is dropped.
class PluginThread {
 public:
  // The calling thread's record, made on first use. Throws when it cannot be made.
  static PluginThread& Acquire();
  // Whether any thread holds resources: the DLL must stay loaded until none does.
  static bool AnyRunning();
  // Frees every record as the DLL is unloaded; a record that still holds
  // resources (its thread broke the rules) is left where it is.
  static void FreeAll();

  PluginThread();
  ~PluginThread();
  PluginThread(const PluginThread&) = delete;
  PluginThread& operator=(const PluginThread&) = delete;

  ModTMS& Tms() { return tms_; }
  ITypeInfo* TypeInfo() const { return typeInfo_.Get(); }

  // Counts in an object before its start-up runs, so that nothing is released
  // under the start-up, and takes up the resources that it needs first. Throws
  // when they cannot be had.
  void ObjectStarting();
  // The object's start-up failed: it is not made.
  void ObjectNotStarted();
  // Runs an object's termination. Called on another thread than the record's
  // own (a client that breaks the apartment's rules), it is handed to the
  // record's thread, whose state that other thread must not touch.
  void ObjectDestroyed();

 private:
  void Terminated();
  // Releases the resources once no object is left and no cycle runs.
  void ReleaseIfUnused();
  void TimerTick();

  DWORD thread_;
  FrmTimer timer_;
  ModTMS tms_;
  // The thread of the plug-in's own that runs this thread's exchanges and
  // history writes, from an object's start to the release of the resources.
  std::unique_ptr<PollThread> worker_;
  ComPtr<ITypeInfo> typeInfo_;
  int objects_ = 0;
  bool running_ = false;    // holds resources and counts in AnyRunning
  bool releasing_ = false;  // a release is on the stack
  PluginThread* next_ = nullptr;  // every record, for FreeAll
};

}  // namespace ventiq::win
