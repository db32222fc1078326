#pragma once
// Late binding: every property and method of the presentation programs reached by member name
// through IDispatch, with no type library. Used on the presentation monitor thread only.

#include <oaidl.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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

// An object held together with the dispatch identifiers of the members called on it, each
// looked up once: an object's identifiers do not change while it lives.
class BoundObject {
public:
    BoundObject() = default;
    explicit BoundObject(DispatchPtr object) noexcept : object_(std::move(object)) {}

    IDispatch* get() const noexcept { return object_.get(); }
    const DispatchPtr& ptr() const noexcept { return object_; }
    explicit operator bool() const noexcept { return static_cast<bool>(object_); }
    void reset() noexcept {
        object_.reset();
        ids_.clear();
    }
    // The identifier of member (GetIDsOfNames on first use); the failure text as dispatch_invoke
    // gives it.
    Result<DISPID> id_of(std::string_view member);

private:
    DispatchPtr object_;
    std::vector<std::pair<std::string, DISPID>> ids_;
};

// While one is in scope on this thread, a call that a busy program refuses
// (RPC_E_CALL_REJECTED, RPC_E_SERVERCALL_RETRYLATER) is sent again after a short pause, pumping
// sent messages, until `limit` from its start has passed; then the refusal is the result. A
// refused call was not carried out, so sending it again is safe for methods too. Nested scopes
// keep the earlier end. Outside any scope nothing is retried.
class BusyRetry {
public:
    explicit BusyRetry(std::chrono::milliseconds limit);
    ~BusyRetry();
    BusyRetry(const BusyRetry&) = delete;
    BusyRetry& operator=(const BusyRetry&) = delete;

private:
    bool had_outer_;
    std::chrono::steady_clock::time_point outer_;
};

// Waits `time`, handling the messages sent to this thread meanwhile (an apartment thread must
// not stop answering them).
void wait_pumping(std::chrono::milliseconds time);

// Calls member on object. The argument list is in declared order and is taken over: every
// argument is cleared when the call returns, whatever the outcome.
Result<Variant> dispatch_invoke(IDispatch* object, std::string_view member, uint16_t kind,
                                std::vector<Variant> args = {});
// The same with the member's identifier from the object's own cache.
Result<Variant> dispatch_invoke(BoundObject& object, std::string_view member, uint16_t kind,
                                std::vector<Variant> args = {});

// Property gets (no arguments) with the result converted. A failed call comes back unchanged
// ("<member>: ..."); a failed conversion as its COM error text alone.
Result<DispatchPtr> get_object(IDispatch* object, std::string_view member);
Result<std::string> get_string(IDispatch* object, std::string_view member);
Result<int32_t> get_int(IDispatch* object, std::string_view member);
Result<double> get_double(IDispatch* object, std::string_view member);
Result<DispatchPtr> get_object(BoundObject& object, std::string_view member);
Result<std::string> get_string(BoundObject& object, std::string_view member);
Result<int32_t> get_int(BoundObject& object, std::string_view member);
Result<double> get_double(BoundObject& object, std::string_view member);

// The conversions the getters make, for results of calls with arguments (Item, Run).
Result<DispatchPtr> to_object(Variant value);
Result<std::string> to_string(Variant value);
Result<int32_t> to_int(Variant value);
Result<double> to_double(Variant value);

}  // namespace tamberlo_desktop_lib::powerpoint
