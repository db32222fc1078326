/*
 * Reads, checks, decodes and rewrites animated cursors held in memory as RIFF chunks.
 * read_top_level verifies the outer header, and read_chunks turns a byte range into chunk
 * positions that the other functions match by identifier; a second read_chunks call walks the
 * frames inside a "fram" list. Positions are offsets, so a chunk list goes only with the bytes it
 * was read from. has_visible_frame and decode_step run check_animation first and rely on what it
 * proves. rewrite_animation builds its output with open_chunk and finish_chunk pairs, closed
 * innermost first, and ends with repair_for_windows.
 */
#include "system_cursor/native_animation.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "system_cursor/cur_file.h"
#include "system_cursor/image.h"

namespace system_cursor::native_animation {

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void set_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
// An identifier that would run past the end counts as a mismatch, not an error. The array type
// takes a four-letter literal with its terminator, which is not compared.
bool is_id(std::span<const uint8_t> bytes, uint64_t pos, const char (&id)[5]) {
    return pos + 4 <= bytes.size() && std::memcmp(bytes.data() + pos, id, 4) == 0;
}
void put_id(std::vector<uint8_t>& out, const char (&id)[5]) { out.insert(out.end(), id, id + 4); }
// Writes an identifier and a size placeholder; returns the placeholder's position.
uint64_t open_chunk(std::vector<uint8_t>& out, const char (&id)[5]) {
    put_id(out, id);
    uint64_t pos = out.size();
    out.insert(out.end(), 4, 0);
    return pos;
}
// The chunk must come from a walk over these same bytes: read_chunks has proved its range, and
// nothing is checked again here.
std::span<const uint8_t> data_of(std::span<const uint8_t> bytes, const Chunk& c) {
    return bytes.subspan(c.data_pos, c.size);
}

// The smallest header that can be used: the last word read from it, the flags, occupies bytes 32
// to 35.
constexpr uint32_t kHeaderBytes = 36;
constexpr uint32_t kFlagIcon = 1;
constexpr uint32_t kFlagSequence = 2;

}  // namespace

// Checks each claimed size against what is left, then steps over the data and, after an odd size,
// a pad byte. An empty range gives an empty list; one bad chunk fails the whole walk, so no
// partial list comes back.
base::Result<std::vector<Chunk>> read_chunks(std::span<const uint8_t> bytes, uint64_t begin, uint64_t end) {
    std::vector<Chunk> chunks;
    if (end > bytes.size() || begin > end) return base::fail("Truncated Windows animation chunk");
    uint64_t pos = begin;
    while (pos < end) {
        const uint64_t left = end - pos;
        if (left < 8) return base::fail("Truncated Windows animation chunk");
        const uint64_t n = le32(bytes.data() + pos + 4);
        // Compared by subtraction, with left already at least 8, so a size near 2^32 cannot wrap
        // the test.
        if (n > left - 8) return base::fail("Truncated Windows animation chunk");
        chunks.push_back({pos, pos + 8, static_cast<uint32_t>(n)});
        // A missing pad byte after the last chunk is accepted.
        if (left - 8 - n <= n % 2) break;
        pos += 8 + n + n % 2;
    }
    return chunks;
}

// The size is what was appended after the four-byte field, without the pad: with the field at 4
// and 11 bytes in all, 11 - 4 - 4 = 3 is stored and one zero follows. Nested chunks must be closed
// from the inside out, because an inner pad counts toward the size of the chunk around it.
base::Status finish_chunk(std::vector<uint8_t>& out, uint64_t size_pos) {
    const uint64_t size = out.size() - size_pos - 4;
    if (size > UINT32_MAX) return base::fail("out of range integral type conversion attempted");
    set_le32(out.data() + size_pos, static_cast<uint32_t>(size));
    if (size % 2 != 0) out.push_back(0);
    return {};
}

base::Result<std::vector<Chunk>> read_top_level(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4 || !is_id(bytes, 0, "RIFF") || bytes.size() < 12 || !is_id(bytes, 8, "ACON")) {
        return base::fail("Invalid Windows animation");
    }
    const uint64_t body = le32(bytes.data() + 4);
    // The size counts the four bytes of "ACON", so 4 is an animation with no chunks.
    if (body < 4) return base::fail("Truncated Windows animation");
    // Some writers count the eight header bytes in the size, or round it up: Windows reads the
    // chunks up to the end of the file then, and so do we. A chunk cut short is still refused.
    return read_chunks(bytes, 12, std::min<uint64_t>(8 + body, bytes.size()));
}

// Takes each step's value from the "rate" chunk, or from the header where that chunk is absent or
// too short. Frames are not looked at. Headers under 36 bytes are passed over, and the last usable
// one counts.
base::Result<std::vector<uint32_t>> read_animation_timing(std::span<const uint8_t> bytes) {
    auto chunks = read_top_level(bytes);
    if (!chunks) return std::unexpected(chunks.error());
    uint32_t steps = 0, default_rate = 0;
    std::span<const uint8_t> rates;
    for (const Chunk& c : *chunks) {
        if (is_id(bytes, c.id_pos, "anih") && c.size >= kHeaderBytes) {
            steps = le32(bytes.data() + c.data_pos + 8);
            default_rate = le32(bytes.data() + c.data_pos + 28);
        } else if (is_id(bytes, c.id_pos, "rate")) {
            rates = data_of(bytes, c);
        }
    }
    // Also catches a file with no usable header, where steps is still 0, and bounds the reserve
    // below.
    if (steps < 1 || steps > kMaxSteps) return base::fail("Invalid Windows animation step count");
    std::vector<uint32_t> out;
    out.reserve(steps);
    for (uint64_t i = 0; i < steps; ++i) {
        // With 8 bytes of rates and 4 steps, steps 0 and 1 read their own word and steps 2 and 3
        // get the default.
        uint32_t v = 4 * i + 4 <= rates.size() ? le32(rates.data() + 4 * i) : default_rate;
        out.push_back(std::clamp<uint32_t>(v, 1, 600));
    }
    return out;
}

// Collects the chunks first and compares them with the header afterwards, since they may come in
// any order. decode_step depends on the result: a sequence in use has an entry for each step, and
// each entry is below the frame count.
base::Result<AnimationLayout> check_animation(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxCursorFileBytes) return base::fail("Windows animation file is too large");
    auto chunks = read_top_level(bytes);
    if (!chunks) return std::unexpected(chunks.error());
    const Chunk *header = nullptr, *rate = nullptr, *sequence = nullptr;
    uint32_t frame_lists = 0, icons = 0;
    for (const Chunk& c : *chunks) {
        // Points at the variable for this identifier, so one test below catches a repeat of any of
        // the three.
        const Chunk** slot = is_id(bytes, c.id_pos, "anih")   ? &header
                             : is_id(bytes, c.id_pos, "rate") ? &rate
                             : is_id(bytes, c.id_pos, "seq ") ? &sequence
                                                              : nullptr;
        if (slot) {
            if (*slot) return base::fail("Windows animation repeats a chunk");
            *slot = &c;
            continue;
        }
        if (!is_id(bytes, c.id_pos, "LIST") || c.size < 4 || !is_id(bytes, c.data_pos, "fram")) continue;
        if (++frame_lists > 1) return base::fail("Windows animation has more than one frame list");
        auto subs = read_chunks(bytes, c.data_pos + 4, c.data_pos + c.size);
        if (!subs) return std::unexpected(subs.error());
        for (const Chunk& s : *subs) {
            if (!is_id(bytes, s.id_pos, "icon")) continue;
            // Counted before the frame is read, so the work stops at the limit.
            if (++icons > kMaxFrames) return base::fail("Windows animation has more than 1024 frames");
            auto frame = read_cursor_directory(data_of(bytes, s));
            if (!frame) return base::fail("Invalid Windows animation frame: " + frame.error());
        }
    }
    if (!header || header->size < kHeaderBytes) return base::fail("Missing Windows animation header");
    const uint8_t* h = bytes.data() + header->data_pos;
    AnimationLayout layout{le32(h + 4), le32(h + 8), (le32(h + 32) & kFlagSequence) != 0};
    if (icons == 0) return base::fail("Windows animation has no frames");
    if (layout.frames != icons) return base::fail("Windows animation frame count does not match its frames");
    if (layout.steps < 1 || layout.steps > kMaxSteps) return base::fail("Invalid Windows animation step count");
    const uint64_t list_bytes = uint64_t{layout.steps} * 4;
    if (rate && rate->size < list_bytes) return base::fail("Windows animation rate list is shorter than its steps");
    // Without a "seq " chunk Windows plays the frames in order, whatever the flag says.
    if (!sequence) layout.sequenced = false;
    // When the flag is clear, a "seq " chunk that is present is ignored and its contents are not
    // checked.
    if (layout.sequenced) {
        if (sequence->size < list_bytes) return base::fail("Windows animation sequence is shorter than its steps");
        for (uint32_t i = 0; i < layout.steps; ++i) {
            if (le32(bytes.data() + sequence->data_pos + 4 * uint64_t{i}) >= layout.frames) {
                return base::fail("Windows animation sequence names a missing frame");
            }
        }
    } else if (layout.steps > layout.frames) {
        return base::fail("Windows animation has more steps than frames");
    }
    return layout;
}

// Goes through the frames in file order and stops at the first visible one. A frame that fails
// before then fails the call; frames after it are not decoded.
base::Result<bool> has_visible_frame(std::span<const uint8_t> bytes) {
    if (auto layout = check_animation(bytes); !layout) return std::unexpected(layout.error());
    auto chunks = read_top_level(bytes);
    if (!chunks) return std::unexpected(chunks.error());
    for (const Chunk& c : *chunks) {
        if (!is_id(bytes, c.id_pos, "LIST") || c.size < 4 || !is_id(bytes, c.data_pos, "fram")) continue;
        auto subs = read_chunks(bytes, c.data_pos + 4, c.data_pos + c.size);
        if (!subs) return std::unexpected(subs.error());
        for (const Chunk& s : *subs) {
            if (!is_id(bytes, s.id_pos, "icon")) continue;
            auto frame = check_cursor_file(data_of(bytes, s));
            if (!frame) return base::fail("Invalid Windows animation frame: " + frame.error());
            if (frame->visible) return true;
        }
    }
    return false;
}

base::Result<RgbaImage> decode_step(std::span<const uint8_t> bytes, uint32_t step, uint32_t side) {
    auto layout = check_animation(bytes);
    if (!layout) return std::unexpected(layout.error());
    if (step >= layout->steps)
        return base::fail("Windows animation has no step " + std::to_string(step));
    auto chunks = read_top_level(bytes);
    if (!chunks) return std::unexpected(chunks.error());
    uint32_t frame = step;
    std::vector<Chunk> icons;
    for (const Chunk& c : *chunks) {
        // In range because check_animation matched the sequence's length to the step count, and
        // step is below that count.
        if (layout->sequenced && is_id(bytes, c.id_pos, "seq "))
            frame = le32(bytes.data() + c.data_pos + 4 * uint64_t{step});
        if (!is_id(bytes, c.id_pos, "LIST") || c.size < 4 || !is_id(bytes, c.data_pos, "fram"))
            continue;
        auto subs = read_chunks(bytes, c.data_pos + 4, c.data_pos + c.size);
        if (!subs) return std::unexpected(subs.error());
        for (const Chunk& s : *subs)
            if (is_id(bytes, s.id_pos, "icon")) icons.push_back(s);
    }
    // Tested after the loop, as the sequence may come before or after the frames.
    if (frame >= icons.size())
        return base::fail("Windows animation sequence names a missing frame");
    const auto data = data_of(bytes, icons[frame]);
    auto directory = read_cursor_directory(data);
    if (!directory) return std::unexpected(directory.error());
    if (directory->entries.empty()) return base::fail("Cursor file has no images");
    const CursorFileEntry* pick = nullptr;
    for (const CursorFileEntry& e : directory->entries) {
        // For side 48 and widths 32, 64, 96, the 32 is taken first, 64 replaces it because it is
        // wide enough, and 96 loses for being wider than needed. For side 128 none fits, and each
        // wider one replaces the last, ending at 96. Equal widths keep the earlier entry.
        const bool fits = e.width >= side, pick_fits = pick && pick->width >= side;
        if (!pick || (fits && (!pick_fits || e.width < pick->width)) ||
            (!fits && !pick_fits && e.width > pick->width))
            pick = &e;
    }
    auto image = decode_cursor_image(data, *pick);
    if (!image) return std::unexpected(image.error());
    return resize_cursor_image(*image, side);
}

void repair_for_windows(std::vector<uint8_t>& bytes) {
    if (bytes.size() < 12 || !is_id(bytes, 0, "RIFF")) return;
    const uint64_t body = le32(bytes.data() + 4);
    // A 100-byte file that claims 100 gets 92; a size that is too small is left alone. The cast
    // loses nothing, because the new value is below one that was itself read from 32 bits.
    if (body >= 4 && body > bytes.size() - 8) set_le32(bytes.data() + 4, static_cast<uint32_t>(bytes.size() - 8));
    auto chunks = read_top_level(bytes);
    if (!chunks) return;
    const Chunk* header = nullptr;
    for (const Chunk& c : *chunks) {
        if (is_id(bytes, c.id_pos, "seq ")) return;
        if (!header && is_id(bytes, c.id_pos, "anih") && c.size >= kHeaderBytes) header = &c;
    }
    if (!header) return;
    uint8_t* flags = bytes.data() + header->data_pos + 32;
    set_le32(flags, le32(flags) & ~kFlagSequence);
}

// Fills two buffers: out, the new file, and templ, a small animation whose frame is swapped before
// each render_frame call. Frames go in file order, not sequence order, and the first failure ends
// the rewrite.
base::Result<std::vector<uint8_t>> rewrite_animation(std::span<const uint8_t> bytes, const FrameRenderer& render_frame) {
    auto chunks = read_top_level(bytes);
    if (!chunks) return std::unexpected(chunks.error());
    const Chunk* first_header = nullptr;
    for (const Chunk& c : *chunks) {
        // The first header decides, even if it is too short and a longer one follows.
        if (is_id(bytes, c.id_pos, "anih")) {
            first_header = &c;
            break;
        }
    }
    if (!first_header || first_header->size < kHeaderBytes) return base::fail("Missing Windows animation header");
    const auto original = data_of(bytes, *first_header);
    std::vector<uint8_t> rewritten(original.begin(), original.end());
    // Clears the four words at bytes 12 to 27; the frame and step counts before them and the
    // default rate at 28 are kept.
    std::fill(rewritten.begin() + 12, rewritten.begin() + 28, uint8_t{0});
    set_le32(rewritten.data() + 32, le32(rewritten.data() + 32) | kFlagIcon);

    // A one-frame animation around each frame, so that Windows renders it at the final size.
    std::vector<uint8_t> templ;
    const uint64_t templ_riff = open_chunk(templ, "RIFF");
    put_id(templ, "ACON");
    const uint64_t templ_header = open_chunk(templ, "anih");
    templ.insert(templ.end(), original.begin(), original.end());
    // templ_header is the position of the size field, so the header's data begins 4 bytes later.
    // Frame count and step count become 1, and the sequence flag goes because the template has no
    // "seq " chunk.
    set_le32(templ.data() + templ_header + 4 + 4, 1);
    set_le32(templ.data() + templ_header + 4 + 8, 1);
    set_le32(templ.data() + templ_header + 4 + 32, le32(templ.data() + templ_header + 4 + 32) & ~kFlagSequence);
    if (auto ok = finish_chunk(templ, templ_header); !ok) return std::unexpected(ok.error());
    const uint64_t templ_list = open_chunk(templ, "LIST");
    put_id(templ, "fram");
    const uint64_t templ_frames = templ.size();

    std::vector<uint8_t> out;
    const uint64_t riff = open_chunk(out, "RIFF");
    put_id(out, "ACON");
    for (const Chunk& c : *chunks) {
        if (is_id(bytes, c.id_pos, "anih")) {
            const uint64_t pos = open_chunk(out, "anih");
            out.insert(out.end(), rewritten.begin(), rewritten.end());
            if (auto ok = finish_chunk(out, pos); !ok) return std::unexpected(ok.error());
        } else if (is_id(bytes, c.id_pos, "LIST") && c.size >= 4 && is_id(bytes, c.data_pos, "fram")) {
            const uint64_t list = open_chunk(out, "LIST");
            put_id(out, "fram");
            auto subs = read_chunks(bytes, c.data_pos + 4, c.data_pos + c.size);
            if (!subs) return std::unexpected(subs.error());
            for (const Chunk& s : *subs) {
                if (!is_id(bytes, s.id_pos, "icon")) {
                    out.insert(out.end(), bytes.begin() + s.id_pos, bytes.begin() + s.data_pos + s.size);
                    // Written even if the source lacked it, as its last chunk may, since more can
                    // follow here.
                    if (s.size % 2) out.push_back(0);
                    continue;
                }
                // Drops the previous frame and its padding. The list and RIFF sizes are stale
                // until the finish_chunk calls below overwrite them.
                templ.resize(templ_frames);
                const uint64_t icon = open_chunk(templ, "icon");
                const auto frame = data_of(bytes, s);
                templ.insert(templ.end(), frame.begin(), frame.end());
                // Innermost first: the frame's pad must be in place before the list and then the
                // RIFF are measured.
                for (uint64_t pos : {icon, templ_list, templ_riff}) {
                    if (auto ok = finish_chunk(templ, pos); !ok) return std::unexpected(ok.error());
                }
                // The renderer gets a view of templ, which the next frame overwrites, so it must
                // copy what it wants to keep.
                auto resource = render_frame(templ);
                if (!resource) return std::unexpected(resource.error());
                const uint64_t pos = open_chunk(out, "icon");
                out.insert(out.end(), resource->begin(), resource->end());
                if (auto ok = finish_chunk(out, pos); !ok) return std::unexpected(ok.error());
            }
            if (auto ok = finish_chunk(out, list); !ok) return std::unexpected(ok.error());
        } else {
            out.insert(out.end(), bytes.begin() + c.id_pos, bytes.begin() + c.data_pos + c.size);
            if (c.size % 2) out.push_back(0);
        }
    }
    if (auto ok = finish_chunk(out, riff); !ok) return std::unexpected(ok.error());
    // The RIFF size is right by now, so this only clears a sequence flag carried over without a
    // "seq " chunk.
    repair_for_windows(out);
    return out;
}

}  // namespace system_cursor::native_animation
