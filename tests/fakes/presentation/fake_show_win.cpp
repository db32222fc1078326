/*
 * Simulates the slide show side of a presentation program: decks, one current show with a real
 * window, a slide position and view state, delayed start and exit, and a modal dialog. Test
 * requests arrive through handle(), which first defines the program's objects in the model, many
 * of them with "live" members. When a client uses such a member, resolve() works out the answer
 * from the current show, changes it where needed and returns a member spec. Both paths share the
 * same show record and go through start(), close() and repaint(), so a request and a client call
 * act on the same state. Delays run as window timers, so the owning thread has to dispatch
 * messages for them to fire.
 */
#include "fake_show_win.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"
#include "fake_model_win.h"

namespace presentation_fake {
namespace {

using nlohmann::json;

constexpr wchar_t kShowClass[] = L"screenClass";
// What the presentation program answers for a slide while none is shown, and for a show that
// is gone.
constexpr char kInvalidRequest[] = "0x80048240";
constexpr char kBadIndex[] = "0x8002000B";
constexpr char kParamNotFound[] = "0x80020004";
constexpr char kTypeMismatch[] = "0x80020005";  // DISP_E_TYPEMISMATCH
constexpr wchar_t kTimerClass[] = L"PresentationFakeTimers";
// These ids share one timer window. Setting a timer whose id is already running restarts that
// timer instead of adding a second one.
constexpr UINT_PTR kRunTimer = 1;
constexpr UINT_PTR kExitTimer = 2;
constexpr UINT_PTR kModalTimer = 3;

// Errors travel back as ordinary member specs, so resolve() returns them like any other answer and
// does not throw.
json fault(const char* hresult) {
    return json{{"fault", "hresult"}, {"hresult", hresult}};
}
json object_spec(const std::string& name) {
    return json{{"object", name}};
}
json live_spec(const char* kind) {
    return json{{"live", kind}};
}

// define_deck() and resolve() both build object names here, so the two sides agree. Key "a" gives
// "deck:a", and its second slide is "deck:a:slide:2".
std::string deck_object(const std::string& key) {
    return "deck:" + key;
}
std::string slide_object(const std::string& key, int32_t index) {
    return deck_object(key) + ":slide:" + std::to_string(index);
}

// Expects an array of three numbers, red first; a shorter array makes at() throw.
COLORREF colour_of(const json& value) {
    return RGB(value.at(0).get<int>(), value.at(1).get<int>(), value.at(2).get<int>());
}

// The user data is still null while CreateWindowExW runs, so messages sent during creation go to
// the default procedure. Reporting the background as erased avoids flicker, because paint() fills
// the whole client area itself.
LRESULT CALLBACK show_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* show = reinterpret_cast<LiveShow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_PAINT && show) {
        show->paint(window);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Killing the timer before calling on_timer() turns each one into a single shot, and a timer that
// the handler sets again under the same id stays alive.
LRESULT CALLBACK timer_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* show = reinterpret_cast<LiveShow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_TIMER && show) {
        ::KillTimer(window, wparam);
        show->on_timer(wparam);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

// Both window procedures find this object through a raw pointer in the window's user data, so it
// must stay at the same address for as long as its windows exist. The timer window is
// message-only: it is never visible and just receives WM_TIMER.
LiveShow::LiveShow(Model& model) : model_(model) {
    WNDCLASSEXW timers{};
    timers.cbSize = sizeof timers;
    timers.lpfnWndProc = timer_proc;
    timers.hInstance = ::GetModuleHandleW(nullptr);
    timers.lpszClassName = kTimerClass;
    ::RegisterClassExW(&timers);
    timers_ = ::CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(timers_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = show_proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kShowClass;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    ::RegisterClassExW(&wc);  // a `window` request may have registered the class already
}

// The order matters: the dialog may be owned by the show window, and both closing steps still use
// the timer window, which therefore goes last. Retired windows also hold a pointer to this object
// and must be destroyed before it ends.
LiveShow::~LiveShow() {
    close_modal();
    close();
    for (HWND window : retired_) ::DestroyWindow(window);
    if (timers_) ::DestroyWindow(timers_);
}

// KillTimer does not remove a WM_TIMER already in the queue, so the pending values are checked as
// well as the id. An exit cancelled by close() is thus ignored if its message still arrives.
void LiveShow::on_timer(UINT_PTR id) {
    if (id == kRunTimer && pending_run_) {
        // Copied and cleared before start(), so that the show no longer counts as starting once it
        // is up.
        const std::string deck = *pending_run_;
        pending_run_.reset();
        if (decks_.count(deck)) start(deck, json::object());
    } else if (id == kExitTimer && pending_exit_) {
        pending_exit_ = false;
        close();
    } else if (id == kModalTimer) {
        close_modal();
    }
}

// At most one dialog is open; a second request replaces the first. No modal loop runs here, so the
// request returns while the dialog is still up and later requests can go on.
json LiveShow::open_modal(const json& request) {
    close_modal();
    // A dialog box of the program: owned by the show window (or none), in front, its owner
    // disabled; closed by `close_modal` or after `ms`.
    HWND owner = show_ && ::IsWindow(show_->window) ? show_->window : nullptr;
    const std::wstring title =
        base::widen(request.value("title", std::string("Microsoft PowerPoint")));
    modal_ = ::CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, L"#32770", title.c_str(),
                               WS_POPUP | WS_CAPTION | WS_SYSMENU, 200, 200, 360, 160, owner,
                               nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!modal_) return json{{"ok", false}, {"error", "CreateWindowExW failed"}};
    // Disabling the owner is what makes the window act as modal; close_modal() has to undo it.
    if (owner) ::EnableWindow(owner, FALSE);
    ::ShowWindow(modal_, SW_SHOW);
    ::SetForegroundWindow(modal_);
    if (request.contains("ms"))
        ::SetTimer(timers_, kModalTimer, request["ms"].get<UINT>(), nullptr);
    return json{{"ok", true}, {"hwnd", static_cast<int64_t>(reinterpret_cast<LONG_PTR>(modal_))}};
}

void LiveShow::close_modal() {
    if (!modal_) return;
    ::KillTimer(timers_, kModalTimer);
    // The owner must be looked up and enabled before the dialog is destroyed. Afterwards the
    // handle no longer leads to it, and a still disabled owner could not take the activation back.
    HWND owner = ::GetWindow(modal_, GW_OWNER);
    if (owner) ::EnableWindow(owner, TRUE);
    ::DestroyWindow(modal_);
    modal_ = nullptr;
}

// This list has to match the branches of handle(). A name listed here without a branch there would
// just answer with info() while a show is up.
bool LiveShow::handles(const std::string& op) {
    static const char* const ops[] = {
        "presenter",  "deck",      "show", "show_state", "goto",   "close_show", "replace_window",
        "front_show", "show_info", "next", "previous",   "timing", "modal",      "close_modal"};
    return std::any_of(std::begin(ops), std::end(ops),
                       [&](const char* name) { return op == name; });
}

// Runs its definitions once, on the first request. Live members are worked out at each use, so
// counts, state and the current slide follow the show without being defined again.
void LiveShow::ensure_presenter() {
    if (presenter_) return;
    presenter_ = true;
    const auto define = [this](const std::string& object, json members) {
        model_.handle(json{{"op", "define"}, {"object", object}, {"members", std::move(members)}});
    };
    define("app", {{"Name", {{"text", "Microsoft PowerPoint"}}},
                   {"Path", {{"text", "C:\\Program Files\\Microsoft Office\\root\\Office16"}}},
                   {"Presentations", object_spec("presentations")},
                   {"ActivePresentation", live_spec("active_presentation")},
                   {"SlideShowWindows", object_spec("showwindows")}});
    define("presentations", {{"Count", live_spec("presentation_count")}});
    define("showwindows", {{"Count", live_spec("show_count")}, {"Item", live_spec("show_item")}});
    define("showwindow", {{"HWND", live_spec("show_hwnd")},
                          {"View", object_spec("view")},
                          {"Presentation", live_spec("show_presentation")}});
    define("view", {{"State", live_spec("view_state")},
                    {"Slide", live_spec("view_slide")},
                    {"IsNamedShow", {{"int", 0}}},
                    {"Next", live_spec("next")},
                    {"Previous", live_spec("previous")},
                    {"GotoSlide", live_spec("goto_slide")},
                    {"Exit", live_spec("exit")}});
}

// The operations before the check for a show work without one; those after it read or change the
// current show. A request without "op" throws.
json LiveShow::handle(const json& request) {
    const std::string op = request.at("op").get<std::string>();
    ensure_presenter();
    if (op == "presenter") return json{{"ok", true}};
    if (op == "deck") return define_deck(request);
    if (op == "show") {
        // Without a "deck" the active one is shown: the deck last defined as active or last
        // started. If none has been defined, the lookup fails and the request is refused.
        const std::string deck = request.value("deck", active_);
        if (!decks_.count(deck)) return json{{"ok", false}, {"error", "no such deck"}};
        return start(deck, request);
    }
    if (op == "show_info") return info();
    if (op == "timing") {
        // Values left out keep their earlier setting. For run and exit, 0 means the work is done
        // inside the call itself; a larger number of milliseconds defers it to a timer.
        run_delay_ms_ = request.value("run_ms", run_delay_ms_);
        exit_delay_ms_ = request.value("exit_ms", exit_delay_ms_);
        turn_ms_ = request.value("turn_ms", turn_ms_);
        return json{{"ok", true}};
    }
    if (op == "modal") return open_modal(request);
    if (op == "close_modal") {
        // Tells the caller whether the dialog was still open or its own timer had already closed
        // it.
        const bool was_open = modal_ != nullptr;
        close_modal();
        return json{{"ok", true}, {"was_open", was_open}};
    }
    if (!show_) return json{{"ok", false}, {"error", "no show"}};
    if (op == "show_state") {
        // As used in this code, 1 and 2 show the slide, 3 is the black screen, 4 the white one and
        // 5 the end of the show, also drawn black.
        show_->state = request.at("state").get<int32_t>();
        repaint();
    } else if (op == "next" || op == "previous") {
        // What the presenter's key press does: the same as the view's Next and Previous.
        resolve("view", live_spec(op.c_str()), DISPATCH_METHOD);
        // The spec from resolve() is dropped, so a turn_ms delay applies to client calls and not
        // to this request.
        return info();
    } else if (op == "goto") {
        // Unlike the view's GotoSlide, the index is stored unchecked. Index 9 in a deck of three
        // leaves just the background on screen, and the view's Slide then answers with an error.
        show_->index = request.at("index").get<int32_t>();
        show_->state = 1;
        repaint();
    } else if (op == "close_show") {
        if (request.value("keep_window", false)) {
            // The program lists no show any more while its window is still up.
            show_->listed = false;
        } else {
            close();
        }
        return json{{"ok", true}};
    } else if (op == "replace_window") {
        HWND old = show_->window;
        json options = request;
        options["reuse_window"] = false;
        // A copy, because show_ is emptied next while the deck, index and state are still needed.
        // The deck is the running one, whatever the request names.
        const Show keep = *show_;
        show_.reset();  // start() would close the old window otherwise
        json reply = start(keep.deck, options);
        if (!reply.value("ok", false)) return reply;
        show_->index = keep.index;
        show_->state = keep.state;
        ::ShowWindow(old, SW_HIDE);
        // Hidden but not destroyed, so a handle a client obtained earlier still names an existing
        // window; the destructor cleans it up.
        retired_.push_back(old);
        repaint();
        return info();
    } else if (op == "front_show") {
        ::SetWindowPos(show_->window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ::SetForegroundWindow(show_->window);
    }
    return info();
}

// Defining a key again replaces the deck. A running show looks its deck up by key, so it uses the
// new slides and size from its next paint. A slide without an "id" throws before any of the deck's
// objects are defined.
json LiveShow::define_deck(const json& request) {
    const std::string key = request.at("key").get<std::string>();
    Deck deck;
    deck.width = request.value("width", 720.0);
    deck.height = request.value("height", 540.0);
    for (const json& slide : request.value("slides", json::array())) {
        deck.slides.push_back(Slide{slide.at("id").get<int32_t>(),
                                    colour_of(slide.value("colour", json{200, 40, 40}))});
    }
    const std::string name = request.value("name", key + ".pptx");
    const std::string path = request.value("path", std::string("C:\\Decks"));
    // With key "a" and no other names this gives C:\Decks\a.pptx; an empty path leaves just
    // a.pptx.
    const std::string full_name =
        request.value("full_name", path.empty() ? name : path + "\\" + name);
    const std::string object = deck_object(key);
    const auto define = [this](const std::string& target, json members) {
        model_.handle(json{{"op", "define"}, {"object", target}, {"members", std::move(members)}});
    };
    define(object, {{"Name", {{"text", name}}},
                    {"Path", {{"text", path}}},
                    {"FullName", {{"text", full_name}}},
                    {"Slides", object_spec(object + ":slides")},
                    {"SlideShowSettings", object_spec(object + ":settings")},
                    {"PageSetup", object_spec(object + ":pagesetup")},
                    {"SlideShowWindow", {{"live", "deck_show_window"}, {"deck", key}}}});
    define(object + ":slides", {{"Count", {{"int", static_cast<int32_t>(deck.slides.size())}}}});
    define(object + ":settings", {{"RangeType", {{"int", request.value("range_type", 1)}}},
                                  {"ShowType", {{"int", 1}}},
                                  {"Run", {{"live", "run"}, {"deck", key}}}});
    define(object + ":pagesetup", {{"SlideWidth", {{"float", static_cast<float>(deck.width)}}},
                                   {"SlideHeight", {{"float", static_cast<float>(deck.height)}}}});
    for (size_t i = 0; i < deck.slides.size(); ++i) {
        // Slide numbers start at 1 while the vector starts at 0, so slides[0] becomes the object
        // ending in ":slide:1".
        const int32_t index = static_cast<int32_t>(i + 1);
        define(slide_object(key, index),
               {{"SlideID", {{"int", deck.slides[i].id}}}, {"SlideIndex", {{"int", index}}}});
    }
    // A key enters the order once, so redefining a deck does not raise the count of presentations.
    if (!decks_.count(key)) order_.push_back(key);
    decks_[key] = std::move(deck);
    if (request.value("active", true)) active_ = key;
    return json{{"ok", true}};
}

// The deck must already be in decks_, since painting and info() look it up with at(). The current
// window is kept if the options ask for it and it still exists; otherwise the running show is
// closed first, and a failed window creation then leaves no show.
json LiveShow::start(const std::string& deck, const json& options) {
    const bool reuse = options.value("reuse_window", false) && show_ && ::IsWindow(show_->window);
    HWND window = reuse ? show_->window : nullptr;
    if (!reuse) {
        close();
        const RECT rect = window_rect(options.value("rect", json("monitor")));
        const std::wstring title = L"PowerPoint Slide Show - " + base::widen(deck);
        window = ::CreateWindowExW(0, kShowClass, title.c_str(), WS_POPUP, rect.left, rect.top,
                                   rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
        if (!window) return json{{"ok", false}, {"error", "CreateWindowExW failed"}};
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Under a class registered earlier by a plain `window` request the procedure is that one's.
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(show_proc));
    }
    Show show;
    show.deck = deck;
    show.index = options.value("index", 1);
    show.state = options.value("state", 1);
    show.window = window;
    if (options.value("stale_handle", false)) {
        // The handle of a window that no longer exists.
        HWND gone = ::CreateWindowExW(0, kShowClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                      ::GetModuleHandleW(nullptr), nullptr);
        // The window is created and destroyed just to obtain such a value. The HWND member reports
        // it, while show.window stays the real one, so painting still works.
        show.stale_handle = static_cast<int32_t>(reinterpret_cast<LONG_PTR>(gone));
        ::DestroyWindow(gone);
    }
    // Set before the window is shown, because paint() draws a window that is not the current
    // show's as plain black.
    show_ = show;
    active_ = deck;
    ::ShowWindow(window, SW_SHOW);
    if (options.value("front", true)) {
        // The show raises itself, as the presentation program does: another process cannot
        // make it the foreground under Wine.
        ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ::SetForegroundWindow(window);
    }
    repaint();
    return info();
}

// Also works without a show, and then just cancels a pending exit so that it cannot end a show
// started later. A pending run is left alone.
void LiveShow::close() {
    pending_exit_ = false;
    if (timers_) ::KillTimer(timers_, kExitTimer);
    if (!show_) return;
    // Destroying an owner destroys its owned windows too, which would leave modal_ holding a dead
    // handle.
    if (modal_ && ::GetWindow(modal_, GW_OWNER) == show_->window) close_modal();
    // The default procedure destroys the window on WM_CLOSE without show_ hearing of it, so the
    // handle may already be gone.
    if (::IsWindow(show_->window)) ::DestroyWindow(show_->window);
    show_.reset();
}

// UpdateWindow sends WM_PAINT straight to the window procedure, so the new picture is drawn before
// the request or client call returns.
void LiveShow::repaint() {
    if (!show_ || !::IsWindow(show_->window)) return;
    ::InvalidateRect(show_->window, nullptr, FALSE);
    ::UpdateWindow(show_->window);
}

// Fits the slide into the client area at its own proportions, centred. A 720 by 540 deck in a 1920
// by 1080 window scales by min(2.67, 2) = 2 to 1440 by 1080, giving left 240, top 0, right 1680,
// bottom 1080. Needs a current show.
RECT LiveShow::slide_rect(HWND window) const {
    RECT client{};
    ::GetClientRect(window, &client);
    const Deck& deck = decks_.at(show_->deck);
    const double w = client.right, h = client.bottom;
    // Guards the divisions below; a deck without a positive size fills the window.
    if (!(deck.width > 0) || !(deck.height > 0)) return client;
    const double scale = std::min(w / deck.width, h / deck.height);
    const LONG fw = std::lround(deck.width * scale), fh = std::lround(deck.height * scale);
    const LONG left = std::lround((w - fw) * 0.5), top = std::lround((h - fh) * 0.5);
    return RECT{left, top, left + fw, top + fh};
}

void LiveShow::paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window, &ps);
    RECT client{};
    ::GetClientRect(window, &client);
    // A window replaced earlier still has this procedure, so it is drawn as an ended show and not
    // with the current slide.
    const bool ours = show_ && show_->window == window;
    const int32_t state = ours ? show_->state : 5;
    HBRUSH back = ::CreateSolidBrush(state == 4 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    ::FillRect(dc, &client, back);
    ::DeleteObject(back);
    if (ours && state <= 2) {
        const Deck& deck = decks_.at(show_->deck);
        const int32_t i = show_->index;
        // Slide numbers start at 1: in a deck of three, 3 reads slides[2], while 0 and 4 draw
        // nothing over the background.
        if (i >= 1 && static_cast<size_t>(i) <= deck.slides.size()) {
            RECT slide = slide_rect(window);
            HBRUSH brush = ::CreateSolidBrush(deck.slides[static_cast<size_t>(i - 1)].colour);
            ::FillRect(dc, &slide, brush);
            ::DeleteObject(brush);
        }
    }
    ::EndPaint(window, &ps);
}

// A run that is still waiting is reported even without a show. The colour is that of the current
// slide whatever the state, so it is also given while the screen is black or white.
json LiveShow::info() const {
    json out{{"ok", true}};
    if (pending_run_) out["starting"] = *pending_run_;
    if (!show_) return out;
    out["deck"] = show_->deck;
    out["index"] = show_->index;
    out["state"] = show_->state;
    out["hwnd"] = static_cast<int64_t>(reinterpret_cast<LONG_PTR>(show_->window));
    out["foreground"] = ::GetForegroundWindow() == show_->window;
    out["exiting"] = pending_exit_;
    if (::IsWindow(show_->window)) {
        RECT slide = slide_rect(show_->window);
        POINT corner{0, 0};
        ::ClientToScreen(show_->window, &corner);
        // slide_rect() works in client coordinates; adding the client origin turns them into
        // screen coordinates.
        out["slide_rect"] = {slide.left + corner.x, slide.top + corner.y, slide.right + corner.x,
                             slide.bottom + corner.y};
    }
    const Deck& deck = decks_.at(show_->deck);
    if (show_->index >= 1 && static_cast<size_t>(show_->index) <= deck.slides.size()) {
        const COLORREF c = deck.slides[static_cast<size_t>(show_->index - 1)].colour;
        out["colour"] = {GetRValue(c), GetGValue(c), GetBValue(c)};
    }
    return out;
}

// The object name and call flags are ignored, so the kind in the spec and the arguments decide the
// answer. Kinds handled before the check for a show can be answered without one.
json LiveShow::resolve(const std::string&, const json& spec, WORD, const json& args) {
    const std::string kind = spec.at("live").get<std::string>();
    // After close_show with keep_window the show still exists but is unlisted: the count is 0 and
    // Item fails, while the view's members go on answering.
    const bool listed = show_ && show_->listed;
    if (kind == "active_presentation")
        return active_.empty() ? fault(kInvalidRequest) : object_spec(deck_object(active_));
    if (kind == "presentation_count") return json{{"int", static_cast<int32_t>(order_.size())}};
    if (kind == "show_count") return json{{"int", listed ? 1 : 0}};
    if (kind == "show_item") {
        // The collection's one-based index; the only window the program lists is number 1.
        if (args.empty()) return fault(kParamNotFound);
        const json& index = args[0];
        if (args.size() != 1 || index.value("type", "") != "i4") return fault(kBadIndex);
        return listed && index.value("value", 0) == 1 ? object_spec("showwindow")
                                                      : fault(kBadIndex);
    }
    if (kind == "run") {
        // The show starts once this call has returned, as the program's own does.
        const std::string deck = spec.at("deck").get<std::string>();
        if (!decks_.count(deck)) return fault(kInvalidRequest);
        // With no delay the show is already up when the call returns. Empty options mean slide 1,
        // state 1, the primary monitor and the front position.
        if (run_delay_ms_ == 0) {
            json reply = start(deck, json::object());
            return reply.value("ok", false) ? object_spec("showwindow") : fault(kInvalidRequest);
        }
        // A second Run before the timer fires replaces the waiting deck and restarts the delay.
        // The window object is returned at once, but if no show is up its HWND and View state
        // answer with errors until the start.
        pending_run_ = deck;
        ::SetTimer(timers_, kRunTimer, run_delay_ms_, nullptr);
        return object_spec("showwindow");
    }
    if (kind == "deck_show_window") {
        return show_ && show_->deck == spec.at("deck").get<std::string>()
                   ? object_spec("showwindow")
                   : fault(kInvalidRequest);
    }
    if (!show_) return fault(kInvalidRequest);
    Show& show = *show_;
    const int32_t count = static_cast<int32_t>(decks_.at(show.deck).slides.size());
    if (kind == "show_hwnd") {
        // Window handles carry 32 significant bits, so the cast to a 32-bit integer loses nothing.
        return json{{"int", show.stale_handle.value_or(
                                static_cast<int32_t>(reinterpret_cast<LONG_PTR>(show.window)))}};
    }
    if (kind == "show_presentation") return object_spec(deck_object(show.deck));
    if (kind == "view_state") return json{{"int", show.state}};
    if (kind == "view_slide") {
        // Past the last slide the index still points at that slide, so the state has to be tested
        // as well.
        if (show.state == 5 || show.index < 1 || show.index > count) return fault(kInvalidRequest);
        return object_spec(slide_object(show.deck, show.index));
    }
    // A turn's call returns once its transition has played.
    const json turned = turn_ms_ > 0 ? json{{"delay_ms", turn_ms_}} : json::object();
    // In a deck of three on slide 3, Next sets state 5 and keeps index 3; another Next changes
    // nothing, and Previous then returns to state 1, still on slide 3.
    if (kind == "next") {
        if (show.state == 3 || show.state == 4) {
            show.state = 1;  // a key press leaves the black or white screen first
        } else if (show.state != 5) {
            if (show.index < count) {
                ++show.index;
            } else {
                show.state = 5;
            }
        }
        repaint();
        return turned;
    }
    if (kind == "previous") {
        if (show.state == 5) {
            show.state = 1;
        } else if (show.index > 1) {
            --show.index;
        }
        repaint();
        return turned;
    }
    if (kind == "goto_slide") {
        // Index (one-based, required); the optional ResetSlide changes nothing here.
        if (args.empty()) return fault(kParamNotFound);
        if (args[0].value("type", "") != "i4") return fault(kTypeMismatch);
        const int32_t index = args[0].value("value", 0);
        // A refused index leaves the show as it was; an accepted one also leaves a black, white or
        // ended screen.
        if (index < 1 || index > count) return fault(kInvalidRequest);
        show.index = index;
        show.state = 1;
        repaint();
        return turned;
    }
    if (kind == "exit") {
        // A repeated Exit during the delay does not restart the timer, so the show closes at the
        // time set by the first call.
        if (exit_delay_ms_ == 0) {
            close();
        } else if (!pending_exit_) {
            pending_exit_ = true;
            ::SetTimer(timers_, kExitTimer, exit_delay_ms_, nullptr);
        }
        return json::object();
    }
    return fault(kInvalidRequest);
}

}  // namespace presentation_fake
