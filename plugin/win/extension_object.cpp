#include "plugin/win/extension_object.h"

#include <oleauto.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>

#include "core/errors.h"
#include "core/win/owners.h"
#include "plugin/dw_extension.h"
#include "plugin/win/plugin_module.h"
#include "plugin/win/plugin_thread.h"

namespace ventiq::win {
namespace {

// The error a stored number that does not fit its field raises: overflow.
constexpr HRESULT kOverflow = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 6);

// Everything the front end calls lands here; no C++ exception crosses into it.
template <typename Body>
HRESULT Guarded(Body&& body) {
  try {
    body();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

std::string TextOf(const BSTR* text) { return text == nullptr ? std::string() : FromBstr(*text); }

// Hands a text to an [out] BSTR, freeing what stood there.
void Replace(BSTR* target, const std::string& text) {
  UniqueBstr fresh = Utf8Bstr(text);
  if (fresh.Get() == nullptr) throw std::bad_alloc();
  SysFreeString(*target);
  *target = fresh.Release();
}

void ReportError(const std::string& description) {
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

// The class DWExtension: no state of its own; it reads and changes the
// thread's module state.
class ExtensionObject final : public _DWExtension {
 public:
  explicit ExtensionObject(PluginThread& thread) : thread_(thread), extension_(thread.Tms()) {
    thread_.ObjectCreated();
    win::ObjectCreated();
  }
  ~ExtensionObject() {
    // Class termination: the plug-in's shut-down.
    thread_.ObjectDestroyed();
    win::ObjectDestroyed();
  }
  ExtensionObject(const ExtensionObject&) = delete;
  ExtensionObject& operator=(const ExtensionObject&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) || IsEqualIID(id, IID__DWExtension)) {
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

  // IDispatch, served through the type library.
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
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!IsEqualIID(reserved, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(thread_.TypeInfo(), names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID reserved, LCID, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT* badArgument) override {
    if (!IsEqualIID(reserved, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return DispInvoke(static_cast<_DWExtension*>(this), thread_.TypeInfo(), id, flags, parameters, result, exception,
                      badArgument);
  }

  // _DWExtension
  HRESULT STDMETHODCALLTYPE ProcessCommand(BSTR* CMD, IDispatch**, short* result) override {
    if (result == nullptr) return E_POINTER;
    return Guarded([&] {
      std::string command = TextOf(CMD);
      *result = extension_.ProcessCommand(command);
      if (*result == kCommandReplaced && CMD != nullptr) Replace(CMD, command);
    });
  }
  // FMT is not used.
  HRESULT STDMETHODCALLTYPE ReturnLabel(BSTR* LBL, BSTR*, BSTR* result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded([&] { Replace(result, extension_.ReturnLabel(TextOf(LBL), {})); });
  }
  HRESULT STDMETHODCALLTYPE ReturnIndicatorEx(BSTR* IND, BSTR* result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded([&] { Replace(result, extension_.ReturnIndicatorEx(TextOf(IND))); });
  }
  HRESULT STDMETHODCALLTYPE IndicatorClick(BSTR* IND) override {
    return Guarded([&] { extension_.IndicatorClick(TextOf(IND)); });
  }
  HRESULT STDMETHODCALLTYPE ReturnSlider(BSTR* SLD, LONG* result) override {
    if (result == nullptr) return E_POINTER;
    return Guarded([&] { *result = extension_.ReturnSlider(TextOf(SLD)); });
  }
  HRESULT STDMETHODCALLTYPE SetSlider(BSTR* SLD, LONG* Value, VARIANT_BOOL* Direction) override {
    return Guarded([&] {
      extension_.SetSlider(TextOf(SLD), Value == nullptr ? 0 : *Value,
                           Direction != nullptr && *Direction != VARIANT_FALSE);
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
  HRESULT failure = E_FAIL;
  std::string description;
  PluginThread* thread = nullptr;
  try {
    thread = &PluginThread::Acquire();
    thread->Tms().StartUp();
    const ComPtr<ExtensionObject> created(std::make_unique<ExtensionObject>(*thread).release());
    return created->QueryInterface(interfaceId, object);
  } catch (const ConversionFailure& conversion) {
    failure = kOverflow;
    description = std::string("Ventiq.ini: ") + conversion.what();
  } catch (const HostUnavailable& host) {
    failure = FAILED(host.code()) ? static_cast<HRESULT>(host.code()) : E_FAIL;
    description = host.what();
  } catch (const std::bad_alloc&) {
    failure = E_OUTOFMEMORY;
  } catch (const std::exception& other) {
    description = other.what();
  }
  // No object exists: a thread state made for it goes again.
  if (thread != nullptr) thread->ReleaseIfUnused();
  if (!description.empty()) ReportError(description);
  return failure;
}

}  // namespace ventiq::win
