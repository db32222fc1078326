#pragma once
// System-wide keyboard shortcuts: the accelerator grammar ("Ctrl+Alt+z", "Alt+Numpad5"), the
// table from key names to virtual-key codes, and the facility that registers shortcuts with the
// system and calls their handlers on the main thread, once when the combination is pressed and
// once when its key is released.
//
// The system reports only the press, so the facility follows a held shortcut itself: from the
// press on it polls the key's state and reports the release when the key is up. A press that
// arrives while the same shortcut is still held (auto-repeat) is dropped, so a held key never
// repeats. The operating-system side sits behind ShortcutSystem (global_shortcut_win.cpp on
// Windows, a fake in tests); everything else here is portable.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace shell {

// Modifier bits, the values Windows uses for them.
enum Modifier : std::uint32_t {
    kModAlt = 0x1,
    kModCtrl = 0x2,
    kModShift = 0x4,
    kModSuper = 0x8,
};

struct Shortcut {
    std::uint32_t modifiers = 0;  // Modifier bits
    std::uint32_t key = 0;        // virtual-key code
    std::uint32_t id = 0;         // derived from the two, see shortcut_id

    bool operator==(const Shortcut&) const = default;
};

// Unique for every modifier set and key, and inside the range Windows allows a program's hotkey
// identifiers (0 to 0xBFFF).
constexpr std::uint32_t shortcut_id(std::uint32_t modifiers, std::uint32_t key) {
    return ((modifiers & 0xF) << 8) | (key & 0xFF);
}
Shortcut make_shortcut(std::uint32_t modifiers, std::uint32_t key);

// The virtual-key code of a key name ("KeyA", "a", "Numpad1", "Num1", "F5", "`", "VolumeUp", ...),
// compared without regard to case; none for a name that is no key.
std::optional<std::uint32_t> key_code(std::string_view name);
// The modifier bit of a modifier word ("Ctrl", "Control", "CmdOrCtrl", "Alt", "Option", "Shift",
// "Super", "Cmd", "Command", "Meta"), without regard to case; none for other words.
std::optional<std::uint32_t> modifier_bit(std::string_view word);
// One name per virtual-key code for messages ("KeyA", "Digit1", "Numpad1", "End", ...).
std::string key_name(std::uint32_t key);

// Tokens separated by "+", each trimmed and compared without regard to case; modifier words and
// exactly one key. A text of one token is a key alone.
base::Result<Shortcut> parse_accelerator(std::string_view text);

// "Shortcut { modifiers: Ctrl | Alt, key: KeyZ, id: 602 }".
std::string debug_text(const Shortcut& shortcut);

enum class ShortcutState { Pressed, Released };
struct ShortcutEvent {
    ShortcutState state = ShortcutState::Pressed;
};
using ShortcutHandler = std::function<void(const Shortcut&, const ShortcutEvent&)>;

// What the facility needs of the operating system. Called on the facility's thread only.
class ShortcutSystem {
public:
    virtual ~ShortcutSystem() = default;
    virtual base::Status register_hotkey(std::uint32_t id, std::uint32_t modifiers, std::uint32_t key) = 0;
    virtual base::Status unregister_hotkey(std::uint32_t id) = 0;
    // Whether the key is down right now.
    virtual bool key_down(std::uint32_t key) = 0;
    // Asks for on_poll to be called every few milliseconds (on) or no longer (off).
    virtual void set_polling(bool on) = 0;
};

class GlobalShortcuts {
public:
    explicit GlobalShortcuts(std::unique_ptr<ShortcutSystem> system);
    ~GlobalShortcuts();  // releases what is still registered
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    // Whether this program holds the shortcut (the facility's own bookkeeping).
    bool is_registered(const Shortcut& shortcut) const;
    // Registers with the system and attaches the handler. Refused: a shortcut this program
    // already holds, and one without a modifier, which would take the key from every program.
    base::Status register_shortcut(const Shortcut& shortcut, ShortcutHandler handler);
    // Releases one shortcut; its handler goes with it (a held press gets no release event).
    base::Status unregister(const Shortcut& shortcut);
    // Releases every shortcut; those the system would not release stay registered, and the
    // first error is returned.
    base::Status unregister_all();
    std::vector<Shortcut> registered() const;

    // From the system side, on the facility's thread: the system saw the combination `id`.
    void on_hotkey(std::uint32_t id);
    // From the system side while polling: reports the release of every held shortcut whose key is up.
    void on_poll();

private:
    struct Entry {
        Shortcut shortcut;
        std::shared_ptr<ShortcutHandler> handler;
    };
    void update_polling_locked();

    std::unique_ptr<ShortcutSystem> system_;
    mutable std::mutex mutex_;
    std::map<std::uint32_t, Entry> entries_;
    std::set<std::uint32_t> held_;
    bool polling_ = false;
};

#ifdef _WIN32
// The Windows facility: RegisterHotKey (with MOD_NOREPEAT) on a message-only window of the
// calling thread, which must be the main thread; WM_HOTKEY and the release polling run there.
std::shared_ptr<GlobalShortcuts> make_windows_global_shortcuts();
#endif

}  // namespace shell
