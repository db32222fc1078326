/*
 * Turns cursor actions and native skin answers into little-endian byte messages and back. Going
 * out, encode_pipe_message bounds the size and checks the texts, then encode_action_bytes computes
 * the exact length and has Writer fill a buffer of it. Coming in, a Reader walks the message, a
 * leading index picks the alternative, and the first error is passed up unchanged. The layout is
 * spelled out separately in the size functions, the writers and the read functions, so a field
 * that is added or moved must change in all of them together.
 */
#include "cursor_protocol/wire.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace cursor_protocol {
namespace {

// Reported when a fixed-width read finds too few bytes, such as a u32 with three bytes left.
constexpr std::string_view kEndOfFile = "io error: unexpected end of file";
// A text longer than the bytes left: the reader gives up before reading, with no further detail.
constexpr std::string_view kTextPastEnd = "io error: ";

// Index 5 for a two-way choice reads "invalid value: integer `5`, expected variant index 0 <= i <
// 2".
std::string variant_index_error(std::uint32_t index, std::uint32_t variants) {
    return "invalid value: integer `" + std::to_string(index) +
           "`, expected variant index 0 <= i < " + std::to_string(variants);
}

// The first UTF-8 fault of a text, told as the overlay program reports it: the offending
// sequence's length is the longest prefix that could still have started a valid character.
std::optional<std::string> utf8_fault(std::string_view text) {
    // Plain char may be signed, which would make every byte from 0x80 up negative and break the
    // range comparisons below.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // Continuation bytes have the top bits 10, so 0x9A passes (0x9A & 0xC0 is 0x80) and 0x41 does
    // not.
    auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    auto invalid = [](std::size_t length, std::size_t at) {
        return std::optional<std::string>("invalid utf-8 sequence of " + std::to_string(length) +
                                          " bytes from index " + std::to_string(at));
    };
    auto incomplete = [](std::size_t at) {
        return std::optional<std::string>("incomplete utf-8 byte sequence from index " +
                                          std::to_string(at));
    };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char first = bytes[i];
        if (first < 0x80) {
            ++i;
            continue;
        }
        std::size_t width = 0;
        // The lead byte fixes the width. What falls through to the last branch can never start a
        // character: stray continuation bytes 0x80 to 0xBF, 0xC0 and 0xC1, which could only begin
        // overlong forms, and 0xF5 and above, which lie past U+10FFFF.
        if (first >= 0xC2 && first <= 0xDF) {
            width = 2;
        } else if (first >= 0xE0 && first <= 0xEF) {
            width = 3;
        } else if (first >= 0xF0 && first <= 0xF4) {
            width = 4;
        } else {
            return invalid(1, i);
        }
        // Running out of bytes is told apart from a wrong byte: a text that ends in a lone 0xE2 at
        // index 3 is incomplete from index 3, not invalid.
        if (i + 1 >= n) return incomplete(i);
        const unsigned char second = bytes[i + 1];
        bool second_ok = false;
        if (width == 2) {
            second_ok = continuation(second);
        } else if (width == 3) {
            // After 0xE0 a second byte below 0xA0 would be an overlong form, and after 0xED one
            // above 0x9F would encode a surrogate, so both lead bytes have a narrower range than a
            // plain continuation.
            second_ok = (first == 0xE0)   ? (second >= 0xA0 && second <= 0xBF)
                        : (first == 0xED) ? (second >= 0x80 && second <= 0x9F)
                                          : continuation(second);
        } else {
            // The same for four bytes: after 0xF0 a second byte below 0x90 is overlong, and after
            // 0xF4 one above 0x8F goes past U+10FFFF.
            second_ok = (first == 0xF0)   ? (second >= 0x90 && second <= 0xBF)
                        : (first == 0xF4) ? (second >= 0x80 && second <= 0x8F)
                                          : continuation(second);
        }
        // The lead byte alone is the faulty sequence here, since no valid character begins with
        // this pair.
        if (!second_ok) return invalid(1, i);
        // The bytes before k are already accepted, so k is the length to report. F0 9F 96 41 fails
        // at k = 3 and gives a sequence of 3 bytes, while E2 82 at the end of the text runs out at
        // k = 2 and is incomplete.
        for (std::size_t k = 2; k < width; ++k) {
            if (i + k >= n) return incomplete(i);
            if (!continuation(bytes[i + k])) return invalid(k, i);
        }
        i += width;
    }
    return std::nullopt;
}

std::string utf8_error_text(const std::string& fault) {
    return "string is not valid utf8: " + fault;
}

// ---- encoding ----

constexpr std::size_t kU32 = 4, kU64 = 8, kF64 = 8, kBool = 1, kTag = 1;

// A text is its byte count as a u64 followed by the bytes, with no terminator: "abc" takes 11
// bytes.
std::size_t text_size(const std::string& text) {
    return kU64 + text.size();
}

// Must mirror Writer::skin field for field. An empty skin comes to 58 bytes: 1 for the flag, 24
// for three empty texts, 24 for three doubles, 1 for the pack's tag and 8 for the hot spot count.
std::size_t skin_record_size(const SkinData& skin) {
    std::size_t size = kBool + text_size(skin.normal) + text_size(skin.left) +
                       text_size(skin.right) + 3 * kF64 + kTag;
    // An absent pack costs just the tag counted above; a present one adds its count even when it
    // has no entries.
    if (skin.native_pack) {
        size += kU64;
        for (const auto& [role, path] : *skin.native_pack)
            size += text_size(role) + text_size(path);
    }
    // The hot spot map is not optional, so its count is there without a tag.
    size += kU64;
    for (const auto& [role, hotspot] : skin.native_hotspots) size += text_size(role) + 2 * kF64;
    return size;
}

// The u32 is the index of the alternative, so a size request takes 12 bytes. A skin request goes
// through skin_data_size, which also counts the option's tag.
std::size_t request_size(const NativeSkinRequest& request) {
    return kU32 + std::visit(
                      [](const auto& r) -> std::size_t {
                          using T = std::decay_t<decltype(r)>;
                          if constexpr (std::is_same_v<T, NativeSkinRequest::Skin>) {
                              return skin_data_size(r.skin);
                          } else {
                              return kF64;
                          }
                      },
                      request.value);
}

// Appends values to one buffer in call order. The exact size is reserved up front, so the buffer
// does not have to grow while a message that matches its computed size is written.
class Writer {
public:
    explicit Writer(std::size_t size) { out_.reserve(size); }

    void u8(std::uint8_t v) { out_.push_back(v); }
    void u32(std::uint32_t v) {
        // Low byte first, whatever the machine's own byte order: 0x0102 becomes 02 01 00 00.
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // The bit pattern is sent as it is, so -0.0 and infinities arrive unchanged.
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void text(const std::string& v) {
        u64(v.size());
        out_.insert(out_.end(), v.begin(), v.end());
    }
    void skin(const SkinData& s) {
        boolean(s.encrypted);
        text(s.normal);
        text(s.left);
        text(s.right);
        f64(s.offset_x);
        f64(s.offset_y);
        f64(s.size);
        if (s.native_pack) {
            u8(1);
            u64(s.native_pack->size());
            // The map iterates in ascending key order, so equal skins give equal bytes however
            // their maps were filled.
            for (const auto& [role, path] : *s.native_pack) {
                text(role);
                text(path);
            }
        } else {
            u8(0);
        }
        u64(s.native_hotspots.size());
        for (const auto& [role, hotspot] : s.native_hotspots) {
            text(role);
            f64(hotspot.x);
            f64(hotspot.y);
        }
    }
    void optional_skin(const std::optional<SkinData>& s) {
        if (s) {
            u8(1);
            skin(*s);
        } else {
            u8(0);
        }
    }
    void request(const NativeSkinRequest& r) {
        // The index in the variant is the wire value, which ties the order of the alternatives to
        // the format; decode_native_skin_request relies on Skin being 0.
        u32(static_cast<std::uint32_t>(r.value.index()));
        if (const auto* skin = std::get_if<NativeSkinRequest::Skin>(&r.value)) {
            optional_skin(skin->skin);
        } else {
            f64(std::get<NativeSkinRequest::Size>(r.value).size);
        }
    }

    // Gives the buffer away by move, so this has to be the last call on a writer.
    Bytes finish(std::size_t expected) {
        // The size functions and this writer describe the same layout; a mismatch is a bug here.
        if (out_.size() != expected) throw std::logic_error("cursor message size mismatch");
        return std::move(out_);
    }

private:
    Bytes out_;
};

// Writes the payload of an action; its index has been written before the visit. There is no
// catch-all overload, so an alternative added to Action::Variant does not compile until its layout
// is given here.
struct ActionWriter {
    Writer& w;
    void operator()(const Action::Init& a) {
        w.optional_skin(a.skin);
        w.f64(a.size);
        w.f64(a.opacity);
        w.text(a.position);
        w.boolean(a.always_visible);
        w.boolean(a.three_tap);
        w.boolean(a.system_cursor_visible);
        w.boolean(a.click_effect);
        w.boolean(a.native_cursor_mode);
    }
    void operator()(const Action::ChangeSkin& a) { w.optional_skin(a.skin); }
    void operator()(const Action::ChangeSize& a) { w.f64(a.size); }
    void operator()(const Action::SetOpacity& a) { w.f64(a.opacity); }
    void operator()(const Action::SetPosition& a) { w.text(a.position); }
    void operator()(const Action::SetAlwaysVisible& a) { w.boolean(a.visible); }
    void operator()(const Action::SetThreeTap& a) { w.boolean(a.enabled); }
    void operator()(const Action::SetSystemCursorVisible& a) { w.boolean(a.visible); }
    void operator()(const Action::SetContentProtected& a) { w.boolean(a.enabled); }
    void operator()(const Action::SetClickEffect& a) { w.boolean(a.enabled); }
    void operator()(const Action::ToggleVisible&) {}
    void operator()(const Action::ChangeNativeCursorMode& a) {
        w.boolean(a.native);
        w.optional_skin(a.skin);
        w.f64(a.size);
    }
    void operator()(const Action::NativeSkin& a) {
        w.u64(a.id);
        w.request(a.request);
    }
};

// Payload sizes matching ActionWriter overload for overload, without the leading index. A mismatch
// between the two surfaces as the exception in Writer::finish. Here too the lack of a catch-all
// forces a new alternative to be handled.
struct ActionSize {
    std::size_t operator()(const Action::Init& a) const {
        return skin_data_size(a.skin) + 2 * kF64 + text_size(a.position) + 5 * kBool;
    }
    std::size_t operator()(const Action::ChangeSkin& a) const { return skin_data_size(a.skin); }
    std::size_t operator()(const Action::ChangeSize&) const { return kF64; }
    std::size_t operator()(const Action::SetOpacity&) const { return kF64; }
    std::size_t operator()(const Action::SetPosition& a) const { return text_size(a.position); }
    std::size_t operator()(const Action::SetAlwaysVisible&) const { return kBool; }
    std::size_t operator()(const Action::SetThreeTap&) const { return kBool; }
    std::size_t operator()(const Action::SetSystemCursorVisible&) const { return kBool; }
    std::size_t operator()(const Action::SetContentProtected&) const { return kBool; }
    std::size_t operator()(const Action::SetClickEffect&) const { return kBool; }
    std::size_t operator()(const Action::ToggleVisible&) const { return 0; }
    std::size_t operator()(const Action::ChangeNativeCursorMode& a) const {
        return kBool + skin_data_size(a.skin) + kF64;
    }
    std::size_t operator()(const Action::NativeSkin& a) const {
        return kU64 + request_size(a.request);
    }
};

// The first text of an action that is not UTF-8, as the overlay program would refuse it.
struct TextCheck {
    std::optional<std::string> fault;

    // Keeps the first fault and skips the scan of later texts. Texts are visited in wire order, so
    // the fault kept is the one a reader of the message would meet first.
    void text(const std::string& t) {
        if (!fault) fault = utf8_fault(t);
    }
    void skin(const std::optional<SkinData>& s) {
        if (!s) return;
        text(s->normal);
        text(s->left);
        text(s->right);
        if (s->native_pack) {
            for (const auto& [role, path] : *s->native_pack) {
                text(role);
                text(path);
            }
        }
        for (const auto& [role, hotspot] : s->native_hotspots) text(role);
    }
    void operator()(const Action::Init& a) {
        skin(a.skin);
        text(a.position);
    }
    void operator()(const Action::ChangeSkin& a) { skin(a.skin); }
    void operator()(const Action::SetPosition& a) { text(a.position); }
    void operator()(const Action::ChangeNativeCursorMode& a) { skin(a.skin); }
    void operator()(const Action::NativeSkin& a) {
        if (const auto* r = std::get_if<NativeSkinRequest::Skin>(&a.request.value)) skin(r->skin);
    }
    // Takes the actions that carry no text; the exact overloads above win over this template. An
    // action added with a text in it would land here unchecked and without a compile error, so it
    // needs an overload of its own.
    void operator()(const auto&) {}
};

// ---- decoding ----

// A read position over one message. Every read checks the bytes left first, so nothing is read
// past the end and nothing is allocated for bytes that are not there.
class Reader {
public:
    // Holds a view, not a copy: the message must outlive the reader. Texts are copied out, so
    // decoded values do not depend on it.
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    base::Result<std::uint8_t> u8() {
        if (left() < 1) return base::fail(std::string(kEndOfFile));
        return bytes_[pos_++];
    }
    base::Result<std::uint32_t> u32() {
        if (left() < 4) return base::fail(std::string(kEndOfFile));
        std::uint32_t v = 0;
        // The bytes are checked as a group first, so a short read leaves the position where it
        // was.
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{bytes_[pos_ + i]} << (8 * i);
        pos_ += 4;
        return v;
    }
    base::Result<std::uint64_t> u64() {
        if (left() < 8) return base::fail(std::string(kEndOfFile));
        std::uint64_t v = 0;
        // Each byte is widened before the shift; left as an int it could not be shifted by up to
        // 56 bits.
        for (int i = 0; i < 8; ++i) v |= std::uint64_t{bytes_[pos_ + i]} << (8 * i);
        pos_ += 8;
        return v;
    }
    base::Result<double> f64() {
        auto bits = u64();
        if (!bits) return base::fail(bits.error());
        return std::bit_cast<double>(*bits);
    }
    base::Result<bool> boolean() {
        auto b = u8();
        if (!b) return base::fail(b.error());
        // Strict on purpose of the format: 2 is an error rather than true, so a reader that has
        // lost its place tends to fail instead of going on with wrong values.
        if (*b > 1) {
            return base::fail("invalid u8 while decoding bool, expected 0 or 1, found " +
                              std::to_string(*b));
        }
        return *b == 1;
    }
    // An option's tag: true when a value follows.
    base::Result<bool> option_tag() {
        auto b = u8();
        if (!b) return base::fail(b.error());
        if (*b > 1) return base::fail("tag for enum is not valid, found " + std::to_string(*b));
        return *b == 1;
    }
    // Returns an index only when it is below the given count, which lets callers treat their last
    // alternative as the remaining case.
    base::Result<std::uint32_t> variant_index(std::uint32_t variants) {
        auto index = u32();
        if (!index) return index;
        if (*index >= variants) return base::fail(variant_index_error(*index, variants));
        return index;
    }
    base::Result<std::string> text() {
        auto length = u64();
        if (!length) return base::fail(length.error());
        // Compared as 64 bits before any narrowing, so a huge length cannot be cut down to a small
        // one where size_t has 32 bits. Passing this check also keeps pos_ within the message, so
        // left() cannot wrap round.
        if (*length > left()) return base::fail(std::string(kTextPastEnd));
        std::string value(reinterpret_cast<const char*>(bytes_.data() + pos_),
                          static_cast<std::size_t>(*length));
        pos_ += static_cast<std::size_t>(*length);
        // The index in the fault counts from the start of this text, not of the message.
        if (auto fault = utf8_fault(value)) return base::fail(utf8_error_text(*fault));
        return value;
    }

private:
    std::size_t left() const { return bytes_.size() - pos_; }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Each reader below returns its value or the first error; CP_TRY keeps them linear.
#define CP_TRY(var, expr)                                       \
    auto var##_result = (expr);                                 \
    if (!var##_result) return base::fail(var##_result.error()); \
    auto var = std::move(*var##_result)

// A count is never used to reserve: each entry must be read from bytes that are present, so a
// hostile count fails when the message runs out.
base::Result<std::optional<NativePackMap>> read_native_pack(Reader& r) {
    CP_TRY(present, r.option_tag());
    // Absent and present without entries stay distinct, as they are in SkinData.
    if (!present) return std::optional<NativePackMap>();
    CP_TRY(count, r.u64());
    NativePackMap pack;
    for (std::uint64_t i = 0; i < count; ++i) {
        CP_TRY(role, r.text());
        CP_TRY(path, r.text());
        // Keys may come in any order, and when a role is repeated the later path replaces the
        // earlier one.
        pack.insert_or_assign(std::move(role), std::move(path));
    }
    return std::optional<NativePackMap>(std::move(pack));
}

base::Result<NativeHotspotMap> read_native_hotspots(Reader& r) {
    CP_TRY(count, r.u64());
    NativeHotspotMap hotspots;
    for (std::uint64_t i = 0; i < count; ++i) {
        CP_TRY(role, r.text());
        CP_TRY(x, r.f64());
        CP_TRY(y, r.f64());
        hotspots.insert_or_assign(std::move(role), CursorHotspot{x, y});
    }
    return hotspots;
}

// The order of the reads is the format and must follow Writer::skin. A failing read returns at
// once, and the partly filled skin is dropped with it.
base::Result<SkinData> read_skin_data(Reader& r) {
    SkinData skin;
    CP_TRY(encrypted, r.boolean());
    skin.encrypted = encrypted;
    CP_TRY(normal, r.text());
    skin.normal = std::move(normal);
    CP_TRY(left, r.text());
    skin.left = std::move(left);
    CP_TRY(right, r.text());
    skin.right = std::move(right);
    CP_TRY(offset_x, r.f64());
    skin.offset_x = offset_x;
    CP_TRY(offset_y, r.f64());
    skin.offset_y = offset_y;
    CP_TRY(size, r.f64());
    skin.size = size;
    CP_TRY(pack, read_native_pack(r));
    skin.native_pack = std::move(pack);
    CP_TRY(hotspots, read_native_hotspots(r));
    skin.native_hotspots = std::move(hotspots);
    return skin;
}

base::Result<std::optional<SkinData>> read_optional_skin_data(Reader& r) {
    CP_TRY(present, r.option_tag());
    if (!present) return std::optional<SkinData>();
    CP_TRY(skin, read_skin_data(r));
    return std::optional<SkinData>(std::move(skin));
}

// Same order as ActionWriter for Init. The five flags at the end are one byte each and look alike
// on the wire, so swapping two of them would decode without an error and give wrong settings.
base::Result<Action::Init> read_init(Reader& r) {
    Action::Init init;
    CP_TRY(skin, read_optional_skin_data(r));
    init.skin = std::move(skin);
    CP_TRY(size, r.f64());
    init.size = size;
    CP_TRY(opacity, r.f64());
    init.opacity = opacity;
    CP_TRY(position, r.text());
    init.position = std::move(position);
    CP_TRY(always_visible, r.boolean());
    init.always_visible = always_visible;
    CP_TRY(three_tap, r.boolean());
    init.three_tap = three_tap;
    CP_TRY(system_cursor_visible, r.boolean());
    init.system_cursor_visible = system_cursor_visible;
    CP_TRY(click_effect, r.boolean());
    init.click_effect = click_effect;
    CP_TRY(native_cursor_mode, r.boolean());
    init.native_cursor_mode = native_cursor_mode;
    return init;
}

base::Result<Action::ChangeNativeCursorMode> read_change_native_cursor_mode(Reader& r) {
    // Read as separate statements in wire order: the mode, the optional skin, then the size.
    CP_TRY(native, r.boolean());
    CP_TRY(skin, read_optional_skin_data(r));
    CP_TRY(size, r.f64());
    return Action::ChangeNativeCursorMode{native, std::move(skin), size};
}

base::Result<NativeSkinRequest> decode_native_skin_request(Reader& r) {
    CP_TRY(index, r.variant_index(std::variant_size_v<NativeSkinRequest::Variant>));
    // variant_index let through just 0 and 1, so what is not a skin is a size.
    if (index == 0) {
        CP_TRY(skin, read_optional_skin_data(r));
        return NativeSkinRequest(NativeSkinRequest::Skin{std::move(skin)});
    }
    CP_TRY(size, r.f64());
    return NativeSkinRequest(NativeSkinRequest::Size{size});
}

// Lifts the result for one alternative to a result for the whole action, passing an error on with
// its text unchanged.
template <class T>
base::Result<Action> as_action(base::Result<T> value) {
    if (!value) return base::fail(std::move(value.error()));
    return Action(std::move(*value));
}

// Five actions share a payload of one flag, so the index alone tells them apart. The case numbers
// are positions in Action::Variant, and the default stands for 9 because decode_action sends only
// 5 to 9 here.
base::Result<Action> read_bool_action(Reader& r, std::uint32_t index) {
    CP_TRY(b, r.boolean());
    switch (index) {
        case 5:
            return Action(Action::SetAlwaysVisible{b});
        case 6:
            return Action(Action::SetThreeTap{b});
        case 7:
            return Action(Action::SetSystemCursorVisible{b});
        case 8:
            return Action(Action::SetContentProtected{b});
        default:
            return Action(Action::SetClickEffect{b});
    }
}

}  // namespace

// No skin is the tag alone, 1 byte; an empty skin is the tag and its record, 59 bytes.
std::size_t skin_data_size(const std::optional<SkinData>& skin) {
    return kTag + (skin ? skin_record_size(*skin) : 0);
}

// ToggleVisible is just its index, 4 bytes; SetOpacity is 12, the index and a double.
std::size_t cursor_message_size(const Action& action) {
    return kU32 + std::visit(ActionSize{}, action.value);
}

// Applies neither the capacity limit nor the UTF-8 check; encode_pipe_message does both before it
// calls this.
Bytes encode_action_bytes(const Action& action) {
    const std::size_t size = cursor_message_size(action);
    Writer w(size);
    w.u32(static_cast<std::uint32_t>(action.index()));
    std::visit(ActionWriter{w}, action.value);
    return w.finish(size);
}

base::Result<Bytes> encode_pipe_message(const Action& action) {
    // The size is computed without building the message, so an oversized one costs no buffer. A
    // message of exactly kPipeCapacity bytes is accepted.
    if (cursor_message_size(action) > kPipeCapacity) {
        return base::fail("Cursor message exceeds pipe capacity");
    }
    // Visited as a named object because the fault is stored in it and read after the visit.
    TextCheck check;
    std::visit(check, action.value);
    if (check.fault) return base::fail(utf8_error_text(*check.fault));
    return encode_action_bytes(action);
}

base::Result<Action> decode_action(std::span<const std::uint8_t> message) {
    Reader r(message);
    CP_TRY(index, r.variant_index(kActionVariants));
    // Case numbers follow the order of Action::Variant, and the same positions are written by
    // encode_action_bytes, so reordering the variant changes what each number means.
    switch (index) {
        case 0:
            return as_action(read_init(r));
        case 1: {
            CP_TRY(skin, read_optional_skin_data(r));
            return Action(Action::ChangeSkin{std::move(skin)});
        }
        case 2: {
            CP_TRY(size, r.f64());
            return Action(Action::ChangeSize{size});
        }
        case 3: {
            CP_TRY(opacity, r.f64());
            return Action(Action::SetOpacity{opacity});
        }
        case 4: {
            CP_TRY(position, r.text());
            return Action(Action::SetPosition{std::move(position)});
        }
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
            return read_bool_action(r, index);
        case 10:
            return Action(Action::ToggleVisible{});
        case 11:
            return as_action(read_change_native_cursor_mode(r));
        // Index 12, the last alternative: variant_index has already refused 13 and above.
        default: {
            CP_TRY(id, r.u64());
            CP_TRY(request, decode_native_skin_request(r));
            return Action(Action::NativeSkin{id, std::move(request)});
        }
    }
}

// The id, then 0 for success or 1 and the failure's text. A success takes 12 bytes, and a failure
// with the text "abc" takes 23: 8 for the id, 4 for the index, 8 for the length and 3 for the
// text.
Bytes encode_native_skin_result(const NativeSkinResult& result) {
    const std::size_t size = kU64 + kU32 + (result.result ? 0 : text_size(result.result.error()));
    Writer w(size);
    w.u64(result.id);
    if (result.result) {
        w.u32(0);
    } else {
        w.u32(1);
        w.text(result.result.error());
    }
    return w.finish(size);
}

base::Result<NativeSkinResult> decode_native_skin_result(std::span<const std::uint8_t> message) {
    Reader r(message);
    CP_TRY(id, r.u64());
    CP_TRY(index, r.variant_index(2));
    // The empty braces make a successful status, so the id is all that a success carries.
    if (index == 0) return NativeSkinResult{id, {}};
    CP_TRY(text, r.text());
    // The outer result is still a success here: the message was decoded, and the failure it
    // reports travels inside the value. An outer error means that the bytes could not be read.
    return NativeSkinResult{id, base::fail(std::move(text))};
}

#undef CP_TRY

}  // namespace cursor_protocol
