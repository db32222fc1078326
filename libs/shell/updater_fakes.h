/*
 * Replaces the updater's surroundings with memory: FakePlatform hands out FakeFile objects that
 * store their bytes in a shared FakeFiles record, and it notes launches instead of starting
 * anything. Tests read that record afterwards, or set its fields beforehand to provoke a changed
 * file or a failed start. Where TAMBERLO_MINISIGN is defined, keys and signatures come from
 * running that program, so the verifier is measured against real ones.
 */
#pragma once
// Stand-ins for the updater's network, files and launcher, and minisign-made keys, for tests.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "shell/http.h"
#include "shell/http_fake.h"
#include "shell/updater.h"

namespace shell::updater::testing {

using http::testing::FakeHttp;
using http::testing::Served;

// Shared between the platform and its files, so a test can still read it after a file object is
// gone.
struct FakeFiles {
    std::map<std::string, std::string> written;  // path -> bytes
    std::vector<std::string> kept;
    std::vector<std::string> removed;
    // Replaces the bytes between writing and sealing, as another program could on disk.
    std::optional<std::string> swap_on_seal;
};

class FakeFile final : public InstallerFile {
public:
    FakeFile(std::shared_ptr<FakeFiles> files, std::string path) : files_(std::move(files)), path_(std::move(path)) {}
    ~FakeFile() override {
        // Mirrors the rule for refused downloads: a file that was not kept disappears, and its
        // path is recorded as removed.
        if (!kept_) {
            files_->removed.push_back(path_);
            files_->written.erase(path_);
        }
    }
    base::Status write(const void* data, std::size_t size) override {
        if (sealed_) return base::fail("sealed");
        // operator[] creates the entry on the first write, and later pieces are appended to it.
        files_->written[path_].append(static_cast<const char*>(data), size);
        return {};
    }
    base::Status seal() override {
        // Swapped after the last write and before the first read, so download()'s verifier has
        // seen the old bytes while its reread meets the new ones.
        if (files_->swap_on_seal) files_->written[path_] = *files_->swap_on_seal;
        sealed_ = true;
        return {};
    }
    base::Result<std::size_t> read(void* buffer, std::size_t size) override {
        if (!sealed_) return base::fail("not sealed");
        const auto& bytes = files_->written[path_];
        // offset_ never passes the end, because writing is refused once sealed; at the end the
        // difference is 0, which the reader takes as end of file.
        const auto n = std::min(size, bytes.size() - offset_);
        std::memcpy(buffer, bytes.data() + offset_, n);
        offset_ += n;
        return n;
    }
    std::string path() const override { return path_; }
    void keep() override {
        kept_ = true;
        files_->kept.push_back(path_);
    }

private:
    std::shared_ptr<FakeFiles> files_;
    std::string path_;
    std::size_t offset_ = 0;
    bool sealed_ = false;
    bool kept_ = false;
};

class FakePlatform final : public Platform {
public:
    std::shared_ptr<FakeFiles> files = std::make_shared<FakeFiles>();
    std::vector<std::pair<std::string, std::string>> launches;  // path, arguments
    std::optional<LaunchError> launch_error;

    base::Result<std::unique_ptr<InstallerFile>> create_file(const std::string& file_name) override {
        // The path depends on the name alone, so two live files of the same name would share one
        // entry.
        return std::unique_ptr<InstallerFile>(std::make_unique<FakeFile>(files, "C:/downloads/" + file_name));
    }
    std::expected<void, LaunchError> launch(const std::string& path, const std::string& arguments) override {
        // Recorded before the error is considered, so a failed start shows up in `launches` too.
        launches.emplace_back(path, arguments);
        if (launch_error) return std::unexpected(*launch_error);
        return {};
    }
};

// A file that cannot be opened reads as an empty string, not as an error.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

#ifdef TAMBERLO_MINISIGN
// Key pairs and signatures made by the minisign program itself.
inline int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

struct KeyPair {
    std::filesystem::path pub;
    std::filesystem::path sec;
};

inline KeyPair make_key_pair(const std::filesystem::path& dir, const std::string& name) {
    KeyPair pair{dir / (name + ".pub"), dir / (name + ".key")};
    // Old files are removed first, since minisign does not overwrite an existing key pair unasked.
    std::filesystem::remove(pair.pub);
    std::filesystem::remove(pair.sec);
    // -W makes a key without a password, so no prompt holds up the test. Paths stand in single
    // quotes and must not contain one. The exit status is dropped; a failure shows when the key is
    // used.
    run(std::string(TAMBERLO_MINISIGN) + " -G -W -p '" + pair.pub.string() + "' -s '" + pair.sec.string() + "'");
    return pair;
}

// Signs file into sig; legacy picks the "Ed" form.
inline bool sign(const KeyPair& key, const std::filesystem::path& file, const std::filesystem::path& sig,
                 bool legacy = false, const std::string& trusted_comment = {}) {
    std::string command = std::string(TAMBERLO_MINISIGN) + " -S -W -s '" + key.sec.string() + "' -m '" +
                          file.string() + "' -x '" + sig.string() + "'";
    if (legacy) command += " -l";
    // Without -t minisign writes a trusted comment of its own; tests pass one to control which
    // file it names.
    if (!trusted_comment.empty()) command += " -t '" + trusted_comment + "'";
    return run(command) == 0;
}

// minisign -V's verdict.
inline bool minisign_accepts(const std::filesystem::path& pub, const std::filesystem::path& file,
                             const std::filesystem::path& sig) {
    return run(std::string(TAMBERLO_MINISIGN) + " -V -p '" + pub.string() + "' -m '" + file.string() + "' -x '" +
               sig.string() + "'") == 0;
}

#endif

// Standard Base64 with padding: three bytes become four characters of six bits. "Man" gives
// "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==".
inline std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size, because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep bytes from 0x80 up from being sign-extended into the neighbouring bits.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        // One byte left: its 8 bits fill two characters, the second padded with zero bits, and
        // "==" completes the group.
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
    }
    return out;
}

}  // namespace shell::updater::testing
