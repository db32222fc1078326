#pragma once
// Which file a skin image is read from for the side it is drawn at, and the images already made
// at a side, kept so that a switch back to a skin decodes nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamberlo_cursor {

// The built-in skins ship each image also drawn at these sides, as "<name>@<side>.png" beside
// "<name>.png": the largest side the settings allow, so a drawn skin never needs the 2000 px
// picture. Ascending.
inline constexpr std::uint32_t kStoredSkinSides[] = {500};

// The file to read for an image drawn at `side`: for an encrypted skin (the built-in ones; users
// cannot make them) the smallest stored copy of at least `side` px that `exists`, otherwise the
// record's own path. The result is a path the skin image reader takes with the same `encrypted`.
std::string skin_image_file(std::string_view path, bool encrypted, std::uint32_t side,
                            const std::function<bool(const std::string&)>& exists);

// What tells one version of a file from another: its size and last write time; none when the
// file cannot be read.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t written = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> file_stamp(const std::string& utf8_path);

// Skin images as drawn (premultiplied BGRA), per file, version and side; the least recently used
// go first once more than max_bytes are kept. One thread (the loader's).
class ScaledSkinCache {
public:
    static constexpr std::size_t max_bytes = 6u << 20;

    struct Key {
        std::string file;
        bool encrypted = false;
        std::uint32_t side = 0;
        FileStamp stamp;
        bool operator==(const Key&) const = default;
    };
    std::optional<std::vector<std::uint8_t>> find(const Key& key);
    void put(Key key, std::vector<std::uint8_t> bgra);
    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        Key key;
        std::vector<std::uint8_t> bgra;
    };
    std::list<Entry> entries_;  // most recently used first
    std::size_t bytes_ = 0;
};

}  // namespace tamberlo_cursor
