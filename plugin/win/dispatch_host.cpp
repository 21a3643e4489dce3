#include "plugin/win/dispatch_host.h"

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "core/win/owners.h"

namespace ventiq::win {
namespace {

class DispatchHost final : public Host {
 public:
  explicit DispatchHost(ComPtr<IDispatch> host) : host_(std::move(host)) {}

  std::string GetInfo(std::string_view what) override {
    UniqueVariant result;
    Call(L"GetInfo", getInfo_, what, result.Put());
    if (V_VT(&result.Get()) == VT_BSTR) return FromBstr(V_BSTR(&result.Get()));
    // Read as text, whatever the host answered with, as long as it has a text.
    UniqueVariant text;
    const HRESULT converted =
        VariantChangeType(text.Put(), const_cast<VARIANT*>(&result.Get()), VARIANT_ALPHABOOL, VT_BSTR);
    if (FAILED(converted)) throw HostCallFailed({}, converted);
    return FromBstr(V_BSTR(&text.Get()));
  }

  void Execute(std::string_view command) override {
    UniqueVariant ignored;
    Call(L"Execute", execute_, command, ignored.Put());
  }

 private:
  // One text argument by value. The dispatch identifier is looked up once.
  // Throws HostCallFailed with the host's error and description.
  void Call(const wchar_t* name, DISPID& id, std::string_view argument, VARIANT* result) {
    if (id == DISPID_UNKNOWN) {
      LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
      const HRESULT looked = host_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
      if (FAILED(looked)) {
        id = DISPID_UNKNOWN;
        throw HostCallFailed({}, looked);
      }
    }
    const UniqueBstr text = Utf8Bstr(argument);
    VARIANTARG arguments[1];
    VariantInit(&arguments[0]);
    V_VT(&arguments[0]) = VT_BSTR;
    V_BSTR(&arguments[0]) = text.Get();
    DISPPARAMS parameters{arguments, nullptr, 1, 0};
    EXCEPINFO exception{};
    UINT badArgument = 0;
    HRESULT invoked = host_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                    &parameters, result, &exception, &badArgument);
    std::string description;
    if (invoked == DISP_E_EXCEPTION) {
      if (exception.pfnDeferredFillIn != nullptr) exception.pfnDeferredFillIn(&exception);
      if (FAILED(exception.scode)) invoked = exception.scode;
      description = FromBstr(exception.bstrDescription);
    }
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    if (FAILED(invoked)) throw HostCallFailed(description, invoked);
  }

  ComPtr<IDispatch> host_;
  DISPID getInfo_ = DISPID_UNKNOWN;
  DISPID execute_ = DISPID_UNKNOWN;
};

}  // namespace

std::unique_ptr<Host> CreateDispatchHost() {
  const std::wstring progId = Widen(kHostProgId);
  CLSID classId{};
  HRESULT result = CLSIDFromProgID(progId.c_str(), &classId);
  ComPtr<IDispatch> host;
  if (SUCCEEDED(result)) {
    result = CoCreateInstance(classId, nullptr, CLSCTX_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(host.Put()));
  }
  if (FAILED(result)) {
    throw HostUnavailable("the front end's automation object " + std::string(kHostProgId) + " cannot be created",
                          result);
  }
  return std::make_unique<DispatchHost>(std::move(host));
}

}  // namespace ventiq::win
