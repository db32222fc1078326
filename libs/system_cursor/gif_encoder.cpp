/*
 * Turns RGBA frames into the bytes of a looping GIF. Each add_frame call reduces its frame to a
 * palette, maps the pixels to palette indices and appends a control block, a colour table and the
 * LZW-packed indices to one growing buffer. The first frame also writes the file header, so its
 * size becomes that of the logical screen. finish appends the closing byte and hands the buffer
 * over, and needs at least one frame before it.
 */
#include "system_cursor/gif_encoder.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace system_cursor {

namespace {

// Colours travel as 0xRRGGBB with alpha dropped, so a half-transparent pixel is treated like an
// opaque one. channel undoes the packing with 0 for red, 1 for green and 2 for blue:
// channel(0x102030, 1) is 0x20.
uint32_t pack(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }
int channel(uint32_t c, int i) { return int((c >> (16 - 8 * i)) & 0xFF); }

// Squared distance is enough because it is only compared. Its largest value, 3 * 255 * 255 =
// 195075, is far from overflowing.
uint32_t distance(uint32_t a, uint32_t b) {
    uint32_t d = 0;
    for (int i = 0; i < 3; ++i) {
        int e = channel(a, i) - channel(b, i);
        d += uint32_t(e * e);
    }
    return d;
}

// On a tie the lowest index wins, and an exact match ends the search early. An empty palette
// yields 0, which is not a valid index into it.
uint32_t nearest(const std::vector<uint32_t>& palette, uint32_t colour) {
    uint32_t best = 0, best_d = UINT32_MAX;
    for (uint32_t i = 0; i < palette.size(); ++i) {
        uint32_t d = distance(palette[i], colour);
        if (d < best_d) {
            best_d = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

struct Weighted {
    uint32_t colour;
    uint64_t count;
};

// Average of the box's colours weighted by pixel count. The box must not be empty, since n is the
// divisor.
uint32_t mean(std::span<const Weighted> box) {
    uint64_t sum[3] = {0, 0, 0}, n = 0;
    for (const Weighted& w : box) {
        for (int i = 0; i < 3; ++i) sum[i] += uint64_t(channel(w.colour, i)) * w.count;
        n += w.count;
    }
    uint32_t c = 0;
    // Adding n / 2 rounds to nearest: one pixel of 10 and one of 13 give (23 + 1) / 2 = 12.
    for (int i = 0; i < 3; ++i) c = c << 8 | uint32_t((sum[i] + n / 2) / n);
    return c;
}

}  // namespace

std::vector<uint32_t> quantise_palette(const RgbaImage& image, uint32_t max_colours) {
    std::unordered_map<uint32_t, uint64_t> histogram;
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        // Fully transparent pixels get no palette entry, so their hidden colour can't take a slot
        // from a visible one.
        if (image.pixels[i + 3] != 0) ++histogram[pack(&image.pixels[i])];
    }
    std::vector<Weighted> colours;
    for (auto [c, n] : histogram) colours.push_back({c, n});
    // The hash map's iteration order is unspecified. Sorting gives the palette an order that
    // depends on the image alone.
    std::sort(colours.begin(), colours.end(), [](auto& a, auto& b) { return a.colour < b.colour; });
    if (colours.size() <= max_colours || max_colours == 0) {
        std::vector<uint32_t> exact;
        for (auto& w : colours) exact.push_back(w.colour);
        if (max_colours == 0) exact.clear();
        return exact;
    }
    // Median cut: split the box with the widest channel range at its weighted median.
    struct Box {
        size_t begin, end;
    };
    // Boxes are half-open ranges of colours, which together cover the whole vector without
    // overlap. Sorting inside one box therefore leaves the others intact.
    std::vector<Box> boxes{{0, colours.size()}};
    while (boxes.size() < max_colours) {
        size_t pick = SIZE_MAX;
        int pick_range = 0, pick_channel = 0;
        for (size_t b = 0; b < boxes.size(); ++b) {
            // A single colour can't be split further.
            if (boxes[b].end - boxes[b].begin < 2) continue;
            for (int ch = 0; ch < 3; ++ch) {
                int lo = 255, hi = 0;
                for (size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
                    lo = std::min(lo, channel(colours[i].colour, ch));
                    hi = std::max(hi, channel(colours[i].colour, ch));
                }
                if (hi - lo > pick_range) {
                    pick_range = hi - lo;
                    pick = b;
                    pick_channel = ch;
                }
            }
        }
        if (pick == SIZE_MAX) break;
        Box box = boxes[pick];
        std::sort(colours.begin() + std::ptrdiff_t(box.begin), colours.begin() + std::ptrdiff_t(box.end),
                  [&](auto& a, auto& b) { return channel(a.colour, pick_channel) < channel(b.colour, pick_channel); });
        uint64_t total = 0;
        for (size_t i = box.begin; i < box.end; ++i) total += colours[i].count;
        uint64_t running = 0;
        size_t split = box.begin + 1;
        // Stops at the first colour where at least half the pixels are on the left. Counts 5, 1, 1
        // split after the first, as 5 * 2 >= 7. The bound end - 1 keeps one colour for the right
        // side: counts 1, 1, 6 split after the second. Neither half is ever empty, which mean
        // relies on.
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            running += colours[i].count;
            split = i + 1;
            if (running * 2 >= total) break;
        }
        boxes[pick] = {box.begin, split};
        boxes.push_back({split, box.end});
    }
    std::vector<uint32_t> palette;
    for (const Box& b : boxes) palette.push_back(mean(std::span(colours).subspan(b.begin, b.end - b.begin)));
    // k-means refinement: the slow, best setting; stops when no colour changes cluster.
    std::vector<uint32_t> assignment(colours.size(), UINT32_MAX);
    // Each round assigns colours to their nearest entry, then moves each entry to the mean of its
    // colours. Assignments start at UINT32_MAX, which no index equals, so the first round always
    // counts as changed. The cap of 32 bounds the time if the clusters don't settle sooner.
    for (int round = 0; round < 32; ++round) {
        bool changed = false;
        for (size_t i = 0; i < colours.size(); ++i) {
            uint32_t a = nearest(palette, colours[i].colour);
            changed = changed || a != assignment[i];
            assignment[i] = a;
        }
        if (!changed) break;
        // Slots 0 to 2 add up the weighted channels, slot 3 the pixel count.
        std::vector<std::array<uint64_t, 4>> sums(palette.size(), {0, 0, 0, 0});
        for (size_t i = 0; i < colours.size(); ++i) {
            auto& s = sums[assignment[i]];
            for (int ch = 0; ch < 3; ++ch) s[ch] += uint64_t(channel(colours[i].colour, ch)) * colours[i].count;
            s[3] += colours[i].count;
        }
        for (size_t p = 0; p < palette.size(); ++p) {
            // An entry that attracted no colour keeps its old value; averaging it would divide by
            // zero.
            if (sums[p][3] == 0) continue;
            uint32_t c = 0;
            for (int ch = 0; ch < 3; ++ch) c = c << 8 | uint32_t((sums[p][ch] + sums[p][3] / 2) / sums[p][3]);
            palette[p] = c;
        }
    }
    return palette;
}

namespace {

// GIF stores 16-bit numbers with the low byte first.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Variable-width LZW codes, packed least significant bit first into 255-byte sub-blocks.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<uint8_t>& out) : out_(out) {}
    // The code must fit in `bits`, or its upper bits would run into the next one. Writing 4 and
    // then 1 with 3 bits each gives 4 | 1 << 3 = 12, so the first code sits in the low bits. Fewer
    // than 8 bits are left over between calls, so the 64-bit buffer has ample room.
    void write(uint32_t code, uint32_t bits) {
        buffer_ |= uint64_t{code} << count_;
        count_ += bits;
        while (count_ >= 8) {
            byte(uint8_t(buffer_));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    // Pads the last byte with zero bits, writes the partly filled block and ends the data with a
    // zero length. An empty block is skipped because its zero length would itself be read as the
    // end.
    void flush() {
        if (count_ > 0) byte(uint8_t(buffer_));
        if (!block_.empty()) emit_block();
        out_.push_back(0);
    }

private:
    void byte(uint8_t b) {
        block_.push_back(b);
        if (block_.size() == 255) emit_block();
    }
    void emit_block() {
        out_.push_back(uint8_t(block_.size()));
        out_.insert(out_.end(), block_.begin(), block_.end());
        block_.clear();
    }
    std::vector<uint8_t>& out_;
    std::vector<uint8_t> block_;
    uint64_t buffer_ = 0;
    uint32_t count_ = 0;
};

// Needs at least one index, which add_frame ensures by refusing frames without pixels. `prefix` is
// the code for the longest run matched so far; when the next index doesn't extend it to a known
// run, the code is written and the longer run gets the next free code.
void lzw(std::vector<uint8_t>& out, const std::vector<uint8_t>& indices, uint32_t min_bits) {
    out.push_back(uint8_t(min_bits));
    CodeWriter writer(out);
    const uint32_t clear = 1u << min_bits, stop = clear + 1;
    std::unordered_map<uint32_t, uint32_t> table;
    uint32_t bits = min_bits + 1, next = clear + 2;
    writer.write(clear, bits);
    uint32_t prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        // Indices take 8 bits and codes at most 12, so each pair has its own key.
        const uint32_t key = prefix << 8 | indices[i];
        if (auto it = table.find(key); it != table.end()) {
            prefix = it->second;
            continue;
        }
        writer.write(prefix, bits);
        table.emplace(key, next);
        // Widens only once code 1 << bits has been assigned, not one entry earlier, because a
        // decoder adds each entry one code later than this loop does.
        if (next == (1u << bits) && bits < 12) ++bits;
        if (++next == 4096) {
            // The table is full: start over so it keeps adapting.
            writer.write(clear, bits);
            // The clear code still goes out at the old width. Only after it do both sides fall
            // back to the starting width and an empty table.
            table.clear();
            bits = min_bits + 1;
            next = clear + 2;
        }
        prefix = indices[i];
    }
    writer.write(prefix, bits);
    writer.write(stop, bits);
    writer.flush();
}

}  // namespace

// All checks come before the first write, so a refused frame leaves the buffer as it was.
base::Status GifEncoder::add_frame(const RgbaImage& frame, uint16_t delay) {
    if (frame.width > 65535 || frame.height > 65535) return base::fail("GIF frame is larger than 65535 px");
    // The product is taken in 64 bits, since width * height * 4 can exceed 32 bits within the
    // allowed sizes.
    if (frame.width == 0 || frame.height == 0 || frame.pixels.size() != uint64_t{frame.width} * frame.height * 4) {
        return base::fail("GIF frame has no pixels");
    }
    if (frames_ == 0) {
        const char header[] = "GIF89a";
        // Six bytes, leaving out the string's terminating zero.
        out_.insert(out_.end(), header, header + 6);
        put16(out_, frame.width);
        put16(out_, frame.height);
        out_.insert(out_.end(), {0x00, 0x00, 0x00});  // no global colour table
        const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00};
        out_.insert(out_.end(), loop, loop + sizeof loop);
    }
    bool transparent = false;
    for (size_t i = 3; i < frame.pixels.size(); i += 4) transparent = transparent || frame.pixels[i] == 0;
    // One of the 256 indices is held back when the frame needs a transparent one. Five colours
    // plus transparency make 6 entries, which round up to a table of 8, so table_bits is 3.
    std::vector<uint32_t> palette = quantise_palette(frame, transparent ? 255 : 256);
    const uint32_t key = uint32_t(palette.size());  // the transparent index follows the colours
    const uint32_t entries = key + (transparent ? 1 : 0);
    uint32_t table_bits = 1;
    while ((1u << table_bits) < entries) ++table_bits;

    std::vector<uint8_t> indices(uint64_t{frame.width} * frame.height);
    std::unordered_map<uint32_t, uint8_t> cache;
    for (size_t p = 0; p < indices.size(); ++p) {
        const uint8_t* px = &frame.pixels[p * 4];
        if (px[3] == 0) {
            indices[p] = uint8_t(key);
            continue;
        }
        const uint32_t c = pack(px);
        auto it = cache.find(c);
        // nearest scans the whole palette, so its answer is remembered for each distinct colour.
        if (it == cache.end()) it = cache.emplace(c, uint8_t(nearest(palette, c))).first;
        indices[p] = it->second;
    }

    // Graphic control: disposal 2, transparency flag, delay, transparent index.
    out_.insert(out_.end(), {0x21, 0xF9, 0x04, uint8_t(2 << 2 | (transparent ? 1 : 0))});
    put16(out_, delay);
    out_.push_back(transparent ? uint8_t(key) : 0);
    out_.push_back(0);
    out_.push_back(0x2C);
    put16(out_, 0);
    put16(out_, 0);
    put16(out_, frame.width);
    put16(out_, frame.height);
    // The size field holds table_bits - 1, from which a decoder reads 2^(field + 1) entries.
    out_.push_back(uint8_t(0x80 | (table_bits - 1)));
    // The table must be written at its full power-of-two length, so the transparent slot and
    // unused ones are filled with black.
    for (uint32_t i = 0; i < (1u << table_bits); ++i) {
        uint32_t c = i < palette.size() ? palette[i] : 0;
        out_.insert(out_.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
    // GIF allows no LZW minimum code size below 2, even for a two-entry table.
    lzw(out_, indices, std::max<uint32_t>(2, table_bits));
    ++frames_;
    return {};
}

base::Result<std::vector<uint8_t>> GifEncoder::finish() {
    if (frames_ == 0) return base::fail("GIF has no frames");
    out_.push_back(0x3B);
    // With the count back at 0, a second finish fails instead of returning an emptied buffer.
    frames_ = 0;
    return std::move(out_);
}

}  // namespace system_cursor
