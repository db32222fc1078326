#pragma once
// A reader of ZIP archives (PKWARE APPNOTE): the end records with Zip64, the central directory,
// the Info-ZIP Unicode Path field, stored and deflated entries through zlib. The file is read
// through one 8 KiB buffer; entry data is inflated up to a limit the caller sets, so a size the
// archive lies about costs at most that limit.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace tamberlo_desktop_lib::native_cursor_pack::zip {

struct Entry {
    std::string name;  // Unicode Path field, else UTF-8 (flag bit 11) or code page 437
    std::vector<std::uint8_t> raw_name;  // the stored name bytes
    bool utf8_flag = false;
    bool unicode_path = false;        // name came from a Unicode Path field whose CRC matched
    std::uint8_t made_by_system = 0;  // 3: Unix
    std::uint32_t external_attributes = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;

    bool is_symlink() const {
        return made_by_system == 3 && ((external_attributes >> 16) & 0xA000) == 0xA000;
    }
    bool is_encrypted() const { return (flags & 0x0001) != 0; }
};

struct EntryData {
    std::vector<std::uint8_t> bytes;
    bool exceeded = false;  // more than the limit would have come out
};

// Reads a file at any offset through one 8 KiB buffer.
class BufferedFile {
public:
    static base::Result<std::unique_ptr<BufferedFile>> open(const std::filesystem::path& path);
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    std::uint64_t size() const { return size_; }
    base::Status seek(std::uint64_t offset);
    // Exactly n bytes or an error ("unexpected end of archive").
    base::Status read(void* out, std::size_t n);
    // Up to n bytes; fewer only at the end of the file.
    base::Result<std::size_t> read_some(void* out, std::size_t n);

    static constexpr std::size_t kBufferSize = 8192;

private:
    BufferedFile(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
    base::Status fill();

    std::FILE* file_;
    std::uint64_t size_;
    std::uint64_t buffer_offset_ = 0;  // file offset of buffer_[0]
    std::size_t buffer_len_ = 0;
    std::size_t buffer_pos_ = 0;
    bool positioned_ = false;
    unsigned char buffer_[kBufferSize];
};

class Archive {
public:
    // Reads the end records only, so the entry count is known before the directory is walked.
    static base::Result<Archive> open(std::unique_ptr<BufferedFile> file);
    std::uint64_t entry_count() const { return entries_; }
    base::Result<std::vector<Entry>> read_directory();
    // The entry's data, checked against its CRC-32 and size when read to the end. At most
    // `limit` bytes are kept; `reserve` sizes the buffer once.
    base::Result<EntryData> read(const Entry& entry, std::uint64_t limit, std::size_t reserve);

private:
    explicit Archive(std::unique_ptr<BufferedFile> file) : file_(std::move(file)) {}
    std::unique_ptr<BufferedFile> file_;
    std::uint64_t entries_ = 0;
    std::uint64_t directory_offset_ = 0;
    std::uint64_t directory_size_ = 0;
};

}  // namespace tamberlo_desktop_lib::native_cursor_pack::zip
