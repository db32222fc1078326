#pragma once
// The values that travel over the cursor pipe between the main program and the overlay programs.
// Both sides build from these definitions; the byte form is in wire.h.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/result.h"
#include "cursor_protocol/skin_data.h"

namespace cursor_protocol {

// The payload of a NativeSkin message.
struct NativeSkinRequest {
    struct Skin {
        std::optional<SkinData> skin;
        friend bool operator==(const Skin&, const Skin&) = default;
    };
    struct Size {
        double size = 0.0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    // The alternative's position is its index on the wire.
    using Variant = std::variant<Skin, Size>;
    Variant value;

    template <class T>
    requires std::constructible_from<Variant, T&&> NativeSkinRequest(T&& alternative)
        : value(std::forward<T>(alternative)) {}

    friend bool operator==(const NativeSkinRequest&, const NativeSkinRequest&) = default;
};

// One message from the main program to an overlay program.
struct Action {
    struct Init {
        std::optional<SkinData> skin;
        double size = 0.0;
        double opacity = 0.0;
        std::string position;
        bool always_visible = false;
        bool three_tap = false;
        bool system_cursor_visible = false;
        bool click_effect = false;
        bool native_cursor_mode = false;
        friend bool operator==(const Init&, const Init&) = default;
    };
    struct ChangeSkin {
        std::optional<SkinData> skin;
        friend bool operator==(const ChangeSkin&, const ChangeSkin&) = default;
    };
    struct ChangeSize {
        double size = 0.0;
        friend bool operator==(const ChangeSize&, const ChangeSize&) = default;
    };
    struct SetOpacity {
        double opacity = 0.0;
        friend bool operator==(const SetOpacity&, const SetOpacity&) = default;
    };
    struct SetPosition {
        std::string position;
        friend bool operator==(const SetPosition&, const SetPosition&) = default;
    };
    struct SetAlwaysVisible {
        bool visible = false;
        friend bool operator==(const SetAlwaysVisible&, const SetAlwaysVisible&) = default;
    };
    struct SetThreeTap {
        bool enabled = false;
        friend bool operator==(const SetThreeTap&, const SetThreeTap&) = default;
    };
    struct SetSystemCursorVisible {
        bool visible = false;
        friend bool operator==(const SetSystemCursorVisible&,
                               const SetSystemCursorVisible&) = default;
    };
    struct SetContentProtected {
        bool enabled = false;
        friend bool operator==(const SetContentProtected&, const SetContentProtected&) = default;
    };
    struct SetClickEffect {
        bool enabled = false;
        friend bool operator==(const SetClickEffect&, const SetClickEffect&) = default;
    };
    struct ToggleVisible {
        friend bool operator==(const ToggleVisible&, const ToggleVisible&) = default;
    };
    struct ChangeNativeCursorMode {
        bool native = false;
        std::optional<SkinData> skin;
        double size = 0.0;
        friend bool operator==(const ChangeNativeCursorMode&,
                               const ChangeNativeCursorMode&) = default;
    };
    struct NativeSkin {
        std::uint64_t id = 0;
        NativeSkinRequest request = NativeSkinRequest::Size{};
        friend bool operator==(const NativeSkin&, const NativeSkin&) = default;
    };

    // The alternative's position is its index on the wire: keep this order.
    using Variant =
        std::variant<Init, ChangeSkin, ChangeSize, SetOpacity, SetPosition, SetAlwaysVisible,
                     SetThreeTap, SetSystemCursorVisible, SetContentProtected, SetClickEffect,
                     ToggleVisible, ChangeNativeCursorMode, NativeSkin>;
    Variant value;

    template <class T>
    requires std::constructible_from<Variant, T&&> Action(T&& alternative)
        : value(std::forward<T>(alternative)) {}

    std::size_t index() const { return value.index(); }

    friend bool operator==(const Action&, const Action&) = default;
};

inline constexpr std::uint32_t kActionVariants = std::variant_size_v<Action::Variant>;
static_assert(kActionVariants == 13);

// The overlay program's answer to one NativeSkin message, carrying that message's id.
struct NativeSkinResult {
    std::uint64_t id = 0;
    base::Status result;  // the failure's text is shown to the user

    friend bool operator==(const NativeSkinResult&, const NativeSkinResult&) = default;
};

}  // namespace cursor_protocol
