#pragma once
// The annotation store: one JSON file per document and slide below the roaming application data
// folder, kept byte for byte as the canvas page sent it.
//
//   powerpoint-annotations\v1\<documentId>\generation.json        the document's generation G
//   powerpoint-annotations\v1\<documentId>\generation-<G>\<slideId>.json
//
// A document clear only writes G + 1, which empties every slide at once; a detached thread then
// deletes the superseded folder. Readers take no lock: they read the generation before and after
// the slide file and try again when it moved. Writes and clears run under one process-wide lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "desktop/powerpoint/storage/files.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::powerpoint_storage {

using base::Result;
using base::Status;
namespace fs = std::filesystem;

inline constexpr char kLogTarget[] = "tamberlo_desktop_lib::powerpoint_storage";

inline constexpr char kInvalidDocumentId[] = "INVALID_DOCUMENT_ID";
inline constexpr char kInvalidSlideId[] = "INVALID_SLIDE_ID";
inline constexpr char kInvalidAnnotations[] = "INVALID_ANNOTATIONS";
inline constexpr char kAnnotationsChanged[] = "ANNOTATIONS_CHANGED";
inline constexpr char kInvalidPath[] = "INVALID_PATH";
inline constexpr char kClockBeforeEpoch[] = "second time provided was later than self";
inline constexpr char kNotUtf8[] = "stream did not contain valid UTF-8";
inline constexpr char kPoisonedLock[] = "poisoned lock: another task failed inside";
// What the store writes for a cleared slide (29 characters, no line end).
inline constexpr std::string_view kClearedSlide = R"({"version":1,"snapshot":null})";

struct ReadReply {
    std::optional<std::string> data;  // the slide file's text, none when it has no file
    bool legacy_allowed = false;      // no file and the document never cleared (generation 0)
    bool operator==(const ReadReply&) const = default;
};

// The application data folder \ "powerpoint-annotations" \ "v1"; nothing is created.
Result<fs::path> storage_root(const shell::App& app);
Result<fs::path> storage_root(const fs::path& app_data);

// The document's folder: 32 hexadecimal characters, upper case folded to lower case.
Result<fs::path> document_dir(const fs::path& root, std::string_view document_id);

// The generation in generation.json: 0 when the file is missing.
Result<std::uint64_t> read_generation(Files& files, const fs::path& document);
// One JSON unsigned 64-bit integer with JSON white space around it, nothing else.
std::optional<std::uint64_t> parse_generation(std::string_view text);

Result<fs::path> slide_path(const fs::path& document, std::uint64_t generation,
                            std::int32_t slide_id);

// Version the integer 1; snapshot present and either null (when allowed) or an object with the
// objects `schema` and `store`. Everything else is the page's and is only checked to be JSON.
bool validate_annotations(std::string_view text, bool allow_null_snapshot);

// Replaces the target in one step by a file flushed to disk first; readers see the old bytes or
// the new. A rename refused for the moment is tried again after 2, 4, 8 and 16 ms.
Status write_atomic(Files& files, const fs::path& target, std::string_view bytes);

// The slide ids that have a file in the current generation, ascending (1.json and 01.json both).
Result<std::vector<std::int32_t>> list_slides(Files& files, const fs::path& root,
                                              std::string_view document_id);
// The id of a listed file name, or none when it names no slide.
std::optional<std::int32_t> listed_slide_id(std::string_view file_name);

Result<ReadReply> read_slide(Files& files, const fs::path& root, std::string_view document_id,
                             std::int32_t slide_id);

// The caller holds the storage lock (run_locked) for these two. A write over a slide file that
// is not valid moves that file aside ("<slide>.json.unreadable-<time>") and starts the slide over;
// one the disk will not give is refused. The first read or listing of a slide folder in a run
// removes the temporaries other processes left there.
Status write_slide(Files& files, const fs::path& root, std::string_view document_id,
                   std::int32_t slide_id, std::string_view data);
// One slide (its cleared form) or, without a slide id, the whole document (the next generation).
// The clear of a document whose generation.json is unreadable starts over above the highest
// generation folder present, so such a document is not locked for good.
Status clear(std::shared_ptr<Files> files, const fs::path& root, std::string_view document_id,
             std::optional<std::int32_t> slide_id);

// Body of the clean-up thread: deletes a superseded generation folder; a failure, an exception
// included, is a Warn line and nothing more.
void cleanup_old_generations(Files& files, const fs::path& folder);

// How many clean-up threads are still at work (tests and timings wait for them).
int cleanups_running();

// Runs work under the process-wide storage lock. An exception escaping work is reported as a panic
// and answers this call with the poisoned-lock text; the lock stays usable for the calls after it.
Status run_locked(const std::function<Status()>& work);

}  // namespace tamberlo_desktop_lib::powerpoint_storage
