// Installing the plug-in as an installer does: regsvr32 on a copy in a folder of
// its own. Registration must add the class, its programmatic identifier and the
// type library with its interface, and nothing else; unregistration must take
// exactly these away again.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <set>
#include <string>

#include "plugin/tests/win/com_client.h"
#include "tests/support/temp_folder.h"

namespace ventiq::wintest {
namespace {

// The parts of the registry of classes that registration writes into.
struct ClassesSnapshot {
  std::set<std::wstring> topLevel;
  std::set<std::wstring> classes;
  std::set<std::wstring> typeLibraries;
  std::set<std::wstring> interfaces;

  static ClassesSnapshot Take() {
    return {SubkeyNames(L""), SubkeyNames(L"CLSID"), SubkeyNames(L"TypeLib"), SubkeyNames(L"Interface")};
  }
};

std::set<std::wstring> Added(const std::set<std::wstring>& before, const std::set<std::wstring>& after) {
  std::set<std::wstring> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(added, added.end()));
  return added;
}

// The keys that registration added to each part, and that it removed.
struct ClassesChange {
  std::set<std::wstring> topLevel, classes, typeLibraries, interfaces;
  bool operator==(const ClassesChange&) const = default;
};

ClassesChange AddedKeys(const ClassesSnapshot& before, const ClassesSnapshot& after) {
  return {Added(before.topLevel, after.topLevel), Added(before.classes, after.classes),
          Added(before.typeLibraries, after.typeLibraries), Added(before.interfaces, after.interfaces)};
}

void PrintTo(const ClassesChange& change, std::ostream* out) {
  *out << "top level " << ::testing::PrintToString(change.topLevel) << ", CLSID "
       << ::testing::PrintToString(change.classes) << ", TypeLib " << ::testing::PrintToString(change.typeLibraries)
       << ", Interface " << ::testing::PrintToString(change.interfaces);
}

TEST(ComRegistration, regsvr32_adds_exactly_the_class_its_program_id_and_type_library_and_removes_them_again) {
  ASSERT_FALSE(KeyExists(kExtensionProgId))
      << "Ventiq.DWExtension is registered before the test: a registration left by an interrupted run? "
         "Remove the build's Wine prefix to start clean.";
  testing::TempFolder folder;
  const std::wstring dll = folder.Path().wstring() + L"\\Ventiq.dll";
  ASSERT_TRUE(CopyFileW(BuildFile(VENTIQ_DLL_FILE).c_str(), dll.c_str(), TRUE));

  const ClassesSnapshot before = ClassesSnapshot::Take();
  ASSERT_EQ(RunRegsvr32(dll, false), 0u);
  const ClassesSnapshot registered = ClassesSnapshot::Take();

  const ClassesChange expected{
      {Upper(kExtensionProgId)}, {kExtensionClsidText}, {kTypeLibraryIdText}, {kExtensionIidText}};
  EXPECT_EQ(AddedKeys(before, registered), expected);
  EXPECT_EQ(AddedKeys(registered, before), ClassesChange{}) << "registration removed keys";

  const std::wstring classKey = std::wstring(L"CLSID\\") + kExtensionClsidText;
  const std::wstring progIdKey = kExtensionProgId;
  const struct {
    std::wstring key;
    const wchar_t* value;
    std::wstring expected;
  } texts[] = {
      {classKey, nullptr, L"Ventiq.DWExtension"},
      {classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {classKey + L"\\ProgID", nullptr, L"Ventiq.DWExtension"},
      {classKey + L"\\Version", nullptr, L"1.0"},
      {progIdKey, nullptr, L"Ventiq.DWExtension"},
  };
  for (const auto& text : texts) {
    EXPECT_EQ(TextValue(text.key, text.value), text.expected)
        << "HKCR\\" << text.key << " value " << (text.value ? text.value : L"(default)");
  }
  // Identifiers are compared whatever their letter case, as COM reads them.
  const struct {
    std::wstring key;
    std::wstring expected;
  } identifiers[] = {
      {classKey + L"\\TypeLib", kTypeLibraryIdText},
      {progIdKey + L"\\CLSID", kExtensionClsidText},
      {std::wstring(L"Interface\\") + kExtensionIidText + L"\\TypeLib", kTypeLibraryIdText},
  };
  for (const auto& identifier : identifiers) {
    EXPECT_EQ(Upper(TextValue(identifier.key).value_or(L"<missing>")), identifier.expected)
        << "HKCR\\" << identifier.key;
  }

  // A front end of the other bitness could not load this server. (The other
  // view is readable, so its missing key means something.)
  ASSERT_TRUE(KeyExistsInOtherView(L"CLSID"));
  EXPECT_FALSE(KeyExistsInOtherView(classKey)) << "the class is registered in the other bitness's view";

  // The server and the type library are the copy that regsvr32 was given.
  const std::optional<std::wstring> server = TextValue(classKey + L"\\InprocServer32");
  ASSERT_TRUE(server.has_value());
  EXPECT_TRUE(SameFile(*server, dll)) << "InprocServer32 is " << *server;
  const wchar_t* const platform = sizeof(void*) == 8 ? L"win64" : L"win32";
  const std::wstring typeLibraryFile = std::wstring(L"TypeLib\\") + kTypeLibraryIdText + L"\\1.0\\409\\" + platform;
  const std::optional<std::wstring> library = TextValue(typeLibraryFile);
  ASSERT_TRUE(library.has_value()) << "no HKCR\\" << typeLibraryFile << "; 1.0 holds "
                                   << ::testing::PrintToString(
                                          SubkeyNames(std::wstring(L"TypeLib\\") + kTypeLibraryIdText + L"\\1.0"));
  EXPECT_TRUE(SameFile(*library, dll)) << "the type library is registered as " << *library;

  ASSERT_EQ(RunRegsvr32(dll, true), 0u);
  const ClassesSnapshot unregistered = ClassesSnapshot::Take();
  EXPECT_EQ(AddedKeys(before, unregistered), ClassesChange{}) << "unregistration left keys behind";
  EXPECT_EQ(AddedKeys(unregistered, before), ClassesChange{}) << "unregistration removed keys it had not added";
}

// The 32-bit and the 64-bit build keep their classes in two registry views,
// but share the programmatic identifier. A class key that this test writes
// into the other view stands for the other build's registration.
TEST(ComRegistration, unregistering_keeps_the_program_id_while_the_other_registry_view_has_the_class) {
  ASSERT_FALSE(KeyExists(kExtensionProgId)) << "Ventiq.DWExtension is registered before the test";
  testing::TempFolder folder;
  const std::wstring dll = folder.Path().wstring() + L"\\Ventiq.dll";
  ASSERT_TRUE(CopyFileW(BuildFile(VENTIQ_DLL_FILE).c_str(), dll.c_str(), TRUE));
  const std::wstring classKey = std::wstring(L"CLSID\\") + kExtensionClsidText;
  // Whatever happens below, neither the stand-in nor the identifier stays behind.
  struct CleanUp {
    std::wstring dll;
    std::wstring classKey;
    ~CleanUp() {
      DeleteKeyInOtherView(classKey);
      RunRegsvr32(dll, true);
      RegDeleteTreeW(HKEY_CLASSES_ROOT, kExtensionProgId);
    }
  } cleanUp{dll, classKey};

  ASSERT_EQ(RunRegsvr32(dll, false), 0u);
  ASSERT_TRUE(SetTextInOtherView(classKey + L"\\InprocServer32", L"C:\\Other build\\Ventiq.dll"));
  ASSERT_EQ(RunRegsvr32(dll, true), 0u);
  EXPECT_FALSE(KeyExists(classKey));
  EXPECT_TRUE(KeyExists(kExtensionProgId)) << "the other build's identifier went";
  EXPECT_EQ(Upper(TextValue(std::wstring(kExtensionProgId) + L"\\CLSID").value_or(L"<missing>")), kExtensionClsidText);

  // Without the other build, the identifier goes with the class.
  ASSERT_TRUE(DeleteKeyInOtherView(classKey));
  ASSERT_EQ(RunRegsvr32(dll, false), 0u);
  ASSERT_EQ(RunRegsvr32(dll, true), 0u);
  EXPECT_FALSE(KeyExists(classKey));
  EXPECT_FALSE(KeyExists(kExtensionProgId));
}

}  // namespace
}  // namespace ventiq::wintest
