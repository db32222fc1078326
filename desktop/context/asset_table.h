#pragma once
// The embedded frontend: a perfect-hash map (hash and displace, SipHash-1-3-128 with the key pair
// (0, K)) from a file's path to its zlib stream, plus the script hashes of the security policy.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tamberlo_desktop_lib::context {

struct AssetEntry {
    std::string_view key;                 // "/assets/index-W21RtV6e.js"
    std::span<const unsigned char> data;  // zlib stream
    std::uint32_t size;                   // bytes once inflated
};

// A file's bytes once inflated: made on first use, then shared by every answer, never changed.
using AssetBytes = std::shared_ptr<const std::vector<unsigned char>>;

struct Displacement {
    std::uint32_t d1;
    std::uint32_t d2;
};

struct PageHashes {
    std::string_view key;                      // an HTML file
    std::span<const std::string_view> hashes;  // one per script element of the page
};

// The slot a key takes in a table of n entries, or none for an empty table.
std::optional<std::size_t> phf_slot(std::uint64_t hash_key,
                                    std::span<const Displacement> displacements, std::size_t n,
                                    std::string_view key);

class AssetTable {
public:
    AssetTable(std::uint64_t key, std::span<const Displacement> displacements,
               std::span<const AssetEntry> entries, std::span<const std::string_view> global_hashes,
               std::uint64_t page_key, std::span<const Displacement> page_displacements,
               std::span<const PageHashes> pages)
        : key_(key),
          displacements_(displacements),
          entries_(entries),
          global_hashes_(global_hashes),
          page_key_(page_key),
          page_displacements_(page_displacements),
          pages_(pages),
          cache_(std::make_shared<Cache>(entries.size())) {}

    // The stored entry of key, compared byte for byte.
    const AssetEntry* find(std::string_view key) const;
    // The file's bytes; null when the key is not stored or its stream is damaged.
    AssetBytes get(std::string_view key) const;
    // The entry's bytes, inflated on its first use and kept for every later one; null when damaged.
    AssetBytes bytes(const AssetEntry& entry) const;
    // A copy that stores `bytes` for `key` instead of the stored file, its entry's stream made
    // anew; unchanged for a key it does not store.
    AssetTable with_file(std::string_view key, const std::vector<unsigned char>& bytes) const;
    // Every entry in slot order.
    std::span<const AssetEntry> entries() const { return entries_; }
    // The hashes of every script file, then those of the page's own script elements.
    std::vector<std::string_view> csp_hashes(std::string_view html_key) const;
    std::span<const std::string_view> global_hashes() const { return global_hashes_; }

private:
    std::uint64_t key_;
    std::span<const Displacement> displacements_;
    std::span<const AssetEntry> entries_;
    std::span<const std::string_view> global_hashes_;
    std::uint64_t page_key_;
    std::span<const Displacement> page_displacements_;
    std::span<const PageHashes> pages_;
    // Slot by slot; copies of the table share it. The whole frontend is small enough to keep.
    struct Cache {
        explicit Cache(std::size_t n) : by_slot(n) {}
        std::mutex mutex;
        std::vector<AssetBytes> by_slot;
    };
    std::shared_ptr<Cache> cache_;
    // The entries and the stream a table made by with_file holds itself; none for the built one.
    struct Owned {
        std::vector<AssetEntry> entries;
        std::vector<unsigned char> stream;
    };
    std::shared_ptr<const Owned> owned_;
};

// Inflates one entry; fails when the stream is damaged or its length is not the recorded one.
base::Result<std::vector<unsigned char>> inflate_entry(const AssetEntry& entry);

}  // namespace tamberlo_desktop_lib::context
