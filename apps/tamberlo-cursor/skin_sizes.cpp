/*
 * Picks the file a skin image is read from, stamps files by size and write time, and keeps
 * finished images in a list ordered by last use. The stamp is part of the cache key, so a
 * rewritten file misses and its old entry drifts to the tail. Eviction trusts bytes_ to equal the
 * sum of the stored pixel buffers, so each insert and erase has to adjust it.
 */
#include "skin_sizes.h"

#include <filesystem>
#include <system_error>

#include "skin/skin.h"

namespace tamberlo_cursor {

std::string skin_image_file(std::string_view path, bool encrypted, std::uint32_t side,
                            const std::function<bool(const std::string&)>& exists) {
    if (!encrypted) return std::string(path);
    const std::string file = skin::encrypted_image_path(path);
    constexpr std::string_view png = ".png";
    if (!file.ends_with(png)) return std::string(path);
    const std::string stem = file.substr(0, file.size() - png.size());
    for (std::uint32_t stored : kStoredSkinSides) {
        // Ascending order makes the first fit the smallest: side 64 takes 500, while side 501
        // skips it and falls through to the given path.
        if (stored < side) continue;
        std::string copy = stem + "@" + std::to_string(stored) + std::string(png);
        if (exists(copy)) return copy;
    }
    return std::string(path);
}

std::optional<FileStamp> file_stamp(const std::string& utf8_path) {
    const std::filesystem::path p(std::u8string(utf8_path.begin(), utf8_path.end()));
    std::error_code ec;
    const auto size = std::filesystem::file_size(p, ec);
    if (ec) return std::nullopt;
    const auto written = std::filesystem::last_write_time(p, ec);
    if (ec) return std::nullopt;
    return FileStamp{size, static_cast<std::int64_t>(written.time_since_epoch().count())};
}

std::optional<std::vector<std::uint8_t>> ScaledSkinCache::find(const Key& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key != key) continue;
        // Splicing relinks the node without copying its pixels; the caller still receives a copy.
        entries_.splice(entries_.begin(), entries_, it);
        return entries_.front().bgra;
    }
    return std::nullopt;
}

void ScaledSkinCache::put(Key key, std::vector<std::uint8_t> bgra) {
    // Without this return the loop below would evict every entry, the new one last.
    if (bgra.size() > max_bytes) return;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key) {
            bytes_ -= it->bgra.size();
            entries_.erase(it);
            break;
        }
    }
    bytes_ += bgra.size();
    entries_.push_front({std::move(key), std::move(bgra)});
    while (bytes_ > max_bytes) {
        bytes_ -= entries_.back().bgra.size();
        entries_.pop_back();
    }
}

}  // namespace tamberlo_cursor
