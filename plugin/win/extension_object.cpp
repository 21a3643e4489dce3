#include "plugin/win/extension_object.h"

#include <oleauto.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/win/owners.h"
#include "plugin/dw_extension.h"
#include "plugin/win/plugin_thread.h"

namespace ventiq::win {
namespace {

// The error a stored number that does not fit its field raises: overflow.
constexpr HRESULT kOverflow = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 6);

// The methods' dispatch identifiers, in slot order, as the type library has them.
enum Method : DISPID {
  kProcessCommand = 0x60030000,
  kReturnLabel,
  kReturnIndicatorEx,
  kIndicatorClick,
  kReturnSlider,
  kSetSlider,
};

// The names a late-binding caller looks up, and what they stand for, as the
// type library answers them: each method's dispatch identifier, and each
// parameter's position, the result's ("Result") last. The interface's own
// methods come first; those of IDispatch and IUnknown, which the type library
// finds in the interfaces it derives from, only for the names: Invoke knows
// none of them. Every name is letters only, so that a name matches one of
// them without regard to case exactly when each character matches with its
// 0x20 bit set.
struct MethodName {
  std::wstring_view name;
  DISPID id;
  std::array<std::wstring_view, 8> parameters;
  UINT parameterCount;  // with "Result" for a method with a result
  UINT argumentCount;   // what a call passes: without "Result"
};

constexpr MethodName kMethodNames[] = {
    {L"ProcessCommand", kProcessCommand, {L"CMD", L"frm", L"Result"}, 3, 2},
    {L"ReturnLabel", kReturnLabel, {L"LBL", L"FMT", L"Result"}, 3, 2},
    {L"ReturnIndicatorEx", kReturnIndicatorEx, {L"IND", L"Result"}, 2, 1},
    {L"IndicatorClick", kIndicatorClick, {L"IND"}, 1, 1},
    {L"ReturnSlider", kReturnSlider, {L"SLD", L"Result"}, 2, 1},
    {L"SetSlider", kSetSlider, {L"SLD", L"Value", L"Direction"}, 3, 3},
    // IDispatch
    {L"GetTypeInfoCount", 0x60010000, {L"pctinfo"}, 1, 0},
    {L"GetTypeInfo", 0x60010001, {L"itinfo", L"lcid", L"pptinfo"}, 3, 0},
    {L"GetIDsOfNames", 0x60010002, {L"riid", L"rgszNames", L"cNames", L"lcid", L"rgdispid"}, 5, 0},
    {L"Invoke", 0x60010003,
     {L"dispidMember", L"riid", L"lcid", L"wFlags", L"pdispparams", L"pvarResult", L"pexcepinfo", L"puArgErr"}, 8, 0},
    // IUnknown
    {L"QueryInterface", 0x60000000, {L"riid", L"ppvObj"}, 2, 0},
    {L"AddRef", 0x60000001, {}, 0, 0},
    {L"Release", 0x60000002, {}, 0, 0},
};
constexpr std::size_t kOwnMethods = 6;

constexpr bool LettersOnly(std::wstring_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
  });
}
static_assert(std::all_of(std::begin(kMethodNames), std::end(kMethodNames), [](const MethodName& method) {
  return LettersOnly(method.name) && method.parameterCount <= method.parameters.size() &&
         std::all_of(method.parameters.begin(), method.parameters.begin() + method.parameterCount, LettersOnly);
}));

// Whether `given` spells `name` without regard to case, compared as ASCII.
bool SameName(const wchar_t* given, std::wstring_view name) {
  for (const wchar_t letter : name) {
    if ((*given | 0x20) != (letter | 0x20)) return false;
    ++given;
  }
  return *given == L'\0';
}

// Whether the system's comparison alone can tell whether `given` is one of the
// names: a name of other characters than ASCII letters, digits and "_" may
// match one under the system's rules (a character that it ignores, or a
// letter that it takes for an ASCII one), which are not the ASCII rules.
bool NeedsSystemComparison(const wchar_t* given) {
  for (; *given != L'\0'; ++given) {
    const wchar_t c = *given;
    if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_')) return true;
  }
  return false;
}

const MethodName* FindMethod(const wchar_t* given) {
  for (const MethodName& method : kMethodNames) {
    if (SameName(given, method.name)) return &method;
  }
  return nullptr;
}

const MethodName* OwnMethod(DISPID id) {
  for (std::size_t i = 0; i < kOwnMethods; ++i) {
    if (kMethodNames[i].id == id) return &kMethodNames[i];
  }
  return nullptr;
}

// GetIDsOfNames from the table: the method's identifier, then each parameter
// name's position, DISPID_UNKNOWN for every name not found. Answers nullopt
// for a name that missed and only the system's comparison can judge.
std::optional<HRESULT> LookUpNames(const LPOLESTR* names, UINT count, DISPID* ids) {
  const wchar_t* const given = names[0];
  const MethodName* const method = given == nullptr ? nullptr : FindMethod(given);
  if (method == nullptr) {
    if (given != nullptr && NeedsSystemComparison(given)) return std::nullopt;
    std::fill_n(ids, count, DISPID_UNKNOWN);
    return DISP_E_UNKNOWNNAME;
  }
  ids[0] = method->id;
  HRESULT result = S_OK;
  for (UINT i = 1; i < count; ++i) {
    const wchar_t* const parameter = names[i];
    ids[i] = DISPID_UNKNOWN;
    if (parameter == nullptr) {
      result = DISP_E_UNKNOWNNAME;
      continue;
    }
    for (UINT position = 0; position < method->parameterCount; ++position) {
      if (SameName(parameter, method->parameters[position])) {
        ids[i] = static_cast<DISPID>(position);
        break;
      }
    }
    if (ids[i] == DISPID_UNKNOWN) {
      if (NeedsSystemComparison(parameter)) return std::nullopt;
      result = DISP_E_UNKNOWNNAME;
    }
  }
  return result;
}

// Everything the front end calls lands here; no C++ exception crosses into it.
template <typename Body>
HRESULT Guarded(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// A text of the front end's in UTF-8. The names of the plug-in's tables are
// short and ASCII, and the front end asks for them many times a second: such
// a text converts on the stack.
class Utf8Text {
 public:
  explicit Utf8Text(std::wstring_view text) {
    if (text.size() <= sizeof small_ &&
        std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; })) {
      std::transform(text.begin(), text.end(), small_, [](wchar_t c) { return static_cast<char>(c); });
      view_ = std::string_view(small_, text.size());
    } else {
      large_ = Narrow(text);
      view_ = large_;
    }
  }
  Utf8Text(const Utf8Text&) = delete;
  Utf8Text& operator=(const Utf8Text&) = delete;

  std::string_view View() const { return view_; }

 private:
  char small_[32];
  std::string large_;
  std::string_view view_;
};

// Hands a text to an [out] BSTR, freeing what stood there.
void Replace(BSTR* target, std::string_view text) {
  UniqueBstr fresh = Utf8Bstr(text);
  if (fresh.Get() == nullptr) throw std::bad_alloc();
  SysFreeString(*target);
  *target = fresh.Release();
}

// The creator reads the thread's error information after a failure: one
// without a description of its own clears it, so that an older one does not
// pass for its own.
void ReportError(const std::string& description) {
  SetErrorInfo(0, nullptr);
  if (description.empty()) return;
  ComPtr<ICreateErrorInfo> created;
  if (FAILED(CreateErrorInfo(created.Put()))) return;
  const std::wstring text = Widen(description);
  created->SetDescription(const_cast<LPOLESTR>(text.c_str()));
  created->SetSource(const_cast<LPOLESTR>(L"Ventiq.DWExtension"));
  created->SetGUID(IID__DWExtension);
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(created->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(info.Put())))) {
    SetErrorInfo(0, info.Get());
  }
}

// The arguments of one late-bound call, found by their parameter's position:
// the positional ones come last first, named ones carry their position.
class Arguments {
 public:
  Arguments(const DISPPARAMS& parameters, UINT parameterCount) : parameters_(parameters), count_(parameterCount) {}

  // DISP_E_BADPARAMCOUNT for more arguments than parameters, and
  // DISP_E_PARAMNOTFOUND (with the argument's index) for a name that is none
  // of the method's.
  HRESULT Check(UINT* badArgument) const {
    if (parameters_.cArgs > count_ || parameters_.cNamedArgs > parameters_.cArgs) return DISP_E_BADPARAMCOUNT;
    if (parameters_.cArgs > 0 && parameters_.rgvarg == nullptr) return E_INVALIDARG;
    if (parameters_.cNamedArgs > 0 && parameters_.rgdispidNamedArgs == nullptr) return E_INVALIDARG;
    for (UINT i = 0; i < parameters_.cNamedArgs; ++i) {
      const DISPID position = parameters_.rgdispidNamedArgs[i];
      if (position < 0 || static_cast<UINT>(position) >= count_) {
        if (badArgument != nullptr) *badArgument = i;
        return DISP_E_PARAMNOTFOUND;
      }
    }
    return S_OK;
  }

  // The argument for the parameter at `position`; nullptr when the caller left it out.
  VARIANT* At(UINT position) const {
    for (UINT i = 0; i < parameters_.cNamedArgs; ++i) {
      if (static_cast<UINT>(parameters_.rgdispidNamedArgs[i]) == position) return Present(&parameters_.rgvarg[i]);
    }
    const UINT positional = parameters_.cArgs - parameters_.cNamedArgs;
    if (position >= positional) return nullptr;
    return Present(&parameters_.rgvarg[parameters_.cArgs - 1 - position]);
  }

 private:
  // A script marks an argument that it leaves out in the middle as missing.
  static VARIANT* Present(VARIANT* argument) {
    return V_VT(argument) == VT_ERROR && V_ERROR(argument) == DISP_E_PARAMNOTFOUND ? nullptr : argument;
  }

  const DISPPARAMS& parameters_;
  UINT count_;
};

// What an argument stands for: a script passes its variables as references to variants.
VARIANT* Target(VARIANT* argument) {
  while (argument != nullptr && V_VT(argument) == (VT_VARIANT | VT_BYREF)) argument = V_VARIANTREF(argument);
  return argument;
}

// A text argument: a text by value or by reference, or whatever else reads as
// text (a number as its digits). An argument that is left out, or that reads
// as no text, is the empty text, a name outside every table.
class TextArgument {
 public:
  explicit TextArgument(VARIANT* argument) {
    const VARIANT* value = Target(argument);
    if (value == nullptr) return;
    switch (V_VT(value)) {
      case VT_BSTR:
        text_ = BstrText(V_BSTR(value));
        return;
      case VT_BSTR | VT_BYREF:
        if (V_BSTRREF(value) != nullptr) text_ = BstrText(*V_BSTRREF(value));
        return;
      case VT_EMPTY:
      case VT_NULL:
      case VT_ERROR:
        return;
      default:
        converted_.emplace();
        if (SUCCEEDED(VariantChangeType(converted_->Put(), const_cast<VARIANT*>(value), VARIANT_ALPHABOOL, VT_BSTR))) {
          text_ = BstrText(V_BSTR(&converted_->Get()));
        }
    }
  }
  explicit TextArgument(const BSTR* text) {
    if (text != nullptr) text_ = BstrText(*text);
  }

  std::wstring_view Text() const { return text_; }

 private:
  std::optional<UniqueVariant> converted_;
  std::wstring_view text_;
};

// A number or flag argument; 0 or False when it is left out or reads as neither.
template <VARTYPE Type, typename Value, Value (*Read)(const VARIANT&)>
Value ValueArgument(VARIANT* argument) {
  const VARIANT* value = Target(argument);
  if (value == nullptr) return Value{};
  UniqueVariant converted;
  if (FAILED(VariantChangeType(converted.Put(), const_cast<VARIANT*>(value), 0, Type))) return Value{};
  return Read(converted.Get());
}
LONG ReadLong(const VARIANT& value) { return V_I4(&value); }
VARIANT_BOOL ReadFlag(const VARIANT& value) { return V_BOOL(&value); }

// Hands a replaced command back through a by-reference argument, to the
// caller's variable; an argument passed by value has nowhere to go.
void WriteBack(VARIANT* argument, std::string_view text) {
  if (argument == nullptr) return;
  if (V_VT(argument) == (VT_BSTR | VT_BYREF)) {
    if (V_BSTRREF(argument) != nullptr) Replace(V_BSTRREF(argument), text);
    return;
  }
  if (V_VT(argument) != (VT_VARIANT | VT_BYREF)) return;
  VARIANT* variable = Target(argument);
  if (variable == nullptr) return;
  if (V_VT(variable) == (VT_BSTR | VT_BYREF)) {
    if (V_BSTRREF(variable) != nullptr) Replace(V_BSTRREF(variable), text);
    return;
  }
  UniqueBstr fresh = Utf8Bstr(text);
  if (fresh.Get() == nullptr) throw std::bad_alloc();
  VariantClear(variable);
  V_VT(variable) = VT_BSTR;
  V_BSTR(variable) = fresh.Release();
}

void SetText(VARIANT* result, std::string_view text) {
  if (result == nullptr) return;
  UniqueBstr fresh = Utf8Bstr(text);
  if (fresh.Get() == nullptr) throw std::bad_alloc();
  V_VT(result) = VT_BSTR;
  V_BSTR(result) = fresh.Release();
}

bool Offered(REFIID id) {
  return IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) || IsEqualIID(id, IID__DWExtension);
}

// The class DWExtension: no state of its own; it reads and changes the
// thread's module state.
class ExtensionObject final : public _DWExtension {
 public:
  // The thread has counted this object in (PluginThread::ObjectStarting).
  explicit ExtensionObject(PluginThread& thread) : thread_(thread), extension_(thread.Tms()) {}
  ~ExtensionObject() {
    // Class termination: the plug-in's shut-down.
    thread_.ObjectDestroyed();
  }
  ExtensionObject(const ExtensionObject&) = delete;
  ExtensionObject& operator=(const ExtensionObject&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (Offered(id)) {
      *object = static_cast<_DWExtension*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) std::unique_ptr<ExtensionObject> last(this);
    return left;
  }

  // IDispatch: names and calls by the plug-in's own code, which takes the
  // arguments in every form a late-binding caller uses.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    thread_.TypeInfo()->AddRef();
    *info = thread_.TypeInfo();
    return S_OK;
  }
  // A front end that binds late may look the name up before every call: the
  // table answers it, the type library only a name that the ASCII rules
  // cannot judge.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!IsEqualIID(reserved, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0) return S_OK;
    if (names == nullptr || ids == nullptr) return E_INVALIDARG;
    if (const std::optional<HRESULT> answered = LookUpNames(names, count, ids)) return *answered;
    return DispGetIDsOfNames(thread_.TypeInfo(), names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID reserved, LCID, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO*, UINT* badArgument) override {
    if (!IsEqualIID(reserved, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const MethodName* const method = OwnMethod(id);
    if (method == nullptr) return DISP_E_MEMBERNOTFOUND;
    if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) return DISP_E_MEMBERNOTFOUND;
    if (parameters == nullptr) return E_INVALIDARG;
    const Arguments arguments(*parameters, method->argumentCount);
    if (const HRESULT checked = arguments.Check(badArgument); FAILED(checked)) return checked;
    if (result != nullptr) VariantInit(result);
    return Guarded([&] {
      switch (id) {
        case kProcessCommand: {
          VARIANT* command = arguments.At(0);
          std::string text(Utf8Text(TextArgument(command).Text()).View());
          const std::int16_t answer = extension_.ProcessCommand(text);
          if (answer == kCommandReplaced) WriteBack(command, text);
          if (result != nullptr) {
            V_VT(result) = VT_I2;
            V_I2(result) = answer;
          }
          break;
        }
        case kReturnLabel:
          SetText(result, extension_.ReturnLabel(Utf8Text(TextArgument(arguments.At(0)).Text()).View(), {}));
          break;
        case kReturnIndicatorEx:
          SetText(result, extension_.ReturnIndicatorEx(Utf8Text(TextArgument(arguments.At(0)).Text()).View()));
          break;
        case kIndicatorClick:
          extension_.IndicatorClick(Utf8Text(TextArgument(arguments.At(0)).Text()).View());
          break;
        case kReturnSlider: {
          const std::int32_t position = extension_.ReturnSlider(Utf8Text(TextArgument(arguments.At(0)).Text()).View());
          if (result != nullptr) {
            V_VT(result) = VT_I4;
            V_I4(result) = position;
          }
          break;
        }
        case kSetSlider:
          extension_.SetSlider(Utf8Text(TextArgument(arguments.At(0)).Text()).View(),
                               ValueArgument<VT_I4, LONG, &ReadLong>(arguments.At(1)),
                               ValueArgument<VT_BOOL, VARIANT_BOOL, &ReadFlag>(arguments.At(2)) != VARIANT_FALSE);
          break;
      }
      return S_OK;
    });
  }

  // _DWExtension, for callers bound early.
  HRESULT STDMETHODCALLTYPE ProcessCommand(BSTR* CMD, IDispatch**, short* result) override {
    if (result == nullptr) return E_POINTER;
    return Guarded([&] {
      std::string command(Utf8Text(TextArgument(CMD).Text()).View());
      *result = extension_.ProcessCommand(command);
      if (*result == kCommandReplaced && CMD != nullptr) Replace(CMD, command);
      return S_OK;
    });
  }
  // FMT is not used.
  HRESULT STDMETHODCALLTYPE ReturnLabel(BSTR* LBL, BSTR*, BSTR* result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded([&] {
      Replace(result, extension_.ReturnLabel(Utf8Text(TextArgument(LBL).Text()).View(), {}));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE ReturnIndicatorEx(BSTR* IND, BSTR* result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded([&] {
      Replace(result, extension_.ReturnIndicatorEx(Utf8Text(TextArgument(IND).Text()).View()));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE IndicatorClick(BSTR* IND) override {
    return Guarded([&] {
      extension_.IndicatorClick(Utf8Text(TextArgument(IND).Text()).View());
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE ReturnSlider(BSTR* SLD, LONG* result) override {
    if (result == nullptr) return E_POINTER;
    return Guarded([&] {
      *result = extension_.ReturnSlider(Utf8Text(TextArgument(SLD).Text()).View());
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE SetSlider(BSTR* SLD, LONG* Value, VARIANT_BOOL* Direction) override {
    return Guarded([&] {
      extension_.SetSlider(Utf8Text(TextArgument(SLD).Text()).View(), Value == nullptr ? 0 : *Value,
                           Direction != nullptr && *Direction != VARIANT_FALSE);
      return S_OK;
    });
  }

 private:
  std::atomic<ULONG> references_{1};
  PluginThread& thread_;
  DWExtension extension_;
};

}  // namespace

HRESULT CreateExtensionObject(REFIID interfaceId, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Refused before the start-up: an object made only to be destroyed again
  // would run the start-up and the termination on the thread's shared state,
  // and close the receiver link of the objects already running there.
  if (!Offered(interfaceId)) {
    SetErrorInfo(0, nullptr);
    return E_NOINTERFACE;
  }
  HRESULT failure = E_FAIL;
  std::string description;
  PluginThread* counted = nullptr;  // counted in, and no object has taken the count over
  try {
    PluginThread& thread = PluginThread::Acquire();
    thread.ObjectStarting();
    counted = &thread;
    thread.Tms().StartUp();
    const ComPtr<ExtensionObject> created(std::make_unique<ExtensionObject>(thread).release());
    counted = nullptr;
    return created->QueryInterface(interfaceId, object);
  } catch (const ConversionFailure& conversion) {
    failure = kOverflow;
    description = std::string("Ventiq.ini: ") + conversion.what();
  } catch (const HostUnavailable& host) {
    failure = FAILED(host.code()) ? static_cast<HRESULT>(host.code()) : E_FAIL;
    description = host.what();
  } catch (const HostCallFailed& host) {
    failure = FAILED(host.code()) ? static_cast<HRESULT>(host.code()) : E_FAIL;
    description = host.what();
  } catch (const std::bad_alloc&) {
    failure = E_OUTOFMEMORY;
  } catch (const std::exception& other) {
    description = other.what();
  } catch (...) {
  }
  // No object exists: the resources taken up for it go again.
  if (counted != nullptr) counted->ObjectNotStarted();
  try {
    ReportError(description);
  } catch (const std::bad_alloc&) {
    // The failure goes without its description.
  }
  return failure;
}

}  // namespace ventiq::win
