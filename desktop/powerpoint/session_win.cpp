/*
 * Attaches to a PowerPoint or WPS slide show through COM automation, or starts one, and then reads
 * and drives it. attach_slide_show builds the session: facts fixed at binding time, the COM
 * objects, and the window handle. read_show_state is the centre: it first establishes that the
 * show is still the session's, then collects slide, viewport and visibility. navigate, goto_slide
 * and end_show run it before they act, so they decide on the present show. Reads fill the
 * session's cache and remember the last slide, which a later read on the end screen depends on.
 */
#include "desktop/powerpoint/session_win.h"

#include <chrono>
#include <string>
#include <utility>

#include "base/log.h"
#include "desktop/powerpoint/bridge.h"
#include "desktop/powerpoint/com_error.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

// end_show compares against this text to tell a finished show from a real failure, so the error
// must reach it unchanged.
constexpr char kShowEnded[] = "SHOW_ENDED";

// Starts the active presentation's show full screen; its slide-show window.
Result<DispatchPtr> start_show(IDispatch* app) {
    auto presentations = get_object(app, "Presentations");
    if (!presentations) return base::fail(std::move(presentations.error()));
    auto open = get_int(presentations->get(), "Count");
    if (!open) return base::fail(std::move(open.error()));
    // Checked before ActivePresentation is asked for, so that having nothing open yields this code
    // and not a COM error text.
    if (*open == 0) return base::fail("NO_PRESENTATION");

    auto active = get_object(app, "ActivePresentation");
    if (!active) return base::fail(std::move(active.error()));
    auto slides = get_object(active->get(), "Slides");
    if (!slides) return base::fail(std::move(slides.error()));
    auto count = get_int(slides->get(), "Count");
    if (!count) return base::fail(std::move(count.error()));
    if (*count == 0) return base::fail("EMPTY_PRESENTATION");

    auto settings = get_object(active->get(), "SlideShowSettings");
    if (!settings) return base::fail(std::move(settings.error()));
    auto range = get_int(settings->get(), "RangeType");
    if (!range) return base::fail(std::move(range.error()));
    if (*range == kRangeTypeNamedShow) return base::fail("CUSTOM_SHOW");

    std::vector<Variant> show_type;
    show_type.push_back(Variant::i4(kShowTypeSpeaker));
    // Must precede Run, which starts the show with whatever the settings hold at that moment.
    auto put = dispatch_invoke(settings->get(), "ShowType", kCallPut, std::move(show_type));
    if (!put) return base::fail(std::move(put.error()));
    base::log::info(kTarget, "powerpoint.connect starting full-screen show");
    auto run = dispatch_invoke(settings->get(), "Run", kCallMethod);
    if (!run) return base::fail(std::move(run.error()));
    return to_object(std::move(*run));
}

// The same COM object: both IUnknown identities equal.
Result<bool> same_object(IDispatch* a, IDispatch* b) {
    if (a != nullptr && a == b) return true;  // one proxy per object and apartment: the usual case
    base::win::ComPtr<IUnknown> first, second;
    HRESULT hr = a ? a->QueryInterface(IID_IUnknown, first.put_void()) : E_POINTER;
    if (FAILED(hr)) return base::fail(com_error_text(hr));
    hr = b ? b->QueryInterface(IID_IUnknown, second.put_void()) : E_POINTER;
    if (FAILED(hr)) return base::fail(com_error_text(hr));
    return first.get() == second.get();
}

// Gives 0 for no window and for a window that has gone, the value foreground_rule takes as no
// foreground window.
uint32_t window_process(HWND window) {
    DWORD process = 0;
    if (window) ::GetWindowThreadProcessId(window, &process);
    return process;
}

// Going through intptr_t keeps the sign, so the value can be compared with the sign-extended
// 32-bit handle the program reports.
int64_t handle_value(HWND window) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(window));
}

// The View of the session's own slide-show window, read once per session.
Result<BoundObject*> session_view(ShowSession& session) {
    if (!session.cache.view) {
        auto view = get_object(session.slide_show_window, "View");
        if (!view) return base::fail(std::move(view.error()));
        session.cache.view = BoundObject(std::move(*view));
    }
    return &session.cache.view;
}

// The member of the show's view, called as a method without arguments.
base::Status call_view(ShowSession& session, std::string_view member,
                       std::vector<Variant> args = {}) {
    auto view = session_view(session);
    if (!view) return base::fail(std::move(view.error()));
    auto done = dispatch_invoke(**view, member, kCallMethod, std::move(args));
    if (!done) return base::fail(std::move(done.error()));
    return {};
}

// slide_show_window over the session's cached collection: the listed window, none, or a failure.
Result<std::optional<DispatchPtr>> listed_window(ShowSession& session) {
    ReadCache& cache = session.cache;
    const PresentationApp kind = session.facts.application;
    if (!cache.show_windows) {
        auto windows = get_object(session.application_object, "SlideShowWindows");
        if (!windows) return base::fail(std::move(windows.error()));
        cache.show_windows = BoundObject(std::move(*windows));
    }
    auto count = get_int(cache.show_windows, "Count");
    if (!count) return base::fail(std::move(count.error()));
    switch (show_count(*count)) {
        case ShowCount::None:
            return std::optional<DispatchPtr>();
        case ShowCount::Multiple:
            return base::fail("MULTIPLE_SHOWS");
        case ShowCount::One:
            break;
    }
    std::vector<Variant> args;
    // The collection counts from 1, and the count above has just shown that there is exactly one
    // entry.
    args.push_back(Variant::i4(1));
    // PowerPoint exposes Item as a method; for WPS the call is also allowed to resolve as a
    // property read.
    auto item = dispatch_invoke(cache.show_windows, "Item",
                                kind == PresentationApp::Wps ? kCallMethodOrGet : kCallMethod,
                                std::move(args));
    Result<DispatchPtr> window =
        item ? to_object(std::move(*item)) : base::fail(std::move(item.error()));
    if (window) return std::optional<DispatchPtr>(std::move(*window));
    // Only a member missing under WPS leads to the fallback. Other failures, such as a lost
    // connection, are passed on, since a second route would hide them.
    if (kind != PresentationApp::Wps || !is_missing_member(window.error()))
        return base::fail(std::move(window.error()));
    // The WPS fallback, rare enough to go the long way.
    return slide_show_window(session.application_object.get(), kind);
}

// read_view_state over a kept view.
Result<int32_t> view_state(BoundObject& view, PresentationApp kind) {
    auto state = get_int(view, "State");
    if (!state && kind == PresentationApp::Wps && is_missing_member(state.error()))
        return kViewStateRunning;
    return state;
}

// The presentation a slide-show window shows, as view_presentation reads it.
Result<DispatchPtr> shown_presentation(ShowSession& session, BoundObject& window) {
    auto presentation = get_object(window, "Presentation");
    if (presentation || session.facts.application != PresentationApp::Wps ||
        !is_missing_member(presentation.error()))
        return presentation;
    return get_object(session.application_object, "ActivePresentation");
}

// Null for a null object or a failed query. read_slide then neither looks the slide up nor stores
// it.
base::win::ComPtr<IUnknown> identity_of(IDispatch* object) {
    base::win::ComPtr<IUnknown> unknown;
    if (object) object->QueryInterface(IID_IUnknown, unknown.put_void());
    return unknown;
}

// The slide: its SlideID from the slides seen before when it is one, then its SlideIndex.
Result<SlideRef> read_slide(ReadCache& cache, DispatchPtr current, bool cacheable) {
    // Nothing is evicted: once 256 slides are stored, further ones are read in full on each visit.
    constexpr size_t kSeenLimit = 256;
    auto identity = identity_of(current.get());
    for (ReadCache::SeenSlide& seen : cache.seen) {
        // The stored identity holds a reference, so its address cannot be reused by another object
        // while the entry exists. That is what makes comparing bare pointers valid.
        if (!identity || seen.identity.get() != identity.get()) continue;
        auto index = get_int(seen.slide, "SlideIndex");
        if (!index) return base::fail(std::move(index.error()));
        return SlideRef{seen.id, *index};
    }
    BoundObject slide(std::move(current));
    auto id = get_int(slide, "SlideID");
    if (!id) return base::fail(std::move(id.error()));
    auto index = get_int(slide, "SlideIndex");
    if (!index) return base::fail(std::move(index.error()));
    // The caller clears cacheable when the slide belongs to another presentation object than the
    // session's. The identifier is copied by value, while slide and identity are moved into the
    // entry.
    if (cacheable && identity && cache.seen.size() < kSeenLimit)
        cache.seen.push_back(ReadCache::SeenSlide{std::move(slide), std::move(identity), *id});
    return SlideRef{*id, *index};
}

constexpr auto kStartWait = std::chrono::seconds(5);
// With pauses of 50 ms the five seconds allow at most about a hundred attempts, fewer when the
// calls themselves are slow.
constexpr auto kStartPause = std::chrono::milliseconds(50);

// Steps from the slide-show window to the session: its view, presentation, custom-show check
// and window handle.
struct BoundWindow {
    BoundObject window;
    BoundObject view;
    DispatchPtr presentation;
    LocatedWindow located;
};

// The order follows the needs of the steps: the custom-show check takes both the view and the
// presentation, and the window handle is located only for a show that passed it. On failure the
// partly filled result goes out of scope and releases what it held.
Result<BoundWindow> bind_window(RunningApp& app, DispatchPtr window_object) {
    BoundWindow out;
    out.window = BoundObject(std::move(window_object));
    auto view = get_object(out.window, "View");
    if (!view) return base::fail(std::move(view.error()));
    out.view = BoundObject(std::move(*view));
    auto presentation = view_presentation(app.app.get(), out.window.get(), app.kind);
    if (!presentation) return base::fail(std::move(presentation.error()));
    out.presentation = std::move(*presentation);
    if (auto custom = check_custom_show(out.view.get(), out.presentation.get(), app.kind);
        !custom) {
        return base::fail(std::move(custom.error()));
    }
    auto located = locate_show_window_how(app.app.get(), out.window.get(), app.kind);
    if (!located) return base::fail(std::move(located.error()));
    out.located = *located;
    return out;
}

// A show this program started opens after Run has returned: its window is bound once the
// program lists it and it answers, within kStartWait.
Result<BoundWindow> bind_started_window(RunningApp& app, DispatchPtr from_run) {
    // The steady clock keeps the limit independent of changes to the system time.
    const auto until = std::chrono::steady_clock::now() + kStartWait;
    for (;;) {
        // Copied, not moved, because bind_window consumes its argument and the window from Run may
        // be needed again in the next round.
        DispatchPtr candidate = from_run;
        // The listed window is preferred as soon as there is one. An empty list or a failed
        // listing is not an error yet; the round then tries the window from Run.
        if (auto listed = slide_show_window(app.app.get(), app.kind); listed && *listed)
            candidate = std::move(**listed);
        auto bound = bind_window(app, std::move(candidate));
        if (bound) return bound;
        // Waiting cannot change these two answers, so they are returned at once; other errors may
        // only mean that the show is still opening.
        const bool final_answer =
            bound.error() == "CUSTOM_SHOW" || bound.error() == "MULTIPLE_SHOWS";
        // Gives up when the next pause would reach the limit: at 4.96 s, adding 0.05 s passes 5 s,
        // so the last error is returned without another sleep.
        if (final_answer || std::chrono::steady_clock::now() + kStartPause >= until) return bound;
        wait_pumping(kStartPause);
    }
}

}  // namespace

// Uses the given program, or searches for one, then binds its show and reads the fixed facts. A
// session is returned only when every step succeeded. The same code, AUTO_ENTRY_SKIPPED, answers
// both a WPS program that is not wanted and a missing show that may not be started.
Result<ShowSession> attach_slide_show(bool start_allowed, bool support_wps,
                                      std::optional<RunningApp> given) {
    RunningApp app;
    if (given) {
        app = std::move(*given);
    } else {
        // The handle the search may carry is not used: the window is located again below.
        auto selected = select_slide_show(support_wps);
        if (!selected) return base::fail(std::move(selected.error()));
        app = RunningApp{std::move(selected->app), selected->kind};
    }
    // A program handed in by the caller did not go through the search, so the WPS setting has to
    // be applied to it here.
    if (!support_wps && app.kind == PresentationApp::Wps) return base::fail("AUTO_ENTRY_SKIPPED");

    auto found = slide_show_window(app.app.get(), app.kind);
    if (!found) return base::fail(std::move(found.error()));
    // An existing show is attached to without touching its settings; a new one is started only if
    // allowed. The lambda moves the window out of found, so it can run only once.
    const auto bind = [&]() -> Result<BoundWindow> {
        if (*found) {
            base::log::info(kTarget, "powerpoint.connect attaching to " +
                                         std::string(app_log_name(app.kind)) + " show");
            return bind_window(app, std::move(**found));
        }
        if (!start_allowed) return base::fail("AUTO_ENTRY_SKIPPED");
        auto started = start_show(app.app.get());
        if (!started) return base::fail(std::move(started.error()));
        return bind_started_window(app, std::move(*started));
    };
    auto bound = bind();
    if (!bound) return base::fail(std::move(bound.error()));
    DispatchPtr presentation = bound->presentation;
    auto name = get_string(presentation.get(), "Name");
    if (!name) return base::fail(std::move(name.error()));
    auto path = get_string(presentation.get(), "Path");
    if (!path) return base::fail(std::move(path.error()));

    SessionFacts facts;
    facts.application = app.kind;
    facts.presentation_name = std::move(*name);
    // Path is empty until a deck has been saved, whereas FullName already holds a name such as
    // Presentation1, so only Path can tell the two apart.
    facts.persistent = !path->empty();
    // Has to be set before the document key, because the key of an unsaved deck is built from it.
    facts.session_id = session_id_at(std::chrono::system_clock::now());
    if (facts.persistent) {
        auto full_name = get_string(presentation.get(), "FullName");
        if (!full_name) return base::fail(std::move(full_name.error()));
        facts.document_key = document_key(true, *full_name, facts.session_id);
    } else {
        facts.document_key = document_key(false, {}, facts.session_id);
    }

    auto setup = get_object(presentation.get(), "PageSetup");
    if (!setup) return base::fail(std::move(setup.error()));
    auto width = get_double(setup->get(), "SlideWidth");
    if (!width) return base::fail(std::move(width.error()));
    auto height = get_double(setup->get(), "SlideHeight");
    if (!height) return base::fail(std::move(height.error()));
    // Written so that NaN fails too.
    if (!(*width > 0) || !(*height > 0)) return base::fail("INVALID_SLIDE_SIZE");
    // Both sizes are known to be positive here; content_viewport later scales by them without
    // checking again.
    facts.slide_width = *width;
    facts.slide_height = *height;

    // No step below can fail, so ownership is moved only now. The program object in particular was
    // still needed for binding.
    ShowSession session;
    session.facts = std::move(facts);
    session.application_object = BoundObject(std::move(app.app));
    session.presentation_object = BoundObject(std::move(presentation));
    session.slide_show_window = std::move(bound->window);
    // Puts the view already fetched during binding into the cache, which spares the first read
    // that call.
    session.cache.view = std::move(bound->view);
    session.show_window = bound->located.window;
    // Kept for later reads: a window found by search is not compared with the handle the program
    // reports, as that handle never named it.
    session.located_by_search = bound->located.by_search;
    return session;
}

// The checks run from cheap to costly: window alive, show listed, same window, same presentation,
// and only then the slide and geometry. A failed read may already have filled cache slots, but
// last_slide changes only after a slide has passed its check.
Result<ShowRead> read_show_state(ShowSession& session) {
    const PresentationApp kind = session.facts.application;
    ReadCache& cache = session.cache;
    // A local call that needs no answer from the other program, so a closed show is noticed first
    // and cheaply.
    if (!::IsWindow(session.show_window)) return base::fail(kShowEnded);
    auto found = listed_window(session);
    if (!found) return base::fail(std::move(found.error()));
    // The window read: the session's own (the usual case, whose objects are kept) or another
    // one the program lists now.
    BoundObject other;
    bool own_window = true;
    if (*found) {
        auto same = same_object(found->value().get(), session.slide_show_window.get());
        if (!same) return base::fail(std::move(same.error()));
        if (!*same) {
            // A different object does not yet mean a different show. The handle and the
            // presentation are compared below before that is decided, with this object's own view
            // instead of the cached one.
            other = BoundObject(std::move(**found));
            own_window = false;
        }
    } else {
        // WPS empties SlideShowWindows while its end screen shows: the show is still bound then.
        if (kind != PresentationApp::Wps || !::IsWindowVisible(session.show_window))
            return base::fail(kShowEnded);
        // With nothing listed, the kept view decides: only the done state lets the read go on, and
        // own_window stays true so that the session's own objects are used.
        auto own_view = session_view(session);
        if (!own_view) return base::fail(std::move(own_view.error()));
        auto own_state = view_state(**own_view, kind);
        if (!own_state) return base::fail(std::move(own_state.error()));
        if (*own_state != kViewStateDone) return base::fail(kShowEnded);
    }
    BoundObject& window = own_window ? session.slide_show_window : other;

    // Asked again because the COM calls above take time, and the show may have been closed while
    // they ran.
    if (!::IsWindow(session.show_window)) return base::fail(kShowEnded);
    std::optional<int32_t> handle;
    // A failed read leaves the handle empty, which is no proof of another window, so the read goes
    // on.
    if (auto read = get_int(window, "HWND")) handle = *read;
    if (handle_names_other_window(handle, handle_value(session.show_window),
                                  session.located_by_search)) {
        return base::fail(kShowEnded);
    }
    BoundObject other_view;
    // Both branches must run before the reference to the view is used below: one makes sure the
    // cache slot is filled, the other fills the local object.
    if (own_window) {
        auto view = session_view(session);
        if (!view) return base::fail(std::move(view.error()));
    } else {
        auto view = get_object(window, "View");
        if (!view) return base::fail(std::move(view.error()));
        other_view = BoundObject(std::move(*view));
    }
    BoundObject& view = own_window ? cache.view : other_view;
    auto state = view_state(view, kind);
    if (!state) return base::fail(std::move(state.error()));

    auto shown = shown_presentation(session, window);
    if (!shown) return base::fail(std::move(shown.error()));
    // The deck may have been closed and opened again, which gives a new object for the same file,
    // so a mismatch here is followed by a comparison of paths.
    auto own_presentation = same_object(shown->get(), session.presentation_object.get());
    if (!own_presentation) return base::fail(std::move(own_presentation.error()));
    // The session's window showing the session's presentation was checked when it was bound;
    // anything else is checked as new.
    if (!own_window || !*own_presentation) {
        if (auto custom = check_custom_show(view.get(), shown->get(), kind); !custom) {
            return base::fail(std::move(custom.error()));
        }
    }
    if (!*own_presentation) {
        // An unsaved deck has no path to recognise it by, so another presentation object ends its
        // session. A saved one continues if its full name folds to the session's key.
        if (!session.facts.persistent) return base::fail(kShowEnded);
        auto full_name = get_string(shown->get(), "FullName");
        if (!full_name) return base::fail(std::move(full_name.error()));
        if (!same_saved_document(session.facts.document_key, *full_name))
            return base::fail(kShowEnded);
    }
    BoundObject other_slides;
    // Only the session's own presentation may fill the cached collection; otherwise later counts
    // would come from another object.
    if (*own_presentation) {
        if (!cache.slides) {
            auto slides = get_object(session.presentation_object, "Slides");
            if (!slides) return base::fail(std::move(slides.error()));
            cache.slides = BoundObject(std::move(*slides));
        }
    } else {
        auto slides = get_object(shown->get(), "Slides");
        if (!slides) return base::fail(std::move(slides.error()));
        other_slides = BoundObject(std::move(*slides));
    }
    BoundObject& slides = *own_presentation ? cache.slides : other_slides;

    const bool end_screen = *state == kViewStateDone;
    SlideRef slide;
    if (end_screen) {
        // The end screen has no current slide, so the last one read stands in. If the session has
        // never seen a slide, there is nothing to report.
        if (!session.last_slide) return base::fail("NO_ACTIVE_SLIDE");
        slide = *session.last_slide;
    } else {
        auto current = get_object(view, "Slide");
        if (!current) return base::fail(std::move(current.error()));
        auto read = read_slide(cache, std::move(*current), *own_presentation);
        if (!read) return base::fail(std::move(read.error()));
        slide = *read;
    }
    // Counted on each read because the deck can be edited during the show. The check covers a
    // remembered slide too: slide 12 is refused on the end screen once only 10 slides are left.
    auto count = get_int(slides, "Count");
    if (!count) return base::fail(std::move(count.error()));
    if (auto valid = check_slide(slide, *count); !valid)
        return base::fail(std::move(valid.error()));
    // Stored only after the check, so an invalid slide never becomes the one reported on the end
    // screen.
    if (!end_screen) session.last_slide = slide;

    auto content = content_viewport(session);
    if (!content) return base::fail(std::move(content.error()));
    // Compares processes, not windows, so the show still counts as in front while one of this
    // program's own windows has the focus.
    const bool front =
        foreground_rule(window_process(::GetForegroundWindow()),
                        window_process(session.show_window), ::GetCurrentProcessId());
    // If the monitor cannot be read, the content stands in for it and the viewport becomes 0, 0,
    // 1, 1.
    const auto viewport = viewport_fraction(*content, monitor_rect(session.show_window, *content));
    const bool visible =
        show_visible(*state, front, ::IsWindowVisible(session.show_window) != FALSE);
    return ShowRead{read_state(session.facts, slide, *count, *state, visible, viewport), *content};
}

// The client rectangle is relative to the window, so only its corner is mapped to the screen; the
// size is taken from the unmapped rectangle. A client area without width or height is refused by
// letterbox.
Result<ContentRect> content_viewport(const ShowSession& session) {
    RECT client{};
    if (!::GetClientRect(session.show_window, &client)) {
        return base::fail(system_com_error_text(HRESULT_FROM_WIN32(::GetLastError())));
    }
    POINT corner{client.left, client.top};
    if (!::ClientToScreen(session.show_window, &corner)) return base::fail("NO_SHOW_WINDOW");
    return letterbox(corner.x, corner.y, client.right - client.left, client.bottom - client.top,
                     session.facts.slide_width, session.facts.slide_height);
}

Rect monitor_rect(HWND window, const Rect& fallback) {
    MONITORINFO info{};
    info.cbSize = sizeof info;  // 40: the full rectangle, not the device name
    // The nearest monitor is chosen even when the window lies outside all of them, so the fallback
    // is left for a failed query.
    if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        return fallback;
    // The full monitor, not the work area without the taskbar, because a full-screen show covers
    // both.
    return Rect{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right,
                info.rcMonitor.bottom};
}

// The session is checked before any call to the program, so a request for an older session cannot
// end the present show. A show that has already ended counts as success, which makes a repeated
// request harmless.
base::Status end_show(ShowSession& session, std::string_view session_id) {
    if (session_id != session.facts.session_id) return base::fail("NOT_CONNECTED");
    auto read = read_show_state(session);
    if (!read) {
        if (read.error() == kShowEnded) return {};  // nothing left to end
        return base::fail(std::move(read.error()));
    }
    if (auto exited = call_view(session, "Exit"); !exited) return exited;
    base::log::info(kTarget, "powerpoint.end_show succeeded");
    return {};
}

namespace {

// A turn acts on the show as it is now, and only on the session its caller means.
Result<command::PowerPointState> read_for_turn(ShowSession& session, std::string_view session_id) {
    auto read = read_show_state(session);
    if (!read) return base::fail(std::move(read.error()));
    if (session_id != session.facts.session_id) return base::fail("PAGE_CHANGED");
    return std::move(read->state);
}

}  // namespace

// Turns by one step in the given direction, calling the view only when turn_member finds somewhere
// to go. On slide 5 of 5 a forward turn returns success without a call, since Next would leave the
// last slide for the end screen.
base::Status navigate(ShowSession& session, int32_t direction, std::string_view session_id) {
    auto read = read_for_turn(session, session_id);
    if (!read) return base::fail(std::move(read.error()));
    const auto& state = *read;
    const TurnMember member =
        turn_member(state.end_screen, state.slide_index, state.slide_count, direction);
    if (member == TurnMember::None) return {};
    const std::string_view name = turn_member_name(member);
    if (auto turned = call_view(session, name); !turned) return turned;
    // The index is the one read before the turn; the new slide is not read back here.
    base::log::info(kTarget, "powerpoint.navigate " + std::string(name) + " succeeded from slide " +
                                 std::to_string(state.slide_index));
    return {};
}

// The target is limited to the slide count just read: a request for 12 in a deck cut to 8 goes to
// 8. If the show is already there, the result is success without a call.
base::Status goto_slide(ShowSession& session, int32_t slide_index, std::string_view session_id) {
    auto read = read_for_turn(session, session_id);
    if (!read) return base::fail(std::move(read.error()));
    const auto& state = *read;
    // The deck may have lost slides since the index was counted.
    const auto target =
        goto_target(state.end_screen, state.slide_index, state.slide_count, slide_index);
    if (!target) return {};
    std::vector<Variant> args;
    // GotoSlide counts from 1, as goto_target does, so the index is passed on without conversion.
    args.push_back(Variant::i4(*target));
    if (auto went = call_view(session, "GotoSlide", std::move(args)); !went) return went;
    base::log::info(kTarget, "powerpoint.navigate GotoSlide " + std::to_string(*target) +
                                 " succeeded from slide " + std::to_string(state.slide_index));
    return {};
}

}  // namespace tamberlo_desktop_lib::powerpoint
