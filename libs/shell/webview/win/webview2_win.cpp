// WebView2 backend: the runtime found through the registry and loaded directly, one controller per
// window, pages served from the asset table under our own origin, page messages handed to the
// application's invoke handler with the label of the webview that delivered them.

#include <windows.h>
#include <shlwapi.h>

#include <atomic>
#include <deque>
#include <map>
#include <optional>

#include "base/log.h"
#include "base/utf.h"
#include "base/win/error_text.h"
#include "shell/webview/backends.h"
#include "shell/webview/channels.h"
#include "shell/webview/protocol.h"
#include "shell/plugin/listeners.h"
#include "shell/plugin/opener.h"
#include "shell/webview/win/native_window.h"
#include "shell/webview/win/webview2_abi.h"

namespace shell::webview {
namespace {

constexpr char kTarget[] = "shell::webview::webview2";

// Owns one reference to a COM object and releases it in the destructor. The pointer constructor
// adopts a reference the caller already holds, without AddRef. For a pointer that stays someone
// else's, use borrow(), or the object is released once too often.
template <class T>
class Com {
public:
    Com() = default;
    explicit Com(T* adopted) : p_(adopted) {}
    Com(const Com& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    // The argument comes by value, so a copy has added its reference before the swap, and the old
    // pointer is released when o ends. Assigning an object to itself therefore cannot drop the
    // last reference.
    Com& operator=(Com o) {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Com() {
        if (p_) p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Gives the address for a COM out parameter. The held pointer is released first, since the
    // callee overwrites the slot without looking at it.
    T** put() {
        *this = Com();
        return &p_;
    }
    static Com borrow(T* p) {
        if (p) p->AddRef();
        return Com(p);
    }
    // Asks the same object for another interface. The result is empty when there is no object or
    // it refuses the interface, so callers test the Com instead of an HRESULT.
    template <class U>
    Com<U> query() const {
        Com<U> out;
        if (p_) p_->QueryInterface(U::iid, reinterpret_cast<void**>(out.put()));
        return out;
    }

private:
    T* p_ = nullptr;
};

// A handler object of ours: IUnknown plus the one Invoke of interface I.
template <class I, class... A>
class Callback final : public I {
public:
    explicit Callback(std::function<HRESULT(A...)> fn) : fn_(std::move(fn)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, I::iid)) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(A... args) override {
        // A callback must not throw into the runtime.
        try {
            return fn_(args...);
        } catch (const std::exception& e) {
            base::log::error(kTarget, std::string("webview callback failed: ") + e.what());
            return S_OK;
        }
    }

private:
    std::function<HRESULT(A...)> fn_;
    // Starts at 1, the reference that callback() hands to Com's adopting constructor. An event
    // handler goes from 1 to 2 when the runtime keeps it, back to 1 when the local Com ends, and
    // to 0 when it is removed, which deletes it.
    std::atomic<ULONG> refs_{1};
};

template <class I, class... A, class F>
Com<I> callback(F&& fn) {
    return Com<I>(new Callback<I, A...>(std::function<HRESULT(A...)>(std::forward<F>(fn))));
}

// Takes over a string the runtime allocated for the caller. It is converted first and freed after,
// so the caller must not touch the pointer again. Null gives an empty string.
std::string take_string(LPWSTR text) {
    if (!text) return {};
    std::string out = base::narrow(text);
    ::CoTaskMemFree(text);
    return out;
}

// The code is printed with eight hex digits, so E_ACCESSDENIED becomes 0x80070005: ten characters
// and the terminator, within the 16 of the buffer. It follows the system's text in parentheses, or
// stands after "HRESULT " when the system has no text.
std::string hr_text(HRESULT hr) {
    auto text = base::win::system_message(static_cast<DWORD>(hr));
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return text.empty() ? std::string("HRESULT ") + code : text + " (" + code + ")";
}

// The runtime's folder from EdgeUpdate's client state, machine-wide first, stable channel first.
std::optional<std::wstring> runtime_folder() {
    static constexpr const wchar_t* channels[] = {
        L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
        L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}"};
    // Both roots are tried for one channel before the next channel, so a per-user entry of the
    // first channel wins over a machine-wide entry of the second.
    for (const auto* channel : channels) {
        const std::wstring key = std::wstring(L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\") + channel;
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            // RegGetValueW counts in bytes: size starts at 1040 for 520 two-byte characters. Each
            // call overwrites it, so it is set anew in every round. A longer value makes the call
            // fail and the search goes on; an empty value is passed over too.
            wchar_t value[MAX_PATH * 2];
            DWORD size = sizeof value;
            if (::RegGetValueW(root, key.c_str(), L"EBWebView", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY, nullptr, value,
                               &size) == ERROR_SUCCESS &&
                value[0])
                return std::wstring(value);
        }
    }
    return std::nullopt;
}

// Must match the architecture of this process, not of the system, because the DLL in that folder
// is loaded into it. A 32-bit build on 64-bit Windows therefore uses x86.
const wchar_t* arch_folder() {
#if defined(_M_ARM64) || defined(__aarch64__)
    return L"arm64";
#elif defined(_M_X64) || defined(__x86_64__)
    return L"x64";
#else
    return L"x86";
#endif
}

// Holds its own reference, so it stays usable after the ControllerAdapter that made it is gone.
class Controller3Adapter final : public Controller3 {
public:
    explicit Controller3Adapter(Com<wv2::IController3> c) : c_(std::move(c)) {}
    long put_should_detect_monitor_scale_changes(bool detect) override {
        return c_->put_ShouldDetectMonitorScaleChanges(detect ? TRUE : FALSE);
    }
    long put_rasterization_scale(double scale) override { return c_->put_RasterizationScale(scale); }

private:
    Com<wv2::IController3> c_;
};

class ControllerAdapter final : public NativeController {
public:
    explicit ControllerAdapter(wv2::IController* c) : c_(c) {}
    long query_controller3(std::unique_ptr<Controller3>& out) override {
        Com<wv2::IController3> c3;
        const HRESULT hr = c_->QueryInterface(wv2::IController3::iid, reinterpret_cast<void**>(c3.put()));
        if (SUCCEEDED(hr) && c3) out = std::make_unique<Controller3Adapter>(std::move(c3));
        return hr;
    }
    std::string error_text(long hresult) override { return hr_text(static_cast<HRESULT>(hresult)); }

private:
    wv2::IController* c_;
};

class View;

// The one environment of the process, created on first need; windows that ask before it exists wait.
class Runtime {
public:
    Runtime(App& app, AssetSource assets, std::filesystem::path user_data, wv2::CreateEnvironmentInternal create)
        : app_(app), assets_(std::move(assets)), user_data_(std::move(user_data)), create_(create) {}

    App& app() { return app_; }
    const AssetSource& assets() const { return assets_; }

    // Main thread.
    void with_environment(std::function<void(base::Result<wv2::IEnvironment*>)> fn) {
        // Answers at once, inside this call, when creation has already succeeded or failed;
        // otherwise fn waits. A failure is kept in failure_, so later windows get the same error
        // and creation is not tried again.
        if (environment_) return fn(environment_.get());
        if (failure_) return fn(base::fail(*failure_));
        waiting_.push_back(std::move(fn));
        // The first waiter starts the creation. A second one finds size() at 2 and only queues, so
        // one creation serves them all.
        if (waiting_.size() > 1) return;
        auto done = callback<wv2::IEnvironmentCompletedHandler, HRESULT, wv2::IEnvironment*>(
            [this](HRESULT error, wv2::IEnvironment* env) -> HRESULT {
                // env belongs to the runtime, so a reference is borrowed, and the query checks
                // that the object offers the interface declared here. If it does not, error is
                // still a success code, so the message below falls back to E_NOINTERFACE.
                if (SUCCEEDED(error) && env) environment_ = Com<wv2::IEnvironment>::borrow(env).query<wv2::IEnvironment>();
                if (!environment_) failure_ = "WebView2 environment not created: " + hr_text(FAILED(error) ? error : E_NOINTERFACE);
                // The list is emptied before the waiters run. One that asks again is answered from
                // environment_ or failure_ and does not change the vector being walked.
                auto waiting = std::move(waiting_);
                for (auto& w : waiting) {
                    if (environment_) w(environment_.get());
                    else w(base::fail(*failure_));
                }
                return S_OK;
            });
        const auto folder = user_data_.wstring();
        const HRESULT hr = create_(TRUE, 0, folder.c_str(), nullptr, done.get());
        if (FAILED(hr)) {
            failure_ = "WebView2 environment not created: " + hr_text(hr);
            auto waiting = std::move(waiting_);
            for (auto& w : waiting) w(base::fail(*failure_));
        }
    }

    void add(const std::string& label, View* view) { views_[label] = view; }
    void remove(const std::string& label) { views_.erase(label); }
    View* find(const std::string& label) {
        auto it = views_.find(label);
        return it == views_.end() ? nullptr : it->second;
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& [label, view] : views_) out.push_back(label);
        return out;
    }

private:
    App& app_;
    AssetSource assets_;
    std::filesystem::path user_data_;
    wv2::CreateEnvironmentInternal create_;
    Com<wv2::IEnvironment> environment_;
    std::optional<std::string> failure_;
    std::vector<std::function<void(base::Result<wv2::IEnvironment*>)>> waiting_;
    std::map<std::string, View*> views_;  // main thread only
};

// The webview of one window. Its controller arrives some time after attach(); until then size,
// route and zoom are remembered and scripts are queued for ready() to apply, while messages and
// DevTools calls fail as not ready. detach() ends it and disarms callbacks still on their way.
class View final : public win::PageView {
public:
    View(std::shared_ptr<Runtime> runtime, const WindowOptions& options)
        : runtime_(std::move(runtime)), options_(options), route_(options.route) {}

    void attach(win::NativeWindow& window, HWND hwnd) override {
        window_ = &window;
        label_ = window.label();
        runtime_->add(label_, this);
        // Made before with_environment, which may call back inside this call. alive_ is the one
        // strong reference, so detach() expires the weak copies at once. The callbacks test theirs
        // before touching this, which may no longer exist.
        alive_ = std::make_shared<bool>(true);
        std::weak_ptr<bool> alive = alive_;
        runtime_->with_environment([this, hwnd, alive](base::Result<wv2::IEnvironment*> env) {
            if (alive.expired()) return;
            if (!env) {
                base::log::error(kTarget, "webview " + label_ + " not created: " + env.error());
                return;
            }
            environment_ = Com<wv2::IEnvironment>::borrow(*env);
            auto done = callback<wv2::IControllerCompletedHandler, HRESULT, wv2::IController*>(
                [this, alive](HRESULT error, wv2::IController* controller) -> HRESULT {
                    if (alive.expired()) return S_OK;
                    if (FAILED(error) || !controller) {
                        base::log::error(kTarget, "webview " + label_ + " not created: " + hr_text(FAILED(error) ? error : E_POINTER));
                        return S_OK;
                    }
                    ready(controller);
                    return S_OK;
                });
            if (HRESULT hr = (*env)->CreateCoreWebView2Controller(hwnd, done.get()); FAILED(hr))
                base::log::error(kTarget, "webview " + label_ + " not created: " + hr_text(hr));
        });
    }

    void resize(const RECT& client) override {
        bounds_ = client;
        if (controller_) controller_->put_Bounds(client);
    }

    base::Status eval(const std::string& script) override {
        if (!webview_) {
            // Success here means queued, not run. Later too, the status covers only the hand-over
            // to ExecuteScript; a failure reported afterwards is just logged.
            pending_scripts_.push_back(script);
            return {};
        }
        auto done = callback<wv2::IExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
            [label = label_](HRESULT error, LPCWSTR) -> HRESULT {
                if (FAILED(error)) base::log::warn(kTarget, "script in " + label + " failed: " + hr_text(error));
                return S_OK;
            });
        return check(webview_->ExecuteScript(base::widen(script).c_str(), done.get()), "ExecuteScript");
    }

    base::Status navigate(const std::string& route) override {
        // Stored first, so a route asked for before the webview exists is the one ready() loads.
        // It is joined to the origin with nothing between, so it must start with a slash:
        // "/about?tab=1" works, while "about" would run into the origin.
        route_ = route;
        if (!webview_) return {};
        return check(webview_->Navigate(base::widen(std::string(kAppOrigin) + route).c_str()), "Navigate");
    }

    base::Status post_message(const std::string& data_json) override { return post(web_message(data_json)); }

    base::Status post(const std::string& message) {
        if (!webview_) return base::fail("the webview of " + label_ + " is not ready");
        return check(webview_->PostWebMessageAsJson(base::widen(message).c_str()), "PostWebMessageAsJson");
    }

    // done gets the error text, the result's JSON, or "null" when the runtime passes no result
    // text. It may be empty, and the answer is then dropped. When the call is refused at once, the
    // returned status says so and nothing here calls done.
    base::Status call_devtools(const std::string& method, const std::string& params_json,
                               std::function<void(base::Result<std::string>)> done) override {
        if (!webview_) return base::fail("the webview of " + label_ + " is not ready");
        auto handler = callback<wv2::IDevToolsCompletedHandler, HRESULT, LPCWSTR>(
            [done = std::move(done)](HRESULT error, LPCWSTR result) -> HRESULT {
                if (!done) return S_OK;
                if (FAILED(error)) done(base::fail(hr_text(error)));
                else done(result ? base::narrow(result) : std::string("null"));
                return S_OK;
            });
        return check(webview_->CallDevToolsProtocolMethod(base::widen(method).c_str(), base::widen(params_json).c_str(),
                                                          handler.get()),
                     "CallDevToolsProtocolMethod");
    }

    base::Status set_zoom(double factor) override {
        zoom_ = factor;
        if (!controller_) return {};
        return check(controller_->put_ZoomFactor(factor), "put_ZoomFactor");
    }

    base::Status open_devtools() override {
#ifdef NDEBUG
        return base::fail("the page tools are turned off in this build");
#else
        if (!webview_) return base::fail("the webview of " + label_ + " is not ready");
        return check(webview_->OpenDevToolsWindow(), "OpenDevToolsWindow");
#endif
    }

    base::Status with_native_controller(std::function<void(NativeController&)> fn) override {
        if (!controller_) return base::fail("the webview of " + label_ + " is not ready");
        // The adapter lives on the stack and holds the controller without a reference of its own,
        // so fn must not keep what it is given beyond its own return.
        ControllerAdapter adapter(controller_.get());
        fn(adapter);
        return {};
    }

    void detach() override {
        // The order matters. Expiring alive_ first turns late completions and posted replies into
        // no-ops. The event handlers hold a plain this, so they are removed before Close(). The
        // pointers are dropped last, because the removals and Close() still need them.
        alive_.reset();
        runtime_->remove(label_);
        if (webview_) {
            webview_->remove_WebMessageReceived(message_token_);
            webview_->remove_NavigationStarting(navigation_token_);
            webview_->remove_WebResourceRequested(resource_token_);
            webview_->remove_WindowCloseRequested(close_token_);
            webview_->remove_NewWindowRequested(new_window_token_);
        }
        if (controller_) controller_->Close();
        webview_ = {};
        controller_ = {};
    }

private:
    static base::Status check(HRESULT hr, const char* what) {
        if (FAILED(hr)) return base::fail(std::string(what) + " failed: " + hr_text(hr));
        return {};
    }

    // Runs when the controller arrives. What the first load depends on, the settings, the filter
    // and the handlers, is put in place before navigate(); a step moved behind it could miss that
    // load.
    void ready(wv2::IController* controller) {
        controller_ = Com<wv2::IController>::borrow(controller);
        if (FAILED(controller_->get_CoreWebView2(webview_.put())) || !webview_) {
            base::log::error(kTarget, "webview " + label_ + " has no CoreWebView2");
            return;
        }
        if (options_.transparent) {
            if (auto c2 = controller_.query<wv2::IController2>()) c2->put_DefaultBackgroundColor({0, 0, 0, 0});
        }
        Com<wv2::ISettings> settings;
        if (SUCCEEDED(webview_->get_Settings(settings.put())) && settings) {
            // Web messages are the page's way to receive(), so this must stay on. Turning the zoom
            // control off below stops the user's zoom gestures only; set_zoom() still works.
            settings->put_IsWebMessageEnabled(TRUE);
            settings->put_AreHostObjectsAllowed(FALSE);
            settings->put_IsStatusBarEnabled(FALSE);
            settings->put_AreDefaultContextMenusEnabled(FALSE);
            settings->put_IsZoomControlEnabled(FALSE);
            settings->put_IsBuiltInErrorPageEnabled(FALSE);
#ifdef NDEBUG
            settings->put_AreDevToolsEnabled(FALSE);
#endif
        }
        const auto filter = base::widen(std::string(kAppOrigin) + "/*");
        // WebResourceRequested is raised only for addresses that match a filter. Without this one
        // serve() would not be called, and our pages would be looked for on the network.
        webview_->AddWebResourceRequestedFilter(filter.c_str(), wv2::kResourceContextAll);
        auto on_resource = callback<wv2::IWebResourceRequestedEventHandler, wv2::IWebView*, wv2::IWebResourceRequestedEventArgs*>(
            [this](wv2::IWebView*, wv2::IWebResourceRequestedEventArgs* args) { return serve(args); });
        webview_->add_WebResourceRequested(on_resource.get(), &resource_token_);
        auto on_message = callback<wv2::IWebMessageReceivedEventHandler, wv2::IWebView*, wv2::IWebMessageReceivedEventArgs*>(
            [this](wv2::IWebView*, wv2::IWebMessageReceivedEventArgs* args) { return receive(args); });
        webview_->add_WebMessageReceived(on_message.get(), &message_token_);
        // Each load of the page, the first and every reload, so that what an old page held goes.
        auto on_navigation = callback<wv2::INavigationStartingEventHandler, wv2::IWebView*, IUnknown*>(
            [this](wv2::IWebView*, IUnknown*) -> HRESULT {
                window_->page_loading();
                return S_OK;
            });
        webview_->add_NavigationStarting(on_navigation.get(), &navigation_token_);
        auto on_close = callback<wv2::IWindowCloseRequestedEventHandler, wv2::IWebView*, IUnknown*>(
            [this](wv2::IWebView*, IUnknown*) -> HRESULT {
                (void)window_->close();
                return S_OK;
            });
        webview_->add_WindowCloseRequested(on_close.get(), &close_token_);
        auto on_new_window = callback<wv2::INewWindowRequestedEventHandler, wv2::IWebView*, wv2::INewWindowRequestedEventArgs*>(
            [this](wv2::IWebView*, wv2::INewWindowRequestedEventArgs* args) { return open_outside(args); });
        webview_->add_NewWindowRequested(on_new_window.get(), &new_window_token_);

        controller_->put_Bounds(bounds_);
        controller_->put_IsVisible(TRUE);
        if (zoom_) controller_->put_ZoomFactor(*zoom_);
        (void)navigate(route_);
        // webview_ is set by now, so eval() hands each script to the runtime in the order it was
        // queued instead of queueing it again.
        auto scripts = std::move(pending_scripts_);
        for (const auto& script : scripts) (void)eval(script);
        window_->webview_ready();
    }

    // A page never gets a second webview: web addresses it asks a new window for go to the
    // system's browser through the one opener, and anything else is dropped.
    HRESULT open_outside(wv2::INewWindowRequestedEventArgs* args) {
        // Set before the early returns: a request left unhandled would make the runtime open a
        // window of its own.
        args->put_Handled(TRUE);
        LPWSTR uri_text = nullptr;
        if (FAILED(args->get_Uri(&uri_text))) return S_OK;
        auto uri = take_string(uri_text);
        if (!plugin::is_web_address(uri)) {
            base::log::warn(kTarget, "new window of " + label_ + " refused: not a web address");
            return S_OK;
        }
        auto& app = runtime_->app();
        // Opening runs on the blocking pool, off the main thread. The task takes app and the
        // address but not this, so the view may close in the meantime.
        app.blocking().spawn([&app, uri = std::move(uri)] {
            if (auto opened = plugin::open_for_page(app, uri); !opened) base::log::warn(kTarget, opened.error());
        });
        return S_OK;
    }

    // Answers a request by setting a response. The early returns leave it unset, and the runtime
    // then goes on with the request as usual.
    HRESULT serve(wv2::IWebResourceRequestedEventArgs* args) {
        Com<wv2::IWebResourceRequest> request;
        if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
        LPWSTR uri_text = nullptr;
        if (FAILED(request->get_Uri(&uri_text))) return S_OK;
        const auto uri = take_string(uri_text);
        // Only our own origin is answered from the table; everything else goes to the network rules.
        auto path = path_in_origin(uri, kAppOrigin);
        if (!path) return S_OK;
        auto resource = serve_resource(runtime_->assets(), *path);
        // SHCreateMemStream copies the bytes, so the stream does not depend on resource, which
        // ends with this function.
        Com<IStream> stream(::SHCreateMemStream(resource.body->data(), static_cast<UINT>(resource.body->size())));
        std::string headers;
        for (const auto& [name, value] : resource.headers) headers += name + ": " + value + "\r\n";
        Com<wv2::IWebResourceResponse> response;
        if (FAILED(environment_->CreateWebResourceResponse(stream.get(), resource.status, base::widen(resource.reason).c_str(),
                                                          base::widen(headers).c_str(), response.put())))
            return S_OK;
        args->put_Response(response.get());
        return S_OK;
    }

    HRESULT receive(wv2::IWebMessageReceivedEventArgs* args) {
        LPWSTR source_text = nullptr;
        if (FAILED(args->get_Source(&source_text))) return S_OK;
        const auto source = take_string(source_text);
        // A page that navigated away from our origin is not ours to answer.
        if (!path_in_origin(source, kAppOrigin)) {
            base::log::warn(kTarget, "page message from " + label_ + " refused: foreign source");
            return S_OK;
        }
        LPWSTR json_text = nullptr;
        if (FAILED(args->get_WebMessageAsJson(&json_text))) return S_OK;
        const auto message = take_string(json_text);
        auto& app = runtime_->app();
        std::weak_ptr<bool> alive = alive_;
        // The reply may come after the view is gone. The weak token travels with it and is tested
        // inside the posted task, on the main thread, where the view is detached too. A test on
        // the worker could pass just before the view goes away.
        dispatch_page_message(app, label_, message, [&app, alive, this](std::string reply) {
            // The responder may run on a worker; the webview is answered on the main thread.
            app.loop().post([alive, this, reply = std::move(reply)] {
                if (!alive.expired()) (void)post(reply);
            });
        });
        return S_OK;
    }

    std::shared_ptr<Runtime> runtime_;
    WindowOptions options_;
    std::string route_;
    std::string label_;
    win::NativeWindow* window_ = nullptr;
    std::shared_ptr<bool> alive_;
    Com<wv2::IEnvironment> environment_;
    Com<wv2::IController> controller_;
    Com<wv2::IWebView> webview_;
    RECT bounds_{};
    std::optional<double> zoom_;
    std::vector<std::string> pending_scripts_;
    wv2::RegistrationToken message_token_{}, resource_token_{}, close_token_{}, new_window_token_{},
        navigation_token_{};
};

class Events final : public EventTransport {
public:
    explicit Events(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}
    void deliver(const std::optional<std::string>& label, const std::string& event,
                 const std::string& payload_json) override {
        // The message is built once, on the caller's thread; views are looked up and their
        // listeners asked on the main loop, at delivery. A webview that closed or stopped
        // listening in between gets nothing. The task holds copies and the shared Runtime, so it
        // does not need this object.
        auto message = event_message(event, payload_json, label);
        auto runtime = runtime_;
        runtime->app().loop().post([runtime, label, message, event] {
            const App& app = runtime->app();
            if (label) {
                if (auto* view = runtime->find(*label); view && plugin::webview_listens(app, *label, event))
                    (void)view->post(message);
                return;
            }
            for (const auto& to : runtime->labels())
                if (plugin::webview_listens(app, to, event))
                    if (auto* view = runtime->find(to)) (void)view->post(message);
        });
    }

private:
    std::shared_ptr<Runtime> runtime_;
};

}  // namespace

base::Status use_webview2(App& app, AssetSource assets, std::filesystem::path user_data) {
    // COM is set up for the calling thread, so this must run on the main thread, where the
    // webviews live. S_FALSE, already initialised, counts as success. RPC_E_CHANGED_MODE means the
    // thread already has the other threading model, which is kept.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) return base::fail("COM not initialised: " + hr_text(com));
    auto folder = runtime_folder();
    if (!folder) return base::fail("no WebView2 runtime is installed");
    // For a folder F on x64 this gives F\EBWebView\x64\EmbeddedBrowserWebView.dll. The load flag
    // below works from such a full path and makes Windows look for the DLL's own dependencies
    // beside it.
    const auto dll = *folder + L"\\EBWebView\\" + arch_folder() + L"\\EmbeddedBrowserWebView.dll";
    // Kept loaded for the whole run: the runtime's objects live in it.
    HMODULE module = ::LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return base::fail("WebView2 runtime not loaded: " + base::win::last_error_text());
    auto create = reinterpret_cast<wv2::CreateEnvironmentInternal>(
        reinterpret_cast<void*>(::GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (!create) return base::fail("WebView2 runtime has no environment entry point");
    std::error_code ignored;
    std::filesystem::create_directories(user_data, ignored);
    // No environment is created yet. That waits for the first attach(), so success here only means
    // that the runtime is loaded. The host, the event transport and the channel sender share this
    // Runtime and keep it alive.
    auto runtime = std::make_shared<Runtime>(app, std::move(assets), std::move(user_data), create);
    // Installed after the steps that can return an error, so a failed start leaves no host behind
    // and create_window() goes on refusing.
    install_host(app, std::make_shared<win::NativeHost>(
                          [runtime](const WindowOptions& options) { return std::make_unique<View>(runtime, options); }));
    app.set_event_transport(std::make_shared<Events>(runtime));
    // Posted in order to the main thread, where the webviews live; not awaited.
    set_channel_sender(app, [runtime](const std::string& label, std::uint64_t channel, const std::string& data_json) {
        // The status only tells whether the main loop took the task. A label without a view, or a
        // view that is not ready, is passed over in silence.
        auto message = channel_message(channel, data_json);
        if (!runtime->app().loop().post([runtime, label, message] {
                if (auto* view = runtime->find(label)) (void)view->post(message);
            }))
            return base::Status(base::fail("the main loop has ended"));
        return base::Status{};
    });
    base::log::info(kTarget, "WebView2 runtime " + base::narrow(*folder));
    return {};
}

}  // namespace shell::webview
