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
    if (FAILED(Call(L"GetInfo", getInfo_, what, result.Put()))) return {};
    if (V_VT(&result.Get()) == VT_BSTR) return FromBstr(V_BSTR(&result.Get()));
    // Read as text, whatever the host answered with.
    UniqueVariant text;
    if (FAILED(VariantChangeType(text.Put(), const_cast<VARIANT*>(&result.Get()), VARIANT_ALPHABOOL, VT_BSTR))) {
      return {};
    }
    return FromBstr(V_BSTR(&text.Get()));
  }

  void Execute(std::string_view command) override {
    UniqueVariant ignored;
    Call(L"Execute", execute_, command, ignored.Put());
  }

 private:
  // One text argument by value. The dispatch identifier is looked up once.
  HRESULT Call(const wchar_t* name, DISPID& id, std::string_view argument, VARIANT* result) {
    if (id == DISPID_UNKNOWN) {
      LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
      const HRESULT looked = host_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
      if (FAILED(looked)) {
        id = DISPID_UNKNOWN;
        return looked;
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
    const HRESULT invoked = host_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                          &parameters, result, &exception, &badArgument);
    // The host's own error texts are not needed, only freed.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return invoked;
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
