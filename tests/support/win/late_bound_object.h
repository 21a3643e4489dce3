#pragma once

// What the test programs' own automation objects (the front end's
// "Dashwell.SDK" stand-ins and the speech object) share: IDispatch without type
// information, members bound by name in any letter case, and text arguments
// read in every form a late-binding caller passes them.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <optional>
#include <string_view>

#include "core/win/owners.h"

namespace ventiq::wintest {

class LateBoundObject : public IDispatch {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }

  // No type information: callers bind by name.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }

  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0) return S_OK;
    if (!names || !ids) return E_POINTER;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    ids[0] = names[0] ? MemberId(names[0]) : DISPID_UNKNOWN;
    // The parameters have no names to bind by.
    return ids[0] != DISPID_UNKNOWN && count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }

 protected:
  LateBoundObject() = default;
  ~LateBoundObject() = default;
  LateBoundObject(const LateBoundObject&) = delete;
  LateBoundObject& operator=(const LateBoundObject&) = delete;

  // The member's identifier, or DISPID_UNKNOWN. Automation names bind whatever
  // their letter case: compare with lstrcmpiW.
  virtual DISPID MemberId(const wchar_t* name) const = 0;
};

// A text argument as a caller may pass it: by value, by reference, or as a
// reference to a variant that holds it. nullopt for anything else.
inline std::optional<std::wstring_view> TextArgument(const VARIANT& argument) {
  switch (V_VT(&argument)) {
    case VT_BSTR:
      return win::BstrText(V_BSTR(&argument));
    case VT_BSTR | VT_BYREF:
      if (!V_BSTRREF(&argument)) return std::nullopt;
      return win::BstrText(*V_BSTRREF(&argument));
    case VT_VARIANT | VT_BYREF: {
      const VARIANT* inner = V_VARIANTREF(&argument);
      if (!inner || V_VT(inner) != VT_BSTR) return std::nullopt;
      return win::BstrText(V_BSTR(inner));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace ventiq::wintest
