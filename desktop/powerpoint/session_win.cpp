#include "desktop/powerpoint/session_win.h"

#include <chrono>
#include <string>
#include <utility>

#include "base/log.h"
#include "desktop/powerpoint/bridge.h"
#include "desktop/powerpoint/com_error.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

constexpr char kShowEnded[] = "SHOW_ENDED";

// Starts the active presentation's show full screen; its slide-show window.
Result<DispatchPtr> start_show(IDispatch* app) {
    auto presentations = get_object(app, "Presentations");
    if (!presentations) return base::fail(std::move(presentations.error()));
    auto open = get_int(presentations->get(), "Count");
    if (!open) return base::fail(std::move(open.error()));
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
    auto put = dispatch_invoke(settings->get(), "ShowType", kCallPut, std::move(show_type));
    if (!put) return base::fail(std::move(put.error()));
    base::log::info(kTarget, "powerpoint.connect starting full-screen show");
    auto run = dispatch_invoke(settings->get(), "Run", kCallMethod);
    if (!run) return base::fail(std::move(run.error()));
    return to_object(std::move(*run));
}

// The same COM object: both IUnknown identities equal.
Result<bool> same_object(IDispatch* a, IDispatch* b) {
    base::win::ComPtr<IUnknown> first, second;
    HRESULT hr = a ? a->QueryInterface(IID_IUnknown, first.put_void()) : E_POINTER;
    if (FAILED(hr)) return base::fail(com_error_text(hr));
    hr = b ? b->QueryInterface(IID_IUnknown, second.put_void()) : E_POINTER;
    if (FAILED(hr)) return base::fail(com_error_text(hr));
    return first.get() == second.get();
}

uint32_t window_process(HWND window) {
    DWORD process = 0;
    if (window) ::GetWindowThreadProcessId(window, &process);
    return process;
}

int64_t handle_value(HWND window) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(window));
}

// The member of the show's view, called as a method without arguments.
base::Status call_view(const ShowSession& session, std::string_view member) {
    auto view = get_object(session.slide_show_window.get(), "View");
    if (!view) return base::fail(std::move(view.error()));
    auto done = dispatch_invoke(view->get(), member, kCallMethod);
    if (!done) return base::fail(std::move(done.error()));
    return {};
}

}  // namespace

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
    if (!support_wps && app.kind == PresentationApp::Wps) return base::fail("AUTO_ENTRY_SKIPPED");

    auto found = slide_show_window(app.app.get(), app.kind);
    if (!found) return base::fail(std::move(found.error()));
    DispatchPtr window;
    if (*found) {
        base::log::info(kTarget, "powerpoint.connect attaching to " +
                                     std::string(app_log_name(app.kind)) + " show");
        window = std::move(**found);
    } else {
        if (!start_allowed) return base::fail("AUTO_ENTRY_SKIPPED");
        auto started = start_show(app.app.get());
        if (!started) return base::fail(std::move(started.error()));
        window = std::move(*started);
    }

    auto view = get_object(window.get(), "View");
    if (!view) return base::fail(std::move(view.error()));
    auto presentation = view_presentation(app.app.get(), window.get(), app.kind);
    if (!presentation) return base::fail(std::move(presentation.error()));
    if (auto custom = check_custom_show(view->get(), presentation->get(), app.kind); !custom) {
        return base::fail(std::move(custom.error()));
    }
    auto located = locate_show_window_how(app.app.get(), window.get(), app.kind);
    if (!located) return base::fail(std::move(located.error()));
    auto name = get_string(presentation->get(), "Name");
    if (!name) return base::fail(std::move(name.error()));
    auto path = get_string(presentation->get(), "Path");
    if (!path) return base::fail(std::move(path.error()));

    SessionFacts facts;
    facts.application = app.kind;
    facts.presentation_name = std::move(*name);
    facts.persistent = !path->empty();
    facts.session_id = session_id_at(std::chrono::system_clock::now());
    if (facts.persistent) {
        auto full_name = get_string(presentation->get(), "FullName");
        if (!full_name) return base::fail(std::move(full_name.error()));
        facts.document_key = document_key(true, *full_name, facts.session_id);
    } else {
        facts.document_key = document_key(false, {}, facts.session_id);
    }

    auto setup = get_object(presentation->get(), "PageSetup");
    if (!setup) return base::fail(std::move(setup.error()));
    auto width = get_double(setup->get(), "SlideWidth");
    if (!width) return base::fail(std::move(width.error()));
    auto height = get_double(setup->get(), "SlideHeight");
    if (!height) return base::fail(std::move(height.error()));
    // Written so that NaN fails too.
    if (!(*width > 0) || !(*height > 0)) return base::fail("INVALID_SLIDE_SIZE");
    facts.slide_width = *width;
    facts.slide_height = *height;

    ShowSession session;
    session.facts = std::move(facts);
    session.application_object = std::move(app.app);
    session.presentation_object = std::move(*presentation);
    session.slide_show_window = std::move(window);
    session.show_window = located->window;
    session.located_by_search = located->by_search;
    return session;
}

Result<ShowRead> read_show_state(ShowSession& session) {
    const PresentationApp kind = session.facts.application;
    if (!::IsWindow(session.show_window)) return base::fail(kShowEnded);
    auto found = slide_show_window(session.application_object.get(), kind);
    if (!found) return base::fail(std::move(found.error()));
    DispatchPtr window;
    if (*found) {
        window = std::move(**found);
    } else {
        // WPS empties SlideShowWindows while its end screen shows: the show is still bound then.
        if (kind != PresentationApp::Wps || !::IsWindowVisible(session.show_window))
            return base::fail(kShowEnded);
        auto own_view = get_object(session.slide_show_window.get(), "View");
        if (!own_view) return base::fail(std::move(own_view.error()));
        auto own_state = read_view_state(own_view->get(), kind);
        if (!own_state) return base::fail(std::move(own_state.error()));
        if (*own_state != kViewStateDone) return base::fail(kShowEnded);
        window = session.slide_show_window;
    }

    if (!::IsWindow(session.show_window)) return base::fail(kShowEnded);
    std::optional<int32_t> handle;
    if (auto read = get_int(window.get(), "HWND")) handle = *read;
    if (handle_names_other_window(handle, handle_value(session.show_window),
                                  session.located_by_search)) {
        return base::fail(kShowEnded);
    }
    auto view = get_object(window.get(), "View");
    if (!view) return base::fail(std::move(view.error()));
    auto state = read_view_state(view->get(), kind);
    if (!state) return base::fail(std::move(state.error()));
    auto presentation = view_presentation(session.application_object.get(), window.get(), kind);
    if (!presentation) return base::fail(std::move(presentation.error()));
    if (auto custom = check_custom_show(view->get(), presentation->get(), kind); !custom) {
        return base::fail(std::move(custom.error()));
    }
    if (session.facts.persistent) {
        auto full_name = get_string(presentation->get(), "FullName");
        if (!full_name) return base::fail(std::move(full_name.error()));
        if (!same_saved_document(session.facts.document_key, *full_name))
            return base::fail(kShowEnded);
    } else {
        auto same = same_object(presentation->get(), session.presentation_object.get());
        if (!same) return base::fail(std::move(same.error()));
        if (!*same) return base::fail(kShowEnded);
    }
    auto slides = get_object(presentation->get(), "Slides");
    if (!slides) return base::fail(std::move(slides.error()));

    const bool end_screen = *state == kViewStateDone;
    SlideRef slide;
    if (end_screen) {
        if (!session.last_slide) return base::fail("NO_ACTIVE_SLIDE");
        slide = *session.last_slide;
    } else {
        auto current = get_object(view->get(), "Slide");
        if (!current) return base::fail(std::move(current.error()));
        auto id = get_int(current->get(), "SlideID");
        if (!id) return base::fail(std::move(id.error()));
        auto index = get_int(current->get(), "SlideIndex");
        if (!index) return base::fail(std::move(index.error()));
        slide = SlideRef{*id, *index};
    }
    auto count = get_int(slides->get(), "Count");
    if (!count) return base::fail(std::move(count.error()));
    if (auto valid = check_slide(slide, *count); !valid)
        return base::fail(std::move(valid.error()));
    if (!end_screen) session.last_slide = slide;

    auto content = content_viewport(session);
    if (!content) return base::fail(std::move(content.error()));
    const bool front =
        foreground_rule(window_process(::GetForegroundWindow()),
                        window_process(session.show_window), ::GetCurrentProcessId());
    const auto viewport = viewport_fraction(*content, monitor_rect(session.show_window, *content));
    const bool visible =
        show_visible(*state, front, ::IsWindowVisible(session.show_window) != FALSE);
    return ShowRead{read_state(session.facts, slide, *count, *state, visible, viewport), *content};
}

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
    if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        return fallback;
    return Rect{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right,
                info.rcMonitor.bottom};
}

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

base::Status navigate(ShowSession& session, int32_t direction, std::string_view session_id) {
    auto read = read_show_state(session);
    if (!read) return base::fail(std::move(read.error()));
    if (session_id != session.facts.session_id) return base::fail("PAGE_CHANGED");
    const auto& state = read->state;
    const TurnMember member =
        turn_member(state.end_screen, state.slide_index, state.slide_count, direction);
    if (member == TurnMember::None) return {};
    const std::string_view name = turn_member_name(member);
    if (auto turned = call_view(session, name); !turned) return turned;
    base::log::info(kTarget, "powerpoint.navigate " + std::string(name) + " succeeded from slide " +
                                 std::to_string(state.slide_index));
    return {};
}

}  // namespace tamberlo_desktop_lib::powerpoint
