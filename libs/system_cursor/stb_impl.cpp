// The one translation unit that holds the stb implementations.

#include <cstdlib>
#include <cstring>

#include "system_cursor/stb_budget.h"

namespace system_cursor::detail {

namespace {
// Null means no budget is in force, and charge() then accepts every request.
thread_local DecodeBudget* active_budget = nullptr;
// Each block carries its size in front, so a reallocation knows what it gives back.
constexpr size_t kHeader = 16;
}  // namespace

// Remembers the outer budget so that scopes can nest; while the inner one lives, only its budget
// is charged. The budget is held by address and must outlive the scope.
DecodeBudgetScope::DecodeBudgetScope(DecodeBudget& budget) : previous_(active_budget) {
    active_budget = &budget;
}
DecodeBudgetScope::~DecodeBudgetScope() { active_budget = previous_; }

static bool charge(uint64_t old_size, uint64_t new_size) {
    DecodeBudget* budget = active_budget;
    if (budget == nullptr) return true;
    uint64_t used = budget->used - old_size;
    // The first test keeps the subtraction in the second from wrapping. With limit 100 and used
    // 60, growing a block from 40 to 70 leaves 20 in use, and 20 is not above 30, so used becomes
    // 90.
    if (new_size > budget->limit || used > budget->limit - new_size) {
        budget->exceeded = true;
        return false;
    }
    budget->used = used + new_size;
    return true;
}

void* budget_malloc(size_t size) {
    if (size > SIZE_MAX - kHeader || !charge(0, size)) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (raw == nullptr) {
        charge(size, 0);
        return nullptr;
    }
    // Stores the caller's size without the header, the same figure that was charged, so a later
    // free gives back exactly that much.
    std::memcpy(raw, &size, sizeof size);
    return raw + kHeader;
}

void* budget_realloc(void* block, size_t size) {
    if (block == nullptr) return budget_malloc(size);
    auto* raw = static_cast<unsigned char*>(block) - kHeader;
    size_t old_size;
    std::memcpy(&old_size, raw, sizeof old_size);
    if (size > SIZE_MAX - kHeader || !charge(old_size, size)) return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(raw, size + kHeader));
    if (grown == nullptr) {
        // A failed realloc leaves the old block and its header intact, so the charge goes back to
        // the old size.
        charge(size, old_size);
        return nullptr;
    }
    std::memcpy(grown, &size, sizeof size);
    return grown + kHeader;
}

void budget_free(void* block) {
    if (block == nullptr) return;
    auto* raw = static_cast<unsigned char*>(block) - kHeader;
    size_t size;
    std::memcpy(&size, raw, sizeof size);
    charge(size, 0);
    std::free(raw);
}

}  // namespace system_cursor::detail

// These must be defined before stb_image.h is included. The writer and the resizer use allocation
// macros of their own, so their memory is not charged.
#define STBI_MALLOC(size) ::system_cursor::detail::budget_malloc(size)
#define STBI_REALLOC(block, size) ::system_cursor::detail::budget_realloc(block, size)
#define STBI_FREE(block) ::system_cursor::detail::budget_free(block)
// PNG and GIF for cursor files; JPEG and BMP also for plain skin images, which are recognised
// by their content.
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
