#include "desktop/powerpoint/dispatch_win.h"

#include <oleauto.h>

#include <algorithm>
#include <utility>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "desktop/powerpoint/com_error.h"

namespace tamberlo_desktop_lib::powerpoint {

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        ::VariantClear(&v_);
        v_ = other.release();
    }
    return *this;
}

Variant Variant::i4(int32_t value) {
    Variant v;
    v.v_.vt = VT_I4;
    v.v_.lVal = value;
    return v;
}

Variant Variant::text(std::string_view utf8) {
    const std::wstring wide = base::widen(utf8);
    Variant v;
    v.v_.bstrVal = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (v.v_.bstrVal) v.v_.vt = VT_BSTR;
    return v;
}

Variant Variant::object(IDispatch* borrowed) {
    Variant v;
    if (borrowed) borrowed->AddRef();
    v.v_.vt = VT_DISPATCH;
    v.v_.pdispVal = borrowed;
    return v;
}

VARIANT* Variant::put() noexcept {
    ::VariantClear(&v_);
    return &v_;
}

VARIANT Variant::release() noexcept {
    VARIANT out = v_;
    ::VariantInit(&v_);
    return out;
}

std::string system_com_error_text(HRESULT code) {
    return powerpoint::com_error_text(static_cast<int32_t>(code),
                                      base::win::system_message(static_cast<DWORD>(code)));
}

std::string com_error_text(HRESULT code) {
    std::string message;
    base::win::ComPtr<IErrorInfo> info;
    if (::GetErrorInfo(0, info.put()) == S_OK && info) {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description)) && description) {
            message = base::narrow(std::wstring_view(description, ::SysStringLen(description)));
        }
        ::SysFreeString(description);
    }
    if (message.empty()) return system_com_error_text(code);
    return powerpoint::com_error_text(static_cast<int32_t>(code), message);
}

Result<Variant> dispatch_invoke(IDispatch* object, std::string_view member, uint16_t kind,
                                std::vector<Variant> args) {
    // DISPPARAMS wants the last declared parameter first. The raw list owns the arguments from
    // here on and is cleared on every way out.
    std::vector<VARIANT> raw;
    raw.reserve(args.size());
    for (auto it = args.rbegin(); it != args.rend(); ++it) raw.push_back(it->release());
    args.clear();
    struct ClearAll {
        std::vector<VARIANT>& list;
        ~ClearAll() {
            for (VARIANT& v : list) ::VariantClear(&v);
        }
    } clear_all{raw};

    if (object == nullptr) return base::fail(member_error_text(member, system_com_error_text(E_POINTER)));

    std::wstring name = base::widen(member);
    LPOLESTR names[] = {name.data()};
    DISPID dispid = DISPID_UNKNOWN;
    // Error information left by an earlier, unrelated failure must not name this one.
    ::SetErrorInfo(0, nullptr);
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid);
    if (FAILED(hr)) return base::fail(member_error_text(member, com_error_text(hr)));

    DISPID put_id = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = raw.empty() ? nullptr : raw.data();
    params.cArgs = static_cast<UINT>(raw.size());
    if (kind == kCallPut) {
        params.rgdispidNamedArgs = &put_id;
        params.cNamedArgs = 1;
    }
    Variant result;
    ::SetErrorInfo(0, nullptr);
    hr = object->Invoke(dispid, IID_NULL, 0, kind, &params, result.put(), nullptr, nullptr);
    if (FAILED(hr)) {
        std::string text = member_error_text(member, com_error_text(hr));
        result.put();
        return base::fail(std::move(text));
    }
    return result;
}

Result<DispatchPtr> to_object(Variant value) {
    const VARIANT& v = value.get();
    if (v.vt != VT_DISPATCH || v.pdispVal == nullptr) {
        return base::fail(system_com_error_text(static_cast<HRESULT>(kTypeETypeMismatch)));
    }
    return DispatchPtr::copy_of(v.pdispVal);
}

namespace {

// VariantChangeType rather than the property-system conversions: those are stubs under Wine
// that end the process.
Result<Variant> change_type(const Variant& value, VARTYPE type) {
    Variant out;
    HRESULT hr = ::VariantChangeType(out.put(), const_cast<VARIANT*>(&value.get()), 0, type);
    if (FAILED(hr)) return base::fail(system_com_error_text(hr));
    return out;
}

template <class T, class Convert>
Result<T> get_converted(IDispatch* object, std::string_view member, Convert convert) {
    auto value = dispatch_invoke(object, member, kCallGet);
    if (!value) return base::fail(std::move(value.error()));
    return convert(std::move(*value));
}

}  // namespace

Result<std::string> to_string(Variant value) {
    auto text = change_type(value, VT_BSTR);
    if (!text) return base::fail(std::move(text.error()));
    BSTR b = text->get().bstrVal;
    if (b == nullptr) return std::string();
    return base::narrow(std::wstring_view(b, ::SysStringLen(b)));
}

Result<int32_t> to_int(Variant value) {
    auto number = change_type(value, VT_I4);
    if (!number) return base::fail(std::move(number.error()));
    return static_cast<int32_t>(number->get().lVal);
}

Result<double> to_double(Variant value) {
    auto number = change_type(value, VT_R8);
    if (!number) return base::fail(std::move(number.error()));
    return number->get().dblVal;
}

Result<DispatchPtr> get_object(IDispatch* object, std::string_view member) {
    return get_converted<DispatchPtr>(object, member, to_object);
}
Result<std::string> get_string(IDispatch* object, std::string_view member) {
    return get_converted<std::string>(object, member, to_string);
}
Result<int32_t> get_int(IDispatch* object, std::string_view member) {
    return get_converted<int32_t>(object, member, to_int);
}
Result<double> get_double(IDispatch* object, std::string_view member) {
    return get_converted<double>(object, member, to_double);
}

}  // namespace tamberlo_desktop_lib::powerpoint
