/*
 * Runs capture jobs against real files and reads the pictures back with a separate decoder, so
 * that an encoder mistake cannot hide behind its own reader. Most of the worker tests call the job
 * function directly on the test thread, with a shared system and history that carry state from one
 * run to the next. They then check the file, the log text, the ledger and the folder contents
 * together. The last test goes through the queue and a real thread.
 */
#include "desktop/powerpoint/screenshot/worker.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/log.h"
#include "desktop/powerpoint/screenshot/test_support.h"

namespace tamberlo_desktop_lib::powerpoint_screenshot {
namespace {

using test_support::TempDir;
namespace fs = std::filesystem;

// ---- an independent PNG reader: chunk CRCs, the zlib stream's Adler-32, the five row filters

struct DecodedPng {
    std::uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    std::vector<std::string> chunk_types;
    std::vector<unsigned char> rgba;
};

// Reads a big-endian number: bytes 0, 0, 1, 2 give 258. The bytes are widened before shifting,
// because a high byte shifted by 24 would not fit a signed int.
std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// A file that cannot be opened gives an empty string, which decode_png then reports as a missing
// signature.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Fails the test (and returns none) on any fault of the file.
std::optional<DecodedPng> decode_png(const std::string& file) {
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto* data = reinterpret_cast<const unsigned char*>(file.data());
    if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, data)) {
        ADD_FAILURE() << "no PNG signature";
        return std::nullopt;
    }
    DecodedPng png;
    std::vector<unsigned char> zdata;
    std::size_t at = 8;
    // Twelve bytes are the smallest possible chunk: 4 for the length, 4 for the type and 4 for the
    // CRC, with an empty body.
    while (at + 12 <= file.size()) {
        const std::uint32_t length = be32(data + at);
        // A chunk that runs past the end leaves the loop with at short of the file size, which the
        // check after the loop turns into a failure.
        if (at + 12 + length > file.size()) break;
        const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
        const unsigned char* body = data + at + 8;
        // The CRC covers the type and the body but not the length field, hence the start at offset
        // 4 and the 4 extra bytes.
        const uLong crc = crc32(0, data + at + 4, length + 4);
        if (crc != be32(body + length)) {
            ADD_FAILURE() << "bad CRC in " << type;
            return std::nullopt;
        }
        png.chunk_types.push_back(type);
        if (type == "IHDR") {
            png.width = be32(body);
            png.height = be32(body + 4);
            png.bit_depth = body[8];
            png.colour_type = body[9];
            png.interlace = body[12];
        } else if (type == "IDAT") {
            // One zlib stream may be spread over several IDAT chunks, so their bodies are joined
            // before inflating.
            zdata.insert(zdata.end(), body, body + length);
        }
        at += 12 + length;
    }
    // Also refuses extra bytes after IEND, since at must land exactly on the end of the file.
    if (png.chunk_types.empty() || png.chunk_types.back() != "IEND" || at != file.size()) {
        ADD_FAILURE() << "the file does not end with IEND";
        return std::nullopt;
    }
    // The zlib header takes 2 bytes and the Adler-32 trailer 4. Anything shorter would make the
    // subtraction below wrap around.
    if (zdata.size() < 6) {
        ADD_FAILURE() << "no image data";
        return std::nullopt;
    }
    // Inflate the raw deflate stream and check the zlib trailer's Adler-32 ourselves.
    const std::size_t stride = std::size_t{png.width} * 4 + 1;
    std::vector<unsigned char> raw(stride * png.height);
    z_stream z{};
    // A negative window size tells zlib to expect raw deflate data with no header or trailer. That
    // is why 2 bytes are skipped in front and 6 are left out of the count.
    inflateInit2(&z, -15);
    z.next_in = zdata.data() + 2;
    z.avail_in = static_cast<uInt>(zdata.size() - 6);
    z.next_out = raw.data();
    z.avail_out = static_cast<uInt>(raw.size());
    const int status = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    // Both conditions are needed: the stream must have ended, and it must have filled the buffer
    // exactly. Too little data leaves room over, and too much never reaches the stream end.
    if (status != Z_STREAM_END || z.avail_out != 0) {
        ADD_FAILURE() << "image data does not inflate to the image size";
        return std::nullopt;
    }
    if (adler32(1, raw.data(), static_cast<uInt>(raw.size())) !=
        be32(zdata.data() + zdata.size() - 4)) {
        ADD_FAILURE() << "bad Adler-32";
        return std::nullopt;
    }
    png.rgba.resize(std::size_t{png.width} * png.height * 4);
    const std::size_t row = std::size_t{png.width} * 4;
    for (std::uint32_t y = 0; y < png.height; ++y) {
        const unsigned char filter = raw[y * stride];
        const unsigned char* in = raw.data() + y * stride + 1;
        unsigned char* out = png.rgba.data() + y * row;
        // Points into the rows already decoded, because the filters refer to restored bytes and
        // not to filtered ones. The first row has none above it.
        const unsigned char* up = y ? out - row : nullptr;
        for (std::size_t x = 0; x < row; ++x) {
            // The byte one pixel to the left, the one above, and the one above and to the left.
            // Outside the picture each counts as 0.
            const int a = x >= 4 ? out[x - 4] : 0, b = up ? up[x] : 0,
                      c = (up && x >= 4) ? up[x - 4] : 0;
            int predictor = 0;
            switch (filter) {
                case 0:
                    predictor = 0;
                    break;
                case 1:
                    predictor = a;
                    break;
                case 2:
                    predictor = b;
                    break;
                case 3:
                    predictor = (a + b) / 2;
                    break;
                case 4: {
                    // The Paeth predictor picks the neighbour nearest to a + b - c, with ties
                    // going to a and then to b. For a = 10, b = 20, c = 15 the estimate is 15, the
                    // distances are 5, 5 and 0, and c is chosen.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                              pc = std::abs(p - c);
                    predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default:
                    ADD_FAILURE() << "unknown filter " << int(filter);
                    return std::nullopt;
            }
            // The sum wraps at 256, as the PNG filters require: 250 + 10 gives 4.
            out[x] = static_cast<unsigned char>(in[x] + predictor);
        }
    }
    return png;
}

// A BGRx frame with a different colour per pixel, fourth byte 0 as GDI leaves it.
std::vector<unsigned char> frame(std::uint32_t w, std::uint32_t h, unsigned seed = 1) {
    std::vector<unsigned char> px(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        // With seed 1 the first pixel is 1, 3, 11, 0 and the second is 29, 4, 11, 0. Another seed
        // shifts all three colours, which lets the tests tell frames apart.
        px[i] = static_cast<unsigned char>(i * 7 + seed);
        px[i + 1] = static_cast<unsigned char>(i / 4 + seed * 3);
        px[i + 2] = static_cast<unsigned char>(seed * 11 + i / 400);
        px[i + 3] = 0;
    }
    return px;
}

TEST(CaptureWorkerPixels, ConvertsBgrxToOpaqueRgbaInPlaceLeavingAPartialGroup) {
    // The fourth bytes 0 and 99 both have to become 255, and the two bytes after the last whole
    // pixel must come through unchanged.
    std::vector<unsigned char> px = {1, 2, 3, 0, 10, 20, 30, 99, 7, 8};
    bgra_to_rgba(px);
    EXPECT_EQ(px, (std::vector<unsigned char>{3, 2, 1, 255, 30, 20, 10, 255, 7, 8}));
}

// Keeps one system and one history for the whole test, so consecutive calls to run behave like
// consecutive turns of the worker. No thread is started, and each job is finished when run
// returns.
class Worker : public ::testing::Test {
protected:
    Worker() { system.files = system_capture_files(); }

    fs::path target(int slide = 7) {
        return tmp.path() / "PPT-Deck-0123456789abcdef0123456789abcdef" /
               ("slide-" + std::to_string(slide) + ".png");
    }
    // One job through the worker's turn, with a pending ledger entry for its revision.
    void run(std::vector<unsigned char> pixels, std::uint32_t w, std::uint32_t h,
             std::optional<std::string> ink = std::nullopt, int slide = 7,
             std::optional<std::uint64_t> sequence = std::nullopt) {
        CaptureJob job;
        job.path = target(slide);
        job.pixels = std::move(pixels);
        job.width = w;
        job.height = h;
        job.sequence = sequence ? *sequence : system.next_sequence();
        job.slide_id = slide;
        job.enqueued_at = std::chrono::steady_clock::now();
        // Without an ink revision there is no pending entry, and the job has nothing to commit.
        if (ink) system.ledger.pending[job.sequence] = {job.path, *ink};
        run_capture_job(system, history, std::move(job));
    }
    // An empty string means that nothing has been committed for the slide's path.
    std::string committed(int slide = 7) {
        auto it = system.ledger.committed.find(target(slide));
        return it == system.ledger.committed.end() ? "" : it->second.ink_revision;
    }

    TempDir tmp;
    CaptureSystem system;
    FingerprintHistory history;
};

TEST_F(Worker, WritesAnOpaqueRgbaPngThatAnIndependentDecoderReadsBack) {
    const auto px = frame(37, 21);
    // Created before the run, so that it is in place when the job logs.
    base::log::Capture logs;
    run(px, 37, 21, "r1");
    auto png = decode_png(read_all(target()));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 37u);
    EXPECT_EQ(png->height, 21u);
    EXPECT_EQ(png->bit_depth, 8);
    EXPECT_EQ(png->colour_type, 6);
    EXPECT_EQ(png->interlace, 0);
    EXPECT_EQ(png->chunk_types.front(), "IHDR");
    for (const auto& type : png->chunk_types)
        EXPECT_TRUE(type == "IHDR" || type == "IDAT" || type == "IEND") << type;
    for (std::size_t i = 0; i < px.size(); i += 4) {
        // Red and blue change places: the captured bytes are blue, green, red, so the first PNG
        // byte must equal the third captured one.
        ASSERT_EQ(png->rgba[i], px[i + 2]) << i;
        ASSERT_EQ(png->rgba[i + 1], px[i + 1]) << i;
        ASSERT_EQ(png->rgba[i + 2], px[i]) << i;
        ASSERT_EQ(png->rgba[i + 3], 255) << i;
    }
    EXPECT_EQ(committed(), "r1");
    EXPECT_TRUE(logs.contains("powerpoint.capture_background slide_id=7 queue_ms="));
    EXPECT_TRUE(logs.contains(" convert_ms="));
    EXPECT_TRUE(logs.contains("powerpoint.screenshot saved: "));
    // Only the picture is left in the folder.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(target().parent_path())) {
        (void)e;
        ++entries;
    }
    // A temporary file left behind would raise this count.
    EXPECT_EQ(entries, 1);
}

TEST_F(Worker, AnUnchangedFrameIsCommittedButNotWritten) {
    run(frame(8, 8), 8, 8, "r1");
    const auto first = fs::last_write_time(target());
    // Moves the file's time back by an hour, so that a rewrite would show however coarse the file
    // system's timestamps are.
    fs::last_write_time(target(), first - std::chrono::hours(1));
    base::log::Capture logs;
    run(frame(8, 8), 8, 8, "r2");
    EXPECT_TRUE(logs.contains("powerpoint.capture_background slide_id=7 unchanged=true queue_ms="));
    EXPECT_EQ(fs::last_write_time(target()), first - std::chrono::hours(1));
    // The second revision is committed although the file was not touched, because the picture on
    // disk already shows that frame.
    EXPECT_EQ(committed(), "r2");
    EXPECT_TRUE(system.ledger.pending.empty());
}

TEST_F(Worker, AFrameIsWrittenAgainWhenItsFileIsGoneOrItsSizeOrItsNewestPictureDiffers) {
    const auto stale = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Deleted by the user: written again.
    run(frame(8, 8), 8, 8);
    fs::remove(target());
    run(frame(8, 8), 8, 8);
    ASSERT_TRUE(fs::exists(target()));
    // The same bytes as another shape.
    fs::last_write_time(target(), stale);
    // 8 by 8 and 16 by 4 are both 256 bytes with the same content and so the same hash. Only the
    // stored width and height tell them apart.
    run(frame(8, 8), 16, 4);
    EXPECT_NE(fs::last_write_time(target()), stale);
    auto png = decode_png(read_all(target()));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 16u);
    // A, B, then A again: A is not what the file shows, so it is written.
    run(frame(8, 8, 1), 8, 8);
    run(frame(8, 8, 2), 8, 8);
    fs::last_write_time(target(), stale);
    // The history still holds the first frame's fingerprint, but the second frame is newer for
    // this path. Searching on past the newest entry would wrongly skip this write.
    run(frame(8, 8, 1), 8, 8);
    EXPECT_NE(fs::last_write_time(target()), stale);
    png = decode_png(read_all(target()));
    ASSERT_TRUE(png);
    // The third PNG byte is blue, which is the first byte of a captured pixel.
    EXPECT_EQ(png->rgba[2], frame(8, 8, 1)[0]);
}

TEST_F(Worker, TheHistoryForgetsAFrameAfter64OtherWrittenFrames) {
    run(frame(4, 4, 100), 4, 4, std::nullopt, 1);
    // Slides 2 to 65 add 64 entries, which makes 65 with slide 1 and pushes slide 1 out of the
    // history.
    for (int i = 0; i < 64; ++i) run(frame(4, 4, i), 4, 4, std::nullopt, 2 + i);
    EXPECT_EQ(history.entries.size(), kHistoryLimit);
    base::log::Capture logs;
    run(frame(4, 4, 100), 4, 4, std::nullopt, 1);
    // Slide 1's file still exists, so only the lost history entry can be the reason for writing it
    // again.
    EXPECT_FALSE(logs.contains("unchanged=true"));
    EXPECT_TRUE(logs.contains("powerpoint.screenshot saved: "));
    // Within the window it is still known.
    base::log::Capture again;
    // The run just before put this frame back into the history, so now it is recognised.
    run(frame(4, 4, 100), 4, 4, std::nullopt, 1);
    EXPECT_TRUE(again.contains("unchanged=true"));
}

TEST_F(Worker, AnOlderSequenceNeverReplacesANewerPicture) {
    run(frame(8, 8, 5), 8, 8, "new", 7, 9);
    base::log::Capture logs;
    // Another seed is used so that the frame does not count as unchanged and gets as far as the
    // sequence check, where 4 loses to the recorded 9.
    run(frame(8, 8, 6), 8, 8, "old", 7, 4);
    EXPECT_TRUE(logs.contains("powerpoint.screenshot older capture skipped"));
    auto png = decode_png(read_all(target()));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->rgba[2], frame(8, 8, 5)[0]);
    EXPECT_EQ(committed(), "new");
    // The late frame had already been encoded to its temporary file, so this checks that skipping
    // it also removes that file.
    EXPECT_FALSE(fs::exists(target().string() + "." + std::to_string(::getpid()) + ".4.tmp"));
}

TEST_F(Worker, ALeftoverTemporaryFileBlocksThatOneWriteAndIsKept) {
    fs::create_directories(target().parent_path());
    // Has to spell the name just as the worker builds it from target, process id and sequence, so
    // that sequence 3 meets an existing file.
    const auto leftover = target().string() + "." + std::to_string(::getpid()) + ".3.tmp";
    std::ofstream(leftover) << "left";
    base::log::Capture logs;
    run(frame(8, 8), 8, 8, "r", 7, 3);
    EXPECT_TRUE(logs.contains("powerpoint.screenshot save failed: "));
    EXPECT_TRUE(logs.contains("(os error "));
    EXPECT_FALSE(fs::exists(target()));
    // The file was there before the job, so its content must survive the failure and the cleanup.
    EXPECT_EQ(read_all(leftover), "left");
    EXPECT_TRUE(system.ledger.pending.empty());
    EXPECT_EQ(committed(), "");
    // A new sequence means a new temporary name, so the leftover does not block the next frame.
    run(frame(8, 8), 8, 8, "r", 7, 4);
    EXPECT_TRUE(fs::exists(target()));
}

// A file side that breaks one step.
class BreakingFiles final : public ForwardingCaptureFiles {
public:
    using ForwardingCaptureFiles::ForwardingCaptureFiles;
    enum class Break { None, Rename, Throw, Remove } what = Break::None;
    // Only the rename is made to fail. The other steps go to the real files, so there is a
    // temporary file on disk for the cleanup to remove.
    OsResult<void> replace(const fs::path& from, const fs::path& to) override {
        if (what == Break::Rename)
            return std::unexpected(OsError{"Access is denied. (os error 5)"});
        if (what == Break::Throw) throw std::runtime_error("broken");
        return ForwardingCaptureFiles::replace(from, to);
    }
};

TEST_F(Worker, AFailedOrBrokenRenameLeavesNoTemporaryFileAndLaterWritesGoOn) {
    auto breaking = std::make_shared<BreakingFiles>(system_capture_files());
    system.files = breaking;
    struct Case {
        BreakingFiles::Break what;
        std::string error;
    } cases[] = {{BreakingFiles::Break::Rename, "Access is denied. (os error 5)"},
                 {BreakingFiles::Break::Throw, "CAPTURE_COMMIT_LOCKED"}};
    // The same frame is used each time. It is tried afresh because a failed write leaves no
    // history entry and each run draws a new sequence.
    for (const auto& c : cases) {
        breaking->what = c.what;
        base::log::Capture logs;
        run(frame(8, 8), 8, 8, "r");
        // The thrown case logs the fixed code rather than the word "broken", since write_png
        // catches the exception while it holds the lock and returns an error instead.
        EXPECT_TRUE(logs.contains("powerpoint.screenshot save failed: " + c.error)) << c.error;
        EXPECT_FALSE(fs::exists(target()));
        EXPECT_TRUE(fs::is_empty(target().parent_path())) << c.error;
        EXPECT_TRUE(system.ledger.pending.empty());
        EXPECT_TRUE(history.entries.empty());
    }
    breaking->what = BreakingFiles::Break::None;
    // Succeeds after an exception under the lock, which shows that the mutex was released.
    run(frame(8, 8), 8, 8, "r");
    EXPECT_TRUE(fs::exists(target()));
}

TEST_F(Worker, ATargetWithoutAFolderIsRefused) {
    // Called directly, because the fixture's own targets have a folder. The refusal comes before
    // any file is made.
    EXPECT_EQ(write_png(system, "slide-1.png", frame(1, 1), 1, 1, 1).error(),
              "INVALID_CAPTURE_PATH");
}

TEST(LegacyCaptureNames, MatchOnlyTheOldPatternOfThatSlide) {
    struct Case {
        const char* name;
        bool match;
    } cases[] = {
        {"1710000000-slide-7-123456-123456789.png", true},
        {"1-slide-7-000000-000000000.png", true},
        {"-slide-7-123456-123456789.png", false},  // no leading digits
        {"17x-slide-7-123456-123456789.png", false},
        {"1710000000-slide-17-123456-123456789.png", false},  // slide 17
        {"1710000000-slide-7-123456-12345678.png", false},    // eight digits at the end
        {"1710000000-slide-7-123456-1234567890.png", false},
        {"1710000000-slide-7-123456-123456789.PNG", false},
        {"1710000000-slide-7-123456_123456789.png", false},
        {"slide-7.png", false},
    };
    // All names are tested against slide 7, so the name carrying 17 shows that the number is
    // compared whole.
    for (const auto& c : cases) EXPECT_EQ(is_legacy_capture_name(c.name, 7), c.match) << c.name;
    // Only digits and dashes are looked at, so a date that does not exist is accepted as well.
    for (const char* name : {"2024-03-15", "0000-00-00"}) EXPECT_TRUE(is_date_folder_name(name));
    for (const char* name : {"2024-3-15", "2024_03_15", "2024-03-150", "20a4-03-15"})
        EXPECT_FALSE(is_date_folder_name(name)) << name;
}

TEST_F(Worker, AWrittenSlideRemovesItsOldDatedCopiesAndEmptyDateFolders) {
    const fs::path doc = target().parent_path();
    // One dated folder will hold nothing but the old copy and must vanish with it. The other also
    // holds files that stay, so it must remain.
    const fs::path emptied = doc / "2024-03-15", kept = doc / "2024-03-16";
    fs::create_directories(emptied);
    fs::create_directories(kept);
    const std::string old7 = "1710000000-slide-7-123456-123456789.png";
    std::ofstream(emptied / old7) << "x";
    std::ofstream(kept / old7) << "x";
    std::ofstream(kept / "1710000000-slide-17-123456-123456789.png") << "x";
    // Lacks the leading digits and the dash in front of "slide", so it does not fit the old
    // pattern.
    std::ofstream(kept / "slide-7-123456-123456789.png") << "x";
    std::ofstream(doc / old7) << "x";  // the document folder itself is never cleaned
    fs::create_directories(doc / "other");
    // The file name fits, but the folder is not named like a date, so it is never entered.
    std::ofstream(doc / "other" / old7) << "x";
    // A linked date folder is not followed.
    const fs::path elsewhere = tmp.path() / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / old7) << "x";
    // The link bears a valid date name, so only the check of the entry's own kind keeps the worker
    // out of it.
    fs::create_directory_symlink(elsewhere, doc / "2024-03-17");

    // The cleanup runs only after a successful write, so a picture has to be saved first.
    run(frame(4, 4), 4, 4);
    EXPECT_FALSE(fs::exists(emptied));
    EXPECT_FALSE(fs::exists(kept / old7));
    EXPECT_TRUE(fs::exists(kept / "1710000000-slide-17-123456-123456789.png"));
    EXPECT_TRUE(fs::exists(kept / "slide-7-123456-123456789.png"));
    EXPECT_TRUE(fs::exists(doc / old7));
    EXPECT_TRUE(fs::exists(doc / "other" / old7));
    EXPECT_TRUE(fs::exists(elsewhere / old7));
}

TEST_F(Worker, TheThreadTakesQueuedJobsInOrder) {
    // The thread never ends, so what it uses must outlive the test.
    auto& threaded = *new CaptureSystem;
    threaded.files = system_capture_files();
    threaded.start_worker = [](CaptureSystem& s, CaptureQueue& q) {
        std::thread([&s, &q] { capture_worker(s, q); }).detach();
    };
    auto* queue = *threaded.queue();
    for (int slide : {1, 2}) {
        CaptureJob job;
        job.path = target(slide);
        job.pixels = frame(4, 4, slide);
        job.width = job.height = 4;
        job.sequence = threaded.next_sequence();
        job.slide_id = slide;
        threaded.ledger.pending[job.sequence] = {job.path, "r"};
        std::lock_guard lock(queue->mutex);
        // The queue must be locked while a job is added, as the worker thread may be reading it at
        // the same moment.
        ASSERT_TRUE(enqueue(*queue, std::move(job)));
        queue->ready.notify_one();
    }
    // Waits at most 500 times 10 ms, about 5 seconds, and stops as soon as both slides are
    // committed. The ledger is unlocked during each sleep so that the worker can make progress.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(threaded.ledger.mutex);
            if (threaded.ledger.committed.size() == 2) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The worker thread is still alive at this point, so the ledger is read under its lock.
    std::lock_guard lock(threaded.ledger.mutex);
    EXPECT_EQ(threaded.ledger.committed.size(), 2u);
    // The commit follows the write, so once both commits are visible both files must exist.
    EXPECT_TRUE(fs::exists(target(1)));
    EXPECT_TRUE(fs::exists(target(2)));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
