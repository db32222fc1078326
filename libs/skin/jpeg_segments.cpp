#include "skin/jpeg_segments.h"

#include <array>
#include <cstddef>

namespace skin {

namespace {

constexpr std::string_view prefix = "skin image is a JPEG file with ";

std::optional<std::string> fault(std::string_view what) {
    return std::string(prefix) + std::string(what);
}

// Reads as the decoder does: a byte past the end is zero.
struct Reader {
    std::span<const std::uint8_t> b;
    std::size_t at = 0;
    std::uint32_t u8() { return at < b.size() ? b[at++] : (at++, 0u); }
    std::uint32_t u16() {
        const std::uint32_t hi = u8();
        return (hi << 8) | u8();
    }
    bool ended() const { return at >= b.size(); }
};

std::optional<std::string> huffman_tables(Reader& r, std::int64_t left) {
    while (left > 0) {
        const std::uint32_t q = r.u8();
        if ((q >> 4) > 1 || (q & 15) > 3)
            return fault("a broken Huffman table: class " + std::to_string(q >> 4) + ", id " +
                         std::to_string(q & 15));
        std::uint32_t codes = 0;
        for (int i = 0; i < 16; ++i) codes += r.u8();
        if (codes > 256)
            return fault("a broken Huffman table: its counts sum to " + std::to_string(codes) +
                         " codes, more than 256");
        for (std::uint32_t i = 0; i < codes; ++i) r.u8();
        left -= 17 + std::int64_t{codes};
    }
    return std::nullopt;
}

std::optional<std::string> quantisation_tables(Reader& r, std::int64_t left) {
    while (left > 0) {
        const std::uint32_t q = r.u8();
        if ((q >> 4) > 1 || (q & 15) > 3)
            return fault("a broken quantisation table: precision " + std::to_string(q >> 4) +
                         ", id " + std::to_string(q & 15));
        const int size = (q >> 4) ? 128 : 64;
        for (int i = 0; i < size; ++i) r.u8();
        left -= 1 + size;
    }
    return std::nullopt;
}

struct Frame {
    std::uint32_t components = 0;
    std::array<std::uint32_t, 4> ids{};
};

std::optional<std::string> frame_header(Reader& r, std::uint32_t length, Frame& frame) {
    r.u8();            // precision
    r.u16(), r.u16();  // height, width: the header check has them
    const std::uint32_t n = r.u8();
    if (n != 1 && n != 3 && n != 4)
        return fault("a frame of " + std::to_string(n) + " components; 1, 3 or 4 are read");
    if (length != 8 + 3 * n) return fault("a frame header of the wrong length");
    frame.components = n;
    for (std::uint32_t i = 0; i < n; ++i) {
        frame.ids[i] = r.u8();
        const std::uint32_t sampling = r.u8();
        const std::uint32_t h = sampling >> 4, v = sampling & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4)
            return fault("a component sampled " + std::to_string(h) + " x " + std::to_string(v) +
                         "; 1 to 4 each way are read");
        if (const std::uint32_t table = r.u8(); table > 3)
            return fault("a component using quantisation table " + std::to_string(table));
    }
    return std::nullopt;
}

std::optional<std::string> scan_header(Reader& r, std::uint32_t length, const Frame& frame) {
    if (frame.components == 0) return fault("a scan before its frame header");
    const std::uint32_t n = r.u8();
    if (n < 1 || n > 4 || n > frame.components)
        return fault("a scan of " + std::to_string(n) + " components in a frame of " +
                     std::to_string(frame.components));
    if (length != 6 + 2 * n) return fault("a scan header of the wrong length");
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t id = r.u8();
        bool known = false;
        for (std::uint32_t c = 0; c < frame.components; ++c) known = known || frame.ids[c] == id;
        if (!known) return fault("a scan of a component the frame does not have");
        const std::uint32_t tables = r.u8();
        if ((tables >> 4) > 3 || (tables & 15) > 3)
            return fault("a scan using a Huffman table past id 3");
    }
    const std::uint32_t start = r.u8(), end = r.u8(), approx = r.u8();
    if (start > 63 || end > 63 || start > end || (approx >> 4) > 13 || (approx & 15) > 13)
        return fault("a broken scan header");
    return std::nullopt;
}

// Past a scan's entropy-coded data to the next marker, as the decoder reads it: 0xFF then any fill
// bytes then 0x00 is a stuffed 0xFF, a restart marker is part of the data, anything else ends it.
void skip_scan_data(Reader& r) {
    const auto b = r.b;
    std::size_t i = r.at;
    while (i < b.size()) {
        if (b[i] != 0xFF) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < b.size() && b[j] == 0xFF) ++j;
        if (j >= b.size()) break;
        if (b[j] == 0x00 || (b[j] >= 0xD0 && b[j] <= 0xD7)) {
            i = j + 1;
            continue;
        }
        r.at = j - 1;  // the 0xFF right before the marker
        return;
    }
    r.at = b.size();
}

}  // namespace

std::optional<std::string> jpeg_table_fault(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return std::nullopt;  // not a JPEG
    Reader r{bytes, 2};
    Frame frame;
    while (!r.ended()) {
        if (r.u8() != 0xFF) {
            // Before its frame the decoder passes over bytes that are no marker (padding some
            // files have), so the walk does too; after it, they end the decode.
            if (frame.components == 0) continue;
            return std::nullopt;
        }
        std::uint32_t marker = r.u8();
        while (marker == 0xFF && !r.ended()) marker = r.u8();  // fill bytes
        if (marker == 0xD9) return std::nullopt;
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        const std::uint32_t length = r.u16();
        if (length < 2) return std::nullopt;
        const std::size_t next = r.at + length - 2;
        std::optional<std::string> why;
        const bool frame_marker =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (marker == 0xC4) {
            why = huffman_tables(r, std::int64_t{length} - 2);
        } else if (marker == 0xDB) {
            why = quantisation_tables(r, std::int64_t{length} - 2);
        } else if (frame_marker) {
            // The decoder reads the first frame header only.
            if (frame.components == 0) why = frame_header(r, length, frame);
        } else if (marker == 0xDA) {
            why = scan_header(r, length, frame);
        }
        // A fault that only the zeros past a cut make (a frame of no components) is the decoder's
        // to report: it reads the same zeros and checks those fields itself. Zeros never make a
        // table's fault, so one is always the data's own (counts too many before the cut).
        const bool table = marker == 0xC4 || marker == 0xDB;
        if (why) return table || r.at <= bytes.size() ? why : std::nullopt;
        if (next >= bytes.size()) return std::nullopt;  // cut inside this segment
        r.at = next;
        if (marker == 0xDA) skip_scan_data(r);
    }
    return std::nullopt;
}

}  // namespace skin
