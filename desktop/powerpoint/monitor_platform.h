#pragma once
// What the monitor thread's driver needs besides the show itself: facts about native windows, our
// own windows by label, the canvas, the hotkeys, the toolbar, the controls windows and the slide
// capture. One interface, so that the rules of the driver are checked natively over a fake.
// AppMonitorPlatform (monitor_platform.cpp) is the running program's, with the Win32 facts left
// to monitor_driver_win.cpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "desktop/powerpoint/monitor.h"
#include "desktop/powerpoint/session.h"

namespace tamberlo_desktop_lib::powerpoint {

// Window handles are HWNDs as numbers; 0 is none.
using WindowId = std::int64_t;

// A bound show as the driver sees it. The platform's own subclass holds its objects.
struct BoundShow {
    virtual ~BoundShow() = default;
    SessionFacts facts;
    WindowId window = 0;
};

class MonitorPlatform {
public:
    virtual ~MonitorPlatform() = default;

    virtual Instant now() = 0;

    // Native windows.
    virtual WindowId foreground_window() = 0;
    virtual std::uint32_t window_process(WindowId window) = 0;  // 0 for none
    virtual std::uint32_t current_process() = 0;
    virtual bool is_window(WindowId window) = 0;
    virtual bool is_window_visible(WindowId window) = 0;
    virtual bool set_foreground(WindowId window) = 0;

    // Our windows by label. hide is scheduled on the main thread and not waited for.
    virtual bool window_exists(std::string_view label) = 0;
    virtual std::optional<WindowId> window_handle(std::string_view label) = 0;
    virtual void hide(std::string_view label) = 0;
    virtual base::Status emit_to(std::string_view label, std::string_view event,
                                 const std::string& payload) = 0;

    // The canvas input and the drawing-time hotkeys (the flag is stored before they are applied).
    virtual void prepare_canvas_input(bool ignore) = 0;
    virtual void set_canvas_hotkeys(bool enabled) = 0;
    virtual void switch_tool(const std::string& name) = 0;

    // The canvas over the show.
    virtual void hide_canvas() = 0;
    virtual void enter_canvas_fullscreen(WindowId show_window, const ContentRect& fallback,
                                         bool take_over) = 0;
    // Posts the canvas restore to the main thread; the error when it cannot be posted.
    virtual base::Status post_restore_canvas() = 0;

    // The controls windows.
    virtual base::Status open_controls(ControlsIdle& idle) = 0;
    virtual void cancel_controls_idle_timer(ControlsIdle& idle) = 0;
    virtual void release_idle_controls(ControlsIdle& idle) = 0;
    virtual void apply_controls_layout(std::string_view label, WindowId show_window,
                                       const ContentRect& fallback,
                                       const std::optional<ControlsLayout>& layout,
                                       const std::shared_ptr<PlacementSlot>& slot) = 0;

    // The capture of the page being left, for the show bound now.
    virtual base::Status turn_capture(BoundShow& show, const std::string& session_id,
                                      std::int32_t slide_id, std::uint64_t page_epoch,
                                      const std::string& document_id) = 0;
};

// ---- seams to work that lands with other parts of the program

inline constexpr char kCanvasOverShowMissing[] = "the canvas over the slide show is not available yet";
inline constexpr char kSlideCaptureMissing[] = "the slide capture is not available yet";

// Laying the canvas over the show, hiding it and putting it back. Until it is bound, the stand-in
// does nothing and says so once per operation at Warn.
class CanvasOverShow {
public:
    virtual ~CanvasOverShow() = default;
    virtual void hide_window(shell::App& app) = 0;
    virtual void enter_canvas_fullscreen(shell::App& app, WindowId show_window,
                                         const ContentRect& fallback, bool take_over) = 0;
    // Main thread.
    virtual void restore_canvas_window(shell::App& app) = 0;
};

// The capture of a page as it is turned. The stand-in answers kSlideCaptureMissing.
class TurnCapture {
public:
    virtual ~TurnCapture() = default;
    virtual base::Status turn_capture(shell::App& app, BoundShow& show,
                                      const std::string& session_id, std::int32_t slide_id,
                                      std::uint64_t page_epoch, const std::string& document_id) = 0;
};

// The app's seams; the stand-ins until bound. Read at each use, so a later binding is reached.
struct MonitorSeams {
    std::shared_ptr<CanvasOverShow> canvas;
    std::shared_ptr<TurnCapture> capture;
    // window::toolbar::switch_tool, through the toolbar service.
    std::function<void(shell::App&, const std::string& name)> switch_tool;
};
MonitorSeams monitor_seams(shell::App& app);
// Replaces the members that are set; the others stay.
void set_monitor_seams(shell::App& app, const MonitorSeams& seams);

// The running program's platform; the native window facts are the subclass's.
class AppMonitorPlatform : public MonitorPlatform {
public:
    explicit AppMonitorPlatform(shell::App& app) : app_(app) {}

    Instant now() override;
    bool window_exists(std::string_view label) override;
    std::optional<WindowId> window_handle(std::string_view label) override;
    void hide(std::string_view label) override;
    base::Status emit_to(std::string_view label, std::string_view event,
                         const std::string& payload) override;
    void prepare_canvas_input(bool ignore) override;
    void set_canvas_hotkeys(bool enabled) override;
    void switch_tool(const std::string& name) override;
    void hide_canvas() override;
    void enter_canvas_fullscreen(WindowId show_window, const ContentRect& fallback,
                                 bool take_over) override;
    base::Status post_restore_canvas() override;
    base::Status open_controls(ControlsIdle& idle) override;
    void cancel_controls_idle_timer(ControlsIdle& idle) override;
    void release_idle_controls(ControlsIdle& idle) override;
    void apply_controls_layout(std::string_view label, WindowId show_window,
                               const ContentRect& fallback,
                               const std::optional<ControlsLayout>& layout,
                               const std::shared_ptr<PlacementSlot>& slot) override;
    base::Status turn_capture(BoundShow& show, const std::string& session_id,
                              std::int32_t slide_id, std::uint64_t page_epoch,
                              const std::string& document_id) override;

protected:
    shell::App& app_;
};

}  // namespace tamberlo_desktop_lib::powerpoint
