/*
 * Sends each log record to one process-wide sink, at first a writer to standard error. set_sink
 * swaps it under a mutex and hands back the old one. Capture uses that swap to collect records in
 * its own list and puts the previous sink back when destroyed, so nested captures must end in
 * reverse order.
 */
#include "base/log.h"

#include <cstdio>
#include <mutex>

namespace base::log {
namespace {

std::mutex& sink_mutex() {
    static std::mutex mutex;
    return mutex;
}

void write_to_stderr(const Record& record) {
    std::fprintf(stderr, "[%.*s] [%.*s] %.*s\n", static_cast<int>(level_name(record.level).size()),
                 level_name(record.level).data(), static_cast<int>(record.target.size()),
                 record.target.data(), static_cast<int>(record.message.size()), record.message.data());
}

Sink& current_sink() {
    static Sink sink = write_to_stderr;
    return sink;
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "INFO";
}

Sink set_sink(Sink sink) {
    std::lock_guard lock(sink_mutex());
    Sink previous = std::move(current_sink());
    // An empty sink becomes the stderr writer, so write never calls an empty std::function, which
    // would throw.
    current_sink() = sink ? std::move(sink) : Sink(write_to_stderr);
    return previous;
}

void write(Level level, std::string_view target, std::string_view message) {
    Sink sink;
    {
        std::lock_guard lock(sink_mutex());
        // Copied here and called after unlocking, so a sink may itself log or call set_sink
        // without deadlocking on this mutex.
        sink = current_sink();
    }
    sink(Record{level, target, message});
}

struct Capture::Impl {
    mutable std::mutex mutex;
    std::vector<Line> lines;
};

Capture::Capture() : impl_(new Impl) {
    previous_ = set_sink([impl = impl_](const Record& r) {
        std::lock_guard lock(impl->mutex);
        impl->lines.push_back({r.level, std::string(r.target), std::string(r.message)});
    });
}

Capture::~Capture() {
    // Restored before the delete, so later records do not reach the freed list.
    set_sink(std::move(previous_));
    delete impl_;
}

std::vector<Capture::Line> Capture::lines() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lines;
}

bool Capture::contains(std::string_view text) const {
    std::lock_guard lock(impl_->mutex);
    for (const auto& line : impl_->lines)
        if (line.message.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace base::log
