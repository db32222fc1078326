#pragma once
// The byte form of the cursor pipe messages. One pipe message holds exactly one encoded value: no
// header, no version, no length prefix. Little-endian numbers, nothing aligned or padded:
//   u32 / u64 / f64   4 / 8 / 8 bytes (f64 as its IEEE 754 binary64 bits)
//   bool              1 byte, 0 or 1
//   text              u64 byte length, then the UTF-8 bytes, no terminator
//   optional          1 tag byte, 0 absent or 1 present followed by the value
//   map               u64 entry count, then key and value per entry in ascending key order
//   record            its fields in declaration order
//   enumeration       u32 variant index, then that variant's fields

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "cursor_protocol/types.h"

namespace cursor_protocol {

using Bytes = std::vector<std::uint8_t>;

// Equal to the pipe's buffers and the overlay program's read buffer, so a message always arrives
// whole in one read.
inline constexpr std::size_t kPipeCapacity = 65536;

// Exact encoded lengths.
std::size_t skin_data_size(const std::optional<SkinData>& skin);
std::size_t cursor_message_size(const Action& action);

// The action's bytes, built in one allocation of exactly cursor_message_size(action).
Bytes encode_action_bytes(const Action& action);

// What the pipe writer sends: the action's bytes, or a refusal made before anything is allocated
// when the message is longer than kPipeCapacity ("Cursor message exceeds pipe capacity"), or when
// a text is not UTF-8 (the overlay program would refuse the message and end the conversation).
base::Result<Bytes> encode_pipe_message(const Action& action);

// Reads one action from the start of one message; bytes after it are ignored. The error text is
// the one the overlay program logs. Lengths and counts read from the message never size an
// allocation before the bytes they announce are there.
base::Result<Action> decode_action(std::span<const std::uint8_t> message);

// The overlay program's answer: exactly 12 bytes for success, 20 + the text's length for failure.
Bytes encode_native_skin_result(const NativeSkinResult& result);

// Reads the answer with the same rules and texts as decode_action; bytes after it are ignored.
base::Result<NativeSkinResult> decode_native_skin_result(std::span<const std::uint8_t> message);

}  // namespace cursor_protocol
