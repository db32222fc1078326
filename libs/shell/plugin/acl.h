#pragma once
// The access table of plug-in commands: which window label may call which plug-in command. It is
// fixed at build time; application commands are not in it.

#include <span>
#include <string_view>

namespace shell::plugin {

struct CapabilitySet {
    std::string_view id;
    std::span<const std::string_view> labels;    // exact window labels
    std::span<const std::string_view> commands;  // full names, "plugin:<key>|<command>"
};

std::span<const CapabilitySet> capability_sets();

// True when a set grants the command to the label (exact, case-sensitive).
bool allowed(std::string_view label, std::string_view full_name);

}  // namespace shell::plugin
