/*
 * Reads ZIP archives: Archive::open finds the central directory from the end of the file,
 * read_directory turns it into entries, and read extracts one entry and verifies it. BufferedFile
 * lies beneath them and supplies buffered reads at arbitrary offsets. The archive owns a single
 * file with a single position, so each operation seeks before it reads; entries can be read in any
 * order, but not from two threads at once. Sizes and offsets found in the archive are checked
 * against the file size before data is read through them, and failures come back as error text.
 */
#include "desktop/native_cursor_pack/zip_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <zlib.h>

#include "desktop/native_cursor_pack/ids.h"
#include "desktop/native_cursor_pack/text.h"

namespace tamberlo_desktop_lib::native_cursor_pack::zip {
namespace {

// Signatures as u32 reads them, low byte first: 0x06054b50 is stored as the bytes 50 4B 05 06,
// which begin with "PK".
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;

std::unexpected<std::string> fail(std::string text) {
    return std::unexpected(std::move(text));
}

// ZIP numbers are little-endian and may start at any address, so they are put together byte by
// byte. The caller makes sure that enough bytes follow p.
std::uint16_t u16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t u32(const std::uint8_t* p) {
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint64_t u64(const std::uint8_t* p) {
    return std::uint64_t(u32(p)) | (std::uint64_t(u32(p + 4)) << 32);
}

// Has to run straight after the failing call, since a later library call may overwrite errno.
std::string errno_text() {
    return os_error(std::error_code(errno, std::generic_category()));
}

}  // namespace

base::Result<std::unique_ptr<BufferedFile>> BufferedFile::open(const std::filesystem::path& path) {
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"rb");
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (!f) return fail(errno_text());
    // Unbuffered below us: our own buffer is the only one.
    std::setvbuf(f, nullptr, _IONBF, 0);
#ifdef _WIN32
    // The size is measured once, by seeking to the end, and later bounds checks use this value.
    // The 64-bit variants are needed for archives above 2 GB.
    const bool sought = _fseeki64(f, 0, SEEK_END) == 0;
    const long long size = sought ? _ftelli64(f) : -1;
#else
    const bool sought = fseeko(f, 0, SEEK_END) == 0;
    const long long size = sought ? static_cast<long long>(ftello(f)) : -1;
#endif
    if (size < 0) {
        // The text is taken before fclose, which may change errno.
        const std::string text = errno_text();
        std::fclose(f);
        return fail(text);
    }
    return std::unique_ptr<BufferedFile>(new BufferedFile(f, static_cast<std::uint64_t>(size)));
}

BufferedFile::~BufferedFile() {
    std::fclose(file_);
}

base::Status BufferedFile::seek(std::uint64_t offset) {
    // An offset equal to the size is accepted: it is a valid position with nothing left to read.
    if (offset > size_) return fail("unexpected end of archive");
    // A target inside the buffer only moves buffer_pos_. The end of the buffer counts as inside
    // because the file itself stands there: with a buffer of 500 bytes from offset 1000, seeking
    // to 1500 sets buffer_pos_ to 500 and the next read fills from 1500.
    if (positioned_ && offset >= buffer_offset_ && offset <= buffer_offset_ + buffer_len_) {
        buffer_pos_ = static_cast<std::size_t>(offset - buffer_offset_);
        return {};
    }
#ifdef _WIN32
    const bool ok = _fseeki64(file_, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    const bool ok = fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
    if (!ok) return fail(errno_text());
    // Leaves an empty buffer at the new offset, so the next read has to fill it. With the length
    // at 0, fill adds nothing to buffer_offset_.
    buffer_offset_ = offset;
    buffer_len_ = 0;
    buffer_pos_ = 0;
    positioned_ = true;
    return {};
}

base::Status BufferedFile::fill() {
    // Must come before buffer_len_ is overwritten: the old length is what moves the offset to the
    // start of the next block.
    buffer_offset_ += buffer_len_;
    buffer_pos_ = 0;
    buffer_len_ = std::fread(buffer_, 1, kBufferSize, file_);
    // An empty buffer without a stream error is the end of the file. That is reported as success,
    // and read_some recognises it by the length of 0.
    if (buffer_len_ == 0 && std::ferror(file_)) return fail(errno_text());
    return {};
}

base::Result<std::size_t> BufferedFile::read_some(void* out, std::size_t n) {
    // open leaves the file at its end after measuring it, so a read without an earlier seek first
    // goes back to the start.
    if (!positioned_) {
        if (auto s = seek(0); !s) return std::unexpected(s.error());
    }
    auto* dst = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    while (done < n) {
        if (buffer_pos_ == buffer_len_) {
            if (auto s = fill(); !s) return std::unexpected(s.error());
            if (buffer_len_ == 0) break;
        }
        const std::size_t take = std::min(n - done, buffer_len_ - buffer_pos_);
        std::memcpy(dst + done, buffer_ + buffer_pos_, take);
        buffer_pos_ += take;
        done += take;
    }
    // Fewer than n bytes means the file ended; errors have returned before this point.
    return done;
}

// For structures of known length: a short read is an error here, whereas read_some reports it as a
// count.
base::Status BufferedFile::read(void* out, std::size_t n) {
    auto got = read_some(out, n);
    if (!got) return std::unexpected(got.error());
    if (*got != n) return fail("unexpected end of archive");
    return {};
}

base::Result<Archive> Archive::open(std::unique_ptr<BufferedFile> file) {
    const std::uint64_t size = file->size();
    if (size < 22) return fail("invalid Zip archive: no end of central directory");
    // The end record sits in the last 22 + 65535 bytes (its comment is at most 65535 bytes).
    const std::uint64_t tail_len = std::min<std::uint64_t>(size, 22 + 65535);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_len));
    if (auto s = file->seek(size - tail_len); !s) return std::unexpected(s.error());
    if (auto s = file->read(tail.data(), tail.size()); !s) return std::unexpected(s.error());
    std::size_t at = std::string::npos;
    // Searches backwards from the last position where 22 bytes still fit. A signature is accepted
    // only if the comment length it announces stays within the file, which rejects many chance
    // matches inside a comment. Bytes after the comment are tolerated.
    for (std::size_t i = tail.size() - 22 + 1; i-- > 0;) {
        if (u32(&tail[i]) == kEndSignature && i + 22 + u16(&tail[i + 20]) <= tail.size()) {
            at = i;
            break;
        }
    }
    if (at == std::string::npos) return fail("invalid Zip archive: no end of central directory");
    const std::uint8_t* end = &tail[at];
    // Turns the index in the tail into a file offset. With 100000 bytes the tail holds 65557 and
    // starts at 34443, so a record at index 65535 lies at 99978.
    const std::uint64_t end_offset = size - tail_len + at;
    // The archive owns the file from here on, so the reads below go through archive.file_.
    Archive archive(std::move(file));
    // Both disk numbers must be 0, and the entry count of this disk must equal the total.
    if (u16(end + 4) != 0 || u16(end + 6) != 0 || u16(end + 8) != u16(end + 10)) {
        return fail("unsupported Zip archive: spans several disks");
    }
    archive.entries_ = u16(end + 10);
    archive.directory_size_ = u32(end + 12);
    archive.directory_offset_ = u32(end + 16);

    // Zip64: a locator directly before the end record points at the Zip64 end record.
    if (end_offset >= 20) {
        std::uint8_t locator[20];
        if (auto s = archive.file_->seek(end_offset - 20); !s) return std::unexpected(s.error());
        if (auto s = archive.file_->read(locator, sizeof locator); !s)
            return std::unexpected(s.error());
        if (u32(locator) == kZip64LocatorSignature) {
            const std::uint64_t record_offset = u64(locator + 8);
            std::uint8_t record[56];
            // The Zip64 record comes before the end record, so a larger offset cannot be right.
            if (record_offset > end_offset)
                return fail("invalid Zip archive: bad Zip64 end record");
            if (auto s = archive.file_->seek(record_offset); !s) return std::unexpected(s.error());
            if (auto s = archive.file_->read(record, sizeof record); !s)
                return std::unexpected(s.error());
            if (u32(record) != kZip64EndSignature)
                return fail("invalid Zip archive: bad Zip64 end record");
            // The 64-bit values replace all three from the end record, whether or not each of
            // those had overflowed.
            archive.entries_ = u64(record + 32);
            archive.directory_size_ = u64(record + 40);
            archive.directory_offset_ = u64(record + 48);
        }
    }
    // The offset is tested first so that the subtraction cannot wrap. With a file of 1000 bytes
    // and an offset of 900, a directory size of 200 exceeds the 100 left and is refused. Once this
    // holds, offset plus size cannot overflow in read_directory.
    if (archive.directory_offset_ > size ||
        archive.directory_size_ > size - archive.directory_offset_) {
        return fail("invalid Zip archive: central directory lies outside the file");
    }
    return archive;
}

base::Result<std::vector<Entry>> Archive::read_directory() {
    std::vector<Entry> entries;
    // The count is only a claim by the archive and can be any 64-bit number, so the advance
    // allocation is capped; the vector grows normally beyond it.
    entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entries_, 4096)));
    if (auto s = file_->seek(directory_offset_); !s) return std::unexpected(s.error());
    const std::uint64_t directory_end = directory_offset_ + directory_size_;
    // Follows the file position by calculation, so that each record can be held against the end of
    // the directory before it is read.
    std::uint64_t position = directory_offset_;
    for (std::uint64_t n = 0; n < entries_; ++n) {
        std::uint8_t h[46];
        if (position + sizeof h > directory_end)
            return fail("invalid Zip archive: truncated central directory");
        if (auto s = file_->read(h, sizeof h); !s) return std::unexpected(s.error());
        if (u32(h) != kCentralSignature)
            return fail("invalid Zip archive: bad central directory entry");
        Entry e;
        e.made_by_system = h[5];
        e.flags = u16(h + 8);
        e.method = u16(h + 10);
        e.crc32 = u32(h + 16);
        e.compressed_size = u32(h + 20);
        e.uncompressed_size = u32(h + 24);
        const std::size_t name_len = u16(h + 28), extra_len = u16(h + 30),
                          comment_len = u16(h + 32);
        e.external_attributes = u32(h + 38);
        e.local_header_offset = u32(h + 42);
        // At most 46 + 3 * 65535 = 196651 bytes, so the sum with position stays far from
        // overflowing.
        const std::uint64_t record_len = sizeof h + name_len + extra_len + comment_len;
        if (position + record_len > directory_end)
            return fail("invalid Zip archive: truncated central directory");
        e.raw_name.resize(name_len);
        std::vector<std::uint8_t> extra(extra_len);
        if (auto s = file_->read(e.raw_name.data(), name_len); !s)
            return std::unexpected(s.error());
        if (auto s = file_->read(extra.data(), extra_len); !s) return std::unexpected(s.error());
        // The comment is read only to get past it: records are read one after another without a
        // seek, and the file must stand at the next one.
        if (comment_len) {
            std::vector<std::uint8_t> comment(comment_len);
            if (auto s = file_->read(comment.data(), comment_len); !s)
                return std::unexpected(s.error());
        }
        position += record_len;

        // Bit 11 of the flags declares the name to be UTF-8; without it the name is taken as
        // CP437. raw_name keeps the stored bytes, which the checksum of the Unicode Path field
        // below is computed over.
        e.utf8_flag = (e.flags & 0x0800) != 0;
        e.name = e.utf8_flag ? text::decode_utf8_lossy(e.raw_name) : text::decode_cp437(e.raw_name);
        for (std::size_t i = 0; i + 4 <= extra.size();) {
            const std::uint16_t id = u16(&extra[i]);
            const std::size_t len = u16(&extra[i + 2]);
            if (i + 4 + len > extra.size()) break;  // a torn extra field: keep what came before
            const std::uint8_t* p = &extra[i + 4];
            if (id == 0x0001) {
                // Zip64 sizes and offset, present only for the fields that overflowed.
                std::size_t k = 0;
                // Takes the next 8 bytes only for a field that holds 0xFFFFFFFF, and k moves only
                // then. If just the header offset overflowed, it is read from the first 8 bytes of
                // the field. Too few bytes for an overflowed value make the whole directory
                // invalid.
                auto take = [&](std::uint64_t& field) -> bool {
                    if (field != 0xFFFFFFFFu) return true;
                    if (k + 8 > len) return false;
                    field = u64(p + k);
                    k += 8;
                    return true;
                };
                // The order is fixed by the format: uncompressed size before compressed size, the
                // reverse of the central record.
                if (!take(e.uncompressed_size) || !take(e.compressed_size) ||
                    !take(e.local_header_offset)) {
                    return fail("invalid Zip archive: bad Zip64 extra field");
                }
            } else if (id == 0x7075 && len >= 5 && p[0] == 1) {
                // Info-ZIP Unicode Path. A CRC that does not match the stored name means the name
                // was changed by a tool that did not know the field: the field is stale and the
                // stored name holds.
                const auto crc = static_cast<std::uint32_t>(
                    ::crc32(0L, e.raw_name.data(), static_cast<uInt>(e.raw_name.size())));
                // One version byte and a four-byte CRC come before the name.
                std::span<const std::uint8_t> utf8(p + 5, len - 5);
                // If either test fails, the name decoded from the stored bytes stays.
                if (u32(p + 1) == crc && text::is_valid_utf8(utf8)) {
                    e.name.assign(reinterpret_cast<const char*>(utf8.data()), utf8.size());
                    e.unicode_path = true;
                }
            }
            i += 4 + len;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

base::Result<EntryData> Archive::read(const Entry& entry, std::uint64_t limit,
                                      std::size_t reserve) {
    if (entry.is_encrypted()) return fail("Encrypted ZIP entries are not supported");
    // Method 0 is stored data and 8 is deflate.
    if (entry.method != 0 && entry.method != 8) {
        return fail("Unsupported ZIP compression method " + std::to_string(entry.method));
    }
    std::uint8_t h[30];
    if (auto s = file_->seek(entry.local_header_offset); !s) return std::unexpected(s.error());
    if (auto s = file_->read(h, sizeof h); !s) return std::unexpected(s.error());
    if (u32(h) != kLocalSignature) return fail("invalid Zip archive: bad local file header");
    // Only the two lengths are taken from the local header, because its extra field can differ in
    // length from the central one. Sizes and CRC come from the directory, as the local copies may
    // be zero when a data descriptor follows the data. A header at 100 with a 5-byte name and 20
    // extra bytes puts the data at 155.
    const std::uint64_t data_offset =
        entry.local_header_offset + sizeof h + u16(h + 26) + u16(h + 28);
    if (data_offset > file_->size() || entry.compressed_size > file_->size() - data_offset) {
        return fail("invalid Zip archive: entry data lies outside the file");
    }
    if (auto s = file_->seek(data_offset); !s) return std::unexpected(s.error());

    EntryData out;
    out.bytes.reserve(reserve);
    std::uint64_t remaining = entry.compressed_size;
    unsigned char input[BufferedFile::kBufferSize];
    unsigned char output[BufferedFile::kBufferSize];
    uLong crc = ::crc32(0L, Z_NULL, 0);
    std::uint64_t produced = 0;
    bool finished = false;

    // Checksums and counts every byte but stores no more than limit. With limit 100 and 90 bytes
    // stored, a block of 30 makes produced 120, adds 10 bytes and sets exceeded. Reaching the
    // limit exactly does not set it.
    auto keep = [&](const unsigned char* data, std::size_t n) {
        crc = ::crc32(crc, data, static_cast<uInt>(n));
        produced += n;
        const std::uint64_t room = limit - std::min<std::uint64_t>(limit, out.bytes.size());
        out.bytes.insert(out.bytes.end(), data, data + std::min<std::uint64_t>(n, room));
        if (produced > limit) out.exceeded = true;
    };

    if (entry.method == 0) {
        // Stops at the first block that passes the limit, so the rest of a large entry is not
        // read.
        while (remaining > 0 && !out.exceeded) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(remaining, sizeof input));
            if (auto s = file_->read(input, want); !s) return std::unexpected(s.error());
            remaining -= want;
            keep(input, want);
        }
        finished = remaining == 0;
    } else {
        z_stream z{};
        // Negative window bits select raw deflate, since ZIP entries carry no zlib header or
        // trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return fail("Could not start the deflate decoder");
        // Declared after the successful start, so inflateEnd runs on each way out below, including
        // the early error returns.
        struct End {
            z_stream* z;
            ~End() { inflateEnd(z); }
        } end{&z};
        int status = Z_OK;
        while (status != Z_STREAM_END && !out.exceeded) {
            if (z.avail_in == 0) {
                if (remaining == 0) return fail("Corrupt deflate stream: unexpected end of data");
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(remaining, sizeof input));
                if (auto s = file_->read(input, want); !s) return std::unexpected(s.error());
                remaining -= want;
                z.next_in = input;
                z.avail_in = static_cast<uInt>(want);
            }
            // keep has copied the previous block, so the output buffer starts over; what is
            // missing from avail_out afterwards is what inflate wrote.
            z.next_out = output;
            z.avail_out = sizeof output;
            status = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that this round made no progress, which zlib does not treat
            // as fatal. A request for a preset dictionary is refused along with real data errors,
            // and msg may be null.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                return fail(std::string("Corrupt deflate stream: ") +
                            (z.msg ? z.msg : "invalid data"));
            }
            keep(output, sizeof output - z.avail_out);
        }
        finished = status == Z_STREAM_END;
    }
    // Size and CRC describe the whole entry, so they are compared only when it was read to its
    // end. A result cut at the limit is returned as a success without these checks, and the caller
    // has to look at exceeded.
    if (finished && !out.exceeded) {
        if (produced != entry.uncompressed_size)
            return fail("ZIP entry size does not match its header");
        // uLong can be 64 bits wide, so the value is narrowed to the width of the stored CRC.
        if (static_cast<std::uint32_t>(crc) != entry.crc32) return fail("Invalid checksum");
    }
    return out;
}

}  // namespace tamberlo_desktop_lib::native_cursor_pack::zip
