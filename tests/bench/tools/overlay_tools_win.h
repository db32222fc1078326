#pragma once
// The spotlight, the magnifier and the screen zoom in a benchmark's own process, registered as the
// program has them, each with its toggle and the states a driver waits for.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace shell {
class App;
}

namespace bench {

struct OverlayTool {
    std::string name;
    std::function<void()> toggle;
    // Its window is up and has drawn a frame since the toggle that opened it.
    std::function<bool()> shown;
    // Its window and its slot are gone.
    std::function<bool()> gone;
    // Frames it has handed to its window so far.
    std::function<std::uint64_t()> frames;
};

// The zoom keeps its record in `store_dir`.
std::vector<OverlayTool> register_overlay_tools(shell::App& app,
                                                const std::filesystem::path& store_dir);

}  // namespace bench
