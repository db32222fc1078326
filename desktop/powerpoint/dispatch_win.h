#pragma once
// Late binding: every property and method of the presentation programs reached by member name
// through IDispatch, with no type library. Used on the presentation monitor thread only.

#include <oaidl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/win/com_ptr.h"

namespace tamberlo_desktop_lib::powerpoint {

using base::Result;
using DispatchPtr = base::win::ComPtr<IDispatch>;

// Call kinds, passed unchanged as the wFlags of IDispatch::Invoke.
inline constexpr uint16_t kCallMethod = 1;
inline constexpr uint16_t kCallGet = 2;
inline constexpr uint16_t kCallMethodOrGet = 3;  // the WPS collection Item
inline constexpr uint16_t kCallPut = 4;

// An owned VARIANT, cleared when dropped.
class Variant {
public:
    Variant() noexcept { ::VariantInit(&v_); }
    Variant(Variant&& other) noexcept : v_(other.release()) {}
    Variant& operator=(Variant&& other) noexcept;
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { ::VariantClear(&v_); }

    static Variant i4(int32_t value);
    static Variant text(std::string_view utf8);
    static Variant object(IDispatch* borrowed);  // adds its own reference

    VARTYPE type() const noexcept { return v_.vt; }
    const VARIANT& get() const noexcept { return v_; }
    VARIANT* put() noexcept;  // clears first; for out-parameters
    VARIANT release() noexcept;

private:
    VARIANT v_;
};

// The text of a failed HRESULT: the description the failing object left in the thread's error
// information, else the system's message, else the code alone.
std::string com_error_text(HRESULT code);
// The same without looking at the error information: for failures of our own conversions.
std::string system_com_error_text(HRESULT code);

// Calls member on object. The argument list is in declared order and is taken over: every
// argument is cleared when the call returns, whatever the outcome.
Result<Variant> dispatch_invoke(IDispatch* object, std::string_view member, uint16_t kind,
                                std::vector<Variant> args = {});

// Property gets (no arguments) with the result converted. A failed call comes back unchanged
// ("<member>: ..."); a failed conversion as its COM error text alone.
Result<DispatchPtr> get_object(IDispatch* object, std::string_view member);
Result<std::string> get_string(IDispatch* object, std::string_view member);
Result<int32_t> get_int(IDispatch* object, std::string_view member);
Result<double> get_double(IDispatch* object, std::string_view member);

// The conversions the getters make, for results of calls with arguments (Item, Run).
Result<DispatchPtr> to_object(Variant value);
Result<std::string> to_string(Variant value);
Result<int32_t> to_int(Variant value);
Result<double> to_double(Variant value);

}  // namespace tamberlo_desktop_lib::powerpoint
