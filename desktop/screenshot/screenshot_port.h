#pragma once
// The page commands' way to screenshots: the command layer's ScreenshotPort over a save's Deps.

#include <memory>

#include "desktop/command/ports.h"
#include "desktop/screenshot/screenshot.h"

namespace shell {
class App;
class StoreCollection;
}  // namespace shell

namespace tamberlo_desktop_lib::screenshot {

class ScreenshotService final : public command::ScreenshotPort {
public:
    explicit ScreenshotService(Deps deps) : deps_(std::move(deps)) {}
    base::Result<std::filesystem::path> screenshot_directory(shell::App&) override {
        return save_directory(deps_);
    }
    base::Status screenshot_save(shell::App&) override { return save_screenshot(deps_); }
    base::Result<std::optional<std::string>> screenshot_choose_directory(
        shell::App&, const command::Caller& caller) override {
        return choose_directory_job(deps_, caller.label);
    }

private:
    const Deps deps_;
};

// The program's wiring: the system's screen, Desktop, capture, toast, notifications and folder
// picker, registered with the command layer (Windows).
void use_screenshot_port(shell::App& app, std::shared_ptr<shell::StoreCollection> stores);

}  // namespace tamberlo_desktop_lib::screenshot
