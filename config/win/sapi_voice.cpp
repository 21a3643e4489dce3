#include "config/win/sapi_voice.h"

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <stdexcept>
#include <string>

#include "core/win/owners.h"

namespace ventiq::win {
namespace {

class SapiVoice final : public Speech {
 public:
  explicit SapiVoice(ComPtr<IDispatch> voice) : voice_(std::move(voice)) {}

  void Speak(std::string_view text, std::int32_t flags) override {
    // Bound by name at every call, as late binding does.
    wchar_t name[] = L"Speak";
    LPOLESTR names[] = {name};
    DISPID speak = DISPID_UNKNOWN;
    HRESULT result = voice_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &speak);
    if (FAILED(result)) throw std::runtime_error("SAPI.SpVoice has no Speak: " + std::to_string(result));

    UniqueBstr words = Utf8Bstr(text);
    if (!words && !text.empty()) throw std::bad_alloc();
    // Arguments go in reverse order: the flags, then the text.
    VARIANT arguments[2];
    VariantInit(&arguments[0]);
    V_VT(&arguments[0]) = VT_I4;
    V_I4(&arguments[0]) = flags;
    VariantInit(&arguments[1]);
    V_VT(&arguments[1]) = VT_BSTR;
    V_BSTR(&arguments[1]) = words.Get();
    DISPPARAMS parameters{arguments, nullptr, 2, 0};
    UniqueVariant streamNumber;
    result = voice_->Invoke(speak, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, streamNumber.Put(),
                            nullptr, nullptr);
    if (FAILED(result)) throw std::runtime_error("SAPI.SpVoice refused Speak: " + std::to_string(result));
  }

 private:
  ComPtr<IDispatch> voice_;
};

}  // namespace

std::unique_ptr<Speech> CreateSapiVoice() {
  CLSID voiceClass{};
  if (FAILED(CLSIDFromProgID(L"SAPI.SpVoice", &voiceClass))) return nullptr;
  ComPtr<IDispatch> voice;
  if (FAILED(CoCreateInstance(voiceClass, nullptr, CLSCTX_SERVER, IID_IDispatch, voice.PutVoid())) || !voice) {
    return nullptr;
  }
  return std::make_unique<SapiVoice>(std::move(voice));
}

}  // namespace ventiq::win
