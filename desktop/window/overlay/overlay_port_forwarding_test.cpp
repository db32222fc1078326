// The forwarding overlay port: what a tool's port does not answer itself goes to the port
// registered before it, and without one each call says that the overlay tools are missing.

#include "desktop/window/overlay/overlay_port_forwarding.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/log.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::window {
namespace {

// The port registered first: it answers two commands itself and has nothing beneath it.
class FirstPort final : public ForwardingOverlayPort {
public:
    explicit FirstPort(std::vector<std::string>& calls) : ForwardingOverlayPort(nullptr, "first"), calls_(calls) {}
    Status open_magnifier_window(App&) override {
        calls_.push_back("magnifier");
        return {};
    }
    void set_spotlight_size(float size) override { calls_.push_back("size " + std::to_string(int(size))); }

private:
    std::vector<std::string>& calls_;
};

// A tool's port over it, answering one command of its own.
class ToolPort final : public ForwardingOverlayPort {
public:
    ToolPort(std::shared_ptr<command::OverlayPort> inner, std::vector<std::string>& calls)
        : ForwardingOverlayPort(std::move(inner), "tool"), calls_(calls) {}
    Status open_countdown_window(App&) override {
        calls_.push_back("countdown");
        return {};
    }

private:
    std::vector<std::string>& calls_;
};

TEST(ForwardingOverlayPort, PassesWhatItDoesNotAnswerDownAndTheBottomSaysWhatIsMissing) {
    shell::App app{{"Tamberlo", "2.5.5", "com.dervaniapp.desktop"}, {}, std::make_unique<shell::QueueLoop>()};
    base::log::Capture log;
    std::vector<std::string> calls;
    ToolPort port(std::make_shared<FirstPort>(calls), calls);

    EXPECT_TRUE(port.open_countdown_window(app));
    EXPECT_TRUE(port.open_magnifier_window(app));
    port.set_spotlight_size(240);
    EXPECT_EQ(calls, (std::vector<std::string>{"countdown", "magnifier", "size 240"}));

    // Answered by no port: the bottom one's answer or log line.
    EXPECT_EQ(port.close_magnifier_window(app).error(), command::kOverlayMissing);
    EXPECT_EQ(port.open_whiteboard_window(app).error(), command::kOverlayMissing);
    EXPECT_FALSE(port.screenzoom_canvas_state(app));
    port.set_spotlight_opacity(40);
    EXPECT_TRUE(log.contains("not available yet: overlay set_spotlight_opacity"));
    EXPECT_TRUE(log.contains("not available yet: overlay screenzoom_canvas_state"));
    EXPECT_EQ(calls.size(), 3u);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window
