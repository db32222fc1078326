#pragma once
// The tutorial's try-out records, as page calls carry them; apart from records.h because a
// try-out's style is any JSON value.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tamberlo_desktop_lib::command {

struct TrialRequest {
    std::uint64_t session_id = 0;
    std::uint64_t request_id = 0;
    std::string tool;
    std::optional<std::string> geo;
    std::optional<std::string> background;
    nlohmann::json style;  // any value; null when none
    bool operator==(const TrialRequest&) const = default;
};

struct GuideState {
    std::uint64_t session_id = 0;
    std::optional<TrialRequest> trial;
    bool operator==(const GuideState&) const = default;
};

}  // namespace tamberlo_desktop_lib::command
