#pragma once
// An allocation budget for the stb decoders, so that a small compressed file cannot make the
// decoder allocate without bound. Active only while a DecodeBudgetScope lives on this thread.

#include <cstddef>
#include <cstdint>

namespace system_cursor::detail {

struct DecodeBudget {
    uint64_t limit = 0;
    uint64_t used = 0;
    bool exceeded = false;
};

class DecodeBudgetScope {
public:
    explicit DecodeBudgetScope(DecodeBudget& budget);
    ~DecodeBudgetScope();
    DecodeBudgetScope(const DecodeBudgetScope&) = delete;
    DecodeBudgetScope& operator=(const DecodeBudgetScope&) = delete;

private:
    DecodeBudget* previous_;
};

void* budget_malloc(size_t size);
void* budget_realloc(void* block, size_t size);
void budget_free(void* block);

}  // namespace system_cursor::detail
