// The methods as every late-binding caller may pass their arguments: a script
// host passes its variables as references to variants and its constants by
// value, and may leave out the arguments that the plug-in does not use; and
// as an early-bound caller, or the marshaler between apartments, calls them:
// through the interface's own slots. One table, form by method, pins what
// each call answers. There is no receiver, so every reading is "no reading".
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/tests/win/com_fixture.h"

namespace ventiq::wintest {

// The interface as an early-bound caller declares it from the type library:
// the methods in the slots after IDispatch's seven, every parameter by
// reference, the result last. Outside the unnamed namespace: there, with no
// class of this file deriving from it, the compiler may take its calls for
// unreachable.
struct EarlyBoundExtension : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE ProcessCommand(BSTR* CMD, IDispatch** frm, short* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReturnLabel(BSTR* LBL, BSTR* FMT, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReturnIndicatorEx(BSTR* IND, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE IndicatorClick(BSTR* IND) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReturnSlider(BSTR* SLD, LONG* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSlider(BSTR* SLD, LONG* Value, VARIANT_BOOL* Direction) = 0;
};

namespace {

// One argument as a caller passes it.
struct Arg {
  enum Kind {
    TextByReference,             // VT_BSTR | VT_BYREF: an early-bound caller's text
    TextByValue,                 // VT_BSTR: a script's constant
    TextInVariantByReference,    // VT_VARIANT | VT_BYREF to a text: a script's variable
    NumberInVariantByReference,  // VT_VARIANT | VT_BYREF to a 16-bit number: a script's variable
    NumberByValue,               // VT_I2: a script's constant
    LongByReference,             // VT_I4 | VT_BYREF
    FlagByReference,             // VT_BOOL | VT_BYREF
    FlagByValue,                 // VT_BOOL
    FlagInVariantByReference,    // VT_VARIANT | VT_BYREF to a flag
    ObjectByReference,           // VT_DISPATCH | VT_BYREF to no object
    NoObjectByValue,             // VT_DISPATCH holding no object: a script's Nothing
    EmptyVariantByReference,     // VT_VARIANT | VT_BYREF to an empty variant: a script's unset variable
    Missing,                     // VT_ERROR with DISP_E_PARAMNOTFOUND
  } kind;
  std::wstring text{};
  std::int32_t number = 0;
};

Arg Ref(std::wstring text) { return {Arg::TextByReference, std::move(text)}; }
Arg Val(std::wstring text) { return {Arg::TextByValue, std::move(text)}; }
Arg Var(std::wstring text) { return {Arg::TextInVariantByReference, std::move(text)}; }
Arg VarNumber(std::int32_t number) { return {Arg::NumberInVariantByReference, {}, number}; }
Arg Number(std::int32_t number) { return {Arg::NumberByValue, {}, number}; }
Arg LongRef(std::int32_t number) { return {Arg::LongByReference, {}, number}; }
Arg FlagRef(bool flag) { return {Arg::FlagByReference, {}, flag ? -1 : 0}; }
Arg Flag(bool flag) { return {Arg::FlagByValue, {}, flag ? -1 : 0}; }
Arg VarFlag(bool flag) { return {Arg::FlagInVariantByReference, {}, flag ? -1 : 0}; }
Arg ObjectRef() { return {Arg::ObjectByReference}; }
Arg Nothing() { return {Arg::NoObjectByValue}; }
Arg Unset() { return {Arg::EmptyVariantByReference}; }
Arg Missing() { return {Arg::Missing}; }

// How a row's call reaches the method.
enum class Binding { Late, Early };

// The caller's variables that the arguments refer to, and the arguments, last first.
class Call {
 public:
  explicit Call(const std::vector<Arg>& args) {
    for (VARIANT& variable : variables_) VariantInit(&variable);
    passed_.resize(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
      VARIANTARG& argument = passed_[args.size() - 1 - i];
      VariantInit(&argument);
      const Arg& arg = args[i];
      VARIANT& variable = variables_[i];
      switch (arg.kind) {
        case Arg::TextByReference:
          texts_[i] = MakeBstr(arg.text);
          V_VT(&argument) = VT_BSTR | VT_BYREF;
          V_BSTRREF(&argument) = texts_[i].InOut();
          break;
        case Arg::TextByValue:
          texts_[i] = MakeBstr(arg.text);
          V_VT(&argument) = VT_BSTR;
          V_BSTR(&argument) = texts_[i].Get();
          break;
        case Arg::TextInVariantByReference:
          V_VT(&variable) = VT_BSTR;
          V_BSTR(&variable) = SysAllocString(arg.text.c_str());
          break;
        case Arg::NumberInVariantByReference:
          V_VT(&variable) = VT_I2;
          V_I2(&variable) = static_cast<SHORT>(arg.number);
          break;
        case Arg::NumberByValue:
          V_VT(&argument) = VT_I2;
          V_I2(&argument) = static_cast<SHORT>(arg.number);
          break;
        case Arg::LongByReference:
          longs_[i] = arg.number;
          V_VT(&argument) = VT_I4 | VT_BYREF;
          V_I4REF(&argument) = &longs_[i];
          break;
        case Arg::FlagByReference:
          flags_[i] = static_cast<VARIANT_BOOL>(arg.number);
          V_VT(&argument) = VT_BOOL | VT_BYREF;
          V_BOOLREF(&argument) = &flags_[i];
          break;
        case Arg::FlagByValue:
          V_VT(&argument) = VT_BOOL;
          V_BOOL(&argument) = static_cast<VARIANT_BOOL>(arg.number);
          break;
        case Arg::FlagInVariantByReference:
          V_VT(&variable) = VT_BOOL;
          V_BOOL(&variable) = static_cast<VARIANT_BOOL>(arg.number);
          break;
        case Arg::ObjectByReference:
          V_VT(&argument) = VT_DISPATCH | VT_BYREF;
          V_DISPATCHREF(&argument) = &objects_[i];
          break;
        case Arg::NoObjectByValue:
          V_VT(&argument) = VT_DISPATCH;
          V_DISPATCH(&argument) = nullptr;
          break;
        case Arg::EmptyVariantByReference:
          break;
        case Arg::Missing:
          V_VT(&argument) = VT_ERROR;
          V_ERROR(&argument) = DISP_E_PARAMNOTFOUND;
          break;
      }
      if (arg.kind == Arg::TextInVariantByReference || arg.kind == Arg::NumberInVariantByReference ||
          arg.kind == Arg::FlagInVariantByReference || arg.kind == Arg::EmptyVariantByReference) {
        V_VT(&argument) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&argument) = &variable;
      }
    }
  }
  ~Call() {
    for (VARIANT& variable : variables_) VariantClear(&variable);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  HRESULT Invoke(IDispatch* object, const wchar_t* method, WORD flags, VARIANT* result) {
    LPOLESTR name = const_cast<LPOLESTR>(method);
    DISPID id = DISPID_UNKNOWN;
    const HRESULT found = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(found)) return found;
    DISPPARAMS parameters{passed_.data(), nullptr, static_cast<UINT>(passed_.size()), 0};
    EXCEPINFO exception{};
    UINT argumentError = 0;
    const HRESULT invoked =
        object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, &exception, &argumentError);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return invoked;
  }

  // The call through the interface's slot, with the arguments' references:
  // every argument must be one of the by-reference forms of the method's
  // parameter. The result comes back in `result` as Invoke would give it.
  HRESULT InvokeEarlyBound(IDispatch* object, std::wstring_view method, VARIANT* result) {
    ComPtr<EarlyBoundExtension> early;
    const HRESULT found = object->QueryInterface(kExtensionIid, early.PutVoid());
    if (FAILED(found)) return found;
    const auto text = [this](std::size_t i) { return V_BSTRREF(&passed_[passed_.size() - 1 - i]); };
    const auto number = [this](std::size_t i) { return V_I4REF(&passed_[passed_.size() - 1 - i]); };
    const auto flag = [this](std::size_t i) { return V_BOOLREF(&passed_[passed_.size() - 1 - i]); };
    const auto form = [this](std::size_t i) { return V_DISPATCHREF(&passed_[passed_.size() - 1 - i]); };
    VariantInit(result);
    if (method == L"ProcessCommand") {
      V_VT(result) = VT_I2;
      return early->ProcessCommand(text(0), form(1), &V_I2(result));
    }
    if (method == L"ReturnLabel") {
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = nullptr;
      return early->ReturnLabel(text(0), text(1), &V_BSTR(result));
    }
    if (method == L"ReturnIndicatorEx") {
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = nullptr;
      return early->ReturnIndicatorEx(text(0), &V_BSTR(result));
    }
    if (method == L"IndicatorClick") return early->IndicatorClick(text(0));
    if (method == L"ReturnSlider") {
      V_VT(result) = VT_I4;
      return early->ReturnSlider(text(0), &V_I4(result));
    }
    if (method == L"SetSlider") return early->SetSlider(text(0), number(1), flag(2));
    return E_NOTIMPL;
  }

  // What the caller's first variable holds after the call, as text.
  std::wstring FirstAfter() const {
    if (!passed_.empty()) {
      const VARIANTARG& first = passed_.back();
      if (V_VT(&first) == (VT_BSTR | VT_BYREF)) return std::wstring(BstrText(*V_BSTRREF(&first)));
      if (V_VT(&first) == VT_BSTR) return std::wstring(BstrText(V_BSTR(&first)));
    }
    UniqueVariant text;
    if (FAILED(VariantChangeType(text.Put(), const_cast<VARIANT*>(&variables_[0]), 0, VT_BSTR))) return L"<no text>";
    return std::wstring(BstrText(V_BSTR(&text.Get())));
  }

 private:
  std::array<UniqueBstr, 3> texts_;
  std::array<VARIANT, 3> variables_;
  std::array<LONG, 3> longs_{};
  std::array<VARIANT_BOOL, 3> flags_{};
  std::array<IDispatch*, 3> objects_{};
  std::vector<VARIANTARG> passed_;
};

// What a call answers.
struct Answer {
  VARTYPE type;
  std::wstring text{};
  std::int32_t number = 0;
};
Answer Text(std::wstring text) { return {VT_BSTR, std::move(text)}; }
Answer Short(std::int32_t number) { return {VT_I2, {}, number}; }
Answer Long(std::int32_t number) { return {VT_I4, {}, number}; }
Answer None() { return {VT_EMPTY}; }

std::wstring Shown(const VARIANT& value) {
  switch (V_VT(&value)) {
    case VT_EMPTY: return L"(empty)";
    case VT_BSTR: return L"\"" + std::wstring(BstrText(V_BSTR(&value))) + L"\"";
    case VT_I2: return L"VT_I2 " + std::to_wstring(V_I2(&value));
    case VT_I4: return L"VT_I4 " + std::to_wstring(V_I4(&value));
    default: return L"VT " + std::to_wstring(V_VT(&value));
  }
}

std::wstring Shown(const Answer& answer) {
  switch (answer.type) {
    case VT_EMPTY: return L"(empty)";
    case VT_BSTR: return L"\"" + answer.text + L"\"";
    case VT_I2: return L"VT_I2 " + std::to_wstring(answer.number);
    default: return L"VT_I4 " + std::to_wstring(answer.number);
  }
}

constexpr WORD kForResult = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
const std::wstring kNoPressure = L"--- KPa";
const std::wstring kNoTemperature = L"--\u00B0C";

TEST_F(ExtensionTest, every_method_answers_the_same_whatever_form_its_arguments_take) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(CreateExtension(object), S_OK);

  const struct {
    const char* form;
    const wchar_t* method;
    std::vector<Arg> args;
    Answer answer;
    const wchar_t* firstAfter = nullptr;  // what the caller's CMD holds afterwards; nullptr: not looked at
    HRESULT result = S_OK;
    Binding binding = Binding::Late;
  } rows[] = {
      {"text by reference", L"ProcessCommand", {Ref(L"TMS"), ObjectRef()}, Short(3), L"LOAD;TMS.skin"},
      {"text by value", L"ProcessCommand", {Val(L"TMS"), Nothing()}, Short(3), L"TMS"},
      {"variant by reference", L"ProcessCommand", {Var(L"tms"), Unset()}, Short(3), L"LOAD;TMS.skin"},
      {"form left out", L"ProcessCommand", {Var(L"Tms")}, Short(3), L"LOAD;TMS.skin"},
      {"form marked missing", L"ProcessCommand", {Ref(L"tMs"), Missing()}, Short(3), L"LOAD;TMS.skin"},
      {"number in a variant by reference", L"ProcessCommand", {VarNumber(3), Nothing()}, Short(0), L"3"},
      {"number by value", L"ProcessCommand", {Number(3)}, Short(0), nullptr},
      {"another command in a variant by reference", L"ProcessCommand", {Var(L"SAY;hi"), Unset()}, Short(0),
       L"SAY;hi"},

      {"text by reference", L"ReturnLabel", {Ref(L"tms_pressure_fl"), Ref(L"##0")}, Text(kNoPressure)},
      {"text by value", L"ReturnLabel", {Val(L"TMS_TEMPERATURE_ST"), Val(L"")}, Text(kNoTemperature)},
      {"variant by reference", L"ReturnLabel", {Var(L"tms_pressure_rr"), Var(L"0.00")}, Text(kNoPressure)},
      {"format left out", L"ReturnLabel", {Var(L"tms_temperature_rl")}, Text(kNoTemperature)},
      {"format marked missing", L"ReturnLabel", {Val(L"tms_pressure_fr"), Missing()}, Text(kNoPressure)},
      {"format unset", L"ReturnLabel", {Var(L"tms_pressure_st"), Unset()}, Text(kNoPressure)},
      {"number in a variant by reference", L"ReturnLabel", {VarNumber(1), Var(L"")}, Text(L"")},
      {"number by value", L"ReturnLabel", {Number(1)}, Text(L"")},

      {"text by reference", L"ReturnIndicatorEx", {Ref(L"tms_alert")}, Text(L"False")},
      {"text by value", L"ReturnIndicatorEx", {Val(L"TMS_ALERT_FL")}, Text(L"False")},
      {"variant by reference", L"ReturnIndicatorEx", {Var(L"tms_pressure_alert")}, Text(L"False")},
      {"unknown name in a variant by reference", L"ReturnIndicatorEx", {Var(L"tms_nothing")}, Text(L"")},
      {"number in a variant by reference", L"ReturnIndicatorEx", {VarNumber(5)}, Text(L"")},
      {"one argument too many", L"ReturnIndicatorEx", {Val(L"tms_alert"), Val(L"")}, None(), nullptr,
       DISP_E_BADPARAMCOUNT},

      {"text by reference", L"IndicatorClick", {Ref(L"tms_alert_fl")}, None()},
      {"text by value", L"IndicatorClick", {Val(L"tms_alert_fl")}, None()},
      {"variant by reference", L"IndicatorClick", {Var(L"tms_alert_fl")}, None()},
      {"number in a variant by reference", L"IndicatorClick", {VarNumber(7)}, None()},

      {"text by reference", L"ReturnSlider", {Ref(L"tms_battery_fl")}, Long(0)},
      {"text by value", L"ReturnSlider", {Val(L"TMS_BATTERY_ST")}, Long(0)},
      {"variant by reference", L"ReturnSlider", {Var(L"tms_battery_rr")}, Long(0)},
      {"unknown name by value", L"ReturnSlider", {Val(L"")}, Long(-1)},
      {"number in a variant by reference", L"ReturnSlider", {VarNumber(2)}, Long(-1)},

      {"by reference", L"SetSlider", {Ref(L"tms_battery_fl"), LongRef(65536), FlagRef(true)}, None()},
      {"by value", L"SetSlider", {Val(L"tms_battery_fl"), Number(100), Flag(false)}, None()},
      {"variants by reference", L"SetSlider", {Var(L"tms_battery_fl"), VarNumber(100), VarFlag(true)}, None()},
      {"a value given as text", L"SetSlider", {Var(L"tms_battery_fl"), Var(L"100"), Var(L"True")}, None()},

      // Through the interface's slots: the result is a typed value, not a variant.
      {"early bound", L"ProcessCommand", {Ref(L"tMS"), ObjectRef()}, Short(3), L"LOAD;TMS.skin", S_OK,
       Binding::Early},
      {"early bound, another command", L"ProcessCommand", {Ref(L"SAY;hi"), ObjectRef()}, Short(0), L"SAY;hi", S_OK,
       Binding::Early},
      {"early bound", L"ReturnLabel", {Ref(L"TMS_Temperature_FR"), Ref(L"##0")}, Text(kNoTemperature), nullptr, S_OK,
       Binding::Early},
      {"early bound", L"ReturnIndicatorEx", {Ref(L"tms_alert")}, Text(L"False"), nullptr, S_OK, Binding::Early},
      {"early bound, unknown name", L"ReturnIndicatorEx", {Ref(L"tms_alert_xx")}, Text(L""), nullptr, S_OK,
       Binding::Early},
      {"early bound", L"IndicatorClick", {Ref(L"tms_alert_fl")}, None(), nullptr, S_OK, Binding::Early},
      {"early bound", L"ReturnSlider", {Ref(L"tms_battery_RL")}, Long(0), nullptr, S_OK, Binding::Early},
      {"early bound, unknown name", L"ReturnSlider", {Ref(L"tms_battery")}, Long(-1), nullptr, S_OK,
       Binding::Early},
      {"early bound", L"SetSlider", {Ref(L"tms_battery_fl"), LongRef(65536), FlagRef(true)}, None(), nullptr, S_OK,
       Binding::Early},
  };
  for (const auto& row : rows) {
    const std::string shown = std::string(row.form) + ": " + win::Narrow(row.method);
    Call call(row.args);
    const bool wantsResult = row.answer.type != VT_EMPTY;
    UniqueVariant result;
    const HRESULT called = row.binding == Binding::Early
                               ? call.InvokeEarlyBound(object.Get(), row.method, result.Put())
                               : call.Invoke(object.Get(), row.method, wantsResult ? kForResult : DISPATCH_METHOD,
                                             result.Put());
    EXPECT_EQ(called, row.result) << shown;
    EXPECT_EQ(Shown(result.Get()), Shown(row.answer)) << shown;
    if (row.firstAfter) {
      EXPECT_EQ(call.FirstAfter(), row.firstAfter) << shown;
    }
  }
  // None of these was the silent command.
  EXPECT_EQ(LateBoundExtension(object.Get()).Indicator(L"tms_silent"), L"False");
}

// A caller may name the arguments, in any order.
TEST_F(ExtensionTest, named_arguments_are_taken_by_their_names) {
  ComPtr<IDispatch> object;
  ASSERT_EQ(CreateExtension(object), S_OK);
  const auto namesOf = [&object](std::vector<const wchar_t*> names) {
    std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, const_cast<LPOLESTR*>(names.data()), static_cast<UINT>(names.size()),
                                    LOCALE_USER_DEFAULT, ids.data()),
              S_OK);
    return ids;
  };

  // ReturnLabel(FMT:="##0", LBL:="tms_pressure_fl"): named arguments travel in the order given.
  const std::vector<DISPID> label = namesOf({L"ReturnLabel", L"FMT", L"LBL"});
  UniqueBstr format = MakeBstr(L"##0");
  UniqueBstr name = MakeBstr(L"tms_pressure_fl");
  VARIANTARG labelArguments[2];
  VariantInit(&labelArguments[0]);
  VariantInit(&labelArguments[1]);
  V_VT(&labelArguments[0]) = VT_BSTR;
  V_BSTR(&labelArguments[0]) = format.Get();
  V_VT(&labelArguments[1]) = VT_BSTR;
  V_BSTR(&labelArguments[1]) = name.Get();
  DISPID labelNames[] = {label[1], label[2]};
  DISPPARAMS labelParameters{labelArguments, labelNames, 2, 2};
  UniqueVariant text;
  EXPECT_EQ(object->Invoke(label[0], IID_NULL, LOCALE_USER_DEFAULT, kForResult, &labelParameters, text.Put(), nullptr,
                           nullptr),
            S_OK);
  EXPECT_EQ(Shown(text.Get()), L"\"" + kNoPressure + L"\"");

  // ProcessCommand(CMD:=command) writes back through the named reference.
  const std::vector<DISPID> process = namesOf({L"ProcessCommand", L"CMD"});
  UniqueBstr command = MakeBstr(L"TMS");
  VARIANTARG commandArgument;
  VariantInit(&commandArgument);
  V_VT(&commandArgument) = VT_BSTR | VT_BYREF;
  V_BSTRREF(&commandArgument) = command.InOut();
  DISPID commandName = process[1];
  DISPPARAMS commandParameters{&commandArgument, &commandName, 1, 1};
  UniqueVariant replaced;
  EXPECT_EQ(object->Invoke(process[0], IID_NULL, LOCALE_USER_DEFAULT, kForResult, &commandParameters, replaced.Put(),
                           nullptr, nullptr),
            S_OK);
  EXPECT_EQ(Shown(replaced.Get()), L"VT_I2 3");
  EXPECT_EQ(std::wstring(BstrText(command.Get())), L"LOAD;TMS.skin");
}

}  // namespace
}  // namespace ventiq::wintest
