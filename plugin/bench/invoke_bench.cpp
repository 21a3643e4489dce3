// What the front end pays for a query through IDispatch::Invoke, beside an
// empty method's Invoke on the same object: the ratio shows how much of a
// query's cost is the plug-in's own work. Then what a front end that looks
// the name up before every call pays, beside the same query with a cached
// dispatch identifier.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/win/owners.h"
#include "tests/support/bench.h"

namespace {

using ventiq::win::ComPtr;
using ventiq::win::UniqueBstr;
using ventiq::win::UniqueHkey;
using ventiq::win::UniqueVariant;

// {4C1D1E37-0A6B-4F0C-9A55-2B9C3E1B7F21}: a front end that answers nothing, for this program only.
constexpr CLSID kBenchHost = {0x4c1d1e37, 0x0a6b, 0x4f0c, {0x9a, 0x55, 0x2b, 0x9c, 0x3e, 0x1b, 0x7f, 0x21}};

class SilentHost final : public IDispatch, public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
    } else if (IsEqualIID(id, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) ids[i] = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    if (result != nullptr) {
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = SysAllocString(L"");
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID id, void** object) override {
    return QueryInterface(id, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// How a front end finds the dispatch identifier of its query.
enum class Lookup {
  Cached,               // once, before the first call
  EveryCall,            // GetIDsOfNames before every call
  TypeLibraryEveryCall  // DispGetIDsOfNames on the object's type information before every call
};

// One query as a front end makes it: every argument by reference, the result
// freed, the identifier looked up as `lookup` says.
class PreparedCall {
 public:
  PreparedCall(IDispatch* extension, const wchar_t* method, const std::vector<std::wstring>& arguments,
               Lookup lookup = Lookup::Cached)
      : extension_(extension), method_(method), lookup_(lookup) {
    LPOLESTR name = const_cast<LPOLESTR>(method);
    if (FAILED(extension->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id_))) std::abort();
    if (lookup == Lookup::TypeLibraryEveryCall &&
        FAILED(extension->GetTypeInfo(0, LOCALE_USER_DEFAULT, typeInfo_.Put()))) {
      std::abort();
    }
    for (const std::wstring& argument : arguments) texts_.push_back(ventiq::win::MakeBstr(argument));
    for (auto& text : texts_) slots_.push_back(text.Get());
    // Last argument first.
    variants_.resize(slots_.size());
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      VARIANTARG& variant = variants_[slots_.size() - 1 - i];
      VariantInit(&variant);
      V_VT(&variant) = VT_BSTR | VT_BYREF;
      V_BSTRREF(&variant) = &slots_[i];
    }
    parameters_ = DISPPARAMS{variants_.data(), nullptr, static_cast<UINT>(variants_.size()), 0};
  }
  PreparedCall(const PreparedCall&) = delete;
  PreparedCall& operator=(const PreparedCall&) = delete;

  void operator()() {
    if (lookup_ != Lookup::Cached) {
      LPOLESTR name = const_cast<LPOLESTR>(method_);
      const HRESULT found = lookup_ == Lookup::EveryCall
                                ? extension_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id_)
                                : DispGetIDsOfNames(typeInfo_.Get(), &name, 1, &id_);
      if (FAILED(found)) std::abort();
    }
    UniqueVariant result;
    if (FAILED(extension_->Invoke(id_, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                  &parameters_, result.Put(), nullptr, nullptr))) {
      std::abort();
    }
  }

 private:
  IDispatch* extension_;
  const wchar_t* method_;
  Lookup lookup_;
  ComPtr<ITypeInfo> typeInfo_;
  DISPID id_ = DISPID_UNKNOWN;
  std::vector<UniqueBstr> texts_;
  std::vector<BSTR> slots_;
  std::vector<VARIANTARG> variants_;
  DISPPARAMS parameters_{};
};

void PrintRatios(const std::vector<double>& ratios, const char* of = "x the empty method") {
  std::printf("  %-50s", (std::string(of) + ", round by round:").c_str());
  for (const double ratio : ratios) std::printf(" %.2f", ratio);
  std::printf("\n");
  const ventiq::bench::Figures spread = ventiq::bench::Spread(ratios);
  std::printf("  %-50s %10.2f x  (%.2f .. %.2f)\n", (std::string(of) + ", median of the rounds").c_str(),
              spread.median, spread.min, spread.max);
}

}  // namespace

int main() {
  CoInitialize(nullptr);
  {
    SilentHost host;
    DWORD cookie = 0;
    CoRegisterClassObject(kBenchHost, static_cast<IClassFactory*>(&host), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                          &cookie);
    // The plug-in finds its front end by programmatic identifier; one that is
    // registered already is used as it is.
    UniqueHkey existing;
    const bool ownProgId = RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Dashwell.SDK", 0, KEY_READ, existing.Put()) != ERROR_SUCCESS;
    if (ownProgId) {
      wchar_t classId[40];
      StringFromGUID2(kBenchHost, classId, 40);
      RegSetKeyValueW(HKEY_CLASSES_ROOT, L"Dashwell.SDK\\CLSID", nullptr, REG_SZ, classId,
                      static_cast<DWORD>((wcslen(classId) + 1) * sizeof(wchar_t)));
    }

    const std::wstring dll = ventiq::win::Widen(VENTIQ_DLL_PATH);
    HMODULE library = LoadLibraryW(dll.c_str());
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto getClassObject =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(library, "DllGetClassObject")));
    // {43616510-AB61-42B5-9E2F-8C404FDE6606}
    constexpr CLSID kExtension = {0x43616510, 0xab61, 0x42b5, {0x9e, 0x2f, 0x8c, 0x40, 0x4f, 0xde, 0x66, 0x06}};
    ComPtr<IClassFactory> factory;
    ComPtr<IDispatch> extension;
    if (getClassObject == nullptr ||
        FAILED(getClassObject(kExtension, IID_IClassFactory, reinterpret_cast<void**>(factory.Put()))) ||
        FAILED(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(extension.Put())))) {
      std::fprintf(stderr, "the extension object cannot be created from %s\n", VENTIQ_DLL_PATH);
      return 1;
    }

    // The empty method and every query take turns within each round, so that a
    // busy machine slows them alike and the ratio of each round holds.
    constexpr int kInterleavedRounds = 15;
    constexpr auto kSlice = std::chrono::milliseconds(20);
    PreparedCall empty(extension.Get(), L"IndicatorClick", {L"tms_alert_fl"});
    const struct {
      const char* what;
      const wchar_t* method;
      std::vector<std::wstring> arguments;
    } queries[] = {
        {"ReturnLabel \"TMS_Pressure_FL\"", L"ReturnLabel", {L"TMS_Pressure_FL", L""}},
        {"ReturnLabel \"tms_temperature_st\"", L"ReturnLabel", {L"tms_temperature_st", L""}},
        {"ReturnIndicatorEx \"tms_alert\"", L"ReturnIndicatorEx", {L"tms_alert"}},
        {"ReturnSlider \"tms_battery_rr\"", L"ReturnSlider", {L"tms_battery_rr"}},
    };
    std::vector<std::unique_ptr<PreparedCall>> calls;
    for (const auto& query : queries) {
      calls.push_back(std::make_unique<PreparedCall>(extension.Get(), query.method, query.arguments));
    }
    // What a text result costs the caller and the plug-in whatever the plug-in
    // does: its BSTR made and freed.
    const auto textResult = [] { UniqueBstr text(SysAllocStringLen(L"--- KPa", 7)); };
    std::vector<double> textResultCosts;
    std::vector<double> emptyCosts;
    std::vector<std::vector<double>> costs(calls.size());
    std::vector<std::vector<double>> ratios(calls.size());
    for (int round = 0; round < kInterleavedRounds; ++round) {
      const double emptyCost = ventiq::bench::NanosecondsPerCallOnce(empty, kSlice);
      emptyCosts.push_back(emptyCost);
      textResultCosts.push_back(ventiq::bench::NanosecondsPerCallOnce(textResult, kSlice));
      for (std::size_t i = 0; i < calls.size(); ++i) {
        const double cost = ventiq::bench::NanosecondsPerCallOnce(*calls[i], kSlice);
        costs[i].push_back(cost);
        ratios[i].push_back(cost / emptyCost);
      }
    }

    std::printf(
        "Queries through IDispatch::Invoke with cached dispatch identifiers, arguments by reference\n"
        "(%d rounds in which the empty method and every query take turns; median, then the lowest and highest)\n",
        kInterleavedRounds);
    ventiq::bench::Print("IndicatorClick (does nothing)", ventiq::bench::Spread(emptyCosts));
    ventiq::bench::Print("a text result's BSTR, made and freed, alone", ventiq::bench::Spread(textResultCosts));
    for (std::size_t i = 0; i < calls.size(); ++i) {
      ventiq::bench::Print(queries[i].what, ventiq::bench::Spread(costs[i]));
      PrintRatios(ratios[i]);
    }
    calls.clear();

    // Each query three ways, taking turns within each round: with its cached
    // identifier, with the plug-in's lookup before every call, and with the
    // type library's lookup before every call, as the plug-in answered before.
    const struct {
      const char* what;
      const wchar_t* method;
      std::vector<std::wstring> arguments;
    } lookedUp[] = {
        {"IndicatorClick \"tms_alert_fl\" (does nothing)", L"IndicatorClick", {L"tms_alert_fl"}},
        {"ProcessCommand \"SAY;x\" (no command of its own)", L"ProcessCommand", {L"SAY;x"}},
        {"ReturnLabel \"TMS_Pressure_FL\"", L"ReturnLabel", {L"TMS_Pressure_FL", L""}},
        {"ReturnIndicatorEx \"tms_alert\"", L"ReturnIndicatorEx", {L"tms_alert"}},
        {"ReturnSlider \"tms_battery_rr\"", L"ReturnSlider", {L"tms_battery_rr"}},
    };
    struct Ways {
      std::unique_ptr<PreparedCall> cached, everyCall, typeLibrary;
      std::vector<double> cachedCosts, everyCallCosts, typeLibraryCosts, lookupCosts, ratios;
    };
    std::vector<Ways> ways(std::size(lookedUp));
    for (std::size_t i = 0; i < ways.size(); ++i) {
      const auto& query = lookedUp[i];
      ways[i].cached = std::make_unique<PreparedCall>(extension.Get(), query.method, query.arguments);
      ways[i].everyCall =
          std::make_unique<PreparedCall>(extension.Get(), query.method, query.arguments, Lookup::EveryCall);
      ways[i].typeLibrary =
          std::make_unique<PreparedCall>(extension.Get(), query.method, query.arguments, Lookup::TypeLibraryEveryCall);
    }
    for (int round = 0; round < kInterleavedRounds; ++round) {
      for (Ways& way : ways) {
        const double alone = ventiq::bench::NanosecondsPerCallOnce(*way.cached, kSlice);
        const double withLookup = ventiq::bench::NanosecondsPerCallOnce(*way.everyCall, kSlice);
        way.cachedCosts.push_back(alone);
        way.everyCallCosts.push_back(withLookup);
        way.typeLibraryCosts.push_back(ventiq::bench::NanosecondsPerCallOnce(*way.typeLibrary, kSlice));
        way.ratios.push_back(withLookup / alone);
      }
    }
    // The plug-in's lookup by itself, for reading the difference.
    for (int round = 0; round < kInterleavedRounds; ++round) {
      for (std::size_t i = 0; i < ways.size(); ++i) {
        LPOLESTR name = const_cast<LPOLESTR>(lookedUp[i].method);
        DISPID id = DISPID_UNKNOWN;
        const auto lookUp = [&] { extension->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id); };
        ways[i].lookupCosts.push_back(ventiq::bench::NanosecondsPerCallOnce(lookUp, kSlice));
      }
    }
    std::printf(
        "\nThe name looked up before every call (GetIDsOfNames, then Invoke), beside Invoke alone with a cached\n"
        "dispatch identifier (%d rounds in which the three take turns; median, then the lowest and highest;\n"
        "goal: lookup + Invoke at most 2 x Invoke alone)\n",
        kInterleavedRounds);
    for (std::size_t i = 0; i < ways.size(); ++i) {
      std::printf("%s\n", lookedUp[i].what);
      ventiq::bench::Print("  Invoke alone", ventiq::bench::Spread(ways[i].cachedCosts));
      ventiq::bench::Print("  lookup + Invoke", ventiq::bench::Spread(ways[i].everyCallCosts));
      ventiq::bench::Print("  the type library's lookup + Invoke", ventiq::bench::Spread(ways[i].typeLibraryCosts));
      ventiq::bench::Print("  the lookup alone", ventiq::bench::Spread(ways[i].lookupCosts));
      PrintRatios(ways[i].ratios, "lookup + Invoke / Invoke alone");
    }
    ways.clear();

    extension.Reset();
    factory.Reset();
    if (ownProgId) RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Dashwell.SDK");
    CoRevokeClassObject(cookie);
  }
  CoUninitialize();
  return 0;
}
