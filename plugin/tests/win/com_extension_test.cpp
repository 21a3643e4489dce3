// The plug-in in the hands of a late-binding front end: created by programmatic
// identifier in a single-threaded apartment, every method called by name
// through IDispatch with its arguments by reference, settings read from beside
// the plug-in's own file, and the test host standing in for the front end's
// automation object. There is no receiver, so every reading is "no reading".
#include <gtest/gtest.h>

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "plugin/tests/win/com_fixture.h"

namespace ventiq::wintest {
namespace {

const wchar_t* const kTires[] = {L"fl", L"fr", L"rr", L"rl", L"st"};

// A name as a skin author may have typed it: as documented, in capitals, and mixed.
std::vector<std::wstring> LetterCases(std::wstring_view name) {
  std::wstring upper(name);
  std::wstring mixed(name);
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  bool capital = true;
  for (wchar_t& c : mixed) {
    if (!std::iswalpha(c)) continue;
    c = static_cast<wchar_t>(capital ? std::towupper(c) : std::towlower(c));
    capital = !capital;
  }
  return {std::wstring(name), upper, mixed};
}

int hostReleases = 0;
void WINAPI CountHostRelease() { ++hostReleases; }

// The stand-in must itself behave as a front end's object does, or the tests
// that rest on it prove nothing.
TEST_F(ExtensionTest, the_stand_in_host_takes_its_text_by_value_or_by_reference_and_records_each_call) {
  CLSID hostClass;
  ASSERT_EQ(CLSIDFromProgID(kHostProgId, &hostClass), S_OK);
  ComPtr<IDispatch> host;
  ASSERT_EQ(CoCreateInstance(hostClass, nullptr, CLSCTX_SERVER, IID_IDispatch, host.PutVoid()), S_OK);
  const auto dispatchId = [&host](const wchar_t* method) {
    LPOLESTR name = const_cast<LPOLESTR>(method);
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(host->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK) << method;
    return id;
  };
  const DISPID getInfo = dispatchId(L"getinfo");
  const DISPID execute = dispatchId(L"EXECUTE");
  Host().SetInfo(L"DWSCREEN", L"tms.skin");

  // The variants below refer to these texts and own nothing.
  UniqueBstr screen = MakeBstr(L"DWSCREEN");
  UniqueBstr other = MakeBstr(L"DWOTHER");
  VARIANT inner;
  VariantInit(&inner);
  V_VT(&inner) = VT_BSTR;
  V_BSTR(&inner) = screen.Get();
  VARIANT byValue = inner;
  VARIANT byReference;
  VariantInit(&byReference);
  V_VT(&byReference) = VT_BSTR | VT_BYREF;
  V_BSTRREF(&byReference) = screen.InOut();
  VARIANT variantByReference;
  VariantInit(&variantByReference);
  V_VT(&variantByReference) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&variantByReference) = &inner;
  VARIANT unknownName;
  VariantInit(&unknownName);
  V_VT(&unknownName) = VT_BSTR;
  V_BSTR(&unknownName) = other.Get();
  VARIANT number;
  VariantInit(&number);
  V_VT(&number) = VT_I4;
  V_I4(&number) = 1;

  const auto invoke = [&host](DISPID id, VARIANT* arguments, UINT count, VARIANT* result, UINT* badArgument) {
    DISPPARAMS parameters{arguments, nullptr, count, 0};
    return host->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &parameters, result,
                        nullptr, badArgument);
  };
  const struct {
    const char* form;
    VARIANT* argument;
    const wchar_t* answer;
  } forms[] = {
      {"by value", &byValue, L"tms.skin"},
      {"by reference", &byReference, L"tms.skin"},
      {"as a variant by reference", &variantByReference, L"tms.skin"},
      {"a name it does not know", &unknownName, L""},
  };
  for (const auto& row : forms) {
    UniqueVariant result;
    EXPECT_EQ(invoke(getInfo, row.argument, 1, result.Put(), nullptr), S_OK) << row.form;
    ASSERT_EQ(V_VT(&result.Get()), VT_BSTR) << row.form;
    EXPECT_EQ(std::wstring(BstrText(V_BSTR(&result.Get()))), row.answer) << row.form;
  }
  UniqueVariant executed;
  EXPECT_EQ(invoke(execute, &byValue, 1, executed.Put(), nullptr), S_OK);
  EXPECT_EQ(V_VT(&executed.Get()), VT_EMPTY);

  UINT badArgument = 99;
  UniqueVariant refused;
  EXPECT_EQ(invoke(getInfo, &number, 1, refused.Put(), &badArgument), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(badArgument, 0u);
  VARIANT two[] = {byValue, byValue};
  EXPECT_EQ(invoke(getInfo, two, 2, refused.Put(), nullptr), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(invoke(getInfo, nullptr, 0, refused.Put(), nullptr), DISP_E_BADPARAMCOUNT);

  EXPECT_EQ(Host().Calls(), (std::vector<std::wstring>{L"GetInfo DWSCREEN", L"GetInfo DWSCREEN", L"GetInfo DWSCREEN",
                                                       L"GetInfo DWOTHER", L"Execute DWSCREEN"}));

  // The ways GetInfo can be made to fail.
  Host().SetGetInfo(kGetInfoFailsWithDescription);
  EXCEPINFO exception{};
  DISPPARAMS one{&byValue, nullptr, 1, 0};
  UniqueVariant failed;
  EXPECT_EQ(host->Invoke(getInfo, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &one, failed.Put(), &exception,
                         nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, kGetInfoFailure);
  EXPECT_EQ(std::wstring(BstrText(exception.bstrDescription)), kGetInfoFailureText);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  Host().SetGetInfo(kGetInfoFailsWithoutDescription);
  EXPECT_EQ(invoke(getInfo, &byValue, 1, failed.Put(), nullptr), E_FAIL);
  Host().SetGetInfo(kGetInfoAnswersNull);
  EXPECT_EQ(invoke(getInfo, &byValue, 1, failed.Put(), nullptr), S_OK);
  EXPECT_EQ(V_VT(&failed.Get()), VT_NULL);
  Host().SetGetInfo(kNoGetInfo);
  LPOLESTR getInfoName = const_cast<LPOLESTR>(L"GetInfo");
  DISPID none = 0;
  EXPECT_EQ(host->GetIDsOfNames(IID_NULL, &getInfoName, 1, LOCALE_USER_DEFAULT, &none), DISP_E_UNKNOWNNAME);

  hostReleases = 0;
  Host().SetReleaseHook(&CountHostRelease);
  EXPECT_EQ(Host().LiveObjects(), 1);
  host.Reset();
  EXPECT_EQ(Host().LiveObjects(), 0);
  EXPECT_EQ(hostReleases, 1);
}

TEST_F(ExtensionTest, object_offers_the_interfaces_and_dispatch_identifiers_a_front_end_binds_by) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(CreateExtension(object), S_OK);

  const struct {
    const IID& iid;
    HRESULT result;
    const char* name;
  } interfaces[] = {
      {IID_IUnknown, S_OK, "IUnknown"},
      {IID_IDispatch, S_OK, "IDispatch"},
      {kExtensionIid, S_OK, "_DWExtension"},
      {IID_IClassFactory, E_NOINTERFACE, "IClassFactory"},
      {IID_IPersistStream, E_NOINTERFACE, "IPersistStream"},
  };
  ComPtr<IUnknown> identity;
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
  for (const auto& row : interfaces) {
    ComPtr<IUnknown> answer;
    EXPECT_EQ(object->QueryInterface(row.iid, answer.PutVoid()), row.result) << row.name;
    EXPECT_EQ(static_cast<bool>(answer), row.result == S_OK) << row.name;
    if (!answer) continue;
    // Every interface of the object leads back to one IUnknown.
    ComPtr<IUnknown> same;
    ASSERT_EQ(answer->QueryInterface(IID_IUnknown, same.PutVoid()), S_OK) << row.name;
    EXPECT_EQ(same.Get(), identity.Get()) << row.name;
  }

  UINT typeInfoCount = 0;
  ASSERT_EQ(object->GetTypeInfoCount(&typeInfoCount), S_OK);
  EXPECT_EQ(typeInfoCount, 1u);
  ComPtr<ITypeInfo> typeInfo;
  ASSERT_EQ(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, typeInfo.Put()), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(typeInfo->GetTypeAttr(&attributes), S_OK);
  EXPECT_TRUE(IsEqualGUID(attributes->guid, kExtensionIid)) << "the type information is not _DWExtension's";
  typeInfo->ReleaseTypeAttr(attributes);

  const LateBoundExtension extension(object.Get());
  const struct {
    const wchar_t* method;
    DISPID id;
  } methods[] = {
      {L"ProcessCommand", 0x60030000}, {L"ReturnLabel", 0x60030001},  {L"ReturnIndicatorEx", 0x60030002},
      {L"IndicatorClick", 0x60030003}, {L"ReturnSlider", 0x60030004}, {L"SetSlider", 0x60030005},
  };
  for (const auto& row : methods) {
    for (const std::wstring& name : LetterCases(row.method)) {
      HRESULT result = E_FAIL;
      EXPECT_EQ(extension.DispatchId(name.c_str(), result), row.id) << name;
      EXPECT_EQ(result, S_OK) << name;
    }
  }
  for (const wchar_t* unknown : {L"ReturnIndicator", L"ProcessCommands", L"GetInfo", L""}) {
    HRESULT result = S_OK;
    EXPECT_EQ(extension.DispatchId(unknown, result), DISPID_UNKNOWN) << unknown;
    EXPECT_EQ(result, DISP_E_UNKNOWNNAME) << unknown;
  }
}

// The type information in the installed plug-in's own file, as a client that
// reads it finds it: the reference for every name's identifier.
ComPtr<ITypeInfo> InstalledTypeInfo(const std::wstring& dll) {
  ComPtr<ITypeLib> library;
  ComPtr<ITypeInfo> info;
  if (FAILED(LoadTypeLibEx(dll.c_str(), REGKIND_NONE, library.Put()))) return info;
  library->GetTypeInfoOfGuid(kExtensionIid, info.Put());
  return info;
}

// One GetIDsOfNames: its result and every slot, with one more behind the last
// that must stay as it was.
struct NameLookup {
  HRESULT result;
  std::vector<DISPID> ids;
  bool operator==(const NameLookup&) const = default;
};
constexpr DISPID kUntouched = 0x5A5A5A5A;

template <typename LookUp>
NameLookup LookUpWith(const std::vector<std::wstring>& names, LookUp&& lookUp) {
  std::vector<LPOLESTR> pointers;
  for (const std::wstring& name : names) pointers.push_back(const_cast<LPOLESTR>(name.c_str()));
  NameLookup answer{E_FAIL, std::vector<DISPID>(names.size() + 1, kUntouched)};
  answer.result = lookUp(pointers.data(), static_cast<UINT>(names.size()), answer.ids.data());
  return answer;
}
NameLookup PluginLookUp(IDispatch* object, const std::vector<std::wstring>& names) {
  return LookUpWith(names, [object](LPOLESTR* pointers, UINT count, DISPID* ids) {
    return object->GetIDsOfNames(IID_NULL, pointers, count, LOCALE_USER_DEFAULT, ids);
  });
}
NameLookup TypeLibraryLookUp(ITypeInfo* info, const std::vector<std::wstring>& names) {
  return LookUpWith(names, [info](LPOLESTR* pointers, UINT count, DISPID* ids) {
    return DispGetIDsOfNames(info, pointers, count, ids);
  });
}

std::string Shown(const std::vector<std::wstring>& names) {
  std::string shown;
  for (const std::wstring& name : names) shown += (shown.empty() ? "" : ", ") + win::Narrow(name);
  return shown;
}
std::string Shown(const NameLookup& lookup) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lX:", static_cast<unsigned long>(lookup.result));
  std::string shown = text;
  for (const DISPID id : lookup.ids) {
    std::snprintf(text, sizeof text, " 0x%lX", static_cast<unsigned long>(id));
    shown += text;
  }
  return shown;
}

// A method's name, then its parameters' names: the identifier of the method,
// the position of each parameter, the result's own name last.
TEST_F(ExtensionTest, names_are_looked_up_as_the_type_library_looks_them_up) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(CreateExtension(object), S_OK);
  const ComPtr<ITypeInfo> typeInfo = InstalledTypeInfo(installation->Dll());
  ASSERT_TRUE(typeInfo);

  constexpr DISPID kNone = DISPID_UNKNOWN;
  const struct {
    std::vector<std::wstring> names;
    HRESULT result;
    std::vector<DISPID> ids;  // then kUntouched
  } rows[] = {
      {{L"ProcessCommand", L"CMD", L"frm"}, S_OK, {0x60030000, 0, 1}},
      {{L"PROCESSCOMMAND", L"cmd", L"FRM", L"Result"}, S_OK, {0x60030000, 0, 1, 2}},
      {{L"ReturnLabel", L"FMT", L"LBL"}, S_OK, {0x60030001, 1, 0}},
      {{L"returnlabel", L"lbl", L"result"}, S_OK, {0x60030001, 0, 2}},
      {{L"ReturnIndicatorEx", L"Ind", L"RESULT"}, S_OK, {0x60030002, 0, 1}},
      {{L"iNdIcAtOrClIcK", L"ind"}, S_OK, {0x60030003, 0}},
      {{L"ReturnSlider", L"sld", L"Result"}, S_OK, {0x60030004, 0, 1}},
      {{L"SetSlider", L"Direction", L"VALUE", L"Sld"}, S_OK, {0x60030005, 2, 1, 0}},
      {{L"setslider"}, S_OK, {0x60030005}},
      {{L"ReturnLabel", L"LBL", L"LBL"}, S_OK, {0x60030001, 0, 0}},
      // A parameter of another method, and a result that the method has not.
      {{L"ReturnLabel", L"IND", L"FMT"}, DISP_E_UNKNOWNNAME, {0x60030001, kNone, 1}},
      {{L"SetSlider", L"Result", L"Value"}, DISP_E_UNKNOWNNAME, {0x60030005, kNone, 1}},
      {{L"IndicatorClick", L"Result"}, DISP_E_UNKNOWNNAME, {0x60030003, kNone}},
      {{L"ReturnSlider", L"SLDs", L"SL", L""}, DISP_E_UNKNOWNNAME, {0x60030004, kNone, kNone, kNone}},
      // Names that are no method's: every slot is DISPID_UNKNOWN, the parameters' too.
      {{L"ReturnLabels", L"LBL"}, DISP_E_UNKNOWNNAME, {kNone, kNone}},
      {{L"ReturnLabe"}, DISP_E_UNKNOWNNAME, {kNone}},
      {{L"Return_Label", L"LBL", L"FMT"}, DISP_E_UNKNOWNNAME, {kNone, kNone, kNone}},
      {{L"Return Label"}, DISP_E_UNKNOWNNAME, {kNone}},
      {{L"tms_pressure_fl"}, DISP_E_UNKNOWNNAME, {kNone}},
      {{L"LBL"}, DISP_E_UNKNOWNNAME, {kNone}},
      {{L""}, DISP_E_UNKNOWNNAME, {kNone}},
      {{L"GetInfo"}, DISP_E_UNKNOWNNAME, {kNone}},
      // The type library finds the methods of the interfaces the default
      // interface derives from as well.
      {{L"Invoke", L"wFlags", L"pvarResult"}, S_OK, {0x60010003, 3, 5}},
      {{L"queryinterface", L"RIID", L"ppvobj"}, S_OK, {0x60000000, 0, 1}},
      {{L"GetIDsOfNames", L"rgdispid", L"CMD"}, DISP_E_UNKNOWNNAME, {0x60010002, 4, kNone}},
      {{L"AddRef"}, S_OK, {0x60000001}},
      {{L"RELEASE"}, S_OK, {0x60000002}},
      {{L"GetTypeInfoCount", L"pctinfo"}, S_OK, {0x60010000, 0}},
      {{L"gettypeinfo", L"lcid"}, S_OK, {0x60010001, 1}},
  };
  for (const auto& row : rows) {
    NameLookup expected{row.result, row.ids};
    expected.ids.push_back(kUntouched);
    const NameLookup answer = PluginLookUp(object.Get(), row.names);
    EXPECT_EQ(Shown(answer), Shown(expected)) << Shown(row.names);
    EXPECT_EQ(Shown(TypeLibraryLookUp(typeInfo.Get(), row.names)), Shown(answer))
        << Shown(row.names) << ": the type library answers otherwise";
  }

  // Names that only the system's comparison can judge: characters that it
  // ignores or takes for ASCII letters, accents, other widths, other
  // punctuation. Whatever it decides, the plug-in answers alike.
  const std::vector<std::wstring> systemJudged[] = {
      {L"Return\u00ADLabel"},           // a soft hyphen
      {L"IndicatorClic\u212A"},         // KELVIN SIGN
      {L"Return\u017Flider"},           // LATIN SMALL LETTER LONG S
      {L"\uFF32eturnLabel"},            // a full-width R
      {L"ReturnLabel\u0301"},           // a combining accent
      {L"Return\u0130ndicatorEx"},      // a capital I with a dot
      {L"ReturnInd\u0131catorEx"},      // a small dotless i
      {L"Return-Label"},
      {L"Return'Label"},
      {L"ReturnLabel", L"L\u00ADBL", L"F\u200BMT"},
      {L"SetSlider", L"Valu\u00E9", L"Direction"},
      {L"SetSlider", L"SLD", L"Value", L"Direction\u00AD"},
  };
  for (const std::vector<std::wstring>& names : systemJudged) {
    EXPECT_EQ(Shown(PluginLookUp(object.Get(), names)), Shown(TypeLibraryLookUp(typeInfo.Get(), names)))
        << Shown(names);
  }
}

// Every method's and parameter's name, as typed and in other capitals, with
// the parameter names of every method: the plug-in and the type library agree.
TEST_F(ExtensionTest, every_name_in_any_letter_case_gets_the_type_librarys_identifier) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(CreateExtension(object), S_OK);
  const ComPtr<ITypeInfo> typeInfo = InstalledTypeInfo(installation->Dll());
  ASSERT_TRUE(typeInfo);

  const wchar_t* const methods[] = {
      L"ProcessCommand",   L"ReturnLabel", L"ReturnIndicatorEx", L"IndicatorClick", L"ReturnSlider",
      L"SetSlider",        L"QueryInterface", L"AddRef",        L"Release",        L"GetTypeInfoCount",
      L"GetTypeInfo",      L"GetIDsOfNames",  L"Invoke",        L"DWExtension",    L"Ventiq"};
  const wchar_t* const parameters[] = {
      L"CMD",       L"frm",      L"LBL",          L"FMT",        L"IND",         L"SLD",
      L"Value",     L"Direction", L"Result",      L"riid",       L"ppvObj",      L"pctinfo",
      L"itinfo",    L"lcid",     L"pptinfo",      L"rgszNames",  L"cNames",      L"rgdispid",
      L"dispidMember", L"wFlags", L"pdispparams", L"pvarResult", L"pexcepinfo",  L"puArgErr",
      L"Values",    L"x"};
  for (const wchar_t* method : methods) {
    for (const std::wstring& methodName : LetterCases(method)) {
      const std::vector<std::wstring> alone{methodName};
      EXPECT_EQ(Shown(PluginLookUp(object.Get(), alone)), Shown(TypeLibraryLookUp(typeInfo.Get(), alone)))
          << Shown(alone);
      for (const wchar_t* parameter : parameters) {
        for (const std::wstring& parameterName : LetterCases(parameter)) {
          const std::vector<std::wstring> names{methodName, parameterName, L"Result"};
          EXPECT_EQ(Shown(PluginLookUp(object.Get(), names)), Shown(TypeLibraryLookUp(typeInfo.Get(), names)))
              << Shown(names);
        }
      }
    }
  }
}

// What the type library leaves undefined: no names, and no room for them.
TEST_F(ExtensionTest, a_lookup_without_names_or_room_for_the_answers_is_refused) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(CreateExtension(object), S_OK);
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"ReturnLabel"), nullptr};
  DISPID ids[] = {kUntouched, kUntouched};

  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 0, LOCALE_USER_DEFAULT, ids), S_OK);
  EXPECT_EQ(ids[0], kUntouched);
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, nullptr, 1, LOCALE_USER_DEFAULT, ids), E_INVALIDARG);
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, nullptr), E_INVALIDARG);
  EXPECT_EQ(object->GetIDsOfNames(IID_IDispatch, names, 1, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNINTERFACE);
  // A missing parameter name is no parameter's; a missing method name no method's.
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 0x60030001);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  LPOLESTR noMethod[] = {nullptr, const_cast<LPOLESTR>(L"LBL")};
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, noMethod, 2, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(ExtensionTest, start_up_asks_the_host_for_its_skin_folder_once_and_keeps_the_host_until_release) {
  {
    ComPtr<IDispatch> object;
    ASSERT_EQ(CreateExtension(object), S_OK);
    EXPECT_EQ(Host().Calls(), std::vector<std::wstring>{L"GetInfo DWSKIN"});
    EXPECT_EQ(Host().ObjectsCreated(), 1);
    EXPECT_EQ(Host().LiveObjects(), 1);
  }
  EXPECT_EQ(Host().LiveObjects(), 0) << "the plug-in still holds the host's object after its last release";
  EXPECT_EQ(Host().Calls(), std::vector<std::wstring>{L"GetInfo DWSKIN"});
}

TEST_F(ExtensionTest, any_skin_folder_that_the_host_reports_is_taken) {
  const std::wstring longFolder = L"C:\\" + std::wstring(2000, L's') + L"\\";
  const struct {
    const char* name;
    const wchar_t* skinFolder;
  } answers[] = {
      {"empty", L""},
      {"beyond the ANSI code page", L"C:\\Dashwell\\Skins\\\u041D\u043E\u0447\u044C \u00E9t\u00E9\\"},
      {"2000 characters", longFolder.c_str()},
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.name);
    Host().Reset();
    Host().SetInfo(L"DWSKIN", answer.skinFolder);
    ComPtr<IDispatch> object;
    ASSERT_EQ(CreateExtension(object), S_OK);
    EXPECT_EQ(Host().Calls(), std::vector<std::wstring>{L"GetInfo DWSKIN"});
    EXPECT_EQ(LateBoundExtension(object.Get()).Indicator(L"tms_alert"), L"False");
  }
}

TEST_F(ExtensionTest, every_element_shows_no_reading_in_the_units_of_the_settings) {
  const struct {
    const char* name;
    const char* settings;  // nullptr: no settings file
    const wchar_t* noPressure;
    const wchar_t* noTemperature;
  } cases[] = {
      {"no settings file", nullptr, L"--- KPa", L"--\u00B0C"},
      {"bar and Fahrenheit", "[UNITS OF MEASUREMENT]\r\nPressure=1\r\nTemperature=1\r\n", L"--- Bar", L"--\u00B0F"},
      {"PSI", "[UNITS OF MEASUREMENT]\r\nPressure=2\r\n", L"--- PSI", L"--\u00B0C"},
      // The thread's objects share the unit texts: an unknown index leaves them as the one before left them.
      {"unknown unit index 3", "[UNITS OF MEASUREMENT]\r\nPressure=3\r\nTemperature=3\r\n", L"--- PSI",
       L"--\u00B0C"},
      {"sensor assignments",
       "[SENSORS LOCATION]\r\nTire1=0\r\nTire2=5\r\nTire3=2.5\r\nTire4=-3\r\nTire5=\r\n"
       "[units of measurement]\r\npressure=2\r\n",
       L"--- PSI", L"--\u00B0C"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.settings) {
      WriteSettings(row.settings);
    } else {
      ASSERT_TRUE(RemoveSettings());
    }
    ComPtr<IDispatch> object;
    ASSERT_EQ(CreateExtension(object), S_OK);
    const LateBoundExtension extension(object.Get());

    for (const wchar_t* tire : kTires) {
      for (const std::wstring& name : LetterCases(std::wstring(L"tms_pressure_") + tire)) {
        EXPECT_EQ(extension.Label(name), row.noPressure) << name;
      }
      for (const std::wstring& name : LetterCases(std::wstring(L"tms_temperature_") + tire)) {
        EXPECT_EQ(extension.Label(name), row.noTemperature) << name;
      }
      for (const std::wstring& name : LetterCases(std::wstring(L"tms_alert_") + tire)) {
        EXPECT_EQ(extension.Indicator(name), L"False") << name;
      }
      for (const std::wstring& name : LetterCases(std::wstring(L"tms_battery_") + tire)) {
        EXPECT_EQ(extension.Slider(name), 0) << name;
      }
    }
    for (const wchar_t* indicator : {L"tms_silent", L"tms_pressure_alert", L"tms_temperature_alert", L"tms_alert"}) {
      for (const std::wstring& name : LetterCases(indicator)) {
        EXPECT_EQ(extension.Indicator(name), L"False") << name;
      }
    }
  }
}

TEST_F(ExtensionTest, names_outside_the_tables_give_an_empty_text_or_minus_one) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(CreateExtension(object), S_OK);
  const LateBoundExtension extension(object.Get());

  // A name matches in full or not at all; the null BSTR is the empty text.
  const TextArg labels[] = {std::nullopt,           L"",
                            L"tms_pressure_",       L"tms_pressure_xx",
                            L"tms_pressure_fl ",    L" tms_pressure_fl",
                            L"tms_pressure_fl2",    L"tms_temperature",
                            L"tms_battery_fl",      L"tms_alert_fl",
                            L"tms_pressure_\u0192l"};
  for (const TextArg& name : labels) {
    EXPECT_EQ(extension.Label(name), L"") << std::wstring(name.value_or(L"(null)"));
  }
  const TextArg indicators[] = {
      std::nullopt,      L"",   L"tms_alert_", L"tms_alerts", L"tms_alert_fl ", L"tms_silent ", L"tms_pressure_fl",
      L"tms_battery_st", L"tms"};
  for (const TextArg& name : indicators) {
    EXPECT_EQ(extension.Indicator(name), L"") << std::wstring(name.value_or(L"(null)"));
  }
  const TextArg sliders[] = {
      std::nullopt,      L"", L"tms_battery_", L"tms_battery_flx", L"tms_battery", L"tms_alert_fl", L"tms_pressure_fl",
      L" tms_battery_fl"};
  for (const TextArg& name : sliders) {
    EXPECT_EQ(extension.Slider(name), -1) << std::wstring(name.value_or(L"(null)"));
  }
}

TEST_F(ExtensionTest, process_command_replaces_tms_and_leaves_every_other_command_alone) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(CreateExtension(object), S_OK);
  const LateBoundExtension extension(object.Get());

  const struct {
    TextArg command;
    std::int16_t result;
    const wchar_t* after;
  } rows[] = {
      {L"TMS", 3, L"LOAD;TMS.skin"},
      {L"tms", 3, L"LOAD;TMS.skin"},
      {L"tMs", 3, L"LOAD;TMS.skin"},
      {L" tms", 0, L" tms"},
      {L"tms ", 0, L"tms "},
      {L"", 0, L""},
      {std::nullopt, 0, L""},
      {L"LOAD;TMS.skin", 0, L"LOAD;TMS.skin"},
      {L"SAY;Front left tire low", 0, L"SAY;Front left tire low"},
      {L"tms_silentx", 0, L"tms_silentx"},
  };
  for (const auto& row : rows) {
    const std::wstring shown(row.command.value_or(L"(null)"));
    UniqueBstr command = MakeBstr(row.command);
    IDispatch* form = nullptr;
    EXPECT_EQ(extension.ProcessCommand(command, &form), row.result) << shown;
    EXPECT_EQ(std::wstring(BstrText(command.Get())), row.after) << shown;
    EXPECT_EQ(form, nullptr) << shown;
  }
  EXPECT_EQ(extension.Indicator(L"tms_silent"), L"False");
  EXPECT_EQ(Host().Calls(), std::vector<std::wstring>{L"GetInfo DWSKIN"});
}

TEST_F(ExtensionTest, tms_silent_in_any_letter_case_toggles_the_silent_indicator) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(CreateExtension(object), S_OK);
  const LateBoundExtension extension(object.Get());

  const std::wstring initially = extension.Indicator(L"tms_silent");
  ASSERT_TRUE(initially == L"False" || initially == L"True") << initially;
  std::wstring expected = initially;
  // An even number of toggles, so the thread's silent mode ends as it began.
  for (const wchar_t* toggle : {L"tms_silent", L"TMS_SILENT", L"Tms_Silent", L"tMS_sILENT"}) {
    UniqueBstr command = MakeBstr(toggle);
    IDispatch* form = nullptr;
    EXPECT_EQ(extension.ProcessCommand(command, &form), 2) << toggle;
    EXPECT_EQ(std::wstring(BstrText(command.Get())), toggle) << "the command text is left as it was";
    expected = expected == L"True" ? L"False" : L"True";
    EXPECT_EQ(extension.Indicator(L"TMS_Silent"), expected) << "after " << toggle;
  }
  EXPECT_EQ(extension.Indicator(L"tms_silent"), initially);
}

TEST_F(ExtensionTest, the_form_argument_comes_back_untouched) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(CreateExtension(object), S_OK);
  const LateBoundExtension extension(object.Get());
  // Any automation object serves as the front end's form; this one records what is called on it.
  CLSID hostClass;
  ASSERT_EQ(CLSIDFromProgID(kHostProgId, &hostClass), S_OK);
  ComPtr<IDispatch> form;
  ASSERT_EQ(CoCreateInstance(hostClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, form.PutVoid()), S_OK);
  Host().Reset();
  const auto references = [&form] {
    form->AddRef();
    return form->Release();
  };
  const ULONG referencesBefore = references();

  for (const wchar_t* text : {L"TMS", L"tms_silent", L"tms_silent", L"SAY;hello"}) {
    UniqueBstr command = MakeBstr(text);
    IDispatch* passed = form.Get();
    extension.ProcessCommand(command, &passed);
    EXPECT_EQ(passed, form.Get()) << text;
  }
  EXPECT_EQ(references(), referencesBefore) << "the plug-in kept or dropped a reference to the form";
  EXPECT_EQ(Host().Calls(), std::vector<std::wstring>{}) << "the plug-in called the form";
}

TEST_F(ExtensionTest, indicator_click_and_set_slider_accept_their_arguments_and_change_nothing) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(CreateExtension(object), S_OK);
  const LateBoundExtension extension(object.Get());
  const std::wstring silent = extension.Indicator(L"tms_silent");

  const TextArg clicked[] = {L"tms_silent", L"TMS_ALERT_FL", L"tms_alert", L"tms_pressure_alert", L"unknown",
                             L"",           std::nullopt};
  for (const TextArg& name : clicked) {
    const std::wstring shown(name.value_or(L"(null)"));
    UniqueBstr indicator = MakeBstr(name);
    extension.IndicatorClick(indicator);
    EXPECT_EQ(std::wstring(BstrText(indicator.Get())), std::wstring(name.value_or(L""))) << shown;
  }
  EXPECT_EQ(extension.Indicator(L"tms_silent"), silent) << "a click is not the silent command";

  const struct {
    TextArg slider;
    LONG value;
    VARIANT_BOOL direction;
  } moves[] = {
      {L"tms_battery_fl", 65536, VARIANT_TRUE},
      {L"TMS_BATTERY_ST", 0, VARIANT_FALSE},
      {L"tms_battery_rr", -2147483647 - 1, VARIANT_TRUE},
      {L"unknown", 2147483647, VARIANT_FALSE},
      {std::nullopt, -1, VARIANT_TRUE},
  };
  for (const auto& move : moves) {
    const std::wstring shown(move.slider.value_or(L"(null)"));
    UniqueBstr slider = MakeBstr(move.slider);
    LONG value = move.value;
    VARIANT_BOOL direction = move.direction;
    extension.SetSlider(slider, value, direction);
    EXPECT_EQ(std::wstring(BstrText(slider.Get())), std::wstring(move.slider.value_or(L""))) << shown;
    EXPECT_EQ(value, move.value) << shown;
    EXPECT_EQ(direction, move.direction) << shown;
  }
  for (const wchar_t* tire : kTires) {
    EXPECT_EQ(extension.Slider(std::wstring(L"tms_battery_") + tire), 0) << tire;
  }
  EXPECT_EQ(Host().Calls(), std::vector<std::wstring>{L"GetInfo DWSKIN"});
}

TEST_F(ExtensionTest, objects_on_one_thread_share_the_plug_in_state) {
  ComPtr<IDispatch> first;
  ASSERT_EQ(CreateExtension(first), S_OK);
  const std::wstring silent = LateBoundExtension(first.Get()).Indicator(L"tms_silent");
  ComPtr<IDispatch> second;
  ASSERT_EQ(CreateExtension(second), S_OK);
  // Each object's creation runs the start-up again.
  EXPECT_EQ(Host().Calls(), (std::vector<std::wstring>{L"GetInfo DWSKIN", L"GetInfo DWSKIN"}));
  EXPECT_EQ(LateBoundExtension(second.Get()).Indicator(L"tms_silent"), silent)
      << "a second object's start-up does not reset silent mode";

  for (IDispatch* toggled : {first.Get(), second.Get()}) {
    UniqueBstr command = MakeBstr(L"tms_silent");
    IDispatch* form = nullptr;
    const std::wstring before = LateBoundExtension(first.Get()).Indicator(L"tms_silent");
    EXPECT_EQ(LateBoundExtension(toggled).ProcessCommand(command, &form), 2);
    const std::wstring after = LateBoundExtension(first.Get()).Indicator(L"tms_silent");
    EXPECT_NE(after, before);
    EXPECT_EQ(LateBoundExtension(second.Get()).Indicator(L"tms_silent"), after);
  }
  EXPECT_EQ(LateBoundExtension(second.Get()).Indicator(L"tms_silent"), silent);
}

TEST_F(ExtensionTest, creation_fails_cleanly_without_the_front_ends_object) {
  ASSERT_TRUE(installation->UnregisterHost());
  // The host comes back for the tests after this one, whatever happens here.
  struct Reregister {
    ~Reregister() { EXPECT_TRUE(installation->RegisterHost()) << "the test host could not be registered again"; }
  } reregister;

  ComPtr<IDispatch> object;
  const HRESULT created = CreateExtension(object);
  EXPECT_TRUE(FAILED(created)) << std::hex << created;
  EXPECT_FALSE(object);
  EXPECT_EQ(TimerWindow(), nullptr) << "a failed start-up left its timer window";
  EXPECT_EQ(CanUnloadNow(), S_OK) << "a failed creation left the plug-in locked";
  EXPECT_EQ(Host().Calls(), std::vector<std::wstring>{});
}

TEST_F(ExtensionTest, creation_fails_cleanly_for_a_stored_number_that_does_not_fit_its_field) {
  const struct {
    const char* settings;
    bool created;
  } rows[] = {
      {"[MIN PRESSURE ALERT]\r\nTire1=256\r\n", false},
      {"[MIN PRESSURE ALERT]\r\nTire1=255.5\r\n", false},  // rounds to 256
      {"[MAX PRESSURE ALERT]\r\nTire3=-1\r\n", false},
      {"[MAX TEMPERATURE ALERT]\r\nTire5=300\r\n", false},
      {"[SENSORS LOCATION]\r\nTire2=32768\r\n", false},
      {"[UNITS OF MEASUREMENT]\r\nPressure=2147483648\r\n", false},
      {"[MIN PRESSURE ALERT]\r\nTire1=255\r\n", true},
      {"[MIN PRESSURE ALERT]\r\nTire1=254.5\r\n", true},  // rounds to 254
      {"[MAX PRESSURE ALERT]\r\nTire3=-0.5\r\n", true},   // rounds to 0
      {"[SENSORS LOCATION]\r\nTire2=-32768\r\n", true},
      {"[MAX TEMPERATURE ALERT]\r\nTire5=12abc\r\n", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.settings);
    Host().Reset();
    WriteSettings(row.settings);
    ComPtr<IDispatch> object;
    const HRESULT created = CreateExtension(object);
    if (row.created) {
      EXPECT_EQ(created, S_OK);
      EXPECT_TRUE(object);
      continue;
    }
    EXPECT_TRUE(FAILED(created)) << std::hex << created;
    EXPECT_FALSE(object);
    // The settings are read before the host's object is created.
    EXPECT_EQ(Host().ObjectsCreated(), 0);
    EXPECT_EQ(Host().Calls(), std::vector<std::wstring>{});
    EXPECT_EQ(Host().LiveObjects(), 0);
    EXPECT_EQ(TimerWindow(), nullptr) << "a failed start-up left its timer window";
    EXPECT_EQ(CanUnloadNow(), S_OK) << "a failed creation left the plug-in locked";
  }

  // The process goes on, and good settings start the plug-in again.
  ASSERT_TRUE(RemoveSettings());
  Host().Reset();
  ComPtr<IDispatch> object;
  ASSERT_EQ(CreateExtension(object), S_OK);
  EXPECT_EQ(LateBoundExtension(object.Get()).Label(L"tms_pressure_fl"), L"--- KPa");
}

TEST_F(ExtensionTest, a_failed_creation_leaves_the_objects_already_running_alone) {
  ComPtr<IDispatch> running;
  ASSERT_EQ(CreateExtension(running), S_OK);
  const HWND window = TimerWindow();
  ASSERT_NE(window, nullptr);

  // The user breaks the settings while the front end runs; a second object then cannot start.
  WriteSettings("[MIN PRESSURE ALERT]\r\nTire1=256\r\n");
  ComPtr<IDispatch> refused;
  EXPECT_TRUE(FAILED(CreateExtension(refused)));
  EXPECT_FALSE(refused);

  const LateBoundExtension extension(running.Get());
  EXPECT_EQ(extension.Label(L"tms_pressure_fl"), L"--- KPa");
  EXPECT_EQ(extension.Indicator(L"tms_alert"), L"False");
  EXPECT_EQ(TimerWindow(), window) << "the running object lost its timer";
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  running.Reset();
  EXPECT_EQ(TimerWindow(), nullptr);
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

// A creation for an interface that the object lacks is refused before the
// start-up: the start-up of an object that is then destroyed at once would
// read the settings again into the state that the running object shares, ask
// the host again, and its termination would close the running object's link.
TEST_F(ExtensionTest, a_creation_for_an_interface_the_object_lacks_is_refused_before_its_start_up) {
  ComPtr<IDispatch> running;
  ASSERT_EQ(CreateExtension(running), S_OK);
  const HWND window = TimerWindow();
  ASSERT_NE(window, nullptr);
  // Settings that a start-up would take: the labels would turn to bar.
  WriteSettings("[UNITS OF MEASUREMENT]\r\nPressure=1\r\n");

  const struct {
    const IID& iid;
    const char* name;
  } lacking[] = {
      {IID_IPersist, "IPersist"},
      {IID_IClassFactory, "IClassFactory"},
      {IID_ITypeInfo, "ITypeInfo"},
  };
  for (const auto& row : lacking) {
    Host().Reset();
    const int hostObjects = Host().ObjectsCreated();
    ComPtr<IUnknown> refused;
    EXPECT_EQ(CoCreateInstance(kExtensionClsid, nullptr, CLSCTX_INPROC_SERVER, row.iid, refused.PutVoid()),
              E_NOINTERFACE)
        << row.name;
    EXPECT_FALSE(refused) << row.name;
    EXPECT_EQ(Host().Calls(), std::vector<std::wstring>{}) << row.name << ": the start-up ran";
    EXPECT_EQ(Host().ObjectsCreated(), hostObjects) << row.name << ": the start-up ran";
  }

  const LateBoundExtension extension(running.Get());
  EXPECT_EQ(extension.Label(L"tms_pressure_fl"), L"--- KPa") << "the settings were read again";
  EXPECT_EQ(TimerWindow(), window) << "the running object lost its timer";
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  running.Reset();
  EXPECT_EQ(TimerWindow(), nullptr);
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(ExtensionTest, releasing_the_last_object_removes_the_timer_window_and_the_library_stays_loaded) {
  ASSERT_EQ(TimerWindow(), nullptr) << "a timer window is left from before";
  ComPtr<IDispatch> first;
  ASSERT_EQ(CreateExtension(first), S_OK);
  const HWND window = TimerWindow();
  ASSERT_NE(window, nullptr) << "no timer window on the thread that created the object";
  EXPECT_EQ(CanUnloadNow(), S_FALSE);

  ComPtr<IDispatch> second;
  ASSERT_EQ(CreateExtension(second), S_OK);
  first.Reset();
  EXPECT_NE(TimerWindow(), nullptr) << "the timer went away while an object remains";
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  second.Reset();
  EXPECT_EQ(TimerWindow(), nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Host().LiveObjects(), 0) << "the plug-in still holds the host's object";
  EXPECT_EQ(CanUnloadNow(), S_OK);

  // A lock on the server keeps it loaded without any object.
  {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(kExtensionClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.PutVoid()),
              S_OK);
    ComPtr<IUnknown> aggregated;
    EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_IUnknown, aggregated.PutVoid()), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  }
  EXPECT_EQ(CanUnloadNow(), S_OK);

  // It may say so, but it stays: a load after an unload would leak what its
  // static runtime took at the first.
  const HMODULE module = GetModuleHandleW(installation->Dll().c_str());
  ASSERT_NE(module, nullptr);
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_EQ(GetModuleHandleW(installation->Dll().c_str()), module) << "the plug-in was unloaded";
  // The window class stays with the module, and its window procedure with it.
  WNDCLASSEXW timerClass{};
  timerClass.cbSize = sizeof timerClass;
  EXPECT_TRUE(GetClassInfoExW(module, kTimerWindowClass, &timerClass)) << "the timer window class went";
  // Nothing of the plug-in may still be waiting in the thread's queue.
  PumpMessages(200);

  // The next object starts as the first did.
  Host().Reset();
  ComPtr<IDispatch> again;
  ASSERT_EQ(CreateExtension(again), S_OK);
  EXPECT_NE(TimerWindow(), nullptr);
  EXPECT_EQ(Host().Calls(), std::vector<std::wstring>{L"GetInfo DWSKIN"});
  EXPECT_EQ(LateBoundExtension(again.Get()).Label(L"tms_temperature_rl"), L"--\u00B0C");
}

DWORD ProcessHandles() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
}

// The lowest TLS index that is free: it climbs with every index that a load
// of the plug-in takes and never gives back.
DWORD LowestFreeTlsIndex() {
  const DWORD index = TlsAlloc();
  TlsFree(index);
  return index;
}

// A front end that frees unused libraries between its objects: each round of
// create, release and free would load the plug-in anew, and its static
// runtime would take a TLS index and per-thread records every time (4 handles
// a round, measured) until the process fails.
TEST_F(ExtensionTest, rounds_of_create_release_and_freeing_unused_libraries_keep_the_plug_in_and_grow_nothing) {
  {
    ComPtr<IDispatch> first;
    ASSERT_EQ(CreateExtension(first), S_OK);
  }
  CoFreeUnusedLibrariesEx(0, 0);
  const HMODULE module = GetModuleHandleW(installation->Dll().c_str());
  EXPECT_NE(module, nullptr) << "the plug-in was unloaded after its first object";
  const DWORD handlesBefore = ProcessHandles();
  const DWORD tlsBefore = LowestFreeTlsIndex();
  constexpr int kRounds = 25;
  for (int round = 0; round < kRounds; ++round) {
    ComPtr<IDispatch> object;
    ASSERT_EQ(CreateExtension(object), S_OK) << "round " << round;
    EXPECT_EQ(LateBoundExtension(object.Get()).Indicator(L"tms_alert"), L"False") << "round " << round;
    object.Reset();
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_EQ(GetModuleHandleW(installation->Dll().c_str()), module) << "unloaded in round " << round;
  }
  EXPECT_EQ(LowestFreeTlsIndex(), tlsBefore) << "TLS indexes taken and not given back";
  // A handle or two may come and go with COM's own bookkeeping; a leak per
  // round would show as a hundred.
  EXPECT_LE(ProcessHandles(), handlesBefore + 4) << "handles before: " << handlesBefore;
}

TEST_F(ExtensionTest, the_poll_timer_ticks_through_the_threads_message_loop_and_finds_no_receiver) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(CreateExtension(object), S_OK);
  const HWND window = TimerWindow();
  ASSERT_NE(window, nullptr);
  Host().Reset();

  // The first cycle comes one poll interval after start-up; the limit only
  // keeps a missing timer from hanging the test.
  ASSERT_TRUE(PumpUntilTimerTick(window, 30000)) << "no poll tick arrived on the thread's message loop";

  const LateBoundExtension extension(object.Get());
  for (const wchar_t* tire : kTires) {
    EXPECT_EQ(extension.Label(std::wstring(L"tms_pressure_") + tire), L"--- KPa") << tire;
    EXPECT_EQ(extension.Label(std::wstring(L"tms_temperature_") + tire), L"--\u00B0C") << tire;
    EXPECT_EQ(extension.Indicator(std::wstring(L"tms_alert_") + tire), L"False") << tire;
    EXPECT_EQ(extension.Slider(std::wstring(L"tms_battery_") + tire), 0) << tire;
  }
  EXPECT_EQ(extension.Indicator(L"tms_alert"), L"False");
  // Without readings there is no alert, so nothing to tell the host.
  EXPECT_EQ(Host().Calls(), std::vector<std::wstring>{});
}

// The description that the calling thread's error information holds, which
// reading takes away; nullopt when there is none.
std::optional<std::wstring> TakeErrorDescription() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return std::nullopt;
  UniqueBstr description;
  if (FAILED(info->GetDescription(description.Put()))) return std::nullopt;
  return std::wstring(BstrText(description.Get()));
}

// The table and the plug-in-wide values exist once per thread, for every
// object that the thread makes, also one after another.
TEST_F(ExtensionTest, silent_mode_switched_on_by_one_object_holds_for_the_next_on_the_same_thread) {
  {
    ComPtr<IDispatch> first;
    ASSERT_EQ(CreateExtension(first), S_OK);
    const LateBoundExtension extension(first.Get());
    if (extension.Indicator(L"tms_silent") == L"False") {
      UniqueBstr command = MakeBstr(L"tms_silent");
      IDispatch* form = nullptr;
      ASSERT_EQ(extension.ProcessCommand(command, &form), 2);
    }
    ASSERT_EQ(extension.Indicator(L"tms_silent"), L"True");
  }
  EXPECT_EQ(TimerWindow(), nullptr) << "the first object's resources outlived it";
  ComPtr<IDispatch> second;
  ASSERT_EQ(CreateExtension(second), S_OK);
  const LateBoundExtension extension(second.Get());
  EXPECT_EQ(extension.Indicator(L"tms_silent"), L"True");
  UniqueBstr command = MakeBstr(L"tms_silent");
  IDispatch* form = nullptr;
  EXPECT_EQ(extension.ProcessCommand(command, &form), 2);
  EXPECT_EQ(extension.Indicator(L"tms_silent"), L"False");
}

// A client that breaks the apartment's rules releases an object on another
// thread: that thread's own state stays as it is, and the object's
// termination runs on the thread that made it, when that thread next runs
// its message loop.
TEST_F(ExtensionTest, a_last_release_on_another_thread_ends_the_object_on_its_own_thread_and_spares_the_callers) {
  ComPtr<IDispatch> mine;
  ASSERT_EQ(CreateExtension(mine), S_OK);
  const HWND myWindow = TimerWindow();
  ASSERT_NE(myWindow, nullptr);
  IDispatch* handedOver = nullptr;
  ASSERT_EQ(mine->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&handedOver)), S_OK);
  mine.Reset();  // the other thread holds the last reference

  struct {
    HRESULT created = E_FAIL;
    bool windowBefore = false;
    bool windowAfter = false;
    std::wstring answerAfter;
    bool windowGoneAtItsOwnRelease = false;
  } other;
  std::thread thread([&] {
    const Apartment otherApartment;
    ComPtr<IDispatch> own;
    other.created = CreateExtension(own);
    if (FAILED(other.created)) {
      handedOver->Release();
      return;
    }
    other.windowBefore = TimerWindow() != nullptr;
    handedOver->Release();
    other.windowAfter = TimerWindow() != nullptr;
    other.answerAfter = LateBoundExtension(own.Get()).Indicator(L"tms_alert");
    own.Reset();
    other.windowGoneAtItsOwnRelease = TimerWindow() == nullptr;
  });
  thread.join();
  EXPECT_EQ(other.created, S_OK);
  EXPECT_TRUE(other.windowBefore);
  EXPECT_TRUE(other.windowAfter) << "the releasing thread's own state went";
  EXPECT_EQ(other.answerAfter, L"False");
  EXPECT_TRUE(other.windowGoneAtItsOwnRelease);

  EXPECT_EQ(TimerWindow(), myWindow) << "the object's state went on a thread that is not its own";
  EXPECT_EQ(CanUnloadNow(), S_FALSE) << "the plug-in may be unloaded while a thread's state still holds its window";
  PumpMessages(200);
  EXPECT_EQ(TimerWindow(), nullptr) << "the object's termination never reached its own thread";
  EXPECT_EQ(Host().LiveObjects(), 0);
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

std::wstring pluginFile;
bool loadedWhileTheHostWent = false;
// A front end's message loop, run while its object is released, frees the
// libraries that say they may go.
void WINAPI FreeUnusedLibrariesWhileReleased() {
  CoFreeUnusedLibrariesEx(0, 0);
  loadedWhileTheHostWent = GetModuleHandleW(pluginFile.c_str()) != nullptr;
}

TEST_F(ExtensionTest, a_front_end_that_frees_unused_libraries_while_its_object_goes_leaves_the_plug_in_loaded) {
  pluginFile = installation->Dll();
  loadedWhileTheHostWent = false;
  Host().SetReleaseHook(&FreeUnusedLibrariesWhileReleased);
  {
    ComPtr<IDispatch> object;
    ASSERT_EQ(CreateExtension(object), S_OK);
  }
  EXPECT_TRUE(loadedWhileTheHostWent) << "the plug-in could be unloaded while it was releasing the host's object";
  EXPECT_EQ(Host().LiveObjects(), 0);
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

// Part of start-up: a host that cannot tell its skin folder fails the
// creation with its own error and description, or none when it gave none.
TEST_F(ExtensionTest, creation_fails_with_the_hosts_error_when_it_cannot_tell_its_skin_folder) {
  const struct {
    const char* name;
    TestHostGetInfo how;
    HRESULT created;
    std::optional<std::wstring> description;
    std::vector<std::wstring> calls;
  } rows[] = {
      {"no method GetInfo", kNoGetInfo, DISP_E_UNKNOWNNAME, std::nullopt, {}},
      {"an exception with a description", kGetInfoFailsWithDescription, kGetInfoFailure, kGetInfoFailureText,
       {L"GetInfo DWSKIN"}},
      {"an error without a description", kGetInfoFailsWithoutDescription, E_FAIL, std::nullopt, {L"GetInfo DWSKIN"}},
      {"a result that is no text", kGetInfoAnswersNull, DISP_E_TYPEMISMATCH, std::nullopt, {L"GetInfo DWSKIN"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Host().Reset();
    Host().SetGetInfo(row.how);
    SetErrorInfo(0, nullptr);
    ComPtr<IDispatch> object;
    EXPECT_EQ(CreateExtension(object), row.created);
    EXPECT_FALSE(object);
    EXPECT_EQ(TakeErrorDescription(), row.description);
    EXPECT_EQ(Host().Calls(), row.calls);
    EXPECT_EQ(Host().LiveObjects(), 0);
    EXPECT_EQ(TimerWindow(), nullptr) << "a failed start-up left its timer window";
    EXPECT_EQ(CanUnloadNow(), S_OK) << "a failed creation left the plug-in locked";
  }
  Host().Reset();
  ComPtr<IDispatch> object;
  EXPECT_EQ(CreateExtension(object), S_OK);
}

TEST_F(ExtensionTest, a_failed_creation_without_a_description_of_its_own_leaves_no_older_one_behind) {
  WriteSettings("[MIN PRESSURE ALERT]\r\nTire1=256\r\n");
  ComPtr<IDispatch> refused;
  ASSERT_TRUE(FAILED(CreateExtension(refused)));
  // The description of that failure is not read: it stays with the thread.
  ASSERT_TRUE(RemoveSettings());
  Host().SetGetInfo(kGetInfoFailsWithoutDescription);
  EXPECT_EQ(CreateExtension(refused), E_FAIL);
  EXPECT_EQ(TakeErrorDescription(), std::nullopt);
}

}  // namespace
}  // namespace ventiq::wintest
