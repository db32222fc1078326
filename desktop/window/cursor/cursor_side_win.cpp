/*
 * Brings up the Windows side of the cursor overlay in three steps that depend on their order:
 * start_pipe_server reads cursor.json and spawns the pipe thread, wait_pipe_ready learns whether
 * the pipe exists, and start_overlay_program launches the overlay only if it does. The start-up
 * settings become the pipe's first message, apart from topcursor, which goes to the launcher. The
 * steps, the pipe thread and the launch callback share three objects: the action queue, the ready
 * signal and the holder of the process id expected as the pipe's client.
 */
#include "desktop/window/cursor/cursor_side_win.h"

#include <objbase.h>

#include "base/log.h"
#include "base/utf.h"
#include "cursor_protocol/pipe_name.h"
#include "desktop/command/ports.h"
#include "desktop/window/cursor/cursor.h"
#include "desktop/window/cursor/cursor_paths.h"
#include "desktop/window/cursor/cursor_port.h"
#include "desktop/window/cursor/pipe_win.h"
#include "shell/app.h"
#include "shell/store.h"
#include "shell/thread.h"

namespace tamberlo_desktop_lib::window::cursor {
namespace {

// The shell may hand the start to COM objects, so the launch thread gets an apartment of its own.
std::expected<std::uint32_t, std::uint32_t> shell_start_in_apartment(const std::string& path) {
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    auto started = shell_start_program(path);
    // Success includes S_FALSE, given when the thread already had this apartment, and that too
    // needs its matching CoUninitialize. A failure such as RPC_E_CHANGED_MODE must not be matched
    // by one.
    if (SUCCEEDED(init)) ::CoUninitialize();
    return started;
}

class WindowsCursorSide final : public services::CursorSide {
public:
    WindowsCursorSide(std::shared_ptr<shell::StoreCollection> stores, CursorSideOptions options)
        : stores_(std::move(stores)), options_(std::move(options)) {
        // Only empty members get a default here, so a name or function given by the caller stands.
        if (options_.pipe_name.empty()) options_.pipe_name = cursor_protocol::current_cursor_pipe_name();
        if (!options_.starter.path_of) options_.starter.path_of = sibling_exe_path;
        if (!options_.starter.start) options_.starter.start = start_program;
        if (!options_.starter.start_ui_access) options_.starter.start_ui_access = shell_start_in_apartment;
        if (!options_.server.restore_system_cursors) options_.server.restore_system_cursors = restore_system_cursors;
        // Set whatever the caller passed: the pipe server must look at the same object that the
        // launch callback fills in, or the overlay's process id would not reach it.
        options_.server.expected = expected_;
    }

    void start_pipe_server(shell::App& app) override {
        // A previous run's overlay may have died with the pointer replaced or hidden.
        options_.server.restore_system_cursors();

        std::shared_ptr<shell::Store> store;
        if (auto opened = stores_->open("cursor.json")) {
            store = *opened;
        } else {
            base::log::warn(kTarget, "cursor.json unavailable, using the default skin settings: " + opened.error());
        }
        // Without a store each key reads as absent, so the defaults apply and native cursor mode
        // stays off.
        StartupSettings settings = read_startup_settings([&](std::string_view key) -> std::optional<nlohmann::json> {
            if (!store) return std::nullopt;
            return store->get(key);
        });
        // Kept until start_overlay_program, since the first pipe message does not carry it.
        topcursor_ = settings.topcursor;

        auto& state = app.manage<CursorState>(queue_, settings.always_visible, options_.native_skin_timeout);
        register_cursor_port(app, state);

        if (settings.native_cursor_mode && store) {
            SkinResolver resolver = options_.resolver;
            if (!resolver) {
                // The port is looked up when the resolver runs, not when it is built. Holding app
                // by reference is enough, because the resolver is called before this method
                // returns.
                resolver = [&app](const std::optional<SkinData>& skin) -> base::Result<std::optional<SkinData>> {
                    auto packs = command::ports(app).cursor_packs();
                    if (!packs) return std::unexpected(std::string(kCatalogMissing));
                    return packs->resolve_builtin_skin(app, skin);
                };
            }
            settings.skin = resolve_startup_skin(*store, settings.skin, resolver);
        }
        // Runs after the catalog step and in both modes, so a skin that the catalog put in place
        // passes through here too.
        settings.skin = allowed_stored_skin(app, std::move(settings.skin));

        // The thread gets copies and shared pointers, not a pointer to this object. The first
        // message is built at this point, so the skin must have its final value by now.
        auto spawned = shell::spawn_thread(
            "cursor-pipe", 0,
            [ready = ready_, queue = queue_, init = init_action(settings), options = options_.server,
             name = options_.pipe_name]() mutable {
                WinPipeEndpoint pipe(name);
                cursor_pipe_server(pipe, *ready, queue, std::move(init), options);
            });
        if (!spawned) {
            base::log::error(kTarget, "failed to spawn thread: " + spawned.error());
            // No thread will take from the queue, so later pushes must fail with kClosedChannel
            // instead of piling up. The false is the answer for wait_pipe_ready.
            queue_->close_receiver();
            ready_->give(false);
        }
    }

    // Must run before start_overlay_program: pipe_created_ starts false and is filled in only
    // here, so without this call no overlay is launched.
    bool wait_pipe_ready(std::chrono::milliseconds timeout) override {
        return ready_->wait(timeout, pipe_created_);
    }

    void start_overlay_program(shell::App&) override {
        if (!pipe_created_) {
            // Nothing legitimate to connect to, and a name held by another process must not
            // receive our overlay program.
            base::log::error(kTarget, "The cursor pipe does not exist; no cursor overlay program is started");
            expected_->set_none();
            return;
        }
        // The flag is set before the outcome is known, so a second call neither starts a second
        // overlay nor retries a failed launch.
        if (launched_) return;
        launched_ = true;
        // Creating the process takes a while under load; the rest of start-up need not wait for
        // it. The pipe server waits for the id before it accepts a client, and settings sent
        // meanwhile stay queued for it.
        launch_overlay_program_beside(topcursor_, options_.starter,
                                      [expected = expected_, queue = queue_](std::optional<std::uint32_t> pid) {
                                          if (pid) {
                                              expected->set(*pid);
                                          } else {
                                              // Both calls are needed: the first settles the id
                                              // the pipe server waits for, the second drops the
                                              // queued items and makes later pushes fail with
                                              // kOverlayGone.
                                              expected->set_none();
                                              queue->set_link(Link::Gone);
                                          }
                                      });
    }

private:
    std::shared_ptr<shell::StoreCollection> stores_;
    CursorSideOptions options_;
    std::shared_ptr<ActionQueue> queue_ = std::make_shared<ActionQueue>();
    std::shared_ptr<ReadySignal> ready_ = std::make_shared<ReadySignal>();
    std::shared_ptr<ExpectedClient> expected_ = std::make_shared<ExpectedClient>();
    bool topcursor_ = true;
    bool pipe_created_ = false;
    bool launched_ = false;
};

}  // namespace

std::shared_ptr<services::CursorSide> make_cursor_side(std::shared_ptr<shell::StoreCollection> stores,
                                                       CursorSideOptions options) {
    return std::make_shared<WindowsCursorSide>(std::move(stores), std::move(options));
}

void use_cursor_services(shell::App& app, services::Services& services,
                         std::shared_ptr<shell::StoreCollection> stores) {
    services.cursor = make_cursor_side(std::move(stores));
    use_cursor_path_port(app);
}

}  // namespace tamberlo_desktop_lib::window::cursor
