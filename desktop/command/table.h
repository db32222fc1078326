#pragma once
// The command table: one row per page command, declared once with its mode, what the shell
// injects, its argument keys and types, and its body. Reading, running and answering a call, the
// golden fixture and the generated TypeScript all come from these rows.
//
// A row's body must take exactly the row's parameters, in order (checked when the table is
// compiled): shell::App& for App, const Caller& for the calling window, the port for a managed
// state, T for Req<T>, std::optional<T> for Opt<T>. It returns base::Result<R> (Status for none).

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "desktop/command/codec.h"
#include "desktop/command/ports.h"
#include "json/value_source.h"
#include "shell/app.h"
#include "shell/invoke.h"
#include "shell/panic.h"

namespace tamberlo_desktop_lib::command {

enum class Mode { Sync, Async };

// Where an asynchronous body runs.
enum class Exec {
    Worker,    // a worker of app.workers(); the body does not wait
    Blocking,  // the body may wait: it runs on app.blocking(), so no worker is held meanwhile
    Ordered,   // setters whose values must apply in arrival order: one call after the other
    OrderedBlocking,
};

// Where a synchronous row's body runs when the call arrives on another thread: the main thread,
// for bodies that touch windows or state kept there; or right where it arrived, for a body that
// reads a snapshot taken under its state's own lock (see read_only).
enum class Thread { Main, Any };

// ---- parameter kinds

struct App_ {};         // the application handle
// The application handle for bodies whose command takes nothing from the shell: they reach
// process-wide state through it. Not a parameter of the command, so not in its declaration.
struct HiddenApp_ {};
struct Window_ {};      // the calling window, with its page
struct PlainWindow_ {}; // the calling window, plain form
template <class Port>
struct State_ {
    std::string_view name;  // the managed state's name ("CursorState")
    std::shared_ptr<Port> (Ports::*get)() const;
    const char* missing;
};
template <class T>
struct Req {
    std::string_view key;
};
template <class T>
struct Opt {
    std::string_view key;
};

inline constexpr App_ app_param{};
inline constexpr HiddenApp_ hidden_app_param{};
inline constexpr Window_ window_param{};
inline constexpr PlainWindow_ plain_window_param{};

// What a parameter looks like to the fixture and the TypeScript generator.
struct ParamInfo {
    enum class Kind { App, Window, PlainWindow, State, Required, Optional, Hidden } kind;
    std::string key;   // argument key, or the state's name
    std::string type;  // fixture name of the type ("u64", "array<Hotkey>")
    std::string ts;    // TypeScript type
};

// One page call while it is being served. It answers once: the first answer goes out, later ones
// are ignored, and a call dropped unanswered still answers its page. It lives where it is read
// (on the stack, when its body runs on that thread) and moves, whole, into the task of a body
// that runs on another thread; the call moved from is spent and answers nothing.
class Call {
public:
    Call(shell::App& app_, shell::InvokeRequest request_, shell::Responder respond)
        : app(app_), request(std::move(request_)), respond_(std::move(respond)) {}
    ~Call() {
        if (!answered_.exchange(true, std::memory_order_acq_rel) && respond_) respond_(base::fail(dropped_));
    }
    Call(Call&& other) noexcept
        : app(other.app),
          request(std::move(other.request)),
          respond_(std::move(other.respond_)),
          dropped_(other.dropped_),
          answered_(other.answered_.exchange(true, std::memory_order_acq_rel)) {}
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    Call& operator=(Call&&) = delete;

    void respond(base::Result<shell::ReplyValue> result) {
        if (answered_.exchange(true, std::memory_order_acq_rel)) return;
        if (respond_) respond_(std::move(result));
    }
    // What the call answers should it be dropped unanswered (its task never run).
    void if_dropped(const char* text) { dropped_ = text; }

    shell::App& app;
    shell::InvokeRequest request;

private:
    shell::Responder respond_;
    const char* dropped_ = "the command ended without an answer";
    std::atomic<bool> answered_{false};
};

// The task that runs `body(call)` on another thread, the call carried inside it: the task's one
// allocation holds both. A task queue takes std::function, which must be copyable while a call
// answers once: a copy of this task takes the call over, and the task copied from is spent and
// does nothing when run. The queues only move their tasks, so no copy is made in practice.
template <class Body>
class CallTask {
public:
    CallTask(Call&& call, Body body) : call_(std::move(call)), body_(std::move(body)) {}
    CallTask(const CallTask& other)
        : call_(std::move(other.call_)), body_(std::move(other.body_)), live_(std::exchange(other.live_, false)) {}
    CallTask(CallTask&& other) noexcept
        : call_(std::move(other.call_)), body_(std::move(other.body_)), live_(std::exchange(other.live_, false)) {}
    CallTask& operator=(const CallTask&) = delete;

    void operator()() {
        if (std::exchange(live_, false)) body_(call_);
    }

private:
    mutable Call call_;
    mutable Body body_;
    mutable bool live_ = true;
};

template <class Body>
std::function<void()> call_task(Call&& call, Body body) {
    return CallTask<Body>(std::move(call), std::move(body));
}

// Where a call's body runs once its parameters are read: null for here, on the reading thread.
using Schedule = std::function<void(std::function<void()>)>;

struct Row;
// Reads a call's parameters and runs its body here, or hands the body to the scheduler given; the
// call then moves into the scheduled task.
using Runner = std::function<void(const Row& row, Call& call, const Schedule* schedule)>;

struct Row {
    std::string_view name;
    Mode mode;
    Exec exec;
    std::vector<ParamInfo> params;
    std::string reply;     // fixture name of the reply
    std::string reply_ts;  // TypeScript type of the reply
    Runner run;            // reads, runs the body, answers
    Thread thread = Thread::Main;
};

// A synchronous row whose body only reads a snapshot, safe on any thread: answered on the thread
// that delivered the call, with no trip to the main thread and back.
inline Row read_only(Row row) {
    row.thread = Thread::Any;
    return row;
}

// The whole table, in a fixed order; each name once.
std::span<const Row> rows();
// Exact, byte-for-byte lookup; null when the name is none of the table's.
const Row* find_row(std::string_view name);

// The text that answers a body that ended by an exception (the panic report has the details).
inline constexpr char kBodyFailed[] = "the command failed unexpectedly";

// "invalid args `KEY` for command `NAME`: DETAIL"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail);

// Reads one payload argument; none in the outer optional when it is absent (optional kind only).
template <class T>
base::Result<std::optional<T>> read_payload_arg(std::string_view command, std::string_view key,
                                                const shell::InvokeRequest& request, bool required) {
    auto reject = [&](std::string detail) {
        return base::fail(invalid_args(key, command, detail));
    };
    if (request.bytes) {
        return reject("command " + std::string(command) + " expected a value for key " + std::string(key) +
                      " but the IPC call used a bytes payload");
    }
    const nlohmann::json* value = nullptr;
    if (request.payload.value().is_object()) {
        auto it = request.payload.value().find(key);
        if (it != request.payload.value().end()) value = &*it;
    }
    if (value == nullptr || (!required && value->is_null())) {
        if (required) return reject("command " + std::string(command) + " missing required key " + std::string(key));
        return std::optional<T>{};
    }
    json::ValueSource source(*value);
    auto read = ArgType<T>::read(source);
    if (!read) return reject(read.error());
    return std::optional<T>(std::move(*read));
}

namespace detail {

// What each parameter kind hands the body, and how it is read from the call.
template <class P>
struct Param;

template <>
struct Param<App_> {
    using Value = shell::App&;
    using Stored = shell::App*;
    static ParamInfo info(const App_&) { return {ParamInfo::Kind::App, "app", "App", ""}; }
    static base::Result<Stored> read(const App_&, const Row&, Call& call) { return &call.app; }
    static Value get(Stored s) { return *s; }
};

template <>
struct Param<HiddenApp_> {
    using Value = shell::App&;
    using Stored = shell::App*;
    static ParamInfo info(const HiddenApp_&) { return {ParamInfo::Kind::Hidden, "", "", ""}; }
    static base::Result<Stored> read(const HiddenApp_&, const Row&, Call& call) { return &call.app; }
    static Value get(Stored s) { return *s; }
};

template <>
struct Param<Window_> {
    using Value = const Caller&;
    using Stored = Caller;
    static ParamInfo info(const Window_&) { return {ParamInfo::Kind::Window, "window", "Window", ""}; }
    static base::Result<Stored> read(const Window_&, const Row&, Call& call) {
        // Every window holds one webview under its own label, so the caller's label names it.
        return Caller{call.request.label};
    }
    static Value get(const Stored& s) { return s; }
};

template <>
struct Param<PlainWindow_> {
    using Value = const Caller&;
    using Stored = Caller;
    static ParamInfo info(const PlainWindow_&) { return {ParamInfo::Kind::PlainWindow, "window", "PlainWindow", ""}; }
    static base::Result<Stored> read(const PlainWindow_&, const Row&, Call& call) {
        return Caller{call.request.label};
    }
    static Value get(const Stored& s) { return s; }
};

template <class Port>
struct Param<State_<Port>> {
    using Value = Port&;
    using Stored = std::shared_ptr<Port>;
    static ParamInfo info(const State_<Port>& p) {
        return {ParamInfo::Kind::State, std::string(p.name), "State", ""};
    }
    static base::Result<Stored> read(const State_<Port>& p, const Row&, Call& call) {
        auto port = (ports(call.app).*p.get)();
        if (!port) return base::fail(p.missing);
        return port;
    }
    static Value get(const Stored& s) { return *s; }
};

template <class T>
struct Param<Req<T>> {
    using Value = T;
    using Stored = T;
    static ParamInfo info(const Req<T>& p) {
        return {ParamInfo::Kind::Required, std::string(p.key), ArgType<T>::name(), ArgType<T>::ts()};
    }
    static base::Result<Stored> read(const Req<T>& p, const Row& row, Call& call) {
        auto value = read_payload_arg<T>(row.name, p.key, call.request, true);
        if (!value) return std::unexpected(value.error());
        return std::move(**value);
    }
    static Value get(Stored& s) { return std::move(s); }
};

template <class T>
struct Param<Opt<T>> {
    using Value = std::optional<T>;
    using Stored = std::optional<T>;
    static ParamInfo info(const Opt<T>& p) {
        return {ParamInfo::Kind::Optional, std::string(p.key), ArgType<T>::name(), ArgType<T>::ts()};
    }
    static base::Result<Stored> read(const Opt<T>& p, const Row& row, Call& call) {
        return read_payload_arg<T>(row.name, p.key, call.request, false);
    }
    static Value get(Stored& s) { return std::move(s); }
};

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<std::remove_cvref_t<A>...>;
};

template <class R>
struct ResultValue;
template <class T>
struct ResultValue<base::Result<T>> {
    using type = T;
};

// Answers the call with a failure (a parameter's refusal, a body's error): one copy for every row.
[[gnu::noinline]] inline void refuse(Call& call, std::string&& failure) {
    call.respond(base::fail(std::move(failure)));
}

// Answers the call with a body's outcome in the reply forms.
template <class T>
void answer(Call& call, base::Result<T>&& outcome) {
    if (!outcome) {
        refuse(call, std::move(outcome.error()));
        return;
    }
    if constexpr (std::is_void_v<T>) {
        call.respond(nlohmann::json(nullptr));
    } else {
        auto encoded = ReplyType<T>::encode(*outcome);
        if (!encoded) {
            refuse(call, std::move(encoded.error()));
            return;
        }
        call.respond(std::move(*encoded));
    }
}

// Reports the exception being handled and answers the call with the failure: one copy for every
// row, called from within each row's handler.
[[gnu::noinline]] inline void body_panicked(const Row& row, Call& call) {
    shell::report_panic("command " + std::string(row.name) + " panicked: " +
                        shell::current_exception_text().value_or("unknown exception"));
    call.respond(base::fail(kBodyFailed));
}

// Releases the values read, the last one first.
template <class Stored>
void release(Stored& stored) {
    constexpr std::size_t n = std::tuple_size_v<Stored>;
    [&]<std::size_t... I>(std::index_sequence<I...>) { (std::get<n - 1 - I>(stored).reset(), ...); }(
        std::make_index_sequence<n>{});
    (void)stored;  // a row without parameters has nothing to release
}

// Runs a row's body with the values read and answers the call with its outcome. Not inlined: one
// copy per row serves both the call run where it was read and the one scheduled elsewhere.
template <auto Body, class Stored, class... P>
[[gnu::noinline]] void run_body(const Row& row, Call& call, Stored& stored) {
    try {
        auto outcome = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return Body(Param<std::tuple_element_t<I, std::tuple<P...>>>::get(*std::get<I>(stored))...);
        }(std::index_sequence_for<P...>{});
        release(stored);  // the values go before the answer
        answer(call, std::move(outcome));
    } catch (...) {
        body_panicked(row, call);
    }
}

// Runs one call of a row: reads the parameters in order (the first failure answers the call),
// then runs the body here (schedule null: the values stay on this stack) or hands it to
// `schedule`, which runs it on another pool.
template <auto Body, class... P>
void run_call(const Row& row, Call& call, const std::tuple<P...>& params, const Schedule* schedule) {
    using Stored = std::tuple<std::optional<typename Param<P>::Stored>...>;
    Stored stored;
    std::optional<std::string> failure;
    auto read_one = [&]<std::size_t I>() -> bool {
        using PI = std::tuple_element_t<I, std::tuple<P...>>;
        auto value = Param<PI>::read(std::get<I>(params), row, call);
        if (!value) {
            failure = std::move(value.error());
            return false;
        }
        std::get<I>(stored).emplace(std::move(*value));
        return true;
    };
    const bool complete = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (read_one.template operator()<I>() && ...);
    }(std::index_sequence_for<P...>{});
    if (!complete) {
        release(stored);  // what was read goes before the answer
        refuse(call, std::move(*failure));
        return;
    }
    if (schedule == nullptr) {
        run_body<Body, Stored, P...>(row, call, stored);
        return;
    }
    // The call and the values read move into the scheduled body: its one allocation holds them.
    (*schedule)(call_task(std::move(call), [&row, stored = std::move(stored)](Call& moved) mutable {
        run_body<Body, Stored, P...>(row, moved, stored);
    }));
}

}  // namespace detail

template <auto Body, class... P>
Row make_row(std::string_view name, Mode mode, Exec exec, P... params) {
    using Sig = detail::Signature<decltype(Body)>;
    using Expected = std::tuple<std::remove_cvref_t<typename detail::Param<P>::Value>...>;
    static_assert(std::is_same_v<typename Sig::Args, Expected>,
                  "a command body must take exactly the parameters of its row, in order");
    using R = typename detail::ResultValue<typename Sig::Result>::type;
    Row row{name,
            mode,
            exec,
            {detail::Param<P>::info(params)...},
            ReplyType<R>::name(),
            ReplyType<R>::ts(),
            [params = std::tuple<P...>(params...)](const Row& r, Call& call, const Schedule* schedule) {
                detail::run_call<Body>(r, call, params, schedule);
            }};
    return row;
}

}  // namespace tamberlo_desktop_lib::command
