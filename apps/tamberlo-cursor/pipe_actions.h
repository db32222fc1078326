#pragma once
// What the pipe client does with each message: decode it, log it, write it into the shared cells,
// and for a native-skin request park it for the tick and wait for the outcome. Portable: the
// Windows side (pipe_client_win.cpp) only moves bytes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "cells.h"
#include "cursor_protocol/timing.h"
#include "cursor_protocol/types.h"
#include "cursor_protocol/wire.h"
#include "program.h"

namespace tamberlo_cursor {

// The overlay answers a native-skin request before the main program gives up on it, so both sides
// agree about a timeout (cursor_protocol/timing.h).
inline constexpr auto kNativeSkinWait = cursor_protocol::kOverlayNativeSkinWait;
inline constexpr const char* kNativeSkinTimedOut = cursor_protocol::kNativeSkinTimedOut;

struct PipeContext {
    Cells cells;
    ProgramIdentity identity = kCursorProgram;
    std::function<void(bool)> set_content_protected;  // the overlay window's display affinity
    Clock::duration native_wait = kNativeSkinWait;
    std::function<void()> on_message;  // after each message is applied (wakes a quiet event loop)
};

struct MessageOutcome {
    bool end = false;                             // the conversation is over
    std::optional<cursor_protocol::Bytes> reply;  // to write back as one message
};

// One message as ReadFile returned it.
MessageOutcome handle_message(PipeContext& context, std::span<const std::uint8_t> message);

// Carries out one decoded action; the reply bytes for a native-skin request.
std::optional<cursor_protocol::Bytes> apply_action(PipeContext& context, cursor_protocol::Action action);

}  // namespace tamberlo_cursor
