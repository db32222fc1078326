/*
 * Builds an application in a temporary folder around a queue loop that the test drains by hand,
 * installs the commands and hands in fake ports. A page call goes through the application's own
 * invoke handler, and its answer returns through a promise that may be fulfilled on another
 * thread. Work queued for the main thread meanwhile runs inside wait(), so a test must keep to the
 * thread that built the harness.
 */
#pragma once
// An app with a hand-driven main loop, the fake ports, and a way to make page calls.

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/command/dispatcher.h"
#include "desktop/command/test_fakes.h"
#include "shell/app.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::command::testing {

struct Harness {
    // Declared before the fakes because their initialisers below take it; members are initialised
    // in the order they are declared.
    Journal journal;
    std::filesystem::path folder;
    std::unique_ptr<shell::App> app;
    std::shared_ptr<FakeOnboarding> onboarding = std::make_shared<FakeOnboarding>(journal);
    std::shared_ptr<FakeHotkeys> hotkeys = std::make_shared<FakeHotkeys>(journal);
    std::shared_ptr<FakeShellWindows> shell_windows = std::make_shared<FakeShellWindows>(journal);
    std::shared_ptr<FakeOverlay> overlay = std::make_shared<FakeOverlay>(journal);
    std::shared_ptr<FakeScreenshots> screenshots = std::make_shared<FakeScreenshots>(journal);
    std::shared_ptr<FakeToolbar> toolbar = std::make_shared<FakeToolbar>(journal);
    std::shared_ptr<FakeCursor> cursor = std::make_shared<FakeCursor>(journal);
    std::shared_ptr<FakeCursorPaths> cursor_paths = std::make_shared<FakeCursorPaths>();
    std::shared_ptr<FakeCursorPacks> packs = std::make_shared<FakeCursorPacks>(journal);
    std::shared_ptr<shell::StoreCollection> stores;

    explicit Harness(bool with_ports = true) {
        folder = std::filesystem::temp_directory_path() /
                 ("tamberlo-command-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder);
        app = std::make_unique<shell::App>(shell::Identity{"Tamberlo", "1.0.0", "test.tamberlo"},
                                           shell::Paths{folder / "roaming", folder / "local", folder / "res", folder},
                                           std::make_unique<shell::QueueLoop>());
        loop().drain();  // this thread is the main thread from now on
        stores = std::make_shared<shell::StoreCollection>(folder / "roaming");
        install(*app, stores);
        // With false the fakes still exist but none is handed to the application. The harness
        // keeps the concrete pointers, so a test can prepare and inspect a fake after it has been
        // set under its interface type.
        if (with_ports) {
            auto& p = ports(*app);
            p.set(std::shared_ptr<OnboardingPort>(onboarding));
            p.set(std::shared_ptr<HotkeyPort>(hotkeys));
            p.set(std::shared_ptr<ShellWindowsPort>(shell_windows));
            p.set(std::shared_ptr<OverlayPort>(overlay));
            p.set(std::shared_ptr<ScreenshotPort>(screenshots));
            p.set(std::shared_ptr<ToolbarPort>(toolbar));
            p.set(std::shared_ptr<CursorPort>(cursor));
            p.set(std::shared_ptr<CursorPathPort>(cursor_paths));
            p.set(std::shared_ptr<CursorPackPort>(packs));
        }
    }
    ~Harness() {
        // Members outlive this body, so without the reset the application would still exist while
        // its folders are being deleted.
        app.reset();
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing, which in a
        // destructor would end the program.
        std::filesystem::remove_all(folder, ec);
    }

    shell::QueueLoop& loop() { return static_cast<shell::QueueLoop&>(app->loop()); }

    // Sends one call and returns a future of its answer.
    std::future<base::Result<nlohmann::json>> send(std::string cmd, nlohmann::json payload,
                                                   std::string label = "settings") {
        // Shared, because the handler may answer after send() has returned; the callback's copy
        // keeps the promise alive until then. A second answer to one call would throw from
        // set_value.
        auto promise = std::make_shared<std::promise<base::Result<nlohmann::json>>>();
        auto future = promise->get_future();
        shell::InvokeRequest request{std::move(label), std::move(cmd), std::move(payload), std::nullopt};
        app->invoke_handler()(*app, std::move(request),
                              [promise](base::Result<nlohmann::json> r) { promise->set_value(std::move(r)); });
        return future;
    }

    // Waits for an answer, running the main loop meanwhile (bodies post window work to it).
    base::Result<nlohmann::json> wait(std::future<base::Result<nlohmann::json>>& future) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            loop().drain();
            if (std::chrono::steady_clock::now() > deadline) return base::fail("<no answer within 10 s>");
        }
        // get() empties the future, so one that has been answered can't be waited for again.
        return future.get();
    }

    base::Result<nlohmann::json> call(std::string cmd, nlohmann::json payload = nlohmann::json::object(),
                                      std::string label = "settings") {
        auto f = send(std::move(cmd), std::move(payload), std::move(label));
        return wait(f);
    }
};

// A success becomes text too, so comparing it with an expected message fails and shows the reply:
// an answer of true gives "<ok true>".
inline std::string error_of(const base::Result<nlohmann::json>& r) { return r ? "<ok " + r->dump() + ">" : r.error(); }

}  // namespace tamberlo_desktop_lib::command::testing
