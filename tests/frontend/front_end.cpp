#include "tests/frontend/front_end.h"

#include <commctrl.h>
#include <ole2.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <map>
#include <new>
#include <optional>
#include <utility>

#include "tests/support/win/late_bound_object.h"

namespace ventiq::frontend {

using win::BstrText;
using win::ComPtr;
using win::MakeBstr;
using win::UniqueBstr;
using win::UniqueVariant;

namespace {

constexpr CLSID kSdkClsid = {0x5B0B7E84, 0x2C3E, 0x4F6B, {0x9A, 0x71, 0x3E, 0x8C, 0x0D, 0x2A, 0x4F, 0x11}};
constexpr wchar_t kSdkClsidText[] = L"{5B0B7E84-2C3E-4F6B-9A71-3E8C0D2A4F11}";
constexpr wchar_t kWindowClass[] = L"DashwellSubstitute";
// The class of the plug-in's hidden timer form, whose ticks start its poll cycles.
constexpr wchar_t kPluginTimerClass[] = L"VentiqFrmTimer";
constexpr UINT_PTR kPluginTimerId = 1;
// The plug-in's own thread tells its hidden form that a cycle's exchanges are
// done; the cycle ends, with the table and the host's calls, as the form handles it.
constexpr UINT kPluginJobsFinished = WM_APP + 2;
constexpr UINT_PTR kRefreshTimer = 1;
constexpr DISPID kGetInfoId = 1;
constexpr DISPID kExecuteId = 2;
constexpr LONG kSpeakAsync = 1;  // SVSFlagsAsync

const wchar_t* const kSuffixes[] = {L"fl", L"fr", L"rr", L"rl", L"st"};
const wchar_t* const kTireNames[] = {L"Front left", L"Front right", L"Rear right", L"Rear left", L"Spare"};

std::wstring Lower(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  return lower;
}

bool StartsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

std::wstring Hex(HRESULT result) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(result));
  return text;
}

VARIANT ByReference(VARTYPE type, void* pointer) {
  VARIANT argument;
  VariantInit(&argument);
  V_VT(&argument) = type | VT_BYREF;
  V_BYREF(&argument) = pointer;
  return argument;
}

bool SetClassesText(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, value.c_str(),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool DeleteClassesTree(const std::wstring& key) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// Window layout, in pixels of the client area.
constexpr int kClientWidth = 760;
constexpr int kClientHeight = 740;
constexpr RECT kCarBody = {300, 110, 460, 450};
constexpr RECT kWheels[] = {{272, 150, 300, 220}, {460, 150, 488, 220}, {460, 340, 488, 410}, {272, 340, 300, 410}};
constexpr RECT kSpareWheel = {350, 462, 410, 522};
constexpr POINT kPanels[] = {{30, 120}, {500, 120}, {500, 310}, {30, 310}, {265, 535}};

constexpr COLORREF kAlertColour = RGB(200, 30, 30);
constexpr COLORREF kFineColour = RGB(40, 140, 60);
constexpr COLORREF kPictureColour = RGB(230, 140, 0);
constexpr COLORREF kQuietColour = RGB(150, 150, 150);

}  // namespace

bool RegisterSdk() {
  const std::wstring classKey = std::wstring(L"CLSID\\") + kSdkClsidText;
  return SetClassesText(kSdkProgId, nullptr, L"Dashwell SDK (substitute front end)") &&
         SetClassesText(std::wstring(kSdkProgId) + L"\\CLSID", nullptr, kSdkClsidText) &&
         SetClassesText(classKey, nullptr, L"Dashwell SDK (substitute front end)") &&
         SetClassesText(classKey + L"\\ProgID", nullptr, kSdkProgId);
}

bool UnregisterSdk() {
  return DeleteClassesTree(kSdkProgId) && DeleteClassesTree(std::wstring(L"CLSID\\") + kSdkClsidText);
}

// The extension object as a skin reaches it: every method found by name and
// called through IDispatch, every argument by reference.
class FrontEnd::Extension {
 public:
  explicit Extension(ComPtr<IDispatch> object) : object_(std::move(object)) {}

  std::int16_t ProcessCommand(std::wstring& command) {
    UniqueBstr text = MakeBstr(command);
    IDispatch* form = nullptr;
    UniqueVariant result;
    const HRESULT called = Call(L"ProcessCommand", {ByReference(VT_BSTR, text.InOut()), ByReference(VT_DISPATCH, &form)},
                                result.Put());
    if (form) form->Release();
    command = BstrText(text.Get());
    if (FAILED(called) || V_VT(&result.Get()) != VT_I2) return -1;
    return V_I2(&result.Get());
  }

  std::wstring Label(std::wstring_view name) {
    UniqueBstr label = MakeBstr(name);
    UniqueBstr format = MakeBstr(L"");
    return TextResult(L"ReturnLabel", {ByReference(VT_BSTR, label.InOut()), ByReference(VT_BSTR, format.InOut())});
  }

  std::wstring Indicator(std::wstring_view name) {
    UniqueBstr indicator = MakeBstr(name);
    return TextResult(L"ReturnIndicatorEx", {ByReference(VT_BSTR, indicator.InOut())});
  }

  LONG Slider(std::wstring_view name) {
    UniqueBstr slider = MakeBstr(name);
    UniqueVariant result;
    if (FAILED(Call(L"ReturnSlider", {ByReference(VT_BSTR, slider.InOut())}, result.Put())) ||
        V_VT(&result.Get()) != VT_I4) {
      return -1;
    }
    return V_I4(&result.Get());
  }

  void IndicatorClick(std::wstring_view name) {
    UniqueBstr indicator = MakeBstr(name);
    UniqueVariant ignored;
    Call(L"IndicatorClick", {ByReference(VT_BSTR, indicator.InOut())}, ignored.Put());
  }

  void SetSlider(std::wstring_view name, LONG value, bool direction) {
    UniqueBstr slider = MakeBstr(name);
    VARIANT_BOOL flag = direction ? VARIANT_TRUE : VARIANT_FALSE;
    UniqueVariant ignored;
    Call(L"SetSlider", {ByReference(VT_BSTR, slider.InOut()), ByReference(VT_I4, &value), ByReference(VT_BOOL, &flag)},
         ignored.Put());
  }

 private:
  std::wstring TextResult(const wchar_t* method, std::vector<VARIANT> arguments) {
    UniqueVariant result;
    if (FAILED(Call(method, std::move(arguments), result.Put())) || V_VT(&result.Get()) != VT_BSTR) return L"";
    return std::wstring(BstrText(V_BSTR(&result.Get())));
  }

  HRESULT Call(const wchar_t* method, std::vector<VARIANT> arguments, VARIANT* result) {
    // Names are bound once, as a skin engine does when it loads a screen.
    auto found = ids_.find(method);
    if (found == ids_.end()) {
      LPOLESTR name = const_cast<LPOLESTR>(method);
      DISPID id = DISPID_UNKNOWN;
      const HRESULT bound = object_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
      if (FAILED(bound)) return bound;
      found = ids_.emplace(method, id).first;
    }
    // Arguments travel last first.
    std::reverse(arguments.begin(), arguments.end());
    DISPPARAMS parameters{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    EXCEPINFO exception{};
    UINT badArgument = 0;
    const HRESULT called = object_->Invoke(found->second, IID_NULL, LOCALE_USER_DEFAULT,
                                           DISPATCH_METHOD | DISPATCH_PROPERTYGET, &parameters, result, &exception,
                                           &badArgument);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return called;
  }

  ComPtr<IDispatch> object_;
  std::map<std::wstring, DISPID> ids_;
};

namespace {

// The automation object "Dashwell.SDK" of one front end. Calls that come
// after the front end has stopped find no front end and fail.
class SdkObject final : public wintest::LateBoundObject {
 public:
  // `frontEnd` lives in `factory`, which this object keeps alive.
  SdkObject(FrontEnd** frontEnd, IClassFactory* factory) : frontEnd_(frontEnd), factory_(factory) {
    factory->AddRef();
  }
  ~SdkObject() { factory_->Release(); }
  SdkObject(const SdkObject&) = delete;
  SdkObject& operator=(const SdkObject&) = delete;

  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result, EXCEPINFO*,
                      UINT* argumentError) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (id != kGetInfoId && id != kExecuteId) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!parameters) return E_INVALIDARG;
    if (parameters->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (parameters->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    const std::optional<std::wstring_view> argument = wintest::TextArgument(parameters->rgvarg[0]);
    if (!argument) {
      if (argumentError) *argumentError = 0;
      return DISP_E_TYPEMISMATCH;
    }
    FrontEnd* frontEnd = *frontEnd_;
    if (!frontEnd) return E_UNEXPECTED;
    // The argument may live in a variable that the call below changes: copy it.
    const std::wstring text(*argument);
    if (id == kExecuteId) {
      frontEnd->Execute(text);
      if (result) VariantInit(result);
      return S_OK;
    }
    UniqueBstr answer = MakeBstr(frontEnd->GetInfo(text));
    if (!answer) return E_OUTOFMEMORY;
    if (result) {
      VariantInit(result);
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = answer.Release();
    }
    return S_OK;
  }

 private:
  DISPID MemberId(const wchar_t* name) const override {
    if (lstrcmpiW(name, L"GetInfo") == 0) return kGetInfoId;
    if (lstrcmpiW(name, L"Execute") == 0) return kExecuteId;
    return DISPID_UNKNOWN;
  }

  ULONG references_ = 0;
  FrontEnd** frontEnd_;
  IClassFactory* factory_;
};

}  // namespace

// Makes the front end's automation objects for whoever asks in this process.
class FrontEnd::Factory final : public IClassFactory {
 public:
  explicit Factory(FrontEnd* frontEnd) : frontEnd_(frontEnd) {}
  // Objects made earlier may outlive the front end; they find none from now on.
  void Detach() { frontEnd_ = nullptr; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!frontEnd_) return CO_E_SERVER_STOPPING;
    SdkObject* object = new (std::nothrow) SdkObject(&frontEnd_, this);
    if (!object) return E_OUTOFMEMORY;
    object->AddRef();
    const HRESULT result = object->QueryInterface(iid, out);
    object->Release();
    return result;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  ULONG references_ = 0;
  FrontEnd* frontEnd_;
};

// The window and its controls.
struct FrontEnd::Parts {
  struct TirePanel {
    HWND caption = nullptr;
    HWND pressure = nullptr;
    HWND temperature = nullptr;
    HWND alert = nullptr;
    HWND battery = nullptr;
    HWND health = nullptr;  // cold pressure, trend, leak and low battery
  };

  win::UniqueWindow frame;
  HWND banner = nullptr;
  HWND silent = nullptr;
  HWND pressureAlert = nullptr;
  HWND temperatureAlert = nullptr;
  HWND picture = nullptr;
  HWND receiver = nullptr;
  HWND status = nullptr;
  std::array<TirePanel, 5> panels;
  win::UniqueFont bannerFont;
  win::UniqueFont bigFont;
  win::UniqueFont font;
  win::UniqueFont smallBold;
  win::UniqueBrush alertBrush;
  win::UniqueBrush fineBrush;
  win::UniqueBrush pictureBrush;
  win::UniqueBrush quietBrush;
};

namespace {

constexpr int kSilentButton = 100;
constexpr int kTireIndicator = 110;  // + position - 1
constexpr int kBatterySlider = 120;  // + position - 1

win::UniqueFont MakeFont(int height, int weight, bool underline = false) {
  return win::UniqueFont(CreateFontW(-height, 0, 0, 0, weight, FALSE, underline, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                                     L"Arial"));
}

HWND Child(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int x, int y, int width, int height,
           int id, HFONT font) {
  const HWND child = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                     nullptr);
  if (child && font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

void SetTextIfChanged(HWND control, const std::wstring& text) {
  wchar_t current[512];
  GetWindowTextW(control, current, 512);
  if (text != current) SetWindowTextW(control, text.c_str());
}

// What an indicator shows for the plug-in's answer.
std::wstring IndicatorText(const std::wstring& answer, const wchar_t* onText) {
  if (answer == L"True") return onText;
  if (answer == L"False") return L"OK";
  return answer.empty() ? L"?" : answer;
}

}  // namespace

FrontEnd::FrontEnd(Options options) : options_(std::move(options)) {}

FrontEnd::~FrontEnd() { Stop(); }

HWND FrontEnd::Window() const { return window_ ? window_->frame.Get() : nullptr; }

void FrontEnd::Log(std::wstring line) {
  if (options_.log) options_.log(line);
  hostLog_.push_back(std::move(line));
}

LRESULT CALLBACK FrontEnd::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<FrontEnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    self = static_cast<FrontEnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (!self || !self->window_) return DefWindowProcW(window, message, wParam, lParam);
  Parts& parts = *self->window_;
  switch (message) {
    case WM_TIMER:
      if (wParam == kRefreshTimer) self->Refresh();
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kSilentButton && HIWORD(wParam) == BN_CLICKED) self->ClickSilentMode();
      if (id >= kTireIndicator && id < kTireIndicator + 5 && HIWORD(wParam) == STN_CLICKED) {
        self->ClickTireIndicator(id - kTireIndicator + 1);
      }
      return 0;
    }
    case WM_HSCROLL: {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      if (id >= kBatterySlider && id < kBatterySlider + 5 && self->extension_ && LOWORD(wParam) == TB_ENDTRACK) {
        const int position = id - kBatterySlider + 1;
        const LONG value = static_cast<LONG>(SendMessageW(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0));
        const bool up = value > self->view_.tires[static_cast<std::size_t>(position - 1)].battery;
        self->extension_->SetSlider(std::wstring(L"tms_battery_") + kSuffixes[position - 1], value, up);
        self->Log(std::wstring(L"SetSlider tms_battery_") + kSuffixes[position - 1] + L" " + std::to_wstring(value));
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC: {
      const HWND control = reinterpret_cast<HWND>(lParam);
      const HDC dc = reinterpret_cast<HDC>(wParam);
      HBRUSH brush = nullptr;
      COLORREF colour = 0;
      std::wstring answer;
      for (std::size_t i = 0; i < 5; ++i) {
        if (control == parts.panels[i].alert) answer = self->view_.tires[i].alert;
      }
      if (control == parts.pressureAlert) answer = self->view_.pressureAlert;
      if (control == parts.temperatureAlert) answer = self->view_.temperatureAlert;
      if (control == parts.picture) answer = self->view_.alertPicture == L"False" ? L"False" : L"Picture";
      if (control == parts.banner) answer = Lower(self->screen_) == L"tms.skin" ? L"True" : L"Banner";
      if (answer == L"True") {
        brush = parts.alertBrush.Get();
        colour = kAlertColour;
      } else if (answer == L"False") {
        brush = parts.fineBrush.Get();
        colour = kFineColour;
      } else if (answer == L"Picture") {
        brush = parts.pictureBrush.Get();
        colour = kPictureColour;
      } else if (answer == L"Banner") {
        brush = parts.quietBrush.Get();
        colour = kQuietColour;
      }
      if (!brush) break;
      SetTextColor(dc, RGB(255, 255, 255));
      SetBkColor(dc, colour);
      return reinterpret_cast<LRESULT>(brush);
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      {
        const win::UniqueBrush body(CreateSolidBrush(RGB(90, 110, 140)));
        const win::UniqueBrush glass(CreateSolidBrush(RGB(170, 200, 230)));
        const win::UniqueBrush tire(CreateSolidBrush(RGB(40, 40, 40)));
        const win::Selection pen(dc, GetStockObject(NULL_PEN));
        {
          const win::Selection fill(dc, body.Get());
          RoundRect(dc, kCarBody.left, kCarBody.top, kCarBody.right, kCarBody.bottom, 60, 80);
        }
        {
          // The windscreen faces the front, at the top.
          const win::Selection fill(dc, glass.Get());
          RoundRect(dc, kCarBody.left + 20, kCarBody.top + 70, kCarBody.right - 20, kCarBody.top + 130, 20, 20);
          RoundRect(dc, kCarBody.left + 25, kCarBody.bottom - 80, kCarBody.right - 25, kCarBody.bottom - 40, 16, 16);
        }
        for (std::size_t i = 0; i < 5; ++i) {
          const bool alert = self->view_.tires[i].alert == L"True";
          const win::Selection fill(dc, alert ? parts.alertBrush.Get() : tire.Get());
          if (i < 4) {
            const RECT& wheel = kWheels[i];
            RoundRect(dc, wheel.left, wheel.top, wheel.right, wheel.bottom, 10, 10);
          } else {
            Ellipse(dc, kSpareWheel.left, kSpareWheel.top, kSpareWheel.right, kSpareWheel.bottom);
          }
        }
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_CLOSE:
      self->closed_ = true;
      ShowWindow(window, SW_HIDE);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HRESULT FrontEnd::Start() {
  Factory* factory = new (std::nothrow) Factory(this);
  if (!factory) return E_OUTOFMEMORY;
  factory->AddRef();
  factory_ = ComPtr<IClassFactory>(factory);
  // Offered to this process only: the plug-in runs inside the front end.
  HRESULT result = CoRegisterClassObject(kSdkClsid, factory_.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                         &registration_);
  if (FAILED(result)) {
    Log(L"Dashwell.SDK cannot be offered: " + Hex(result));
    return result;
  }

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  window_ = std::make_unique<Parts>();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &FrontEnd::WindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return HRESULT_FROM_WIN32(GetLastError());
  }

  Parts& parts = *window_;
  parts.bannerFont = MakeFont(22, FW_BOLD);
  parts.bigFont = MakeFont(26, FW_BOLD);
  parts.font = MakeFont(15, FW_NORMAL);
  parts.smallBold = MakeFont(14, FW_BOLD);
  parts.alertBrush.Reset(CreateSolidBrush(kAlertColour));
  parts.fineBrush.Reset(CreateSolidBrush(kFineColour));
  parts.pictureBrush.Reset(CreateSolidBrush(kPictureColour));
  parts.quietBrush.Reset(CreateSolidBrush(kQuietColour));

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT outer{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&outer, style, FALSE, 0);
  parts.frame.Reset(CreateWindowExW(0, kWindowClass, L"Dashwell (substitute) - Main.skin", style, 40, 30,
                                    outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), this));
  if (!parts.frame) return HRESULT_FROM_WIN32(GetLastError());
  const HWND frame = parts.frame.Get();
  parts.banner = Child(frame, L"STATIC", L"Main screen", SS_CENTER | SS_CENTERIMAGE, 0, 0, kClientWidth, 44, 0,
                       parts.bannerFont.Get());
  parts.silent = Child(frame, L"BUTTON", L"Silent mode", BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP, 30, 54, 140, 30,
                       kSilentButton, parts.smallBold.Get());
  parts.pressureAlert = Child(frame, L"STATIC", L"", SS_CENTER | SS_CENTERIMAGE, 190, 54, 160, 30, 0, parts.smallBold.Get());
  parts.temperatureAlert =
      Child(frame, L"STATIC", L"", SS_CENTER | SS_CENTERIMAGE, 360, 54, 170, 30, 0, parts.smallBold.Get());
  parts.picture = Child(frame, L"STATIC", L"", SS_CENTER | SS_CENTERIMAGE, 540, 54, 190, 30, 0, parts.smallBold.Get());
  for (std::size_t i = 0; i < 5; ++i) {
    auto& panel = parts.panels[i];
    const POINT at = kPanels[i];
    const int id = static_cast<int>(i);
    panel.caption = Child(frame, L"STATIC", kTireNames[i], 0, at.x, at.y, 150, 18, 0, parts.smallBold.Get());
    panel.pressure = Child(frame, L"STATIC", L"", 0, at.x, at.y + 20, 150, 34, 0, parts.bigFont.Get());
    panel.alert = Child(frame, L"STATIC", L"", SS_CENTER | SS_CENTERIMAGE | SS_NOTIFY, at.x + 155, at.y + 24, 75, 26,
                        kTireIndicator + id, parts.smallBold.Get());
    panel.temperature = Child(frame, L"STATIC", L"", 0, at.x, at.y + 56, 150, 22, 0, parts.font.Get());
    Child(frame, L"STATIC", L"Battery", 0, at.x, at.y + 86, 60, 20, 0, parts.font.Get());
    panel.battery = Child(frame, TRACKBAR_CLASSW, L"", TBS_HORZ | TBS_NOTICKS, at.x + 60, at.y + 82, 170, 28,
                          kBatterySlider + id, nullptr);
    // The plug-in scales a full battery to 65536.
    SendMessageW(panel.battery, TBM_SETRANGEMIN, FALSE, 0);
    SendMessageW(panel.battery, TBM_SETRANGEMAX, TRUE, 65536);
    panel.health = Child(frame, L"STATIC", L"", SS_LEFT, at.x, at.y + 112, 230, 36, 0, parts.font.Get());
  }
  parts.receiver = Child(frame, L"STATIC", L"", SS_LEFT, 30, 88, 700, 20, 0, parts.font.Get());
  parts.status = Child(frame, L"STATIC", L"Said: nothing yet", SS_LEFT, 30, 700, 700, 30, 0, parts.font.Get());
  if (options_.showWindow) {
    ShowWindow(frame, SW_SHOWNORMAL);
    UpdateWindow(frame);
  }

  CLSID extensionClass;
  result = CLSIDFromProgID(kExtensionProgId, &extensionClass);
  ComPtr<IDispatch> object;
  if (SUCCEEDED(result)) {
    result = CoCreateInstance(extensionClass, nullptr, CLSCTX_SERVER, IID_IDispatch, object.PutVoid());
  }
  if (FAILED(result)) {
    Log(std::wstring(L"Ventiq.DWExtension cannot be created: ") + Hex(result));
    return result;
  }
  extension_ = std::make_unique<Extension>(std::move(object));
  Log(L"Ventiq.DWExtension created");
  Refresh();
  SetTimer(frame, kRefreshTimer, options_.refreshMilliseconds, nullptr);
  return S_OK;
}

void FrontEnd::Stop() {
  if (extension_) {
    // Releasing it ends the plug-in, which lets go of this front end's object.
    extension_.reset();
    Log(L"Ventiq.DWExtension released");
  }
  voice_.Reset();
  if (window_) {
    if (window_->frame) KillTimer(window_->frame.Get(), kRefreshTimer);
    window_.reset();
  }
  if (registration_) {
    CoRevokeClassObject(registration_);
    registration_ = 0;
  }
  if (factory_) {
    static_cast<Factory*>(factory_.Get())->Detach();
    factory_.Reset();
  }
}

bool FrontEnd::DispatchOne(const MSG& message) {
  if (message.message == WM_QUIT) {
    closed_ = true;
    return false;
  }
  const bool ended = message.message == kPluginJobsFinished && message.hwnd && message.hwnd == PluginTimerWindow();
  TranslateMessage(&message);
  DispatchMessageW(&message);
  if (ended) CycleEnded();
  return ended;
}

HWND FrontEnd::PluginTimerWindow() const {
  for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, kPluginTimerClass, nullptr); window;
       window = FindWindowExW(HWND_MESSAGE, window, kPluginTimerClass, nullptr)) {
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) return window;
  }
  return nullptr;
}

void FrontEnd::CycleEnded() {
  ++cycles_;
  Log(L"cycle " + std::to_wstring(cycles_));
  Refresh();
  if (Window()) RedrawWindow(Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (options_.cycleEnded) options_.cycleEnded(cycles_);
}

void FrontEnd::Pump(DWORD milliseconds) { PumpUntilCycles(0, milliseconds); }

bool FrontEnd::PumpUntilCycles(int count, DWORD limitMilliseconds) {
  const int target = cycles_ + count;
  const ULONGLONG end = GetTickCount64() + limitMilliseconds;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchOne(message);
      if (count > 0 && cycles_ >= target) return true;
    }
    if (closed_) return count == 0 || cycles_ >= target;
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return count == 0 || cycles_ >= target;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
  }
}

bool FrontEnd::RunCycleNow() { return TickNow() && PumpUntilCycles(1, 10000); }

bool FrontEnd::TickNow() {
  const HWND timer = PluginTimerWindow();
  return timer && PostMessageW(timer, WM_TIMER, kPluginTimerId, 0);
}

int FrontEnd::RunUntilClosed() {
  MSG message;
  while (!closed_ && GetMessageW(&message, nullptr, 0, 0) > 0) DispatchOne(message);
  return 0;
}

namespace {

// Adds the time until its end to a total, whatever way the call ends.
class TimedInto {
 public:
  explicit TimedInto(double& total) : total_(total) { QueryPerformanceCounter(&start_); }
  ~TimedInto() {
    LARGE_INTEGER end{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    total_ += static_cast<double>(end.QuadPart - start_.QuadPart) / static_cast<double>(frequency.QuadPart);
  }
  TimedInto(const TimedInto&) = delete;
  TimedInto& operator=(const TimedInto&) = delete;

 private:
  double& total_;
  LARGE_INTEGER start_{};
};

}  // namespace

std::wstring FrontEnd::GetInfo(std::wstring_view what) {
  const TimedInto timed(hostCallSeconds_);
  std::wstring answer;
  if (what == L"DWSKIN") answer = options_.skinFolder;
  // The screen's own file name, in its own capitals, as the real front end
  // answers: the warning screen is "TMS.skin".
  if (what == L"DWSCREEN") answer = screen_;
  Log(L"GetInfo " + std::wstring(what) + L" -> " + answer);
  return answer;
}

void FrontEnd::Execute(std::wstring_view command) {
  const TimedInto timed(hostCallSeconds_);
  Log(L"Execute " + std::wstring(command));
  Command(command);
}

void FrontEnd::Command(std::wstring_view command) {
  if (!extension_) {
    ExecuteOwn(command);
    return;
  }
  std::wstring text(command);
  const std::int16_t result = extension_->ProcessCommand(text);
  Log(L"ProcessCommand " + std::wstring(command) + L" -> " + std::to_wstring(result) + (result == 3 ? L" " + text : L""));
  switch (result) {
    case 0:
      ExecuteOwn(command);
      break;
    case 2:
      break;
    case 3:
      ExecuteOwn(text);
      break;
    default:
      Log(L"unexpected result of ProcessCommand: " + std::to_wstring(result));
      break;
  }
}

void FrontEnd::ExecuteOwn(std::wstring_view command) {
  if (StartsWithIgnoringCase(command, L"LOAD;")) {
    ShowScreen(command.substr(5));
  } else if (StartsWithIgnoringCase(command, L"SAY;")) {
    Say(command.substr(4));
  } else {
    Log(L"not a command of this front end: " + std::wstring(command));
  }
}

void FrontEnd::ShowScreen(std::wstring_view screen) {
  screen_ = screen;
  Log(L"LOAD " + screen_);
  if (!window_) return;
  const bool warning = Lower(screen_) == L"tms.skin";
  SetWindowTextW(window_->frame.Get(), (L"Dashwell (substitute) - " + screen_).c_str());
  SetWindowTextW(window_->banner, warning ? L"TMS.skin: TIRE WARNING" : L"Main screen");
  InvalidateRect(window_->frame.Get(), nullptr, TRUE);
}

void FrontEnd::Say(std::wstring_view text) {
  said_.emplace_back(text);
  if (!voiceTried_) {
    voiceTried_ = true;
    CLSID voiceClass;
    if (SUCCEEDED(CLSIDFromProgID(L"SAPI.SpVoice", &voiceClass))) {
      CoCreateInstance(voiceClass, nullptr, CLSCTX_SERVER, IID_IDispatch, voice_.PutVoid());
    }
  }
  HRESULT spoken = REGDB_E_CLASSNOTREG;
  if (voice_) {
    LPOLESTR name = const_cast<LPOLESTR>(L"Speak");
    DISPID speak = DISPID_UNKNOWN;
    spoken = voice_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &speak);
    if (SUCCEEDED(spoken)) {
      UniqueBstr words = MakeBstr(text);
      VARIANT arguments[2];
      VariantInit(&arguments[0]);
      V_VT(&arguments[0]) = VT_I4;
      V_I4(&arguments[0]) = kSpeakAsync;
      VariantInit(&arguments[1]);
      V_VT(&arguments[1]) = VT_BSTR;
      V_BSTR(&arguments[1]) = words.Get();
      DISPPARAMS parameters{arguments, nullptr, 2, 0};
      UniqueVariant ignored;
      spoken = voice_->Invoke(speak, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, ignored.Put(),
                              nullptr, nullptr);
    }
  }
  const std::wstring how = SUCCEEDED(spoken) ? L"spoken" : L"shown, not spoken: " + Hex(spoken);
  Log(L"SAY " + std::wstring(text) + L" (" + how + L")");
  if (window_) SetWindowTextW(window_->status, (L"Said: \"" + std::wstring(text) + L"\" (" + how + L")").c_str());
}

void FrontEnd::ClickSilentMode() {
  Log(L"user: silent mode");
  Command(L"tms_silent");
  Refresh();
}

void FrontEnd::ClickTireIndicator(int position) {
  if (!extension_ || position < 1 || position > 5) return;
  const std::wstring name = std::wstring(L"tms_alert_") + kSuffixes[position - 1];
  extension_->IndicatorClick(name);
  Log(L"IndicatorClick " + name);
}

void FrontEnd::Close() {
  closed_ = true;
  if (Window()) ShowWindow(Window(), SW_HIDE);
}

void FrontEnd::Refresh() {
  if (!extension_) return;
  Extension& extension = *extension_;
  for (std::size_t i = 0; i < 5; ++i) {
    TireView& tire = view_.tires[i];
    tire.pressure = extension.Label(std::wstring(L"tms_pressure_") + kSuffixes[i]);
    tire.temperature = extension.Label(std::wstring(L"tms_temperature_") + kSuffixes[i]);
    tire.alert = extension.Indicator(std::wstring(L"tms_alert_") + kSuffixes[i]);
    tire.battery = extension.Slider(std::wstring(L"tms_battery_") + kSuffixes[i]);
    tire.coldPressure = extension.Label(std::wstring(L"tms_cold_pressure_") + kSuffixes[i]);
    tire.trend = extension.Label(std::wstring(L"tms_trend_") + kSuffixes[i]);
    tire.leak = extension.Indicator(std::wstring(L"tms_leak_") + kSuffixes[i]);
    tire.batteryLow = extension.Indicator(std::wstring(L"tms_battery_low_") + kSuffixes[i]);
  }
  view_.silent = extension.Indicator(L"tms_silent");
  view_.pressureAlert = extension.Indicator(L"tms_pressure_alert");
  view_.temperatureAlert = extension.Indicator(L"tms_temperature_alert");
  view_.alertPicture = extension.Indicator(L"tms_alert");
  view_.receiver = extension.Indicator(L"tms_receiver");
  view_.receiverStatus = extension.Label(L"tms_receiver_status");
  view_.anyLeak = extension.Indicator(L"tms_leak");
  view_.anyBatteryLow = extension.Indicator(L"tms_battery_low");
  if (!window_) return;

  Parts& parts = *window_;
  for (std::size_t i = 0; i < 5; ++i) {
    const TireView& tire = view_.tires[i];
    SetTextIfChanged(parts.panels[i].pressure, tire.pressure);
    SetTextIfChanged(parts.panels[i].temperature, tire.temperature);
    SetTextIfChanged(parts.panels[i].alert, IndicatorText(tire.alert, L"ALERT"));
    SendMessageW(parts.panels[i].battery, TBM_SETPOS, TRUE, tire.battery);
    std::wstring health = L"Cold " + tire.coldPressure;
    if (!tire.trend.empty()) health += L"   trend " + tire.trend;
    health += L"\n";
    if (tire.leak == L"True") health += L"LEAK  ";
    if (tire.batteryLow == L"True") health += L"BATTERY LOW";
    SetTextIfChanged(parts.panels[i].health, health);
    InvalidateRect(parts.panels[i].alert, nullptr, TRUE);
  }
  SetTextIfChanged(parts.pressureAlert, view_.pressureAlert == L"True" ? L"Pressure alert" : L"Pressure OK");
  SetTextIfChanged(parts.temperatureAlert,
                   view_.temperatureAlert == L"True" ? L"Temperature alert" : L"Temperature OK");
  // A skin shows the picture that the indicator names; this window names it.
  std::wstring picture = view_.alertPicture;
  if (const std::size_t slash = picture.find_last_of(L"\\/"); slash != std::wstring::npos) picture.erase(0, slash + 1);
  SetTextIfChanged(parts.picture, view_.alertPicture == L"False" ? L"No warning picture" : L"Picture: " + picture);
  std::wstring receiver = view_.receiverStatus.empty() ? L"Receiver: not polled yet" : view_.receiverStatus;
  receiver += view_.receiver == L"True" ? L" - readings taken" : L" - no readings";
  if (view_.anyLeak == L"True") receiver += L" - a tire is losing air";
  if (view_.anyBatteryLow == L"True") receiver += L" - a sensor battery is low";
  SetTextIfChanged(parts.receiver, receiver);
  SendMessageW(parts.silent, BM_SETCHECK, view_.silent == L"True" ? BST_CHECKED : BST_UNCHECKED, 0);
  SetTextIfChanged(parts.silent, view_.silent == L"True" ? L"Silent mode: on" : L"Silent mode: off");
  for (HWND indicator : {parts.pressureAlert, parts.temperatureAlert, parts.picture, parts.banner}) {
    InvalidateRect(indicator, nullptr, TRUE);
  }
  // The wheels take the colour of their alerts.
  RECT car{kWheels[0].left, kCarBody.top, kWheels[1].right, kSpareWheel.bottom};
  InvalidateRect(parts.frame.Get(), &car, FALSE);
}

bool FrontEnd::SaveScreenshot(const std::wstring& path) const {
  const HWND window = Window();
  if (!window || !IsWindowVisible(window)) return false;
  RECT bounds;
  GetWindowRect(window, &bounds);
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  const win::WindowDc source(window, true);
  const win::UniqueMemoryDc copy(CreateCompatibleDC(source.Get()));
  const win::UniqueBitmap bitmap(CreateCompatibleBitmap(source.Get(), width, height));
  if (!source.Get() || !copy || !bitmap) return false;
  {
    const win::Selection selected(copy.Get(), bitmap.Get());
    BitBlt(copy.Get(), 0, 0, width, height, source.Get(), 0, 0, SRCCOPY);
  }
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  std::vector<BYTE> pixels(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height));
  if (!GetDIBits(copy.Get(), bitmap.Get(), 0, static_cast<UINT>(height), pixels.data(),
                 reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS)) {
    return false;
  }
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  const HANDLE created = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (created == INVALID_HANDLE_VALUE) return false;
  const win::UniqueHandle output(created);
  DWORD written = 0;
  return WriteFile(output.Get(), &file, sizeof file, &written, nullptr) &&
         WriteFile(output.Get(), &header, sizeof header, &written, nullptr) &&
         WriteFile(output.Get(), pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
}

}  // namespace ventiq::frontend
