#pragma once
// The canvas's popup look as plain bit arithmetic, shared by the frame guard and every show.

#include <cstdint>

namespace tamberlo_desktop_lib::window::canvas {

// The frame guard's window-subclass id: "CANV", most significant byte first.
inline constexpr std::uintptr_t kFrameGuardId = 0x43414E56;

// Caption, border, system menu, sizing frame and the boxes cleared; WS_POPUP set.
inline constexpr std::uint32_t kStyleKeep = 0x7F30FFFF;
inline constexpr std::uint32_t kStylePopup = 0x80000000;
// Dialog-modal frame and the three edges cleared; WS_EX_LAYERED and WS_EX_TOOLWINDOW set.
inline constexpr std::uint32_t kExStyleDrop = 0xA0381;
inline constexpr std::uint32_t kExStyleAdd = 0x80080;

constexpr std::uint32_t popup_style(std::uint32_t style) { return (style & kStyleKeep) | kStylePopup; }
constexpr std::uint32_t popup_ex_style(std::uint32_t ex_style) { return (ex_style & ~kExStyleDrop) | kExStyleAdd; }

// SetWindowPos flags: frame changed without size, move, z-order or activation; shown or hidden
// without size or move.
inline constexpr unsigned kFrameChangedFlags = 0x37;
inline constexpr unsigned kShowFlags = 0x43;
inline constexpr unsigned kHideFlags = 0x83;

}  // namespace tamberlo_desktop_lib::window::canvas
