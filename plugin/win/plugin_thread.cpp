#include "plugin/win/plugin_thread.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/module_path.h"
#include "core/win/own_module_win32.h"
#include "plugin/win/Ventiq_h.h"
#include "plugin/win/dispatch_host.h"

namespace ventiq::win {
namespace {

// A plain pointer: a thread_local with a destructor would pin the DLL in
// memory and run after its storage is gone on threads that outlive it.
thread_local PluginThread* t_record = nullptr;
// Threads that hold resources.
constinit std::atomic<long> g_running{0};
// Every thread's record, for the DLL's unloading.
constinit SRWLOCK g_recordsLock = SRWLOCK_INIT;
constinit PluginThread* g_records = nullptr;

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
    : thread_(GetCurrentThreadId()),
      timer_([this] { TimerTick(); }, [this] { Terminated(); },
             [this] {
               if (worker_) worker_->RunFinished();
               // The host may have released the last object while the cycle ended.
               ReleaseIfUnused();
             }),
      tms_([] { return std::make_shared<Win32HidPlatform>(); }, timer_, &CreateDispatchHost, SettingsFilePath()) {}

PluginThread::~PluginThread() = default;

PluginThread& PluginThread::Acquire() {
  if (t_record == nullptr) {
    auto record = std::make_unique<PluginThread>();
    AcquireSRWLockExclusive(&g_recordsLock);
    record->next_ = g_records;
    g_records = record.get();
    ReleaseSRWLockExclusive(&g_recordsLock);
    t_record = record.release();
  }
  return *t_record;
}

bool PluginThread::AnyRunning() { return g_running.load() != 0; }

void PluginThread::FreeAll() {
  AcquireSRWLockExclusive(&g_recordsLock);
  PluginThread* records = std::exchange(g_records, nullptr);
  ReleaseSRWLockExclusive(&g_recordsLock);
  while (records != nullptr) {
    std::unique_ptr<PluginThread> record(records);
    records = record->next_;
    // Its window and host object belong to its thread: they cannot go from here.
    if (record->running_) static_cast<void>(record.release());
  }
}

void PluginThread::ObjectStarting() {
  if (!worker_) {
    worker_ = std::make_unique<PollThread>([this] { return timer_.Window(); });
    tms_.SetWorker(worker_.get());
  }
  if (!running_) {
    if (!typeInfo_) typeInfo_ = LoadExtensionTypeInfo();
    running_ = true;
    ++g_running;
  }
  ++objects_;
}

void PluginThread::ObjectNotStarted() {
  --objects_;
  ReleaseIfUnused();
}

void PluginThread::ObjectDestroyed() {
  if (GetCurrentThreadId() == thread_) {
    Terminated();
    return;
  }
  // The record's thread may be in the middle of a cycle: the form's queue
  // hands the termination to it. Without a form its thread has ended, and the
  // resources stay, and with them the DLL.
  timer_.Post();
}

void PluginThread::Terminated() {
  --objects_;
  // Class termination: the plug-in's shut-down.
  tms_.ShutDown();
  ReleaseIfUnused();
}

void PluginThread::TimerTick() {
  try {
    tms_.TimerTick();
  } catch (...) {
    // A cycle that cannot be handed over (out of memory, no thread) is over;
    // the next tick tries again.
  }
}

void PluginThread::ReleaseIfUnused() {
  // A release further up the stack looks again when its host call returns.
  if (releasing_) return;
  releasing_ = true;
  while (running_ && objects_ == 0 && !tms_.CycleEnding()) {
    // No tick, and no cycle's result, may arrive while the rest goes.
    timer_.Unload();
    tms_.ReleaseReceiver();
    // The worker finishes what it was given (the exchange in flight, the
    // link's release, the history's STOP row) and ends; nobody waits for it.
    if (worker_) worker_->LetGo();
    worker_.reset();
    tms_.SetWorker(nullptr);
    // Releasing the host object may run the front end's message loop, and an
    // object may come, with a worker of its own, and go, meanwhile: the loop looks again.
    tms_.ReleaseHost();
    if (objects_ == 0 && !tms_.CycleEnding() && timer_.Window() == nullptr && !tms_.DashwellHost) {
      typeInfo_.Reset();
      running_ = false;
      // Last: from here on the DLL may be unloaded.
      --g_running;
    }
  }
  releasing_ = false;
}

}  // namespace ventiq::win
