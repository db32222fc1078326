/*
 * Turns accelerator text such as "Ctrl+Shift+F5" into a Shortcut and keeps the table of shortcuts
 * this program holds system-wide. Parsing splits the text at "+", sorts the parts into modifier
 * bits and one key code, and derives an id from both; that id is the key of the table and what the
 * system reports on a press. A press calls the handler once and marks the id as held; polling then
 * watches the key until it is up and calls the handler again with Released. The table, the held
 * ids and the polling flag share one mutex, which is let go before a handler runs.
 */
#include "shell/global_shortcut.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace shell {
namespace {

// The cast to unsigned char matters: std::toupper is undefined for negative values, which bytes
// above 0x7F give where char is signed.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Returns a view into the caller's text, which must outlive it; text of blanks only becomes empty.
std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Virtual-key codes, as Windows defines them.
namespace vk {
// Numpad0 and F1 start runs that are reached by adding to them: keypad 9 is 0x69 and F24 is 0x87.
// Letters and digits need no constant, as their codes equal their upper-case ASCII characters.
constexpr std::uint32_t Back = 0x08, Tab = 0x09, Return = 0x0D, Pause = 0x13, Capital = 0x14, Escape = 0x1B,
                        Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26,
                        Right = 0x27, Down = 0x28, Snapshot = 0x2C, Insert = 0x2D, Delete = 0x2E, Numpad0 = 0x60,
                        Multiply = 0x6A, Add = 0x6B, Subtract = 0x6D, Decimal = 0x6E, Divide = 0x6F, F1 = 0x70,
                        NumLock = 0x90, NumpadEqual = 0x92 /* VK_OEM_NEC_EQUAL, the keypad's "=" */, Scroll = 0x91,
                        VolumeMute = 0xAD, VolumeDown = 0xAE, VolumeUp = 0xAF, MediaNext = 0xB0, MediaPrev = 0xB1,
                        MediaStop = 0xB2, MediaPlayPause = 0xB3, Semicolon = 0xBA, Equal = 0xBB, Comma = 0xBC,
                        Minus = 0xBD, Period = 0xBE, Slash = 0xBF, Backquote = 0xC0, BracketLeft = 0xDB,
                        Backslash = 0xDC, BracketRight = 0xDD, Quote = 0xDE, Play = 0xFA;
}  // namespace vk

// One row of either table below. kNamedKeys is searched by name and may hold several names for a
// code; kDisplayNames is searched by code and gives the one spelling used in messages.
struct Named {
    const char* name;  // upper case
    std::uint32_t key;
};

// Every named key but letters, digits, F-keys and keypad digits, which follow patterns below.
constexpr Named kNamedKeys[] = {
    {"UP", vk::Up},
    {"DOWN", vk::Down},
    {"LEFT", vk::Left},
    {"RIGHT", vk::Right},
    {"ARROWUP", vk::Up},
    {"ARROWDOWN", vk::Down},
    {"ARROWLEFT", vk::Left},
    {"ARROWRIGHT", vk::Right},
    {"SPACE", vk::Space},
    {"ENTER", vk::Return},
    {"TAB", vk::Tab},
    {"ESC", vk::Escape},
    {"ESCAPE", vk::Escape},
    {"BACKSPACE", vk::Back},
    {"DELETE", vk::Delete},
    {"INSERT", vk::Insert},
    {"HOME", vk::Home},
    {"END", vk::End},
    {"PAGEUP", vk::Prior},
    {"PAGEDOWN", vk::Next},
    {"CAPSLOCK", vk::Capital},
    {"NUMLOCK", vk::NumLock},
    {"SCROLLLOCK", vk::Scroll},
    {"PRINTSCREEN", vk::Snapshot},
    {"PAUSE", vk::Pause},
    {"PAUSEBREAK", vk::Pause},
    {"BACKQUOTE", vk::Backquote},
    {"MINUS", vk::Minus},
    {"EQUAL", vk::Equal},
    {"BRACKETLEFT", vk::BracketLeft},
    {"BRACKETRIGHT", vk::BracketRight},
    {"BACKSLASH", vk::Backslash},
    {"SEMICOLON", vk::Semicolon},
    {"QUOTE", vk::Quote},
    {"COMMA", vk::Comma},
    {"PERIOD", vk::Period},
    {"SLASH", vk::Slash},
    {"`", vk::Backquote},
    {"-", vk::Minus},
    {"=", vk::Equal},
    {"[", vk::BracketLeft},
    {"]", vk::BracketRight},
    {"\\", vk::Backslash},
    {";", vk::Semicolon},
    {"'", vk::Quote},
    {",", vk::Comma},
    {".", vk::Period},
    {"/", vk::Slash},
    {"NUMPADADD", vk::Add},
    {"NUMPADPLUS", vk::Add},
    {"NUMADD", vk::Add},
    {"NUMPLUS", vk::Add},
    {"NUMPADSUBTRACT", vk::Subtract},
    {"NUMSUBTRACT", vk::Subtract},
    {"NUMPADMULTIPLY", vk::Multiply},
    {"NUMMULTIPLY", vk::Multiply},
    {"NUMPADDIVIDE", vk::Divide},
    {"NUMDIVIDE", vk::Divide},
    {"NUMPADDECIMAL", vk::Decimal},
    {"NUMDECIMAL", vk::Decimal},
    // Windows gives the keypad's Enter the code of the main Enter key.
    {"NUMPADENTER", vk::Return},
    {"NUMENTER", vk::Return},
    {"NUMPADEQUAL", vk::NumpadEqual},
    {"NUMEQUAL", vk::NumpadEqual},
    {"MEDIAPLAY", vk::Play},
    // No pause-only media key exists on Windows: keyboards send play/pause for it.
    {"MEDIAPAUSE", vk::MediaPlayPause},
    {"MEDIAPLAYPAUSE", vk::MediaPlayPause},
    {"MEDIASTOP", vk::MediaStop},
    {"MEDIATRACKNEXT", vk::MediaNext},
    {"MEDIATRACKPREV", vk::MediaPrev},
    {"MEDIATRACKPREVIOUS", vk::MediaPrev},
    {"VOLUMEUP", vk::VolumeUp},
    {"VOLUMEDOWN", vk::VolumeDown},
    {"VOLUMEMUTE", vk::VolumeMute},
    {"AUDIOVOLUMEUP", vk::VolumeUp},
    {"AUDIOVOLUMEDOWN", vk::VolumeDown},
    {"AUDIOVOLUMEMUTE", vk::VolumeMute},
};

// The name used in messages for codes that have no pattern name.
constexpr Named kDisplayNames[] = {
    {"ArrowUp", vk::Up},
    {"ArrowDown", vk::Down},
    {"ArrowLeft", vk::Left},
    {"ArrowRight", vk::Right},
    {"Space", vk::Space},
    {"Enter", vk::Return},
    {"Tab", vk::Tab},
    {"Escape", vk::Escape},
    {"Backspace", vk::Back},
    {"Delete", vk::Delete},
    {"Insert", vk::Insert},
    {"Home", vk::Home},
    {"End", vk::End},
    {"PageUp", vk::Prior},
    {"PageDown", vk::Next},
    {"CapsLock", vk::Capital},
    {"NumLock", vk::NumLock},
    {"ScrollLock", vk::Scroll},
    {"PrintScreen", vk::Snapshot},
    {"Pause", vk::Pause},
    {"Backquote", vk::Backquote},
    {"Minus", vk::Minus},
    {"Equal", vk::Equal},
    {"BracketLeft", vk::BracketLeft},
    {"BracketRight", vk::BracketRight},
    {"Backslash", vk::Backslash},
    {"Semicolon", vk::Semicolon},
    {"Quote", vk::Quote},
    {"Comma", vk::Comma},
    {"Period", vk::Period},
    {"Slash", vk::Slash},
    {"NumpadAdd", vk::Add},
    {"NumpadSubtract", vk::Subtract},
    {"NumpadMultiply", vk::Multiply},
    {"NumpadDivide", vk::Divide},
    {"NumpadDecimal", vk::Decimal},
    {"NumpadEqual", vk::NumpadEqual},
    {"MediaPlay", vk::Play},
    {"MediaPlayPause", vk::MediaPlayPause},
    {"MediaStop", vk::MediaStop},
    {"MediaTrackNext", vk::MediaNext},
    {"MediaTrackPrevious", vk::MediaPrev},
    {"AudioVolumeUp", vk::VolumeUp},
    {"AudioVolumeDown", vk::VolumeDown},
    {"AudioVolumeMute", vk::VolumeMute},
};

// A number 1..max written as digits without a leading zero, or none.
std::optional<unsigned> small_number(std::string_view digits, unsigned max) {
    // Two digits at most keep n under 100, so it can't overflow. Refusing a leading zero rules out
    // both "F0" and "F01".
    if (digits.empty() || digits.size() > 2 || digits.front() == '0') return std::nullopt;
    unsigned n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n < 1 || n > max) return std::nullopt;
    return n;
}

}  // namespace

// The id is derived here from the other two fields; register_shortcut refuses a Shortcut whose id
// doesn't match them.
Shortcut make_shortcut(std::uint32_t modifiers, std::uint32_t key) {
    return Shortcut{modifiers, key, shortcut_id(modifiers, key)};
}

// Ignores case and tries the patterns before the table. The result is a virtual-key code, or none
// for an unknown name, modifiers included.
std::optional<std::uint32_t> key_code(std::string_view name) {
    const std::string k = upper(name);
    if (k.size() == 1) {
        // A single punctuation character such as ";" fails this test and is found in the table
        // further down.
        const char c = k[0];
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<std::uint32_t>(c);
    }
    if (k.size() == 4 && k.starts_with("KEY") && k[3] >= 'A' && k[3] <= 'Z') return static_cast<std::uint32_t>(k[3]);
    if (k.size() == 6 && k.starts_with("DIGIT") && k[5] >= '0' && k[5] <= '9') return static_cast<std::uint32_t>(k[5]);
    // The length check keeps the two prefixes apart: "Numpad7" has 6 + 1 characters and "Num7" has
    // 3 + 1, and both give 0x60 + 7 = 0x67. Longer names such as "NumpadAdd" go on to the table.
    for (std::string_view prefix : {std::string_view("NUMPAD"), std::string_view("NUM")}) {
        if (k.size() == prefix.size() + 1 && k.starts_with(prefix) && k.back() >= '0' && k.back() <= '9')
            return vk::Numpad0 + static_cast<std::uint32_t>(k.back() - '0');
    }
    // "F5" gives 0x70 + 5 - 1 = 0x74. "F" alone was already taken as the letter, and "F25" is over
    // the limit and ends as unknown.
    if (k.size() >= 2 && k[0] == 'F') {
        if (auto n = small_number(std::string_view(k).substr(1), 24)) return vk::F1 + *n - 1;
    }
    for (const auto& named : kNamedKeys) {
        if (k == named.name) return named.key;
    }
    return std::nullopt;
}

// The "CmdOrCtrl" spellings mean Ctrl here, while "Cmd" alone means the Windows key.
std::optional<std::uint32_t> modifier_bit(std::string_view word) {
    const std::string w = upper(word);
    if (w == "CTRL" || w == "CONTROL" || w == "CMDORCTRL" || w == "CMDORCONTROL" || w == "COMMANDORCTRL" ||
        w == "COMMANDORCONTROL")
        return kModCtrl;
    if (w == "ALT" || w == "OPTION") return kModAlt;
    if (w == "SHIFT") return kModShift;
    // "Meta" is what the hotkey page writes for the Windows key.
    if (w == "SUPER" || w == "CMD" || w == "COMMAND" || w == "META") return kModSuper;
    return std::nullopt;
}

// The reverse of key_code: 0x41 gives "KeyA", 0x67 "Numpad7" and 0x74 "F5". key_code reads these
// names back to the same code, except for the "VK(n)" form, which stands for codes it never
// returns.
std::string key_name(std::uint32_t key) {
    if (key >= 'A' && key <= 'Z') return std::string("Key") + static_cast<char>(key);
    if (key >= '0' && key <= '9') return std::string("Digit") + static_cast<char>(key);
    if (key >= vk::Numpad0 && key <= vk::Numpad0 + 9) return "Numpad" + std::to_string(key - vk::Numpad0);
    if (key >= vk::F1 && key < vk::F1 + 24) return "F" + std::to_string(key - vk::F1 + 1);
    for (const auto& named : kDisplayNames) {
        if (named.key == key) return named.name;
    }
    return "VK(" + std::to_string(key) + ")";
}

// The parts may come in any order, so "F5+Ctrl" equals "Ctrl+F5". Since "+" is the separator it
// can't name a key: "Ctrl++" fails for an empty part.
base::Result<Shortcut> parse_accelerator(std::string_view text) {
    std::vector<std::string_view> tokens;
    for (std::size_t start = 0;;) {
        const std::size_t plus = text.find('+', start);
        // The last part runs to the end of the text, so there is at least one token, even for
        // empty text.
        tokens.push_back(trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    const std::string quoted = "\"" + std::string(text) + "\"";
    // A lone part must be a key, so "Ctrl" by itself is reported as an unknown key. The result has
    // no modifiers: it parses, but register_shortcut will refuse it.
    if (tokens.size() == 1) {
        if (tokens[0].empty()) return base::fail("empty accelerator " + quoted);
        auto key = key_code(tokens[0]);
        if (!key) return base::fail("unknown key \"" + std::string(tokens[0]) + "\" in accelerator " + quoted);
        return make_shortcut(0, *key);
    }
    std::uint32_t modifiers = 0;
    std::optional<std::uint32_t> key;
    for (auto token : tokens) {
        if (token.empty()) return base::fail("empty part in accelerator " + quoted);
        // Modifiers are tried first. Naming one twice changes nothing, because the bits are
        // combined with OR.
        if (auto bit = modifier_bit(token)) {
            modifiers |= *bit;
            continue;
        }
        auto code = key_code(token);
        if (!code) return base::fail("unknown key \"" + std::string(token) + "\" in accelerator " + quoted);
        // Applies to the same key given twice as well, as in "Ctrl+A+A".
        if (key) return base::fail("more than one key in accelerator " + quoted);
        key = code;
    }
    if (!key) return base::fail("no key in accelerator " + quoted);
    return make_shortcut(modifiers, *key);
}

// For messages only. Modifiers appear in the fixed order of the list below, whatever order they
// were typed in: "Ctrl | Shift".
std::string debug_text(const Shortcut& shortcut) {
    std::string mods;
    const std::pair<std::uint32_t, const char*> names[] = {
        {kModCtrl, "Ctrl"}, {kModAlt, "Alt"}, {kModShift, "Shift"}, {kModSuper, "Super"}};
    for (const auto& [bit, name] : names) {
        if (!(shortcut.modifiers & bit)) continue;
        if (!mods.empty()) mods += " | ";
        mods += name;
    }
    if (mods.empty()) mods = "none";
    return "Shortcut { modifiers: " + mods + ", key: " + key_name(shortcut.key) + ", id: " + std::to_string(shortcut.id) +
           " }";
}

// Takes ownership of the system, which the methods use without a null check, so one must be given.
GlobalShortcuts::GlobalShortcuts(std::unique_ptr<ShortcutSystem> system) : system_(std::move(system)) {}

// Gives the hotkeys back to the system; a destructor has no one to return a failure to, so the
// status is dropped.
GlobalShortcuts::~GlobalShortcuts() { (void)unregister_all(); }

// Compares the whole shortcut, not just the id, so a Shortcut with the same id but other fields
// doesn't count as held.
bool GlobalShortcuts::is_registered(const Shortcut& shortcut) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(shortcut.id);
    return it != entries_.end() && it->second.shortcut == shortcut;
}

// The lock is kept over the system call, so a press that arrives at once waits in on_hotkey until
// the entry is there.
base::Status GlobalShortcuts::register_shortcut(const Shortcut& shortcut, ShortcutHandler handler) {
    if (shortcut.id != shortcut_id(shortcut.modifiers, shortcut.key)) return base::fail("malformed shortcut");
    if (shortcut.modifiers == 0)
        return base::fail("a shortcut without a modifier is not registered system-wide: " + key_name(shortcut.key));
    std::lock_guard lock(mutex_);
    if (entries_.contains(shortcut.id)) return base::fail("this program already holds " + debug_text(shortcut));
    // The entry is stored only after the system has agreed; a refusal leaves the table as it was.
    if (auto done = system_->register_hotkey(shortcut.id, shortcut.modifiers, shortcut.key); !done) return done;
    // The handler is shared so that a call already under way keeps it alive when the shortcut is
    // unregistered meanwhile.
    entries_[shortcut.id] = Entry{shortcut, std::make_shared<ShortcutHandler>(std::move(handler))};
    return {};
}

base::Status GlobalShortcuts::unregister(const Shortcut& shortcut) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(shortcut.id);
    if (it == entries_.end() || !(it->second.shortcut == shortcut))
        return base::fail("this program does not hold " + debug_text(shortcut));
    // If the system refuses, the entry stays, so the table still shows the hotkey as held and the
    // call can be repeated.
    if (auto done = system_->unregister_hotkey(shortcut.id); !done) return done;
    entries_.erase(it);
    // A shortcut dropped while its key is down gets no Released event. If it was the last one
    // held, polling stops too.
    held_.erase(shortcut.id);
    update_polling_locked();
    return {};
}

// One failure doesn't stop the rest: a hotkey the system won't release stays in the table and the
// loop goes on.
base::Status GlobalShortcuts::unregister_all() {
    std::lock_guard lock(mutex_);
    base::Status first_error;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (auto done = system_->unregister_hotkey(it->first); !done) {
            // A Status is true on success, so this stores the first failure and leaves it alone
            // when later ones follow.
            if (first_error) first_error = done;
            ++it;
            continue;
        }
        held_.erase(it->first);
        it = entries_.erase(it);
    }
    update_polling_locked();
    return first_error;
}

std::vector<Shortcut> GlobalShortcuts::registered() const {
    std::lock_guard lock(mutex_);
    std::vector<Shortcut> out;
    for (const auto& [id, entry] : entries_) out.push_back(entry.shortcut);
    return out;
}

// Copies what it needs under the lock and calls the handler after it, so the handler may itself
// register or unregister shortcuts without blocking on a mutex its own thread holds.
void GlobalShortcuts::on_hotkey(std::uint32_t id) {
    Shortcut shortcut;
    std::shared_ptr<ShortcutHandler> handler;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(id);
        // A press may still come in for a shortcut that has just been unregistered; it is ignored.
        if (it == entries_.end()) return;
        // Still held from an earlier press: a repeat, not a new press.
        if (!held_.insert(id).second) return;
        shortcut = it->second.shortcut;
        handler = it->second.handler;
        // The first held key turns polling on, which is how its release gets noticed.
        update_polling_locked();
    }
    if (*handler) (*handler)(shortcut, ShortcutEvent{ShortcutState::Pressed});
}

// Reports the held shortcuts whose key is up by now. They are collected under the lock and their
// handlers called after it, as in on_hotkey.
void GlobalShortcuts::on_poll() {
    std::vector<std::pair<Shortcut, std::shared_ptr<ShortcutHandler>>> released;
    {
        std::lock_guard lock(mutex_);
        for (auto it = held_.begin(); it != held_.end();) {
            auto entry = entries_.find(*it);
            if (entry == entries_.end()) {
                it = held_.erase(it);
                continue;
            }
            // Only the main key counts: with Ctrl+F5, letting go of Ctrl while F5 stays down is
            // not yet a release.
            if (system_->key_down(entry->second.shortcut.key)) {
                ++it;
                continue;
            }
            // Taken as copies, so a handler in this batch that unregisters another shortcut
            // doesn't invalidate it; that one still gets its Released event.
            released.emplace_back(entry->second.shortcut, entry->second.handler);
            it = held_.erase(it);
        }
        update_polling_locked();
    }
    for (auto& [shortcut, handler] : released) {
        if (*handler) (*handler)(shortcut, ShortcutEvent{ShortcutState::Released});
    }
}

// The caller must hold mutex_ and call this after changing held_. The system is told only when
// held_ turns empty or stops being empty: a second key pressed during the first changes nothing.
void GlobalShortcuts::update_polling_locked() {
    const bool want = !held_.empty();
    if (want == polling_) return;
    polling_ = want;
    system_->set_polling(want);
}

}  // namespace shell
