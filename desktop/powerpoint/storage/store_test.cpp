/*
 * Checks the annotation store at three levels: the parsers and validator on tables of text, the
 * store functions on a folder on disk, and the commands through the command harness. Disk faults,
 * early clocks and racing clears come from subclasses of ForwardingFiles that override one call
 * and hand the rest to the system files. A document clear leaves the deletion of the old folder to
 * a detached thread, so tests poll for its effects with eventually. That thread can outlive the
 * call that started it, which is why some tests also wait until cleanups_running is back at zero.
 */
#include "desktop/powerpoint/storage/store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>

#include "base/log.h"
#include "desktop/command/test_harness.h"
#include "desktop/powerpoint/storage/port.h"
#include "desktop/powerpoint/storage/test_support.h"
#include "shell/panic.h"

namespace tamberlo_desktop_lib::powerpoint_storage {
namespace {

using ::testing::ElementsAre;
using testing::FlakyRenames;
using ::testing::IsEmpty;
using testing::kDocument;
using testing::kDocumentUpper;
using testing::kSlide;

// Ties the store's free functions to the fixture's files_ and root_, with kDocument as the default
// document, so that a test spells out just the slide, the data or the id it varies.
class AnnotationStore : public testing::StoreFolder {
protected:
    // Every operation on one document and slide, as text: the value, or the error.
    std::vector<std::pair<std::string, std::string>> every_operation(
        const std::string& document, std::int32_t slide, bool with_document_clear = true) {
        // The operations return different result types; a success is reduced to the word ok so
        // that they fit in one list, and an error keeps its exact text for comparison.
        auto text = [](const auto& r) { return r ? std::string("ok") : r.error(); };
        std::vector<std::pair<std::string, std::string>> out;
        out.emplace_back("list", text(list_slides(*files_, root_, document)));
        out.emplace_back("read", text(read_slide(*files_, root_, document, slide)));
        out.emplace_back("write", text(write_slide(*files_, root_, document, slide, kSlide)));
        out.emplace_back("clear slide", text(clear(files_, root_, document, slide)));
        // A caller leaves this one out when generation.json is invalid: the document clear
        // succeeds there and would replace the very file the other operations are meant to stumble
        // over.
        if (with_document_clear)
            out.emplace_back("clear document", text(clear(files_, root_, document, std::nullopt)));
        return out;
    }
    Result<ReadReply> read(std::int32_t slide, const std::string& document = kDocument) {
        return read_slide(*files_, root_, document, slide);
    }
    Status write(std::int32_t slide, std::string_view data,
                 const std::string& document = kDocument) {
        return write_slide(*files_, root_, document, slide, data);
    }
    // files_ goes in as the shared pointer, where read and write pass a reference: the clean-up
    // thread goes on using it after the clear has returned.
    Status clear_document() { return clear(files_, root_, kDocument, std::nullopt); }
};

TEST_F(AnnotationStore, MalformedDocumentIdsAreRefusedByEveryOperationAndTouchNothing) {
    // One character short, one too long, one wrong digit at the right length, and empty. The last
    // id is 30 digits and one two-byte letter, 32 bytes in all, so a check of the byte length
    // alone would accept it.
    const std::string ids[] = {std::string(kDocument).substr(0, 31), std::string(kDocument) + "0",
                               std::string(kDocument).substr(0, 31) + "g", "",
                               "0123456789abcdef0123456789abcd\xC3\xA9"};
    for (const auto& id : ids) {
        for (const auto& [operation, outcome] : every_operation(id, 1)) {
            EXPECT_EQ(outcome, kInvalidDocumentId) << operation << " " << id;
        }
    }
    // Even the write has to check the id before it creates a folder.
    EXPECT_FALSE(std::filesystem::exists(root_));
}

TEST_F(AnnotationStore, UpperAndLowerCaseIdsNameOneDocumentFolder) {
    ASSERT_TRUE(write(1, kSlide, kDocument));
    auto upper = read(1, kDocumentUpper);
    ASSERT_TRUE(upper) << upper.error();
    EXPECT_EQ(upper->data, kSlide);
    ASSERT_TRUE(write(2, kSlide, kDocumentUpper));
    // Where file names are case-sensitive, an id that was not folded to lower case would show up
    // here as a second folder.
    EXPECT_THAT(names(root_), ElementsAre(kDocument));
    // There is no generation.json yet, which counts as generation 0 and so selects this folder.
    EXPECT_EQ(get(document_ / "generation-0" / "2.json"), kSlide);
}

TEST_F(AnnotationStore, SlideIdsBelowOneAreRefusedByReadWriteAndSlideClear) {
    // Zero is the nearest refused value. The smallest 32-bit integer has no positive counterpart,
    // so a check that negated the id would fail on it.
    for (std::int32_t slide : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        EXPECT_EQ(read(slide).error(), kInvalidSlideId) << slide;
        EXPECT_EQ(write(slide, kSlide).error(), kInvalidSlideId) << slide;
        // Zero must not pass for "no slide id": the absent id clears the whole document, so
        // confusing the two would empty every slide.
        EXPECT_EQ(clear(files_, root_, kDocument, slide).error(), kInvalidSlideId) << slide;
    }
    EXPECT_FALSE(std::filesystem::exists(document_ / "generation-0"));
}

TEST_F(AnnotationStore, ADocumentWithoutFolderListsNothingAndReadsAsNeverStored) {
    auto listed = list_slides(*files_, root_, kDocument);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_THAT(*listed, IsEmpty());
    // A missing generation.json reads as generation 0, and together with the missing slide file
    // that sets legacy_allowed.
    EXPECT_EQ(read(7), (ReadReply{std::nullopt, true}));
}

// The form counts, not the value: -0, 1e2 and 2.0 are whole numbers but are refused. The largest
// 64-bit value, 18446744073709551615, is accepted and the next one is refused instead of wrapping
// to 0. Form feed and vertical tab are white space to the C library but not to JSON.
TEST(AnnotationGeneration, OnlyOneUnsignedJsonIntegerWithJsonWhiteSpaceIsAGeneration) {
    const struct {
        // A string with its own length, since the last case holds a NUL byte after the digit; a
        // plain C string would end before it and look like a valid "1".
        std::string text;
        std::optional<std::uint64_t> generation;
    } cases[] = {
        {"2", 2},
        {" 3\n", 3},
        {"0", 0},
        {"\t\r\n 7 \t", 7},
        {"18446744073709551615", 18446744073709551615ull},
        {"-1", {}},
        {"1.5", {}},
        {"01", {}},
        {"", {}},
        {"abc", {}},
        {"   ", {}},
        {"-0", {}},
        {"+1", {}},
        {"1e2", {}},
        {"2.0", {}},
        {"18446744073709551616", {}},
        {"1 2", {}},
        {"\"1\"", {}},
        {"\f1", {}},
        {"1\v", {}},
        {std::string("1\0", 2), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_generation(c.text), c.generation) << "[" << c.text << "]";
}

TEST_F(AnnotationStore, TheGenerationFileChoosesTheFolderOfEverySlide) {
    // Both rounds use the same document without wiping it, so in the second round generation-2 is
    // still there with files of its own.
    for (const auto& [text, generation] : {std::pair{"2", 2}, {" 3\n", 3}}) {
        put(document_ / "generation.json", text);
        put(document_ / ("generation-" + std::to_string(generation)) / "5.json", kSlide);
        EXPECT_EQ(read(5), (ReadReply{kSlide, false})) << text;
        // In the second round generation-2 already holds the 6.json written in the first. Finding
        // nothing shows that just the folder of generation 3 is searched. The legacy flag stays
        // false because the generation is not 0.
        EXPECT_EQ(read(6), (ReadReply{std::nullopt, false})) << text;
        EXPECT_THAT(list_slides(*files_, root_, kDocument).value(), ElementsAre(5)) << text;
        ASSERT_TRUE(write(6, kSlide)) << text;
        EXPECT_TRUE(std::filesystem::exists(
            document_ / ("generation-" + std::to_string(generation)) / "6.json"));
    }
}

TEST_F(AnnotationStore, AnInvalidGenerationFileFailsEveryOperationButTheDocumentClear) {
    for (const char* text : {"-1", "1.5", "01", "", "abc"}) {
        put(document_ / "generation.json", text);
        for (const auto& [operation, outcome] : every_operation(kDocument, 1, false)) {
            EXPECT_EQ(outcome, kInvalidAnnotations) << operation << " [" << text << "]";
        }
        // A failed operation must not replace the file with a fresh generation: going back to 0 or
        // 1 could bring slides of an older folder back to life.
        EXPECT_EQ(get(document_ / "generation.json"), text) << "left as it was";
    }
    // The byte FF occurs nowhere in UTF-8. The encoding is judged before the number, so the error
    // is the UTF-8 text and not kInvalidAnnotations.
    put(document_ / "generation.json", "\xFF");
    EXPECT_EQ(read(1).error(), kNotUtf8);
}

// The document is not locked for good: the clear starts above every generation folder present.
TEST_F(AnnotationStore,
       ClearingADocumentWithAnInvalidGenerationFileMovesAboveEveryGenerationFolder) {
    // With no folder at all the clear writes 1, as if the generation had been 0. In the second
    // case the highest folder that counts is generation-5, which gives 6; generation-x has no
    // number, and counting generation-07 would have given 8.
    const struct {
        std::vector<std::string> folders;
        std::string generation;
    } cases[] = {{{}, "1"},
                 {{"generation-0", "generation-5", "generation-x", "generation-07"}, "6"}};
    for (const auto& c : cases) {
        // The previous case left a valid generation.json and a slide in a new folder, which would
        // otherwise carry over.
        wipe(document_);
        put(document_ / "generation.json", "abc");
        for (const auto& folder : c.folders) put(document_ / folder / "1.json", kSlide);
        ASSERT_TRUE(clear_document());
        EXPECT_EQ(get(document_ / "generation.json"), c.generation);
        // The slides put into the old folders are out of sight at once, whether or not the
        // clean-up has run, and the legacy flag is off because the new generation is above 0.
        EXPECT_EQ(read(1), (ReadReply{std::nullopt, false}));
        ASSERT_TRUE(write(1, kSlide));
        // The superseded folders go; names the store never writes stay.
        EXPECT_TRUE(eventually([&] {
            // One clear may leave several folders to delete, and the thread may still be at work,
            // so both are polled together. In the case without folders the condition holds at the
            // first look.
            return !std::filesystem::exists(document_ / "generation-0") &&
                   !std::filesystem::exists(document_ / "generation-5");
        }));
        if (!c.folders.empty()) {
            EXPECT_TRUE(std::filesystem::exists(document_ / "generation-x"));
        }
    }
}

TEST_F(AnnotationStore, ClearingAtTheLargestGenerationIsRefusedAndChangesNothing) {
    // This is the largest unsigned 64-bit value. Adding 1 would wrap to 0, which would select
    // generation-0 again and turn the legacy flag back on for slides without a file.
    put(document_ / "generation.json", "18446744073709551615");
    put(document_ / "generation-18446744073709551615" / "1.json", kSlide);
    EXPECT_EQ(clear_document().error(), kInvalidAnnotations);
    EXPECT_EQ(get(document_ / "generation.json"), "18446744073709551615");
    // The refused clear must leave the slide readable, so nothing may be moved or deleted before
    // the new generation is known to fit.
    EXPECT_EQ(read(1), (ReadReply{kSlide, false}));
}

TEST_F(AnnotationStore, ListingKeepsRegularJsonFilesNamedByASlideIdAscendingWithDuplicates) {
    const auto folder = document_ / "generation-0";
    // Five of these names count: 3, 1, 10, 01 and +2. The rest fail by suffix, by sign, by a stem
    // that is not a number, by being 0, or by being one above the largest 32-bit integer.
    for (const char* name :
         {"3.json", "1.json", "10.json", "01.json", "+2.json", "x.json", "2.JSON", "0.json",
          "-5.json", "4.tmp", ".json", "2147483648.json", "1.json.json", ".9-1-1.tmp"}) {
        put(folder / name, kSlide);
    }
    // A folder and a link with well-formed slide names. Neither is listed, although the link leads
    // to a regular file, so the entry itself is judged and not what it points to.
    std::filesystem::create_directories(folder / "7.json");
    std::filesystem::create_symlink(folder / "3.json", folder / "8.json");
    auto listed = list_slides(*files_, root_, kDocument);
    ASSERT_TRUE(listed) << listed.error();
    // The order is by number, as text order would put 10 before 2. The value 1 appears twice
    // because 1.json and 01.json both give it and duplicates are kept.
    EXPECT_THAT(*listed, ElementsAre(1, 1, 2, 3, 10));
}

TEST(ListedSlideId, ParsesASigned32BitDecimalStemOfOneOrMore) {
    // Leading zeros and a single plus sign are accepted, white space and a second sign are not.
    // Two names overflow: one just above 2147483647 and one too large even for 64 bits, so parsing
    // into a wider type would not replace the overflow check. The suffix is compared with its
    // case.
    const struct {
        const char* name;
        std::optional<std::int32_t> id;
    } cases[] = {{"1.json", 1},           {"0001.json", 1},
                 {"+2.json", 2},          {"2147483647.json", 2147483647},
                 {"-0.json", {}},         {"-5.json", {}},
                 {"2147483648.json", {}}, {"99999999999999999999.json", {}},
                 {"+.json", {}},          {"++1.json", {}},
                 {" 1.json", {}},         {"1 .json", {}},
                 {"1.jsonx", {}},         {"1", {}},
                 {".json", {}},           {"1.JSON", {}}};
    for (const auto& c : cases) EXPECT_EQ(listed_slide_id(c.name), c.id) << c.name;
}

TEST_F(AnnotationStore, ASlideClearWritesTheClearedFormAndKeepsTheSlideListed) {
    ASSERT_TRUE(write(4, kSlide));
    ASSERT_TRUE(clear(files_, root_, kDocument, 4));
    // Pins the literal's length, since the same bytes are both written to disk and handed back to
    // the page.
    EXPECT_EQ(kClearedSlide.size(), 29u);
    EXPECT_EQ(get(document_ / "generation-0" / "4.json"), kClearedSlide);
    // The document is still at generation 0, yet the legacy flag is false: it needs the slide file
    // to be absent, and the cleared form is a file.
    EXPECT_EQ(read(4), (ReadReply{std::string(kClearedSlide), false}));
    // Listing goes by file name and does not look inside, so a cleared slide still counts.
    EXPECT_THAT(list_slides(*files_, root_, kDocument).value(), ElementsAre(4));
    // Clearing one slide must not start a new generation, which would empty the others too.
    EXPECT_FALSE(std::filesystem::exists(document_ / "generation.json"));
}

TEST_F(AnnotationStore, ADocumentClearEmptiesEverySlideForGoodAndTheCleanUpRemovesTheOldFolder) {
    ASSERT_TRUE(write(1, kSlide));
    ASSERT_TRUE(write(2, kSlide));
    ASSERT_TRUE(clear_document());
    EXPECT_EQ(get(document_ / "generation.json"), "1");
    // Slide 3 never had a file, but it loses the legacy flag as well, because the flag depends on
    // the document's generation and not on the slide's own past.
    for (std::int32_t slide : {1, 2, 3})
        EXPECT_EQ(read(slide), (ReadReply{std::nullopt, false})) << slide;
    EXPECT_THAT(list_slides(*files_, root_, kDocument).value(), IsEmpty());
    // Polled, because the clear returns once the new generation is written and the folder goes
    // later on another thread.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(document_ / "generation-0"); }));

    // A second round shows that the number goes on from 1 to 2 and that writes follow it into the
    // new folder.
    ASSERT_TRUE(write(1, kSlide));
    EXPECT_TRUE(std::filesystem::exists(document_ / "generation-1" / "1.json"));
    ASSERT_TRUE(clear_document());
    EXPECT_EQ(get(document_ / "generation.json"), "2");
    EXPECT_EQ(read(1), (ReadReply{std::nullopt, false}));
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(document_ / "generation-1"); }));
}

TEST(ValidateAnnotations, AcceptsVersionOneWithAShapedSnapshotOnly) {
    // Three objects enclose the brackets, so this text is 103 levels deep and must pass; the next
    // one is 203 levels deep and must not. The limit lies somewhere between, and this table does
    // not fix it more closely.
    const std::string deep_store = R"({"version":1,"snapshot":{"schema":{},"store":{"a":)" +
                                   std::string(100, '[') + std::string(100, ']') + "}}}";
    const std::string too_deep = R"({"version":1,"snapshot":{"schema":{},"store":{"a":)" +
                                 std::string(200, '[') + std::string(200, ']') + "}}}";
    // For a repeated member the last one decides. Version has to be the integer 1, so 1.0 and 1e0
    // are refused although they are equal to it. Broken JSON is refused even inside members the
    // store does not interpret, and the 100000 brackets must give a plain false instead of using
    // up the stack.
    const struct {
        const char* name;
        std::string text;
        bool written;   // valid for a write (no null snapshot)
        bool readable;  // valid when read back (null snapshot allowed)
    } cases[] = {
        {"shaped", kSlide, true, true},
        {"cleared form", std::string(kClearedSlide), false, true},
        {"white space around", " \r\n\t" + std::string(kSlide) + "\n", true, true},
        {"extra members",
         R"({"a":[1,{"b":null}],"version":1,"snapshot":{"x":1,"schema":{"s":[]},"store":{},"y":"z"},"z":2})",
         true, true},
        {"version 2", R"({"version":2,"snapshot":{"schema":{},"store":{}}})", false, false},
        {"version string", R"({"version":"1","snapshot":{"schema":{},"store":{}}})", false, false},
        {"version 1.0", R"({"version":1.0,"snapshot":{"schema":{},"store":{}}})", false, false},
        {"version 1e0", R"({"version":1e0,"snapshot":{"schema":{},"store":{}}})", false, false},
        {"version -1", R"({"version":-1,"snapshot":{"schema":{},"store":{}}})", false, false},
        {"version true", R"({"version":true,"snapshot":{"schema":{},"store":{}}})", false, false},
        {"no version", R"({"snapshot":{"schema":{},"store":{}}})", false, false},
        {"no snapshot", R"({"version":1})", false, false},
        {"store an array", R"({"version":1,"snapshot":{"schema":{},"store":[]}})", false, false},
        {"schema a string", R"({"version":1,"snapshot":{"schema":"{}","store":{}}})", false, false},
        {"schema missing", R"({"version":1,"snapshot":{"store":{}}})", false, false},
        {"snapshot an array", R"({"version":1,"snapshot":[]})", false, false},
        {"snapshot false", R"({"version":1,"snapshot":false})", false, false},
        {"last version wins", R"({"version":2,"version":1,"snapshot":{"schema":{},"store":{}}})",
         true, true},
        {"last version loses", R"({"version":1,"version":2,"snapshot":{"schema":{},"store":{}}})",
         false, false},
        {"last store wins", R"({"version":1,"snapshot":{"schema":{},"store":[],"store":{}}})", true,
         true},
        {"last snapshot null",
         R"({"version":1,"snapshot":{"schema":{},"store":{}},"snapshot":null})", false, true},
        {"top-level array", R"([{"version":1,"snapshot":null}])", false, false},
        {"top-level null", "null", false, false},
        {"trailing text", std::string(kSlide) + "x", false, false},
        {"two values", std::string(kSlide) + std::string(kSlide), false, false},
        {"trailing comma", R"({"version":1,"snapshot":{"schema":{},"store":{}},})", false, false},
        {"bad JSON after the members",
         R"({"version":1,"snapshot":{"schema":{},"store":{}},"x":[1,]})", false, false},
        {"bad JSON inside store", R"({"version":1,"snapshot":{"schema":{},"store":{"a":tru}}})",
         false, false},
        {"lone surrogate escape",
         R"({"version":1,"snapshot":{"schema":{},"store":{"a":"\udc00"}}})", false, false},
        {"control character",
         "{\"version\":1,\"snapshot\":{\"schema\":{},\"store\":{\"a\":\"\x01\"}}}", false, false},
        {"empty", "", false, false},
        {"100 levels inside store", deep_store, true, true},
        {"over the nesting limit", too_deep, false, false},
        {"100000 open brackets", std::string(100000, '['), false, false},
    };
    for (const auto& c : cases) {
        // The two expectations differ just for the rows whose deciding snapshot is null, such as
        // the cleared form: readable, but not accepted as a write.
        EXPECT_EQ(validate_annotations(c.text, false), c.written) << c.name;
        EXPECT_EQ(validate_annotations(c.text, true), c.readable) << c.name;
    }
}

TEST_F(AnnotationStore, RefusedWritesLeaveNoFile) {
    // The first text is the store's own cleared form. A slide reaches that state through clear, so
    // a write of it is refused like the malformed ones.
    for (const char* data :
         {R"({"version":1,"snapshot":null})",
          R"({"version":2,"snapshot":{"schema":{},"store":{}}})",
          R"({"version":"1","snapshot":{"schema":{},"store":{}}})", R"({"version":1})",
          R"({"version":1,"snapshot":{"schema":{},"store":[]}})"}) {
        EXPECT_EQ(write(1, data).error(), kInvalidAnnotations) << data;
    }
    // Validation comes before any folder is created, so a refused first write leaves no trace of
    // the document.
    EXPECT_FALSE(std::filesystem::exists(document_));
}

TEST_F(AnnotationStore, DataIsStoredAndReadBackByteForByte) {
    // Parsing this and writing it out again would change it: 1.50, 1e2, -0, the odd spacing, the
    // member order, and one letter both as an escape and as raw bytes. The line ends also show
    // that no newline is translated on the way.
    const std::string data =
        "\n {\"z\":[1.50,1e2,-0],\"version\" : 1,\"snapshot\":{\"store\":{\"t\":\"\\u00e9 \xC3\xA9 "
        "\xF0\x9F\x96\xB1\"},\"schema\":{},\"extra\":{\"nested\":[{}]}},\"zz\":null}\r\n";
    ASSERT_TRUE(write(3, data));
    EXPECT_EQ(get(document_ / "generation-0" / "3.json"), data);
    EXPECT_EQ(read(3), (ReadReply{data, false}));
}

TEST_F(AnnotationStore, ANewWriteOverAnInvalidFileStartsTheSlideOverAndKeepsTheOldFileAside) {
    // The second text would be valid JSON but for one FF byte, so the two cases tell the encoding
    // error apart from the content error.
    const struct {
        const char* name;
        std::string bytes;
        std::string error;
    } cases[] = {{"not JSON", "{\"version\":1,", kInvalidAnnotations},
                 {"not UTF-8", "{\"version\":1,\"snapshot\":null,\"x\":\"\xFF\"}", kNotUtf8}};
    for (const auto& c : cases) {
        const auto folder = document_ / "generation-0";
        wipe(folder);
        put(folder / "3.json", c.bytes);
        // The read reports the error and leaves the file where it is; moving it aside is left to
        // the next write.
        EXPECT_EQ(read(3).error(), c.error) << c.name;
        ASSERT_TRUE(write(3, kSlide)) << c.name;
        EXPECT_EQ(read(3), (ReadReply{kSlide, false})) << c.name;
        const auto kept = names(folder);
        ASSERT_EQ(kept.size(), 2u) << c.name;
        // The slide's own name is a prefix of the kept one and so is expected first.
        EXPECT_EQ(kept[0], "3.json") << c.name;
        EXPECT_TRUE(kept[1].starts_with("3.json.unreadable-")) << kept[1];
        // The old file is moved and not rewritten, so its invalid bytes can still be recovered
        // exactly.
        EXPECT_EQ(get(folder / kept[1]), c.bytes) << c.name;
        // The kept file's name ends in a time and not in .json, so the slide is not listed twice.
        EXPECT_EQ(list_slides(*files_, root_, kDocument).value(), std::vector<std::int32_t>{3}) << c.name;
    }
}

TEST_F(AnnotationStore, AFileTheDiskWillNotGiveIsNeverOverwritten) {
    // Refuses just the slide file, so the generation is still found and the error can come from
    // nowhere but the look at the existing slide.
    struct Unreadable final : ForwardingFiles {
        using ForwardingFiles::ForwardingFiles;
        OsResult<std::string> read(const std::filesystem::path& path) override {
            if (path.filename() == "3.json") return std::unexpected(OsError{"Access is denied. (os error 5)"});
            return ForwardingFiles::read(path);
        }
    } files(files_);
    const auto file = document_ / "generation-0" / "3.json";
    put(file, kSlide);
    // The data is valid, so the refusal is due to the disk. Unreadable bytes are unlike invalid
    // ones: they may be good annotations held by another program, so the write stops and passes
    // the system's error on.
    EXPECT_EQ(write_slide(files, root_, kDocument, 3, R"({"version":1,"snapshot":{"schema":{},"store":{}}})")
                  .error(),
              "Access is denied. (os error 5)");
    EXPECT_EQ(get(file), kSlide);
    // Neither a temporary nor a file moved aside may appear.
    EXPECT_THAT(names(file.parent_path()), ElementsAre("3.json"));
}

TEST_F(AnnotationStore, TheFirstLookIntoASlideFolderRemovesOtherProcessesTemporariesOnly) {
    const auto folder = document_ / "generation-0";
    put(folder / "3.json", kSlide);
    // Carries this process's id, so it may belong to a write still under way on another thread;
    // deleting it would make that write's rename fail.
    const std::string own = "." + std::to_string(getpid()) + "-1-1.tmp";
    put(folder / own, "in flight");
    // Each name misses the form .process-time-counter.tmp in one way: no parts, a letter for a
    // number, two numbers, no leading dot, or something after .tmp. All of them must stay.
    for (const char* other : {".tmp", ".12-x-3.tmp", ".12-1.tmp", "12-1-1.tmp", ".12-1-1.tmp.json"})
        put(folder / other, "not ours");
    // The ids start at one above this process's own, so none of the fifty can be taken for ours.
    // They must be in place before the read below, as the removal happens at the first look into
    // the folder.
    for (int i = 0; i < 50; ++i)
        put(folder / ("." + std::to_string(getpid() + 1 + i) + "-1765900000000000000-" + std::to_string(i) + ".tmp"),
            "killed mid-write");
    EXPECT_EQ(read(3), (ReadReply{kSlide, false}));
    EXPECT_THAT(names(folder), ::testing::UnorderedElementsAre(".12-1-1.tmp.json", ".12-1.tmp", ".12-x-3.tmp", own,
                                                                ".tmp", "12-1-1.tmp", "3.json"));
}

// Clears another thread makes while a read is between its two looks at the generation.
class ClearsDuringRead final : public ForwardingFiles {
public:
    // The count is the number of slide reads that are followed by a clear; once it is used up,
    // reads behave normally.
    ClearsDuringRead(std::filesystem::path root, int clears)
        : ForwardingFiles(system_files()), root_(std::move(root)), clears_(clears) {}
    OsResult<std::string> read(const std::filesystem::path& path) override {
        // The bytes are fetched before the clear, so the caller receives what belonged to the
        // generation that is superseded a moment later.
        auto bytes = inner_->read(path);
        // Reads of generation.json pass through, which puts the clear between the two looks at it.
        // The clear itself works on the system files, so it does not come back into this method.
        if (path.filename() != "generation.json" && clears_ > 0) {
            --clears_;
            EXPECT_TRUE(clear(system_files(), root_, kDocument, std::nullopt));
        }
        return bytes;
    }

private:
    std::filesystem::path root_;
    int clears_;
};

TEST_F(AnnotationStore, AReadRacingClearsGivesOneGenerationsStateOrAnnotationsChanged) {
    // Traced for one clear: the read sees generation 0, the clear writes 1, the second look
    // differs, and the next try finds generation 1 unchanged. Two clears settle on the third try,
    // while three spoil every try and give kAnnotationsChanged, so a read makes three tries.
    const struct {
        const char* name;
        bool stored;  // slide 1 has a file before the clears
        int clears;
        Result<ReadReply> expected;
    } cases[] = {
        // The file of generation 0 was read, then the document cleared: the read starts over.
        {"stored, one clear", true, 1, ReadReply{std::nullopt, false}},
        // Without the second look the missing file would come with generation 0's legacy flag.
        {"never stored, one clear", false, 1, ReadReply{std::nullopt, false}},
        {"never stored, two clears", false, 2, ReadReply{std::nullopt, false}},
        {"clears all the time", true, 3, base::fail(kAnnotationsChanged)},
    };
    for (const auto& c : cases) {
        // Puts the document back to generation 0, which each case starts from.
        wipe(document_);
        if (c.stored) {
            // Written through the fixture's own files, so it uses up none of the clears.
            ASSERT_TRUE(write(1, kSlide));
        }
        ClearsDuringRead racing(root_, c.clears);
        EXPECT_EQ(read_slide(racing, root_, kDocument, 1), c.expected) << c.name;
    }
}

TEST_F(AnnotationStore, AtomicWritesRetryRefusedRenamesFourTimesAndLeaveNoTemporaryBehind) {
    // There is one try at once and one after each wait. Two refusals mean waits of 2 and 4 ms and
    // three tries; four mean 2 + 4 + 8 + 16 = 30 ms and five tries, after which the write gives
    // up. A refusal that is not transient ends it at the first try without a wait.
    const struct {
        const char* name;
        int refusals;
        bool transient;
        bool written;
        std::vector<int> slept;
        int attempts;
    } cases[] = {
        {"first rename", 0, true, true, {}, 1},
        {"two refusals", 2, true, true, {2, 4}, 3},
        {"four refusals", 4, true, true, {2, 4, 8, 16}, 5},
        {"held open", 100, true, false, {2, 4, 8, 16}, 5},
        {"another error", 100, false, false, {}, 1},
    };
    for (const auto& c : cases) {
        const auto target = document_ / "generation-0" / "1.json";
        put(target, "old");
        FlakyRenames files;
        files.refusals = c.refusals;
        files.transient = c.transient;
        auto written = write_atomic(files, target, "new");
        EXPECT_EQ(written.has_value(), c.written) << c.name;
        if (!c.written) {
            EXPECT_THAT(written.error(),
                        ::testing::EndsWith(c.transient ? "(os error 32)" : "(os error 112)"));
        }
        // A failed write leaves the old bytes complete, because the target is touched by nothing
        // but the rename.
        EXPECT_EQ(get(target), c.written ? "new" : "old") << c.name;
        EXPECT_EQ(files.slept, c.slept) << c.name;
        EXPECT_EQ(files.attempts, c.attempts) << c.name;
        // The temporary has to go on the failing paths too, not just when the rename has consumed
        // it.
        EXPECT_THAT(names(target.parent_path()), ElementsAre("1.json")) << c.name;
    }
}

TEST_F(AnnotationStore, TemporaryNamesCarryProcessTimeAndCounterAndAreNeverReused) {
    FlakyRenames files;
    // Two writes to one target in quick succession, where the clock may well give the same time
    // twice.
    ASSERT_TRUE(write_atomic(files, document_ / "a.json", "1"));
    ASSERT_TRUE(write_atomic(files, document_ / "a.json", "2"));
    ASSERT_EQ(files.temporaries.size(), 2u);
    const std::regex form(R"(\.(\d+)-(\d+)-(\d+)\.tmp)");
    std::smatch first, second;
    // The names are kept in variables because a match result refers into the string it was made
    // from and must not outlive it.
    const std::string a = files.temporaries[0].filename().string(),
                      b = files.temporaries[1].filename().string();
    ASSERT_TRUE(std::regex_match(a, first, form)) << a;
    ASSERT_TRUE(std::regex_match(b, second, form)) << b;
    EXPECT_EQ(first[1], std::to_string(getpid()));
    // The counter goes up by one with each write, so the names differ even if process and time are
    // the same.
    EXPECT_EQ(std::stoull(second[3]), std::stoull(first[3]) + 1);
    // The temporary lies beside its target: a rename can replace a file in one step just within
    // one file system.
    EXPECT_EQ(files.temporaries[0].parent_path(), document_);
}

TEST_F(AnnotationStore, AtomicWritesRefuseAClockBefore1970AndAPathWithoutFolder) {
    // One second before the epoch gives a negative time, which cannot become part of a temporary's
    // name.
    struct EarlyClock final : ForwardingFiles {
        EarlyClock() : ForwardingFiles(system_files()) {}
        std::chrono::system_clock::time_point now() override {
            return std::chrono::system_clock::time_point(std::chrono::seconds(-1));
        }
    } early;
    EXPECT_EQ(write_atomic(early, document_ / "a.json", "1").error(), kClockBeforeEpoch);
    // The clock is consulted before the temporary is created, so nothing is left to remove.
    EXPECT_THAT(names(document_), IsEmpty());
    // A bare file name has no parent folder, and so no place for the temporary.
    EXPECT_EQ(write_atomic(*files_, "a.json", "1").error(), kInvalidPath);
}

TEST_F(AnnotationStore, AFailedTemporaryWriteIsRemovedAndTheTargetKept) {
    struct FullDisk final : ForwardingFiles {
        FullDisk() : ForwardingFiles(system_files()) {}
        // Creates the file with the first byte in it and then reports failure, as a disk filling
        // up midway would. That leaves a real partial temporary for write_atomic to remove.
        OsResult<void> write_new(const std::filesystem::path& path,
                                 std::string_view bytes) override {
            (void)inner_->write_new(path, bytes.substr(0, 1));
            return std::unexpected(OsError{os_error_text("No space left on device", 28)});
        }
    } full;
    put(document_ / "generation.json", "4");
    // Goes through the clear to show the effect on a document: 5 cannot be written, so it stays at
    // generation 4 and the system's error reaches the caller.
    EXPECT_EQ(clear(std::make_shared<FullDisk>(), root_, kDocument, std::nullopt).error(),
              "No space left on device (os error 28)");
    EXPECT_EQ(get(document_ / "generation.json"), "4");
    EXPECT_THAT(names(document_), ElementsAre("generation.json"));
}

TEST(AnnotationCleanUp, AFailureOrAnExceptionIsAWarnLineAndNothingMore) {
    // Clean-up threads of earlier tests could still log a line of their own and upset the count of
    // exactly one below.
    ASSERT_TRUE(testing::StoreFolder::eventually([] { return cleanups_running() == 0; }));
    // Fails in both ways a deletion can: by returning an error or by throwing.
    struct Stuck final : ForwardingFiles {
        bool throws;
        explicit Stuck(bool t) : ForwardingFiles(system_files()), throws(t) {}
        OsResult<void> remove_tree(const std::filesystem::path&) override {
            if (throws) throw std::runtime_error("boom");
            return std::unexpected(OsError{os_error_text("Access is denied.", 5)});
        }
    };
    for (bool throws : {false, true}) {
        base::log::Capture log;
        Stuck stuck(throws);
        // Called directly on this thread, so the line is there when the call returns. The folder
        // need not exist, as the deletion is replaced.
        cleanup_old_generations(stuck, "/nowhere/generation-0");
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, base::log::Level::Warn);
        EXPECT_EQ(lines[0].target, kLogTarget);
        EXPECT_EQ(lines[0].message,
                  throws ? "Old PPT ink cleanup deferred: boom"
                         : "Old PPT ink cleanup deferred: Access is denied. (os error 5)");
    }
}

TEST_F(AnnotationStore, ACleanUpThreadThatThrowsLeavesTheClearDoneAndTheProcessRunning) {
    struct Throwing final : ForwardingFiles {
        Throwing() : ForwardingFiles(system_files()) {}
        OsResult<void> remove_tree(const std::filesystem::path&) override {
            throw std::runtime_error("boom");
        }
    };
    // Set up before the clear, so that the line from the clean-up thread cannot come too early to
    // be caught.
    base::log::Capture log;
    ASSERT_TRUE(write(1, kSlide));
    // The clear succeeds because the new generation is on disk before the clean-up matters. An
    // exception leaving the thread's body would end the whole process through std::terminate, so
    // it has to be caught inside.
    ASSERT_TRUE(clear(std::make_shared<Throwing>(), root_, kDocument, std::nullopt));
    EXPECT_TRUE(eventually([&] { return log.contains("Old PPT ink cleanup deferred: boom"); }));
    EXPECT_EQ(get(document_ / "generation.json"), "1");
    // The old folder stays on disk, but generation.json now says 1, so reads no longer look there.
    EXPECT_TRUE(std::filesystem::exists(document_ / "generation-0" / "1.json"));
}

TEST(StorageLock, OnlyTheCallWhoseWorkThrewAnswersPoisonedAndTheNextGoesOn) {
    std::vector<std::string> panics;
    // The hook holds a reference to the local list and therefore has to be taken out again before
    // the test ends.
    shell::set_panic_hook(
        [&](const shell::PanicInfo& info) { panics.push_back(info.message.value_or("")); });
    EXPECT_EQ(run_locked([]() -> Status { throw std::runtime_error("disk vanished"); }).error(),
              kPoisonedLock);
    EXPECT_TRUE(run_locked([]() -> Status { return {}; }));
    // An ordinary error passes through the lock unchanged and is not reported as a panic, which is
    // why just one panic is expected below.
    EXPECT_EQ(run_locked([]() -> Status { return base::fail("INVALID_SLIDE_ID"); }).error(),
              "INVALID_SLIDE_ID");
    shell::set_panic_hook(nullptr);
    ASSERT_EQ(panics.size(), 1u);
    EXPECT_THAT(panics[0], ::testing::HasSubstr("disk vanished"));
}

// ---- the four commands, through the command layer

class AnnotationCommands : public ::testing::Test {
protected:
    void SetUp() override {
        command::ports(*harness.app).set(std::make_shared<AnnotationStoreService>(files));
        // Spells out the folder layout instead of asking storage_root for it, so a change of
        // location on disk would be noticed here.
        document = harness.folder / "roaming" / "powerpoint-annotations" / "v1" / kDocument;
    }
    base::Result<nlohmann::json> call(const std::string& cmd, nlohmann::json payload) {
        return harness.call(cmd, std::move(payload), "canvas");
    }
    // Runs before the harness and the other members are destroyed, so no clean-up thread is left
    // working in a folder that is being taken down.
    void TearDown() override {
        EXPECT_TRUE(testing::StoreFolder::eventually([] { return cleanups_running() == 0; }));
    }
    static std::string error_of(const base::Result<nlohmann::json>& r) {
        return command::testing::error_of(r);
    }

    std::shared_ptr<Files> files = system_files();
    command::testing::Harness harness;
    std::filesystem::path document;
};

TEST_F(AnnotationCommands, WriteReadListAndClearAnswerThePagesShapes) {
    using nlohmann::json;
    EXPECT_EQ(call("powerpoint_read_annotations", {{"documentId", kDocument}, {"slideId", 2}}),
              json({{"data", nullptr}, {"legacyAllowed", true}}));
    EXPECT_EQ(call("powerpoint_list_annotations", {{"documentId", kDocument}}), json::array());
    EXPECT_EQ(call("powerpoint_write_annotations",
                   {{"documentId", kDocument}, {"slideId", 2}, {"data", kSlide}}),
              json(nullptr));
    auto read =
        call("powerpoint_read_annotations", {{"documentId", kDocumentUpper}, {"slideId", 2}});
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->dump(), json({{"data", kSlide}, {"legacyAllowed", false}}).dump());
    EXPECT_EQ(call("powerpoint_list_annotations", {{"documentId", kDocument}}), json::array({2}));
    // The page cannot store the cleared form itself, although a read may hand it that very text;
    // it has to use the clear command.
    EXPECT_EQ(error_of(call("powerpoint_write_annotations",
                            {{"documentId", kDocument}, {"slideId", 2}, {"data", kClearedSlide}})),
              kInvalidAnnotations);

    // An explicit 0 is an error and not a missing id. The read that follows shows that the
    // document was not cleared by mistake.
    EXPECT_EQ(error_of(call("powerpoint_clear_annotation_files",
                            {{"documentId", kDocument}, {"slideId", 0}})),
              kInvalidSlideId);
    EXPECT_EQ(call("powerpoint_read_annotations", {{"documentId", kDocument}, {"slideId", 2}})
                  ->at("data"),
              kSlide);
    // slideId missing and null both clear the whole document.
    EXPECT_EQ(call("powerpoint_clear_annotation_files", {{"documentId", kDocument}}),
              json(nullptr));
    EXPECT_EQ(call("powerpoint_clear_annotation_files",
                   {{"documentId", kDocument}, {"slideId", nullptr}}),
              json(nullptr));
    // Each of the two clears raised the generation by one, 0 to 1 to 2. Had either been taken for
    // a slide clear, the number would be lower.
    EXPECT_EQ(testing::StoreFolder::get(document / "generation.json"), "2") << "";
    // The same request as at the start of the test, but legacyAllowed is now false because the
    // document has been cleared.
    EXPECT_EQ(call("powerpoint_read_annotations", {{"documentId", kDocument}, {"slideId", 2}}),
              json({{"data", nullptr}, {"legacyAllowed", false}}));
}

TEST_F(AnnotationCommands, ASlideIdOutsideSigned32BitsIsRefusedBeforeTheStore) {
    for (const char* cmd : {"powerpoint_read_annotations", "powerpoint_write_annotations",
                            "powerpoint_clear_annotation_files"}) {
        // The id is one above the largest signed 32-bit value; cut down to 32 bits it would turn
        // negative. The arguments are refused while being decoded, so the error names slideId and
        // is not the store's kInvalidSlideId.
        auto answer =
            call(cmd, {{"documentId", kDocument}, {"slideId", 2147483648ll}, {"data", kSlide}});
        EXPECT_THAT(error_of(answer), ::testing::StartsWith("invalid args `slideId` for command `" +
                                                            std::string(cmd)))
            << cmd;
    }
    EXPECT_FALSE(std::filesystem::exists(document));
}

TEST_F(AnnotationCommands, AWriteWhoseFileWorkThrewDoesNotRefuseLaterWrites) {
    // The first write throws and all later ones go through. The exchange reads and resets the flag
    // in one step, so two threads cannot both see it set.
    struct OnceBroken final : ForwardingFiles {
        std::atomic<bool> broken{true};
        OnceBroken() : ForwardingFiles(system_files()) {}
        OsResult<void> write_new(const std::filesystem::path& path,
                                 std::string_view bytes) override {
            if (broken.exchange(false)) throw std::bad_alloc();
            return inner_->write_new(path, bytes);
        }
    };
    // The panic is expected here, so a hook that does nothing receives it.
    shell::set_panic_hook([](const shell::PanicInfo&) {});
    // Takes the place of the service that SetUp installed with the plain system files.
    command::ports(*harness.app)
        .set(std::make_shared<AnnotationStoreService>(std::make_shared<OnceBroken>()));
    const nlohmann::json payload = {{"documentId", kDocument}, {"slideId", 1}, {"data", kSlide}};
    EXPECT_EQ(error_of(call("powerpoint_write_annotations", payload)), kPoisonedLock);
    // The identical request succeeds, so the exception neither left the lock held nor marked it as
    // unusable.
    EXPECT_TRUE(call("powerpoint_write_annotations", payload));
    // A slide clear writes a file as well, so it shows that the lock works for another command
    // too.
    EXPECT_TRUE(
        call("powerpoint_clear_annotation_files", {{"documentId", kDocument}, {"slideId", 1}}));
    shell::set_panic_hook(nullptr);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint_storage
