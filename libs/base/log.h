#pragma once
// The one way any library of ours writes a log record. The program installs the real writer
// (format, file, rotation) with set_sink at start; until then records go to standard error.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace base::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

struct Record {
    Level level;
    std::string_view target;  // the module path, e.g. "tamberlo_desktop_lib::hotkey::store"
    std::string_view message;
};

using Sink = std::function<void(const Record&)>;

// Replaces the writer; returns the previous one so that tests can restore it.
Sink set_sink(Sink sink);

void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }
inline void debug(std::string_view target, std::string_view message) { write(Level::Debug, target, message); }

// Captures every record while alive; for tests.
class Capture {
public:
    struct Line {
        Level level;
        std::string target;
        std::string message;
    };
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Line> lines() const;
    bool contains(std::string_view text) const;  // any message containing text

private:
    struct Impl;
    Impl* impl_;
    Sink previous_;
};

}  // namespace base::log
