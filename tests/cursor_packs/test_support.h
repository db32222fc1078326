/*
 * Gives tests a private folder to work in and builds the bytes they put there. Files written with
 * write_file come back through read_file as raw bytes, and fake_converter uses the same path, so a
 * test steers conversion by what it writes into a file. For archives, make_zip turns ZipEntry
 * values into bytes with the help of put16, put32 and deflate_raw, and the result of
 * unicode_path_field goes into an entry's extra. The functions are inline so that several test
 * sources can include them in one program.
 */
#pragma once
// Helpers of the cursor pack tests: a scratch folder, file helpers, a fake cursor conversion and
// a small ZIP writer for archives that no well-behaved tool would make.

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "desktop/native_cursor_pack/import.h"

namespace tamberlo_desktop_lib::native_cursor_pack::testing {

namespace fs = std::filesystem;

class ScratchDir {
public:
    // The random number keeps test programs that run at the same time apart, and the counter keeps
    // folders within one program apart.
    ScratchDir() {
        static std::atomic<int> counter{0};
        path_ =
            fs::temp_directory_path() / ("cursor-packs-" + std::to_string(std::random_device{}()) +
                                         "-" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    // The error_code overload is used because an exception leaving a destructor would end the
    // program, for example when a file is still open on Windows.
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Copies the characters only; no terminating zero is added.
inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// Missing parent folders are created and an existing file is replaced. The stream closes on
// return, so the file can be read straight away.
inline void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}
inline void write_file(const fs::path& path, std::string_view text) {
    write_file(path, bytes_of(text));
}

// A file that cannot be opened gives an empty string and no error. Binary mode keeps line ends as
// they are.
inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first bytes of a cursor file (reserved 0, type 2) followed by a marker.
inline std::vector<std::uint8_t> cur_bytes(std::string_view marker = "cursor") {
    // Both header numbers are 16-bit with the low byte first, so type 2 is stored as 2, 0.
    // Different markers make files that can be told apart by content.
    std::vector<std::uint8_t> b = {0, 0, 2, 0};
    b.insert(b.end(), marker.begin(), marker.end());
    return b;
}

// Converts every file whose bytes do not contain "broken"; the image is the file itself.
inline Converter fake_converter() {
    // The file is read when the converter is called, not when it is made, so tests may write files
    // afterwards.
    return [](const fs::path& path) -> base::Result<ConvertedCursor> {
        const std::string content = read_file(path);
        if (content.find("broken") != std::string::npos)
            return std::unexpected(std::string("Could not render cursor"));
        ConvertedCursor out;
        out.bytes.assign(content.begin(), content.end());
        // The extension is compared exactly: ".ani" gives "gif", while ".ANI" would give "png".
        out.format = path.extension() == ".ani" ? "gif" : "png";
        // The same hot spots are returned for any file. The numbers are uneven so that swapped
        // coordinates or roles would show.
        out.hotspots["Arrow"] = {0.25, 0.5};
        out.hotspots["Hand"] = {0.5, 0.125};
        return out;
    };
}

inline std::vector<std::string> path_list(std::initializer_list<fs::path> paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.string());
    return out;
}

// A ZIP archive built field by field.
struct ZipEntry {
    // Written as it stands, so it can hold another encoding or "../" steps.
    std::string name;  // stored name bytes
    std::vector<std::uint8_t> data;
    bool deflate = false;
    std::uint16_t flags = 0;
    std::vector<std::uint8_t> extra;             // central directory extra fields
    // Goes into both headers in place of the real size; without it the size of data is used.
    std::optional<std::uint32_t> declared_size;  // a lie about the uncompressed size
    std::uint8_t made_by_system = 0;
    // What these bits mean depends on made_by_system. For 3, Unix, the upper 16 bits hold the file
    // mode.
    std::uint32_t external_attributes = 0;

    ZipEntry(std::string name_, std::vector<std::uint8_t> data_, bool deflate_ = false,
             std::uint16_t flags_ = 0, std::vector<std::uint8_t> extra_ = {},
             std::optional<std::uint32_t> declared_size_ = {}, std::uint8_t made_by_system_ = 0,
             std::uint32_t external_attributes_ = 0)
        : name(std::move(name_)),
          data(std::move(data_)),
          deflate(deflate_),
          flags(flags_),
          extra(std::move(extra_)),
          declared_size(declared_size_),
          made_by_system(made_by_system_),
          external_attributes(external_attributes_) {}
};

// Low byte first, as ZIP needs. Bits above the lowest 16 are dropped: 0x12345 is written as 45 23.
inline void put16(std::vector<std::uint8_t>& o, std::uint32_t v) {
    o.push_back(std::uint8_t(v));
    o.push_back(std::uint8_t(v >> 8));
}
// Low half first, so 0x04034b50 comes out as 50 4b 03 04, which begins with "PK".
inline void put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}

inline std::vector<std::uint8_t> deflate_raw(const std::vector<std::uint8_t>& data) {
    z_stream z{};
    // Negative window bits make a bare deflate stream without the zlib header and checksum, which
    // is the form ZIP entries hold.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream. Its upper bound lets the single deflate call
    // below finish without growing the buffer.
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Builds an extra field that gives an entry a UTF-8 name. It carries a checksum of the stored
// name, by which a reader can tell whether the field still belongs to that name.
inline std::vector<std::uint8_t> unicode_path_field(std::string_view stored_name,
                                                    std::string_view utf8, bool stale = false) {
    std::vector<std::uint8_t> f;
    put16(f, 0x7075);
    // The length leaves out the four bytes of tag and length: 1 version byte, 4 checksum bytes and
    // the name. A 10-byte name gives 15.
    put16(f, static_cast<std::uint32_t>(5 + utf8.size()));
    f.push_back(1);
    auto crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(stored_name.data()),
                                         static_cast<uInt>(stored_name.size())));
    // Flipping one bit is enough to make sure that the checksum does not match.
    put32(f, stale ? crc ^ 1 : crc);
    f.insert(f.end(), utf8.begin(), utf8.end());
    return f;
}

// Writes local headers and data to out while collecting the directory in central, which is
// appended at the end. Nothing is checked, so entries may contradict themselves.
inline std::vector<std::uint8_t> make_zip(const std::vector<ZipEntry>& entries) {
    std::vector<std::uint8_t> out, central;
    for (const auto& e : entries) {
        const auto stored = e.deflate ? deflate_raw(e.data) : e.data;
        // The checksum covers the uncompressed data, even when the deflated bytes are what gets
        // stored.
        const auto crc =
            static_cast<std::uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size())));
        const std::uint32_t usize =
            e.declared_size.value_or(static_cast<std::uint32_t>(e.data.size()));
        // Must be taken before the local header is added, because the directory entry points to
        // the start of that header.
        const auto offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, e.deflate ? 8 : 0);
        put32(out, 0);
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(stored.size()));
        put32(out, usize);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        // The local header has no extra field; ZipEntry::extra goes into the directory alone.
        put16(out, 0);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), stored.begin(), stored.end());

        put32(central, 0x02014b50);
        // The low byte of this field is the format version and the high byte the system, so the
        // two are pushed one by one.
        central.push_back(20);
        central.push_back(e.made_by_system);
        put16(central, 20);
        put16(central, e.flags);
        put16(central, e.deflate ? 8 : 0);
        put32(central, 0);
        put32(central, crc);
        put32(central, static_cast<std::uint32_t>(stored.size()));
        put32(central, usize);
        put16(central, static_cast<std::uint32_t>(e.name.size()));
        put16(central, static_cast<std::uint32_t>(e.extra.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, e.external_attributes);
        put32(central, offset);
        central.insert(central.end(), e.name.begin(), e.name.end());
        central.insert(central.end(), e.extra.begin(), e.extra.end());
    }
    // Read before central is appended, so that it marks where the directory begins.
    const auto cd_offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count has 16 bits and is capped: 70000 entries give 65535, where put16 alone would keep
    // 4464.
    put16(out, static_cast<std::uint32_t>(std::min<std::size_t>(entries.size(), 0xFFFF)));
    put16(out, static_cast<std::uint32_t>(std::min<std::size_t>(entries.size(), 0xFFFF)));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, cd_offset);
    put16(out, 0);
    return out;
}

}  // namespace tamberlo_desktop_lib::native_cursor_pack::testing
