/*
 * Looks files up in a perfect-hash table and inflates them on demand. A key is hashed to one slot,
 * the key stored there is compared, and the slot's number also indexes the cache of inflated
 * bytes. The cache is shared between copies of a table and guarded by its mutex, while the entries
 * are only read. The page hashes use the same slot function with a key and displacements of their
 * own.
 */
#include "desktop/context/asset_table.h"

#include <zlib.h>

#include <stdexcept>
#include <string>

#include "desktop/context/siphash.h"

namespace tamberlo_desktop_lib::context {

std::optional<std::size_t> phf_slot(std::uint64_t hash_key,
                                    std::span<const Displacement> displacements, std::size_t n,
                                    std::string_view key) {
    // Both sizes are divisors below, so neither may be zero.
    if (n == 0 || displacements.empty()) return std::nullopt;
    const Hash128 h = siphash13_128(0, hash_key, key);
    // One hash yields three numbers: g picks the displacement, f1 and f2 place the key. With d1 =
    // 3, d2 = 5, f1 = 10, f2 = 4 and n = 7, mixed is 39 and the slot is 4.
    const auto g = static_cast<std::uint32_t>(h.h1 >> 32);
    const auto f1 = static_cast<std::uint32_t>(h.h1);
    const auto f2 = static_cast<std::uint32_t>(h.h2);
    const Displacement& d = displacements[g % displacements.size()];
    const std::uint32_t mixed = d.d2 + f1 * d.d1 + f2;  // wraps modulo 2^32 on purpose
    return mixed % n;
}

const AssetEntry* AssetTable::find(std::string_view key) const {
    const auto slot = phf_slot(key_, displacements_, entries_.size(), key);
    // A key that isn't stored still hashes to some slot, so only this comparison tells a hit from
    // a miss.
    if (!slot || entries_[*slot].key != key) return nullptr;
    return &entries_[*slot];
}

AssetBytes AssetTable::get(std::string_view key) const {
    const AssetEntry* entry = find(key);
    return entry ? bytes(*entry) : nullptr;
}

AssetBytes AssetTable::bytes(const AssetEntry& entry) const {
    const auto slot = static_cast<std::size_t>(&entry - entries_.data());
    // Only an index within entries_ has a cache slot; otherwise the bytes are inflated for this
    // call and not kept.
    if (slot >= entries_.size()) {
        auto inflated = inflate_entry(entry);
        return inflated ? std::make_shared<const std::vector<unsigned char>>(std::move(*inflated)) : nullptr;
    }
    {
        std::lock_guard lock(cache_->mutex);
        if (auto& cached = cache_->by_slot[slot]) return cached;
    }
    // Inflated outside the lock; two first requests at once may both inflate, and one result stays.
    auto inflated = inflate_entry(entry);
    // A failure isn't cached, so the next request tries again and fails the same way.
    if (!inflated) return nullptr;
    auto made = std::make_shared<const std::vector<unsigned char>>(std::move(*inflated));
    std::lock_guard lock(cache_->mutex);
    auto& cached = cache_->by_slot[slot];
    // If another thread was quicker, its bytes are returned and this result is dropped, so callers
    // share one buffer.
    if (!cached) cached = std::move(made);
    return cached;
}

AssetTable AssetTable::with_file(std::string_view key,
                                 const std::vector<unsigned char>& bytes) const {
    const AssetEntry* entry = find(key);
    if (!entry) return *this;
    auto owned = std::make_shared<Owned>();
    const auto size = static_cast<uLong>(bytes.size());
    uLongf length = ::compressBound(size);
    owned->stream.resize(length);
    if (::compress2(owned->stream.data(), &length, bytes.data(), size, Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("cannot deflate " + std::string(key));
    // compressBound gave an upper limit; this cuts the stream to the length written. It must come
    // before the span below is taken, which would otherwise cover the unused tail.
    owned->stream.resize(length);
    owned->entries.assign(entries_.begin(), entries_.end());
    // The entry keeps its key and slot, so the copied hash key and displacements still lead to it.
    auto& replaced = owned->entries[static_cast<std::size_t>(entry - entries_.data())];
    replaced.data = owned->stream;
    replaced.size = static_cast<std::uint32_t>(bytes.size());
    AssetTable copy = *this;
    copy.entries_ = owned->entries;
    // A cache of its own: in the shared one the old file's bytes could be answered for the new
    // entry, and the reverse.
    copy.cache_ = std::make_shared<Cache>(entries_.size());
    copy.owned_ = std::move(owned);
    return copy;
}

std::vector<std::string_view> AssetTable::csp_hashes(std::string_view html_key) const {
    std::vector<std::string_view> out(global_hashes_.begin(), global_hashes_.end());
    const auto slot = phf_slot(page_key_, page_displacements_, pages_.size(), html_key);
    // A key that is no page also lands in a slot, and the comparison leaves it with the global
    // hashes alone.
    if (slot && pages_[*slot].key == html_key)
        out.insert(out.end(), pages_[*slot].hashes.begin(), pages_[*slot].hashes.end());
    return out;
}

base::Result<std::vector<unsigned char>> inflate_entry(const AssetEntry& entry) {
    std::vector<unsigned char> out(entry.size);
    // Capacity going in, bytes written coming out. A stream longer than the recorded size fails in
    // uncompress; a shorter one passes there and is caught by the length check.
    uLongf out_len = entry.size;
    // zlib wants a writable, non-null destination even for an empty file.
    unsigned char empty = 0;
    const int rc = uncompress(out.empty() ? &empty : out.data(), &out_len, entry.data.data(),
                              static_cast<uLong>(entry.data.size()));
    if (rc != Z_OK)
        return std::unexpected("asset `" + std::string(entry.key) + "` does not inflate (zlib " +
                               std::to_string(rc) + ")");
    if (out_len != entry.size)
        return std::unexpected("asset `" + std::string(entry.key) + "` inflates to the wrong size");
    return out;
}

}  // namespace tamberlo_desktop_lib::context
