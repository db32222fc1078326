/*
 * Paths go through quote before they join a command line for run, and trim takes the final newline
 * off what run collected. read_file returns a file's bytes unchanged.
 */
#pragma once
// Helpers shared by the context tests: the fixture table and running a tool.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/context/generated.h"

namespace tamberlo_desktop_lib::context::fixture {
const AssetTable& asset_table();
const BuildData& build_data();
}  // namespace tamberlo_desktop_lib::context::fixture

namespace tamberlo_desktop_lib::context::test_support {

inline std::filesystem::path fixture_dist() {
    return TAMBERLO_FIXTURE_DIST;
}

struct RunResult {
    int status;
    std::string output;
};

// Runs a shell command and collects its standard output.
inline RunResult run(const std::string& command) {
    RunResult r{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) r.output.append(buf.data(), n);
    // On POSIX this is the wait status, not the exit code: exit 1 usually arrives as 256, so only
    // 0 compares directly.
    r.status = pclose(pipe);
    return r;
}

// Single quotes cannot be escaped inside single quotes, so each one closes the text, adds an
// escaped quote and reopens it: a'b becomes 'a'\''b'.
inline std::string quote(const std::filesystem::path& p) {
    std::string out = "'";
    for (char c : p.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

inline std::vector<unsigned char> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace tamberlo_desktop_lib::context::test_support
