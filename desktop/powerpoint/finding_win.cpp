/*
 * Finds running presentation programs through COM, asks them for their slide shows and ties each
 * show to a real window. select_slide_show drives the whole path: find_running_apps lists the
 * programs, slide_show_window and read_view_state ask each for its show, and locate_show_window
 * turns that show into a window handle. When the program's own handle is of no use, the top-level
 * windows are enumerated and match_show_window collects the fitting ones in a ShowWindowQuery. WPS
 * may lack members that PowerPoint has, so several steps treat a missing member as a case of its
 * own and pass other errors on.
 */
#include "desktop/powerpoint/finding_win.h"

#include <objbase.h>
#include <oleauto.h>

#include "base/log.h"
#include "base/utf.h"
#include "base/win/unique_handle.h"
#include "desktop/powerpoint/com_error.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

constexpr std::string_view kTarget = "tamberlo_desktop_lib::powerpoint";

// COM promises one and the same IUnknown pointer for an object however it was reached, while its
// IDispatch pointers may differ. Two objects are therefore compared through this pointer; an empty
// result means unknown and must not be taken as equal to another empty one.
base::win::ComPtr<IUnknown> identity(IDispatch* object) {
    base::win::ComPtr<IUnknown> unknown;
    if (object == nullptr || FAILED(object->QueryInterface(IID_IUnknown, unknown.put_void()))) return {};
    return unknown;
}

// A property that cannot be read becomes an empty string, which matches none of the name or path
// rules in classify_app.
std::string string_or_empty(IDispatch* object, std::string_view member) {
    return get_string(object, member).value_or(std::string());
}

HWND to_window(int32_t value) {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(window_handle_value(value)));
}

std::string window_class(HWND window) {
    wchar_t buffer[128];
    int n = ::GetClassNameW(window, buffer, 128);
    // The length excludes the terminator, and zero means failure, which gives an empty class that
    // no rule accepts.
    return n > 0 ? base::narrow(std::wstring_view(buffer, static_cast<size_t>(n))) : std::string();
}

std::optional<std::string> process_image(DWORD process) {
    // The limited right is enough to read the image path and is granted for more processes than
    // the full query right.
    base::win::UniqueKernelHandle handle(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
    if (!handle) return std::nullopt;
    wchar_t buffer[1024];
    // Goes in as the capacity of the buffer and comes back as the length of the path without its
    // terminator.
    DWORD size = 1024;
    if (!::QueryFullProcessImageNameW(handle.get(), 0, buffer, &size)) return std::nullopt;
    return base::narrow(std::wstring_view(buffer, size));
}

std::optional<Rect> rect_of(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

// Attaches to an instance that has registered itself as running and does not start one. An unknown
// ProgID gives "NO_POWERPOINT", a known one without a running instance "NOT_RUNNING".
Result<DispatchPtr> get_active_app(std::string_view progid) {
    const std::wstring id = base::widen(progid);
    CLSID clsid;
    if (FAILED(::CLSIDFromProgID(id.c_str(), &clsid))) return base::fail("NO_POWERPOINT");
    base::win::ComPtr<IUnknown> unknown;
    if (FAILED(::GetActiveObject(clsid, nullptr, unknown.put())) || !unknown) return base::fail("NOT_RUNNING");
    DispatchPtr app;
    HRESULT hr = unknown->QueryInterface(IID_IDispatch, app.put_void());
    if (FAILED(hr)) return base::fail(com_error_text(hr));
    // A success code with a null pointer is still a failure here, so callers may use the returned
    // pointer without a test.
    if (!app) return base::fail(system_com_error_text(E_POINTER));
    return app;
}

// Keeps one entry per COM object, the first one with its kind. The pointer is taken by value, so a
// duplicate's reference goes away when the function returns.
void push_unique_app(std::vector<RunningApp>& list, DispatchPtr app, PresentationApp kind) {
    auto self = identity(app.get());
    if (!self) return;  // released with app
    for (const RunningApp& listed : list) {
        auto other = identity(listed.app.get());
        if (other && other.get() == self.get()) return;
    }
    list.push_back(RunningApp{std::move(app), kind});
}

// Tries the ProgIDs of the kind first. For WPS it then walks the Running Object Table for open
// documents, which can lead to instances that the ProgIDs did not give. Failures shorten the list
// but are not reported.
std::vector<RunningApp> find_running_apps(PresentationApp kind) {
    std::vector<RunningApp> list;
    for (std::string_view progid : app_progids(kind)) {
        auto app = get_active_app(progid);
        if (!app) continue;
        const std::string name = string_or_empty(app->get(), "Name");
        const std::string path = string_or_empty(app->get(), "Path");
        // An unclassified program compares as different from either kind, so it is skipped too.
        if (classify_app(name, path, progid) != kind) continue;
        // With a path, classify_app has already had the chance to see a WPS folder; without one
        // only the name spoke for PowerPoint, so the objects themselves are compared.
        if (kind == PresentationApp::PowerPoint && path.empty()) {
            // WPS can answer to "PowerPoint.Application" too, as the same object.
            auto wps = get_active_app("KWPP.Application");
            if (wps) {
                auto a = identity(app->get());
                auto b = identity(wps->get());
                if (a && b && a.get() == b.get()) continue;
            }
        }
        push_unique_app(list, std::move(*app), kind);
    }
    if (kind != PresentationApp::Wps) return list;

    base::win::ComPtr<IRunningObjectTable> rot;
    base::win::ComPtr<IBindCtx> bind;
    base::win::ComPtr<IEnumMoniker> monikers;
    // Without the table the programs found by ProgID are still returned.
    if (FAILED(::GetRunningObjectTable(0, rot.put())) || !rot || FAILED(::CreateBindCtx(0, bind.put())) || !bind ||
        FAILED(rot->EnumRunning(monikers.put())) || !monikers) {
        return list;
    }
    std::vector<DispatchPtr> candidates;
    for (int i = 0; i < kMaxRotMonikers; ++i) {
        base::win::ComPtr<IMoniker> moniker;
        ULONG fetched = 0;
        // The end of the list is S_FALSE, which counts as success under SUCCEEDED, so the result
        // is compared with S_OK itself.
        if (monikers->Next(1, moniker.put(), &fetched) != S_OK || fetched == 0 || !moniker) break;
        LPOLESTR display = nullptr;
        if (FAILED(moniker->GetDisplayName(bind.get(), nullptr, &display))) continue;
        // The name is copied first because COM allocated the display string and the caller has to
        // free it; freeing null is harmless.
        std::string name = display ? base::narrow(display) : std::string();
        ::CoTaskMemFree(display);
        if (!has_presentation_suffix(name)) continue;
        base::win::ComPtr<IUnknown> object;
        if (FAILED(rot->GetObject(moniker.get(), object.put())) || !object) continue;
        DispatchPtr document;
        if (FAILED(object->QueryInterface(IID_IDispatch, document.put_void())) || !document) continue;
        auto app = get_object(document.get(), "Application");
        // An entry without a readable Application is judged by itself, through its own Name and
        // Path.
        DispatchPtr candidate = app ? std::move(*app) : std::move(document);
        if (classify_app(string_or_empty(candidate.get(), "Name"), string_or_empty(candidate.get(), "Path"),
                         std::nullopt) == PresentationApp::Wps) {
            candidates.push_back(std::move(candidate));
        }
    }
    // Several open documents lead to the same program object, and programs found by ProgID turn up
    // again here, so duplicates are dropped at this point.
    for (DispatchPtr& candidate : candidates) push_unique_app(list, std::move(candidate), PresentationApp::Wps);
    return list;
}

// Has three outcomes: the window object, an empty optional when no show is running, and an error.
// Callers must tell the last two apart, since a program without a show is still usable.
Result<std::optional<DispatchPtr>> slide_show_window(IDispatch* app, PresentationApp kind) {
    auto windows = get_object(app, "SlideShowWindows");
    if (!windows) return base::fail(std::move(windows.error()));
    auto count = get_int(windows->get(), "Count");
    if (!count) return base::fail(std::move(count.error()));
    switch (show_count(*count)) {
        case ShowCount::None: return std::optional<DispatchPtr>();
        case ShowCount::Multiple: return base::fail("MULTIPLE_SHOWS");
        case ShowCount::One: break;
    }
    std::vector<Variant> args;
    // Office collections count from 1, so this is the only show.
    args.push_back(Variant::i4(1));
    auto item = dispatch_invoke(windows->get(), "Item",
                                kind == PresentationApp::Wps ? kCallMethodOrGet : kCallMethod, std::move(args));
    Result<DispatchPtr> window = item ? to_object(std::move(*item)) : base::fail(std::move(item.error()));
    if (window) return std::optional<DispatchPtr>(std::move(*window));
    // Only WPS with a missing member goes on to the presentation's own SlideShowWindow; another
    // error is the answer itself.
    if (kind != PresentationApp::Wps || !is_missing_member(window.error())) return base::fail(std::move(window.error()));
    auto presentation = get_object(app, "ActivePresentation");
    if (!presentation) return base::fail(std::move(presentation.error()));
    auto fallback = get_object(presentation->get(), "SlideShowWindow");
    if (!fallback) return base::fail(std::move(fallback.error()));
    return std::optional<DispatchPtr>(std::move(*fallback));
}

// Asks the show window for its presentation. For WPS windows without that member the active
// presentation stands in.
Result<DispatchPtr> view_presentation(IDispatch* app, IDispatch* window, PresentationApp kind) {
    auto presentation = get_object(window, "Presentation");
    if (presentation || kind != PresentationApp::Wps || !is_missing_member(presentation.error())) return presentation;
    return get_object(app, "ActivePresentation");
}

Result<int32_t> read_view_state(IDispatch* view, PresentationApp kind) {
    auto state = get_int(view, "State");
    // Without a State member the show counts as running; an error here would make
    // select_slide_show drop the program.
    if (!state && kind == PresentationApp::Wps && is_missing_member(state.error())) return kViewStateRunning;
    return state;
}

// Refuses shows that play a named selection of slides. PowerPoint tells it on the view, and an
// unreadable value is an error. WPS is asked through the presentation's settings, where a missing
// member lets the show pass.
base::Status check_custom_show(IDispatch* view, IDispatch* presentation, PresentationApp kind) {
    if (kind == PresentationApp::PowerPoint) {
        auto named = get_int(view, "IsNamedShow");
        if (!named) return base::fail(std::move(named.error()));
        if (*named != 0) return base::fail("CUSTOM_SHOW");
        return {};
    }
    auto settings = get_object(presentation, "SlideShowSettings");
    if (!settings) {
        if (is_missing_member(settings.error())) return {};
        return base::fail(std::move(settings.error()));
    }
    auto range = get_int(settings->get(), "RangeType");
    if (!range) {
        if (is_missing_member(range.error())) return {};
        return base::fail(std::move(range.error()));
    }
    if (*range == kRangeTypeNamedShow) return base::fail("CUSTOM_SHOW");
    return {};
}

// Returns TRUE for each window, matching or not, so the enumeration runs to the end and several
// matches can be noticed.
BOOL CALLBACK match_show_window(HWND window, LPARAM param) {
    auto& query = *reinterpret_cast<ShowWindowQuery*>(param);
    if (!::IsWindowVisible(window)) return TRUE;
    const std::string cls = window_class(window);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    // A known process must match exactly, which keeps out other instances of the same program.
    // Only without one does the image name decide.
    if (query.process) {
        if (process != *query.process) return TRUE;
    } else {
        auto image = process_image(process);
        if (!image || !image_matches(*image, query.wps)) return TRUE;
    }
    // InternalGetWindowText reads the title the system keeps: GetWindowTextW would send a message
    // to the presentation program's window and wait for ever while that program is busy or hung.
    wchar_t title_buffer[512];
    int n = ::InternalGetWindowText(window, title_buffer, 512);
    const std::string title = n > 0 ? base::narrow(std::wstring_view(title_buffer, static_cast<size_t>(n))) : std::string();
    RECT window_rect;
    // Stays empty when the edges cannot be read, and covers_monitor then answers false.
    std::optional<Rect> own;
    if (::GetWindowRect(window, &window_rect)) own = rect_of(window_rect);
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is set beforehand.
    info.cbSize = sizeof info;
    std::optional<Rect> monitor;
    if (::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) monitor = rect_of(info.rcMonitor);
    const bool covers = covers_monitor(own, monitor);
    // A missing title becomes an empty one, which closes the title rule and leaves only the class
    // rules.
    if (accept_show_window(cls, title, covers, query.title.value_or(std::string()), query.wps)) {
        query.found.push_back(window);
    }
    return TRUE;
}

Result<HWND> locate_show_window(IDispatch* app, IDispatch* window, PresentationApp kind) {
    auto located = locate_show_window_how(app, window, kind);
    if (!located) return base::fail(std::move(located.error()));
    return located->window;
}

// Prefers the handle that the show window reports and searches the desktop only when it is missing
// or names no live window. The search needs exactly one match: none gives "NO_SHOW_WINDOW",
// several "MULTIPLE_SHOWS".
Result<LocatedWindow> locate_show_window_how(IDispatch* app, IDispatch* window, PresentationApp kind) {
    auto handle = get_int(window, "HWND");
    if (handle && ::IsWindow(to_window(*handle))) return LocatedWindow{to_window(*handle), false};
    ShowWindowQuery query;
    query.wps = kind == PresentationApp::Wps;
    if (auto main = get_int(app, "HWND")) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(to_window(*main), &process);
        // Zero means that the handle named no window; the process then stays unset and the search
        // goes by image name.
        if (process != 0) query.process = process;
    }
    // Only the WPS rules look at the title, so PowerPoint is spared the extra calls.
    if (query.wps) {
        if (auto presentation = view_presentation(app, window, kind)) {
            if (auto name = get_string(presentation->get(), "Name")) query.title = std::move(*name);
        }
    }
    // The callback does not stop the enumeration, so FALSE here means that EnumWindows itself
    // failed.
    if (!::EnumWindows(match_show_window, reinterpret_cast<LPARAM>(&query)) || query.found.empty()) {
        return base::fail("NO_SHOW_WINDOW");
    }
    if (query.found.size() > 1) return base::fail("MULTIPLE_SHOWS");
    base::log::info(kTarget, "powerpoint.connect slide-show window located through Win32");
    return LocatedWindow{query.found.front(), true};
}

// Searches without any COM object. The default query has PowerPoint rules, no process and no
// title, so only a visible "screenclass" window of powerpnt.exe counts; none and several both give
// false.
std::pair<bool, HWND> find_show_window_any() {
    ShowWindowQuery query;
    ::EnumWindows(match_show_window, reinterpret_cast<LPARAM>(&query));
    if (query.found.size() == 1) return {true, query.found.front()};
    return {false, nullptr};
}

// Picks the program to connect to: a running show comes first, then the first program that
// answered but has no show, then an error. A program whose probe failed is neither, so a broken
// instance is not chosen as the fallback.
Result<SelectedShow> select_slide_show(bool support_wps) {
    std::vector<RunningApp> candidates = find_running_apps(PresentationApp::PowerPoint);
    if (support_wps) {
        for (RunningApp& app : find_running_apps(PresentationApp::Wps)) candidates.push_back(std::move(app));
    }
    // Returned as it stands when no program was found; otherwise the last failed probe replaces
    // it.
    std::string last_error = "NOT_RUNNING";
    struct Show {
        RunningApp candidate;
        HWND window;
        DWORD process;
    };
    std::vector<Show> shows;
    std::optional<RunningApp> fallback;
    const auto probe_failed = [&](PresentationApp kind, std::string text) {
        base::log::debug(kTarget, "powerpoint.monitor " + std::string(app_log_name(kind)) +
                                      " slideshow probe failed: " + log_safe(text));
        last_error = std::move(text);
    };
    for (RunningApp& candidate : candidates) {
        auto window = slide_show_window(candidate.app.get(), candidate.kind);
        if (!window) {
            probe_failed(candidate.kind, std::move(window.error()));
            continue;
        }
        bool has_show = false;
        if (*window) {
            auto view = get_object((*window)->get(), "View");
            Result<int32_t> state = view ? read_view_state(view->get(), candidate.kind) : base::fail(std::move(view.error()));
            if (!state) {
                probe_failed(candidate.kind, std::move(state.error()));
                continue;
            }
            // A show at its end screen does not count as running, but its program may still become
            // the fallback.
            if (*state != kViewStateDone) {
                auto located = locate_show_window(candidate.app.get(), (*window)->get(), candidate.kind);
                if (!located) {
                    probe_failed(candidate.kind, std::move(located.error()));
                    continue;
                }
                if (::IsWindowVisible(*located)) {
                    has_show = true;
                    bool listed = false;
                    // One window can be reached through two program objects. Listed twice, it
                    // would look like two shows of one process and choose_show would refuse both.
                    for (const Show& show : shows) listed = listed || show.window == *located;
                    if (!listed) {
                        DWORD process = 0;
                        ::GetWindowThreadProcessId(*located, &process);
                        // The candidate is moved away here; has_show is already true, so the
                        // fallback line below does not take the emptied object.
                        shows.push_back(Show{std::move(candidate), *located, process});
                    }
                }
            }
        }
        if (!has_show && !fallback) fallback = std::move(candidate);
    }
    DWORD foreground = 0;
    ::GetWindowThreadProcessId(::GetForegroundWindow(), &foreground);
    if (!shows.empty()) {
        std::vector<uint32_t> processes;
        // Keeps the order of shows, so the index from choose_show fits both lists.
        for (const Show& show : shows) processes.push_back(show.process);
        auto chosen = choose_show(processes, foreground);
        if (!chosen) return base::fail(std::move(chosen.error()));
        Show& show = shows[*chosen];
        return SelectedShow{std::move(show.candidate.app), show.candidate.kind, show.window};
    }
    // No window is handed over, which tells the caller that no show is running.
    if (fallback) return SelectedShow{std::move(fallback->app), fallback->kind, std::nullopt};
    return base::fail(std::move(last_error));
}

}  // namespace tamberlo_desktop_lib::powerpoint
