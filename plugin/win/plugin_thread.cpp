#include "plugin/win/plugin_thread.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/module_path.h"
#include "plugin/win/dispatch_host.h"
#include "plugin/win/Ventiq_h.h"
#include "core/win/own_module_win32.h"

namespace ventiq::win {
namespace {

// A plain pointer: a thread_local with a destructor would pin the DLL in
// memory and run after its storage is gone on threads that outlive it.
thread_local PluginThread* t_current = nullptr;
constinit std::atomic<long> g_alive{0};

ComPtr<ITypeInfo> LoadExtensionTypeInfo() {
  const std::wstring path = OwnModuleFileName();
  ComPtr<ITypeLib> library;
  ComPtr<ITypeInfo> info;
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put())) ||
      FAILED(library->GetTypeInfoOfGuid(IID__DWExtension, info.Put()))) {
    throw std::runtime_error("the type library in the plug-in's own file cannot be loaded");
  }
  return info;
}

}  // namespace

PluginThread::PluginThread()
    : timer_([this] { TimerTick(); }),
      tms_(hid_, timer_, &CreateDispatchHost, SettingsFilePath()),
      typeInfo_(LoadExtensionTypeInfo()) {}

PluginThread::~PluginThread() {
  // No tick may arrive while the rest goes: releasing the host object can pump messages.
  timer_.Unload();
}

PluginThread& PluginThread::Acquire() {
  if (t_current == nullptr) {
    t_current = std::make_unique<PluginThread>().release();
    ++g_alive;
  }
  return *t_current;
}

bool PluginThread::AnyAlive() { return g_alive.load() != 0; }

void PluginThread::ObjectDestroyed() {
  --objects_;
  tms_.ShutDown();
  ReleaseIfUnused();
}

void PluginThread::TimerTick() {
  try {
    tms_.TimerTick();
  } catch (...) {
    // A cycle that fails (out of memory) is over; the next tick tries again.
  }
  // The host may have released the last object while the cycle ran.
  ReleaseIfUnused();
}

void PluginThread::ReleaseIfUnused() {
  if (objects_ > 0 || tms_.CycleRunning()) return;
  // The timer stops and the hidden form goes first (see the destructor), so no
  // tick can arrive into a plug-in that the front end has let go of.
  std::unique_ptr<PluginThread> state(std::exchange(t_current, nullptr));
  --g_alive;
}

}  // namespace ventiq::win
