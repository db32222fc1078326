// The decode check's private copy of the stb decoders: static functions only, so it cannot clash
// with another copy in the same program, and every allocation charged to a per-call budget so that
// a small compressed file cannot make it allocate without bound.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "skin/image_check.h"
#include "skin/jpeg_segments.h"

namespace skin::detail {
namespace {

// Counts the bytes a decode holds at the moment, not the total it has ever asked for. The 16-byte
// block headers are not counted, and exceeded stays true once a request has been refused.
struct Budget {
    uint64_t limit = 0;
    uint64_t used = 0;
    bool exceeded = false;
};
// One pointer per thread, so decodes on different threads charge separate budgets. While it is
// null, allocations still carry their header but are not limited.
thread_local Budget* active = nullptr;
constexpr size_t header = 16;  // each block carries its size in front

// Replaces old_size by new_size in the running total; a refusal leaves the total as it was. With
// limit 100 and used 60, growing a block from 50 to 80 leaves 10 + 80 = 90 and passes; growing it
// to 95 is refused.
bool charge(uint64_t old_size, uint64_t new_size) {
    if (active == nullptr) return true;
    const uint64_t used = active->used - old_size;
    // Testing new_size against the limit first keeps the subtraction after it from wrapping below
    // zero.
    if (new_size > active->limit || used > active->limit - new_size) {
        active->exceeded = true;
        return false;
    }
    active->used = used + new_size;
    return true;
}

void* budget_malloc(size_t size) {
    if (size > SIZE_MAX - header || !charge(0, size)) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::malloc(size + header));
    if (raw == nullptr) {
        // The charge came before the allocation, so it is given back when malloc fails.
        charge(size, 0);
        return nullptr;
    }
    std::memcpy(raw, &size, sizeof size);
    return raw + header;
}

// As with plain realloc, a null return leaves the old block valid, with its stored size and its
// charge unchanged.
void* budget_realloc(void* block, size_t size) {
    if (block == nullptr) return budget_malloc(size);
    auto* raw = static_cast<unsigned char*>(block) - header;
    size_t old_size;
    std::memcpy(&old_size, raw, sizeof old_size);
    if (size > SIZE_MAX - header || !charge(old_size, size)) return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(raw, size + header));
    if (grown == nullptr) {
        charge(size, old_size);
        return nullptr;
    }
    // realloc carried the old header along; the stored size must match the new charge, or a later
    // free would give back the wrong amount.
    std::memcpy(grown, &size, sizeof size);
    return grown + header;
}

void budget_free(void* block) {
    if (block == nullptr) return;
    auto* raw = static_cast<unsigned char*>(block) - header;
    size_t size;
    std::memcpy(&size, raw, sizeof size);
    charge(size, 0);
    std::free(raw);
}

}  // namespace
}  // namespace skin::detail

// These must be defined before stb_image.h is included, and all three together, since each relies
// on the header the others write or read.
#define STBI_MALLOC(size) ::skin::detail::budget_malloc(size)
#define STBI_REALLOC(block, size) ::skin::detail::budget_realloc(block, size)
#define STBI_FREE(block) ::skin::detail::budget_free(block)
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 4096
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace skin::detail {

base::Result<DecodedImage> decode(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                  std::uint32_t height) {
    // stb takes the length as an int, so a larger span would not survive the casts below.
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
        return base::fail("skin image could not be decoded: too large");
    // The callers have checked the header; these are the decoder's own preconditions.
    if (bytes.empty()) return base::fail("skin image could not be decoded: empty file");
    if (auto why = claims_too_much(bytes)) return base::fail("skin image could not be decoded: " + *why);
    // Even reading the size walks the tables before the first frame.
    if (auto why = jpeg_table_fault(bytes)) return base::fail(*why);
    const auto cleaned = png_without_empty_data_chunks(bytes);
    // bytes now views the storage of cleaned, which therefore has to live until decoding ends.
    if (cleaned) bytes = *cleaned;
    int w = 0, h = 0, channels = 0;
    // The decoder's own reading of the size, before it allocates anything for it.
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels)) {
        const char* reason = stbi_failure_reason();
        return base::fail(std::string("skin image could not be decoded: ") + (reason ? reason : "unknown error"));
    }
    if (static_cast<uint32_t>(w) != width || static_cast<uint32_t>(h) != height || width > max_image_side ||
        height > max_image_side)
        return base::fail("skin image could not be decoded: its header and its data disagree on the size");
    Budget budget{max_decode_bytes};
    // Only the full decode is metered; the size reading above runs under whatever budget was
    // active before.
    Budget* previous = std::exchange(active, &budget);
    // The final 4 asks for RGBA whatever the file holds; channels receives the file's own count.
    stbi_uc* pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    active = previous;
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        // Checked first because a refused allocation reaches stb only as a null pointer, and its
        // own reason would not mention the budget.
        if (budget.exceeded)
            return base::fail("skin image could not be decoded: it needs more than 512 MiB");
        return base::fail(std::string("skin image could not be decoded: ") +
                          (reason ? reason : "unknown error"));
    }
    // The load has overwritten w and h. The copy below reads width * height * 4 bytes, so a
    // smaller decoded image would be read past its end.
    if (static_cast<uint32_t>(w) != width || static_cast<uint32_t>(h) != height) {
        stbi_image_free(pixels);
        return base::fail(
            "skin image could not be decoded: its header and its data disagree on the size");
    }
    DecodedImage image{width, height, {}};
    image.rgba.assign(pixels, pixels + size_t{width} * height * 4);
    stbi_image_free(pixels);
    return image;
}

}  // namespace skin::detail
