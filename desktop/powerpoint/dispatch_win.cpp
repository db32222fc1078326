/*
 * Calls members of COM automation objects by name and turns their results into C++ values. A call
 * first resolves the name to a dispatch identifier, then invokes it with the arguments reversed; a
 * BoundObject remembers the identifiers, so later calls skip the first step. Both steps run
 * through one retry loop, which repeats refused calls only while a BusyRetry on the same thread
 * has set a deadline in the thread-local state. Each attempt clears the thread's COM error
 * information first, so a failure text read afterwards belongs to that attempt. The typed getters
 * are a property get followed by a conversion.
 */
#include "desktop/powerpoint/dispatch_win.h"

#include <oleauto.h>
#include <windows.h>

#include <algorithm>
#include <utility>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "desktop/powerpoint/com_error.h"

namespace tamberlo_desktop_lib::powerpoint {

Variant& Variant::operator=(Variant&& other) noexcept {
    // Without this check a self-assignment would clear the value before taking it over.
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
    // The length is passed along, so zero characters inside the text survive.
    v.v_.bstrVal = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    // The type is set only when the allocation succeeded; otherwise the variant stays VT_EMPTY and
    // its destructor has nothing to free.
    if (v.v_.bstrVal) v.v_.vt = VT_BSTR;
    return v;
}

Variant Variant::object(IDispatch* borrowed) {
    Variant v;
    // This reference is the one VariantClear releases later. A null pointer still gives a
    // VT_DISPATCH variant, holding nothing, which to_object refuses.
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
    // A plain bit copy: VariantInit then marks v_ empty without freeing anything, so the caller
    // owns the content and must clear it.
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
    // GetErrorInfo answers S_FALSE, also a success code, when there is nothing, hence the
    // comparison with S_OK. It also takes the information off the thread, so asking twice about
    // one failure gives the system's text the second time.
    if (::GetErrorInfo(0, info.put()) == S_OK && info) {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description)) && description) {
            message = base::narrow(std::wstring_view(description, ::SysStringLen(description)));
        }
        ::SysFreeString(description);
    }
    // Covers missing information, a failed GetDescription and an empty description alike.
    if (message.empty()) return system_com_error_text(code);
    return powerpoint::com_error_text(static_cast<int32_t>(code), message);
}

namespace {

using Clock = std::chrono::steady_clock;

// The end of the innermost BusyRetry scope of this thread.
thread_local bool g_busy_scope = false;
// Has a meaning only while g_busy_scope is true.
thread_local Clock::time_point g_busy_end;

bool is_busy_code(HRESULT hr) {
    return hr == RPC_E_CALL_REJECTED || hr == RPC_E_SERVERCALL_RETRYLATER;
}

// Sends call() again while the program refuses it as busy and the scope's time lasts.
template <class Call>
HRESULT retry_while_busy(Call call) {
    // The first call is made even when the scope's time is already over. The pauses then grow as
    // 20, 40, 80, 100, 100 ms; with a limit of 250 ms and instant refusals the waits are 20, 40,
    // 80, 100 and a last one of at most 10, cut to the time left.
    HRESULT hr = call();
    auto pause = std::chrono::milliseconds(20);
    while (is_busy_code(hr) && g_busy_scope) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(g_busy_end - Clock::now());
        if (left.count() <= 0) break;
        wait_pumping(std::min(pause, left));
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
        hr = call();
    }
    return hr;
}

Result<DISPID> look_up(IDispatch* object, std::string_view member) {
    // GetIDsOfNames takes a non-const string pointer, so the name needs a writable buffer, which
    // also has to last through all retries.
    std::wstring name = base::widen(member);
    LPOLESTR names[] = {name.data()};
    DISPID dispid = DISPID_UNKNOWN;
    const HRESULT hr = retry_while_busy([&] {
        // Error information left by an earlier, unrelated failure must not name this one.
        ::SetErrorInfo(0, nullptr);
        return object->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid);
    });
    if (FAILED(hr)) return base::fail(member_error_text(member, com_error_text(hr)));
    return dispid;
}

// The arguments reversed, as DISPPARAMS wants the last declared parameter first; the raw list
// owns them from here on and clears them on every way out.
struct RawArgs {
    explicit RawArgs(std::vector<Variant> args) {
        // With the room reserved, push_back cannot throw between release() and storing, when
        // nobody would own the value. Arguments (a, b) become the list [b, a].
        list.reserve(args.size());
        for (auto it = args.rbegin(); it != args.rend(); ++it) list.push_back(it->release());
    }
    ~RawArgs() {
        for (VARIANT& v : list) ::VariantClear(&v);
    }
    // A copy would clear the same values a second time.
    RawArgs(const RawArgs&) = delete;
    RawArgs& operator=(const RawArgs&) = delete;
    std::vector<VARIANT> list;
};

Result<Variant> invoke_id(IDispatch* object, DISPID dispid, std::string_view member, uint16_t kind,
                          RawArgs& raw) {
    // A property put must name its new value DISPID_PROPERTYPUT. Named arguments come first in
    // rgvarg, and the reversal has put the caller's last argument, the value, there.
    DISPID put_id = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = raw.list.empty() ? nullptr : raw.list.data();
    params.cArgs = static_cast<UINT>(raw.list.size());
    if (kind == kCallPut) {
        params.rgdispidNamedArgs = &put_id;
        params.cNamedArgs = 1;
    }
    Variant result;
    const HRESULT hr = retry_while_busy([&] {
        ::SetErrorInfo(0, nullptr);
        // put() runs on each attempt, so a retry starts with a cleared result. No EXCEPINFO is
        // passed; a failure is described from the thread's error information or the system's
        // message.
        return object->Invoke(dispid, IID_NULL, 0, kind, &params, result.put(), nullptr, nullptr);
    });
    if (FAILED(hr)) {
        // The text is built before the result is cleared, because clearing may release an object
        // and so disturb the thread's error information.
        std::string text = member_error_text(member, com_error_text(hr));
        result.put();
        return base::fail(std::move(text));
    }
    return result;
}

}  // namespace

BusyRetry::BusyRetry(std::chrono::milliseconds limit)
    : had_outer_(g_busy_scope), outer_(g_busy_end) {
    const auto end = Clock::now() + limit;
    // An inner scope can shorten the time but not extend it: with 100 ms left outside, a limit of
    // 500 still ends after 100, while a limit of 50 ends after 50.
    g_busy_end = had_outer_ ? std::min(outer_, end) : end;
    g_busy_scope = true;
}

BusyRetry::~BusyRetry() {
    // Puts back what the constructor found, so scopes must end in reverse order on the thread that
    // began them.
    g_busy_scope = had_outer_;
    g_busy_end = outer_;
}

void wait_pumping(std::chrono::milliseconds time) {
    const auto end = Clock::now() + time;
    for (;;) {
        // A sent message ends the wait below early, so the time left is worked out anew in each
        // round. A zero or negative time returns at once.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_SENDMESSAGE,
                                      0);
        // Delivers what other threads and processes sent; posted messages stay for the loop.
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

Result<DISPID> BoundObject::id_of(std::string_view member) {
    // Names are compared exactly, so two spellings that differ in case get an entry each. A failed
    // look-up is not stored and is tried again on the next call.
    for (const auto& [name, id] : ids_) {
        if (name == member) return id;
    }
    if (!object_) return base::fail(member_error_text(member, system_com_error_text(E_POINTER)));
    auto id = look_up(object_.get(), member);
    if (!id) return base::fail(std::move(id.error()));
    ids_.emplace_back(std::string(member), *id);
    return *id;
}

Result<Variant> dispatch_invoke(IDispatch* object, std::string_view member, uint16_t kind,
                                std::vector<Variant> args) {
    // Must live until invoke_id returns, since the call's parameters point into its list.
    RawArgs raw(std::move(args));
    if (object == nullptr)
        return base::fail(member_error_text(member, system_com_error_text(E_POINTER)));
    auto dispid = look_up(object, member);
    if (!dispid) return base::fail(std::move(dispid.error()));
    return invoke_id(object, *dispid, member, kind, raw);
}

Result<Variant> dispatch_invoke(BoundObject& object, std::string_view member, uint16_t kind,
                                std::vector<Variant> args) {
    RawArgs raw(std::move(args));
    // An empty BoundObject fails here, as reset() drops the identifiers together with the object,
    // so invoke_id is not reached with null.
    auto dispid = object.id_of(member);
    if (!dispid) return base::fail(std::move(dispid.error()));
    return invoke_id(object.get(), *dispid, member, kind, raw);
}

Result<DispatchPtr> to_object(Variant value) {
    const VARIANT& v = value.get();
    if (v.vt != VT_DISPATCH || v.pdispVal == nullptr) {
        return base::fail(system_com_error_text(static_cast<HRESULT>(kTypeETypeMismatch)));
    }
    // value drops its own reference on return, so the result needs one of its own.
    return DispatchPtr::copy_of(v.pdispVal);
}

namespace {

// VariantChangeType rather than the property-system conversions: those are stubs under Wine
// that end the process.
Result<Variant> change_type(const Variant& value, VARTYPE type) {
    Variant out;
    // Writes only to the separate destination, so the const_cast does not lead to a changed
    // source.
    HRESULT hr = ::VariantChangeType(out.put(), const_cast<VARIANT*>(&value.get()), 0, type);
    if (FAILED(hr)) return base::fail(system_com_error_text(hr));
    return out;
}

template <class T, class Object, class Convert>
Result<T> get_converted(Object&& object, std::string_view member, Convert convert) {
    // The same template serves a plain IDispatch pointer and a BoundObject: the argument's type
    // picks the overload, and with it whether the identifier is cached.
    auto value = dispatch_invoke(object, member, kCallGet);
    if (!value) return base::fail(std::move(value.error()));
    return convert(std::move(*value));
}

}  // namespace

Result<std::string> to_string(Variant value) {
    auto text = change_type(value, VT_BSTR);
    if (!text) return base::fail(std::move(text.error()));
    BSTR b = text->get().bstrVal;
    // A null BSTR stands for the empty string by COM convention, so it is not an error.
    if (b == nullptr) return std::string();
    return base::narrow(std::wstring_view(b, ::SysStringLen(b)));
}

Result<int32_t> to_int(Variant value) {
    // Fractions are rounded rather than cut off, so 2.7 gives 3, and a value beyond 32 bits comes
    // back as a failure.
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
Result<DispatchPtr> get_object(BoundObject& object, std::string_view member) {
    return get_converted<DispatchPtr>(object, member, to_object);
}
Result<std::string> get_string(BoundObject& object, std::string_view member) {
    return get_converted<std::string>(object, member, to_string);
}
Result<int32_t> get_int(BoundObject& object, std::string_view member) {
    return get_converted<int32_t>(object, member, to_int);
}
Result<double> get_double(BoundObject& object, std::string_view member) {
    return get_converted<double>(object, member, to_double);
}

}  // namespace tamberlo_desktop_lib::powerpoint
