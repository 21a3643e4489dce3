// The plug-in's Windows layer linked into this program, beside the DLL that the
// other COM tests load: how it binds the front end's object, and what it keeps
// for a thread. The program carries the type library as the DLL does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plugin/tests/win/com_fixture.h"
#include "plugin/win/dispatch_host.h"
#include "plugin/win/plugin_thread.h"

namespace ventiq::wintest {
namespace {

TEST_F(ExtensionTest, the_front_ends_object_is_called_by_the_names_it_answers_to) {
  const std::unique_ptr<ventiq::Host> host = win::CreateDispatchHost();
  Host().SetInfo(L"DWSCREEN", L"tms.skin");
  EXPECT_EQ(host->GetInfo("DWSKIN"), "C:\\Dashwell\\Skins\\Night\\");
  EXPECT_EQ(host->GetInfo("DWSCREEN"), "tms.skin");
  host->Execute("TMS");
  host->Execute("SAY;Front left tire low");
  EXPECT_EQ(Host().Calls(), (std::vector<std::wstring>{L"GetInfo DWSKIN", L"GetInfo DWSCREEN", L"Execute TMS",
                                                       L"Execute SAY;Front left tire low"}));
}

bool runningWhileTheHostWent = false;
void WINAPI RecordRunning() { runningWhileTheHostWent = win::PluginThread::AnyRunning(); }

// Releasing the front end's object may run the front end's message loop, and
// with it CoFreeUnusedLibraries: until the thread's state has let go of it,
// the plug-in must not say it may be unloaded.
TEST_F(ExtensionTest, a_thread_counts_as_using_the_plug_in_until_it_has_let_go_of_the_hosts_object) {
  runningWhileTheHostWent = false;
  Host().SetReleaseHook(&RecordRunning);
  win::PluginThread& thread = win::PluginThread::Acquire();
  thread.ObjectStarting();
  thread.Tms().StartUp();
  ASSERT_EQ(Host().LiveObjects(), 1);
  thread.ObjectDestroyed();
  EXPECT_EQ(Host().LiveObjects(), 0);
  EXPECT_TRUE(runningWhileTheHostWent) << "the count dropped before the host's object was released";
  EXPECT_FALSE(win::PluginThread::AnyRunning());
}

}  // namespace
}  // namespace ventiq::wintest
