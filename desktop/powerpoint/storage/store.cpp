#include "desktop/powerpoint/storage/store.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include "base/log.h"
#include "base/utf.h"
#include "json/json.h"
#include "shell/app.h"
#include "shell/panic.h"

namespace tamberlo_desktop_lib::powerpoint_storage {

namespace {

constexpr std::uint64_t kLargestGeneration = std::numeric_limits<std::uint64_t>::max();
constexpr char kGenerationFile[] = "generation.json";
constexpr std::string_view kGenerationPrefix = "generation-";

// Guards no data: every write and clear of the process runs while it is held, so a write always
// lands in the generation it read.
std::mutex STORAGE_LOCK;

// One counter per process for temporary names; with the process id and the time it makes each
// name unique across processes too.
std::atomic<std::uint64_t> g_temporary_counter{0};

std::atomic<int> g_cleanups_running{0};

// A path for the log, as UTF-8 whatever the code page (string() can throw for a user name
// outside it).
std::string shown(const fs::path& path) {
    const auto text = path.u8string();
    return {text.begin(), text.end()};
}

// The slide folders whose stale temporaries this process has swept already.
std::mutex g_swept_mutex;
std::set<fs::path> g_swept;

// ".<pid>-<time>-<n>.tmp", the name write_atomic gives its temporaries; the process id, if any.
std::optional<std::uint32_t> temporary_owner(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(".tmp")) return std::nullopt;
    std::string_view rest = name.substr(1, name.size() - 5);
    std::uint32_t owner = 0;
    for (int part = 0; part < 3; ++part) {
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        if (digits == 0) return std::nullopt;
        if (part == 0) {
            auto [end, ec] = std::from_chars(rest.data(), rest.data() + digits, owner);
            if (ec != std::errc()) return std::nullopt;
        }
        rest.remove_prefix(digits);
        if (part < 2) {
            if (!rest.starts_with('-')) return std::nullopt;
            rest.remove_prefix(1);
        }
    }
    if (!rest.empty()) return std::nullopt;
    return owner;
}

// A write killed between its temporary and its rename leaves the temporary behind: the first
// look into a slide folder in a run removes those of other processes (this one's may be in
// flight on another thread).
void sweep_temporaries(Files& files, const fs::path& folder) {
    {
        std::lock_guard lock(g_swept_mutex);
        if (!g_swept.insert(folder).second) return;
    }
    auto entries = files.list(folder);
    if (!entries) return;  // no folder yet, or one that cannot be listed: nothing to sweep
    const std::uint32_t self = files.process_id();
    for (const auto& entry : *entries) {
        if (entry.kind != EntryKind::File) continue;
        const auto owner = temporary_owner(entry.name);
        if (!owner || *owner == self) continue;
        if (auto removed = files.remove_file(folder / entry.name); !removed)
            base::log::warn(kLogTarget, "powerpoint_storage.temporary_kept path=" +
                                            shown(folder / entry.name) + " error=" + removed.error().text);
    }
}

fs::path generation_folder(const fs::path& document, std::uint64_t generation) {
    return document / (std::string(kGenerationPrefix) + std::to_string(generation));
}

bool json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The file's text: none when it does not exist; bytes that are not UTF-8 are a failure.
Result<std::optional<std::string>> read_text(Files& files, const fs::path& path) {
    auto bytes = files.read(path);
    if (!bytes) {
        if (bytes.error().not_found) return std::optional<std::string>{};
        return base::fail(bytes.error().text);
    }
    if (!base::valid_utf8(*bytes)) return base::fail(kNotUtf8);
    return std::optional<std::string>(std::move(*bytes));
}

// The folder and every missing folder above it.
OsResult<void> create_dir_all(Files& files, const fs::path& path) {
    if (path.empty() || files.kind(path) == EntryKind::Directory) return {};
    auto made = files.make_dir(path);
    if (made) return {};
    if (made.error().not_found && path.has_parent_path() && path.parent_path() != path) {
        if (auto parent = create_dir_all(files, path.parent_path()); !parent) return parent;
        made = files.make_dir(path);
        if (made) return {};
    }
    // Another writer may have made it in the meantime.
    if (files.kind(path) == EntryKind::Directory) return {};
    return made;
}

// The decimal form of a generation folder's number, as the store writes it; none for other names.
std::optional<std::uint64_t> generation_of_folder(std::string_view name) {
    if (!name.starts_with(kGenerationPrefix)) return std::nullopt;
    const std::string_view digits = name.substr(kGenerationPrefix.size());
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The generation a document clear moves to: the next one, or, when generation.json holds no valid
// number, the one above every generation folder present (1 when there is none). The folders the
// clear supersedes come with it.
struct NextGeneration {
    std::uint64_t value = 0;
    std::vector<fs::path> superseded;
};

Result<NextGeneration> next_generation(Files& files, const fs::path& document) {
    auto current = read_generation(files, document);
    if (current) {
        if (*current == kLargestGeneration) return base::fail(kInvalidAnnotations);
        NextGeneration next{*current + 1, {}};
        const fs::path old = generation_folder(document, *current);
        if (files.kind(old)) next.superseded.push_back(old);
        return next;
    }
    if (current.error() != kInvalidAnnotations && current.error() != kNotUtf8)
        return base::fail(current.error());
    auto entries = files.list(document);
    if (!entries) return base::fail(entries.error().text);
    std::optional<std::uint64_t> highest;
    NextGeneration next;
    for (const auto& entry : *entries) {
        if (entry.kind != EntryKind::Directory) continue;
        auto generation = generation_of_folder(entry.name);
        if (!generation) continue;
        highest = std::max(highest.value_or(0), *generation);
        next.superseded.push_back(document / entry.name);
    }
    if (highest == kLargestGeneration) return base::fail(kInvalidAnnotations);
    next.value = highest ? *highest + 1 : 1;
    base::log::warn(kLogTarget, "powerpoint_storage.generation_restarted generation=" +
                                    std::to_string(next.value) + " reason=" + current.error());
    return next;
}

// Hands the superseded folders to a thread of their own; the clear does not wait for it.
void start_cleanup(std::shared_ptr<Files> files, std::vector<fs::path> folders) {
    if (folders.empty()) return;
    ++g_cleanups_running;
    try {
        std::thread([files = std::move(files), folders = std::move(folders)] {
            for (const auto& folder : folders) cleanup_old_generations(*files, folder);
            --g_cleanups_running;
        }).detach();
    } catch (const std::exception& e) {
        --g_cleanups_running;
        // The new generation is in place already: the clear has taken effect, only the old files
        // stay.
        base::log::warn(kLogTarget, std::string("Old PPT ink cleanup deferred: ") + e.what());
    }
}

}  // namespace

Result<fs::path> storage_root(const fs::path& app_data) {
    if (app_data.empty())
        return base::fail("the roaming application data folder could not be resolved");
    return app_data / "powerpoint-annotations" / "v1";
}

Result<fs::path> storage_root(const shell::App& app) {
    return storage_root(app.paths().app_data);
}

Result<fs::path> document_dir(const fs::path& root, std::string_view document_id) {
    if (document_id.size() != 32) return base::fail(kInvalidDocumentId);
    std::string folder(document_id);
    for (char& c : folder) {
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return base::fail(kInvalidDocumentId);
        }
    }
    return root / folder;
}

std::optional<std::uint64_t> parse_generation(std::string_view text) {
    while (!text.empty() && json_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && json_space(text.back())) text.remove_suffix(1);
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no sign, but would stop at a fraction, an exponent or any other character.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Result<std::uint64_t> read_generation(Files& files, const fs::path& document) {
    auto text = read_text(files, document / kGenerationFile);
    if (!text) return base::fail(text.error());
    if (!*text) return std::uint64_t{0};
    auto generation = parse_generation(**text);
    if (!generation) return base::fail(kInvalidAnnotations);
    return *generation;
}

Result<fs::path> slide_path(const fs::path& document, std::uint64_t generation,
                            std::int32_t slide_id) {
    if (slide_id < 1) return base::fail(kInvalidSlideId);
    return generation_folder(document, generation) / (std::to_string(slide_id) + ".json");
}

namespace {

// The value that comes next is an object; consumes it.
Result<bool> skip_object(json::TextSource& source) {
    auto kind = source.peek();
    if (!kind) return base::fail(kind.error());
    if (auto skipped = source.skip(); !skipped) return base::fail(skipped.error());
    return *kind == json::Kind::Object;
}

// `snapshot`'s object: true when its last `schema` and its last `store` are objects.
Result<bool> snapshot_shape(json::TextSource& source) {
    if (auto begun = source.begin_object(); !begun) return base::fail(begun.error());
    bool schema = false, store = false;
    for (;;) {
        auto key = source.next_key();
        if (!key) return base::fail(key.error());
        if (!*key) break;
        bool* slot = **key == "schema" ? &schema : **key == "store" ? &store : nullptr;
        if (slot == nullptr) {
            if (auto skipped = source.skip(); !skipped) return base::fail(skipped.error());
            continue;
        }
        auto is_object = skip_object(source);
        if (!is_object) return base::fail(is_object.error());
        *slot = *is_object;
    }
    if (auto ended = source.end_object(); !ended) return base::fail(ended.error());
    return schema && store;
}

enum class Snapshot { Missing, Null, Valid, Invalid };

}  // namespace

bool validate_annotations(std::string_view text, bool allow_null_snapshot) {
    // One pass of the strict reader: no document is built (slides run to megabytes), nesting is
    // bounded by the reader's depth limit, and a repeated member counts by its last occurrence.
    json::TextSource source(text);
    auto kind = source.peek();
    if (!kind) return false;
    bool version_one = false;
    Snapshot snapshot = Snapshot::Missing;
    if (*kind != json::Kind::Object) {
        if (!source.skip()) return false;
    } else {
        if (!source.begin_object()) return false;
        for (;;) {
            auto key = source.next_key();
            if (!key) return false;
            if (!*key) break;
            if (**key == "version") {
                auto value = source.peek();
                if (!value) return false;
                if (*value == json::Kind::Unsigned) {
                    auto number = source.take_number();
                    if (!number) return false;
                    version_one = number->u == 1;
                } else {
                    if (!source.skip()) return false;
                    version_one = false;
                }
            } else if (**key == "snapshot") {
                auto value = source.peek();
                if (!value) return false;
                if (*value == json::Kind::Null) {
                    if (!source.take_null()) return false;
                    snapshot = Snapshot::Null;
                } else if (*value == json::Kind::Object) {
                    auto shape = snapshot_shape(source);
                    if (!shape) return false;
                    snapshot = *shape ? Snapshot::Valid : Snapshot::Invalid;
                } else {
                    if (!source.skip()) return false;
                    snapshot = Snapshot::Invalid;
                }
            } else if (!source.skip()) {
                return false;
            }
        }
        if (!source.end_object()) return false;
    }
    if (!source.finish()) return false;
    if (!version_one) return false;
    if (snapshot == Snapshot::Null) return allow_null_snapshot;
    return snapshot == Snapshot::Valid;
}

Status write_atomic(Files& files, const fs::path& target, std::string_view bytes) {
    if (!target.has_parent_path() || !target.has_filename()) return base::fail(kInvalidPath);
    const fs::path parent = target.parent_path();
    if (auto made = create_dir_all(files, parent); !made) {
        base::log::warn(kLogTarget, "powerpoint_storage.write_failed path=" + shown(parent) +
                                        " error=" + made.error().text);
        return base::fail(made.error().text);
    }

    const auto since_epoch = files.now().time_since_epoch();
    if (since_epoch.count() < 0) return base::fail(kClockBeforeEpoch);
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    const fs::path temporary =
        parent / ("." + std::to_string(files.process_id()) + "-" + std::to_string(nanoseconds) +
                  "-" + std::to_string(g_temporary_counter.fetch_add(1)) + ".tmp");

    auto fail_removing = [&](const OsError& error) -> Status {
        (void)files.remove_file(
            temporary);  // the target is untouched; nothing more to do if this fails
        base::log::warn(kLogTarget, "powerpoint_storage.write_failed path=" + shown(target) +
                                        " error=" + error.text);
        return base::fail(error.text);
    };
    if (auto written = files.write_new(temporary, bytes); !written)
        return fail_removing(written.error());
    constexpr int kMaxRetries = 4;
    for (int retries = 0;; ++retries) {
        auto renamed = files.replace(temporary, target);
        if (renamed) return {};
        if (!renamed.error().transient || retries == kMaxRetries)
            return fail_removing(renamed.error());
        files.sleep(std::chrono::milliseconds(2) * (1 << retries));
    }
}

std::optional<std::int32_t> listed_slide_id(std::string_view name) {
    const auto dot = name.rfind('.');
    // A name whose only dot leads it (".json") has no extension.
    if (dot == std::string_view::npos || dot == 0 || name.substr(dot + 1) != "json")
        return std::nullopt;
    std::string_view stem = name.substr(0, dot);
    bool negative = false;
    if (!stem.empty() && (stem[0] == '+' || stem[0] == '-')) {
        negative = stem[0] == '-';
        stem.remove_prefix(1);
    }
    if (stem.empty()) return std::nullopt;
    std::int64_t magnitude = 0;
    for (char c : stem) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > std::int64_t{1} << 31) return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < 1 || value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

Result<std::vector<std::int32_t>> list_slides(Files& files, const fs::path& root,
                                              std::string_view document_id) {
    auto document = document_dir(root, document_id);
    if (!document) return base::fail(document.error());
    auto generation = read_generation(files, *document);
    if (!generation) return base::fail(generation.error());
    const fs::path folder = generation_folder(*document, *generation);
    sweep_temporaries(files, folder);
    auto entries = files.list(folder);
    if (!entries) {
        if (entries.error().not_found) return std::vector<std::int32_t>{};
        return base::fail(entries.error().text);
    }
    std::vector<std::int32_t> ids;
    for (const auto& entry : *entries) {
        if (entry.kind != EntryKind::File) continue;
        if (auto id = listed_slide_id(entry.name)) ids.push_back(*id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

Result<ReadReply> read_slide(Files& files, const fs::path& root, std::string_view document_id,
                             std::int32_t slide_id) {
    auto document = document_dir(root, document_id);
    if (!document) return base::fail(document.error());
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        auto before = read_generation(files, *document);
        if (!before) return base::fail(before.error());
        auto path = slide_path(*document, *before, slide_id);
        if (!path) return base::fail(path.error());
        sweep_temporaries(files, path->parent_path());
        Result<ReadReply> outcome = base::fail("");
        auto text = read_text(files, *path);
        if (!text) {
            outcome = base::fail(text.error());
        } else if (!*text) {
            outcome = ReadReply{std::nullopt, *before == 0};
        } else if (!validate_annotations(**text, true)) {
            return base::fail(kInvalidAnnotations);
        } else {
            outcome = ReadReply{std::move(*text), false};
        }
        auto after = read_generation(files, *document);
        if (!after) return base::fail(after.error());
        // A clear in between may have retired the file just read: only an unchanged generation
        // gives one generation's slide with that generation's legacy flag.
        if (*after == *before) return outcome;
    }
    return base::fail(kAnnotationsChanged);
}

Status write_slide(Files& files, const fs::path& root, std::string_view document_id,
                   std::int32_t slide_id, std::string_view data) {
    if (!validate_annotations(data, false)) return base::fail(kInvalidAnnotations);
    auto present = read_slide(files, root, document_id, slide_id);
    // A present file the disk will not give is never overwritten blind.
    if (!present && present.error() != kInvalidAnnotations && present.error() != kNotUtf8)
        return base::fail(present.error());
    auto document = document_dir(root, document_id);
    if (!document) return base::fail(document.error());
    auto generation = read_generation(files, *document);
    if (!generation) return base::fail(generation.error());
    auto path = slide_path(*document, *generation, slide_id);
    if (!path) return base::fail(path.error());
    if (!present) {
        // New ink on a slide whose file is damaged starts the slide over; the damaged file stays
        // beside it under a name no listing takes for a slide, for recovery.
        const auto stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               files.now().time_since_epoch())
                               .count();
        fs::path aside = *path;
        aside += ".unreadable-" + std::to_string(stamp);
        if (auto moved = files.replace(*path, aside); !moved) {
            base::log::warn(kLogTarget, "powerpoint_storage.unreadable_kept path=" + shown(*path) +
                                            " error=" + moved.error().text);
            return base::fail(present.error());
        }
        base::log::warn(kLogTarget, "powerpoint_storage.unreadable_moved path=" + shown(aside) +
                                        " reason=" + present.error());
    }
    return write_atomic(files, *path, data);
}

Status clear(std::shared_ptr<Files> files, const fs::path& root, std::string_view document_id,
             std::optional<std::int32_t> slide_id) {
    auto document = document_dir(root, document_id);
    if (!document) return base::fail(document.error());
    if (slide_id) {
        auto generation = read_generation(*files, *document);
        if (!generation) return base::fail(generation.error());
        auto path = slide_path(*document, *generation, *slide_id);
        if (!path) return base::fail(path.error());
        return write_atomic(*files, *path, kClearedSlide);
    }
    auto next = next_generation(*files, *document);
    if (!next) return base::fail(next.error());
    if (auto written =
            write_atomic(*files, *document / kGenerationFile, std::to_string(next->value));
        !written) {
        return written;
    }
    start_cleanup(std::move(files), std::move(next->superseded));
    return {};
}

void cleanup_old_generations(Files& files, const fs::path& folder) {
    try {
        if (auto removed = files.remove_tree(folder); !removed) {
            base::log::warn(kLogTarget, "Old PPT ink cleanup deferred: " + removed.error().text);
        }
    } catch (...) {
        base::log::warn(kLogTarget,
                        "Old PPT ink cleanup deferred: " +
                            shell::current_exception_text().value_or("unknown exception"));
    }
}

int cleanups_running() {
    return g_cleanups_running.load();
}

Status run_locked(const std::function<Status()>& work) {
    std::lock_guard lock(STORAGE_LOCK);
    try {
        return work();
    } catch (...) {
        // Only this call fails: a later write must not be refused for the rest of the run, or every
        // later save, and so every leave of a slide show, would fail.
        shell::report_panic("powerpoint_storage: " +
                            shell::current_exception_text().value_or("unknown exception"));
        return base::fail(kPoisonedLock);
    }
}

}  // namespace tamberlo_desktop_lib::powerpoint_storage
