/*
 * Turns stored accelerator texts into system-wide shortcuts, notes in the registry which name owns
 * each one and writes the outcome back as a conflict flag. Most operations enter through
 * locked_on_main, which moves them to the main thread and takes the hotkey lock;
 * set_canvas_hotkeys_enabled does the same by hand because it does not wait. The helpers that take
 * a Runtime expect that lock to be held and must not take it again, as a second lock by one thread
 * throws. Install has to come first: before it there is no Runtime to work on.
 */
#include "desktop/hotkey/registration.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "base/log.h"
#include "desktop/hotkey/handlers.h"
#include "desktop/hotkey/store.h"

namespace tamberlo_desktop_lib::hotkey {
namespace {

constexpr char kNotInstalled[] = "global hotkeys are not available yet";

template <std::size_t N>
bool in(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

std::string_view trim(std::string_view text) {
    // isspace is undefined for negative values, and bytes of non-ASCII text can be negative as
    // plain char, hence the cast.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Runs fn on the main thread: at once when called there, else handed over and waited for.
template <class F>
auto on_main(shell::App& app, F&& fn) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (app.on_main_thread()) return fn();
    try {
        // get() rethrows what fn threw on the main thread, and the catch turns it into an error
        // result, so R must be constructible from std::unexpected. On the direct path above an
        // exception goes straight to the caller instead.
        return app.run_on_main(std::forward<F>(fn)).get();
    } catch (const std::exception& e) {
        return R(std::unexpected(std::string(e.what())));
    }
}

// fn(app, runtime) on the main thread with the hotkey lock held.
template <class R, class F>
R locked_on_main(shell::App& app, F fn) {
    return on_main(app, [&app, fn = std::move(fn)]() -> R {
        Runtime* rt = runtime(app);
        if (!rt) return R(std::unexpected(std::string(kNotInstalled)));
        // Held until fn has returned, so an operation's store reads, registrations and store
        // writes form one step for other users of the lock.
        auto guard = rt->state.lock(rt->registry);
        return fn(app, *rt);
    });
}

// Selects the handler and how an empty text is treated. It is not the same as Group:
// register_hotkey also uses Tool for Page and Other names.
enum class Variant { Tool, ScreenZoom, SkinToggle, Canvas };

// The handlers outlive this call, so they keep their own copy of the name. They hold app by
// reference, which must therefore outlive the registrations.
shell::ShortcutHandler handler_for(shell::App& app, Variant variant, std::string name) {
    switch (variant) {
        case Variant::ScreenZoom:
            return [&app](const shell::Shortcut&, const shell::ShortcutEvent& e) { handle_screen_zoom_hotkey(app, e); };
        case Variant::SkinToggle:
            return [&app](const shell::Shortcut&, const shell::ShortcutEvent& e) { handle_skin_toggle_hotkey(app, e); };
        case Variant::Canvas:
            return [&app, name](const shell::Shortcut&, const shell::ShortcutEvent& e) {
                handle_canvas_hotkey(app, name, e);
            };
        case Variant::Tool:
            break;
    }
    return [&app, name](const shell::Shortcut&, const shell::ShortcutEvent& e) { handle_tool_hotkey(app, name, e); };
}

// One accelerator for one name. True when the name holds it afterwards; the shortcut it holds
// is added to `held`.
bool register_one(shell::App& app, Runtime& rt, Variant variant, std::string_view name, std::string_view text,
                  std::vector<shell::Shortcut>& held) {
    if (variant == Variant::Tool) {
        // Empty means unbound, which counts as success and adds nothing to held.
        if (text.empty()) return true;
        if (in(CANVAS_HOTKEYS, name)) return false;
        // Tested before parsing, so while the flag is off even an invalid text counts as held and
        // raises no conflict.
        if (name == kSmartShapeToggle && !rt.state.smart_shape_enabled.load()) return true;
    }
    // Canvas is absent here: an empty canvas text goes on to the parser.
    if ((variant == Variant::ScreenZoom || variant == Variant::SkinToggle) && text.empty()) return true;

    const std::string label = std::string(name) + " " + std::string(text);
    auto shortcut = shell::parse_accelerator(text);
    if (!shortcut) {
        base::log::error(kTarget, "无效的快捷键 " + label);
        return false;
    }
    // Two texts of one expansion may parse to the same shortcut. The second then arrives here, is
    // recognised as this name's own and is listed in held again; releasing it twice is harmless,
    // since the second pass finds nothing left to unregister.
    if (rt.shortcuts->is_registered(*shortcut)) {
        // Held already: by this name (counts as held), or by another hotkey of ours (a conflict).
        const bool mine = rt.registry.has(*shortcut, name);
        if (mine) held.push_back(*shortcut);
        return mine;
    }
    if (auto done = rt.shortcuts->register_shortcut(*shortcut, handler_for(app, variant, std::string(name))); !done) {
        base::log::error(kTarget, "快捷键注册失败 " + label + ": " + done.error());
        return false;
    }
    // The row is added only after the facility accepted the shortcut, so a failed registration
    // leaves no row claiming it.
    rt.registry.add(*shortcut, name);
    base::log::info(kTarget, "快捷键注册成功 " + label);
    held.push_back(*shortcut);
    return true;
}

// ok reports the stored text itself, while held also lists aliases. The two can disagree: with ok
// false, held may still name an alias that did register and that register_hotkey has to take back.
struct Attempt {
    bool ok = true;
    std::vector<shell::Shortcut> held;
};

// A stored value: its expansion, each text registered; the first text alone decides.
Attempt register_accelerators(shell::App& app, Runtime& rt, Variant variant, std::string_view name,
                              std::string_view value) {
    Attempt attempt;
    const auto texts = expand_accelerator(value);
    // A blank value expands to no texts, so the loop is skipped and ok keeps its initial true. For
    // "Ctrl+Numpad5", a failure of the alias "Ctrl+Num5" is logged but leaves ok true.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const bool ok = register_one(app, rt, variant, name, texts[i], attempt.held);
        if (i == 0) attempt.ok = ok;
    }
    return attempt;
}

// A shortcut the facility no longer holds is no error; just its row goes. If the facility refuses
// to let go, the row is kept, so shortcuts_of still lists the shortcut and a later release can try
// again.
void release(Runtime& rt, std::string_view name, const shell::Shortcut& shortcut) {
    if (rt.shortcuts->is_registered(shortcut)) {
        if (auto done = rt.shortcuts->unregister(shortcut); !done) {
            base::log::error(kTarget, "快捷键注销失败 " + std::string(name) + " " + shell::debug_text(shortcut) + ": " +
                                          done.error());
            return;  // the row stays with the shortcut
        }
        base::log::info(kTarget, "快捷键注销成功 " + std::string(name) + " " + shell::debug_text(shortcut));
    }
    rt.registry.remove(shortcut, name);
}

void unregister_locked(Runtime& rt, std::string_view name) {
    // shortcuts_of returns a copy, which is why release may remove rows while this loop runs.
    for (const auto& shortcut : rt.registry.shortcuts_of(name)) release(rt, name, shortcut);
}

// Stores the record only when its flag changes.
void write_conflict(Runtime& rt, Hotkey record, bool conflict) {
    if (record.conflict == conflict) return;
    record.conflict = conflict;
    // A failed write is logged and not passed on: the shortcuts are already registered or released
    // by now, and the flag merely reports that.
    if (auto saved = store::set(*rt.stores, record); !saved)
        base::log::error(kTarget, "hotkey store write failed for " + record.name + ": " + saved.error());
}

// Goes through the whole list even after a failure, so that one bad binding does not stop the
// others. A record that cannot be read makes the result false and keeps its stored conflict flag.
bool register_all_locked(shell::App& app, Runtime& rt) {
    bool ok = true;
    const auto one = [&](std::string_view name, Variant variant) {
        auto record = store::get(*rt.stores, name);
        if (!record) {
            base::log::error(kTarget, "hotkey store read failed for " + std::string(name) + ": " + record.error());
            ok = false;
            return;
        }
        const bool held = register_accelerators(app, rt, variant, name, record->value.value_or("")).ok;
        write_conflict(rt, *record, !held);
        ok = ok && held;
    };
    // The order settles duplicates: the first name to ask gets the shortcut. If kScreenZoom and
    // "hotkey_tool_text" both store "Ctrl+1", the former registers it, and the tool then finds it
    // owned by another name and is stored with conflict true.
    one(kScreenZoom, Variant::ScreenZoom);
    one(kSkinToggle, Variant::SkinToggle);
    for (auto name : TOOL_HOTKEYS) one(name, Variant::Tool);
    return ok;
}

// May run while the canvas hotkeys are already registered: register_one recognises shortcuts the
// name holds and reports success.
void enable_canvas_locked(shell::App& app, Runtime& rt) {
    for (auto name : CANVAS_HOTKEYS) {
        auto record = store::get(*rt.stores, name);
        if (!record) {
            base::log::error(kTarget, "hotkey store read failed for " + std::string(name) + ": " + record.error());
            continue;
        }
        std::vector<shell::Shortcut> held;
        // An unbound hotkey skips registration and has no conflict. The stored text is registered
        // as it is, without the keypad aliases that register_accelerators would add.
        const bool ok = !record->value || register_one(app, rt, Variant::Canvas, name, *record->value, held);
        write_conflict(rt, *record, !ok);
    }
}

// Conflict flags are left as stored; releasing a hotkey says nothing about whether its shortcut
// was free.
void disable_canvas_locked(Runtime& rt) {
    for (auto name : CANVAS_HOTKEYS) unregister_locked(rt, name);
}

// An inactive canvas hotkey is not registered, only checked: would it be free?
bool canvas_value_free(Runtime& rt, std::string_view name, std::string_view value) {
    auto shortcut = shell::parse_accelerator(value);
    if (!shortcut) return false;
    // A bare key is never registered system-wide, so it could never work here.
    if (shortcut->modifiers == 0) return false;
    if (rt.shortcuts->is_registered(*shortcut)) return false;
    // Inactive canvas hotkeys are unknown to the facility, so clashes among them show only in the
    // store. If "hotkey_tool_undo" stores "Ctrl+Z", giving "Ctrl+Z" to "hotkey_tool_clear" returns
    // false here.
    for (auto other : CANVAS_HOTKEYS) {
        if (other == name) continue;
        auto record = store::get(*rt.stores, other);
        // An unreadable or unbound neighbour is passed over and does not count as a clash.
        if (!record || !record->value) continue;
        auto stored = shell::parse_accelerator(*record->value);
        if (stored && *stored == *shortcut) return false;
    }
    return true;
}

// The canvas page matches single keys itself: those are never registered system-wide.
bool page_handles_itself(std::string_view value) {
    // A one-byte text such as "r" is decided without the parser. A longer text that does not parse
    // yields false, so register_hotkey tries to register it and records the conflict.
    if (value.size() == 1) return true;
    auto shortcut = shell::parse_accelerator(value);
    return shortcut && shortcut->modifiers == 0;
}

bool contains(const std::vector<shell::Shortcut>& list, const shell::Shortcut& shortcut) {
    return std::ranges::find(list, shortcut) != list.end();
}

}  // namespace

// Names are compared whole, which matters because "hotkey_screenshot" is also the beginning of a
// canvas name and of the stored-only name. An unknown name becomes Other, which register_hotkey
// binds like a tool.
Group group_of(std::string_view name) {
    if (name == kScreenZoom) return Group::ScreenZoom;
    if (name == kSkinToggle) return Group::SkinToggle;
    if (in(TOOL_HOTKEYS, name)) return Group::Tool;
    if (in(CANVAS_HOTKEYS, name)) return Group::Canvas;
    if (in(PAGE_HOTKEYS, name)) return Group::Page;
    if (name == kScreenshotCopy) return Group::StoredOnly;
    return Group::Other;
}

// --- locks ---

HotkeyState::Guard::Guard(HotkeyState& state) : state_(&state) {
    state.mutex_.lock();
    // Stored only once the mutex is owned, so owner_ never names a thread that is still waiting.
    state.owner_.store(std::this_thread::get_id());
}

// The source is left with a null state, so its destructor does nothing and the mutex is unlocked
// once.
HotkeyState::Guard::Guard(Guard&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}

HotkeyState::Guard::~Guard() {
    if (!state_) return;
    // Cleared before unlocking. Done afterwards, it could wipe the id that the next owner had just
    // stored.
    state_->owner_.store(std::thread::id{});
    state_->mutex_.unlock();
}

HotkeyState::Guard HotkeyState::lock(const Registry& registry) {
    if (registry.held_by_this_thread())
        throw std::logic_error("hotkey lock order: the hotkey lock is taken before the registry's, never after");
    // Locking a std::mutex again from the thread that owns it is undefined behaviour, so the owner
    // is compared first and the mistake becomes an exception.
    if (held_by_this_thread()) throw std::logic_error("the hotkey lock is taken twice by one thread");
    return Guard(*this);
}

// Needs no lock: a thread's id is stored and cleared only by that thread, so the answer about
// itself cannot change during the comparison.
bool HotkeyState::held_by_this_thread() const { return owner_.load() == std::this_thread::get_id(); }

// Scoped lock that also records its owner, which lets HotkeyState::lock detect a wrong lock order.
// The registry's mutex is not recursive, so a Registry method must not call another locking one
// while it holds a Lock.
class Registry::Lock {
public:
    explicit Lock(const Registry& registry) : registry_(registry) {
        registry_.mutex_.lock();
        registry_.owner_.store(std::this_thread::get_id());
    }
    ~Lock() {
        registry_.owner_.store(std::thread::id{});
        registry_.mutex_.unlock();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    const Registry& registry_;
};

void Registry::add(const shell::Shortcut& shortcut, std::string_view name) {
    Lock lock(*this);
    // Keeps a shortcut in at most one row, so it has a single owner. A name may still have several
    // rows, one for each alias.
    std::erase_if(rows_, [&](const Row& row) { return row.shortcut == shortcut; });
    rows_.push_back(Row{shortcut, std::string(name)});
}

bool Registry::has(const shell::Shortcut& shortcut, std::string_view name) const {
    Lock lock(*this);
    return std::ranges::any_of(rows_, [&](const Row& row) { return row.shortcut == shortcut && row.name == name; });
}

// Returns copies taken under the mutex, so callers can loop over them and change the registry
// meanwhile.
std::vector<shell::Shortcut> Registry::shortcuts_of(std::string_view name) const {
    Lock lock(*this);
    std::vector<shell::Shortcut> out;
    for (const auto& row : rows_) {
        if (row.name == name) out.push_back(row.shortcut);
    }
    return out;
}

void Registry::remove(const shell::Shortcut& shortcut, std::string_view name) {
    Lock lock(*this);
    // Both fields must match, so removing a shortcut for one name cannot drop the row of another
    // name that has since taken it over.
    std::erase_if(rows_, [&](const Row& row) { return row.shortcut == shortcut && row.name == name; });
}

void Registry::clear() {
    Lock lock(*this);
    rows_.clear();
}

// keep runs with the mutex held, so it must not call back into this registry.
void Registry::retain(const std::function<bool(const Row&)>& keep) {
    Lock lock(*this);
    std::erase_if(rows_, [&](const Row& row) { return !keep(row); });
}

std::vector<Registry::Row> Registry::rows() const {
    Lock lock(*this);
    return rows_;
}

bool Registry::held_by_this_thread() const { return owner_.load() == std::this_thread::get_id(); }

// --- operations ---

Runtime& install(shell::App& app, std::shared_ptr<shell::StoreCollection> stores,
                 std::shared_ptr<shell::GlobalShortcuts> shortcuts, std::shared_ptr<Targets> targets) {
    return app.manage<Runtime>(std::move(stores), std::move(shortcuts), std::move(targets));
}

Runtime* runtime(const shell::App& app) { return app.try_state<Runtime>(); }

// For "Ctrl+Num1" the result is "Ctrl+Num1", "Ctrl+Numpad1", "Ctrl+End": the candidate equal to
// the stored text is dropped. For "Ctrl+Numpad5" it is that text and "Ctrl+Num5", as 5 has no
// navigation key.
std::vector<std::string> expand_accelerator(std::string_view text) {
    const std::string_view t = trim(text);
    if (t.empty()) return {};
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t plus = t.find('+', start);
        auto part = trim(t.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        // Empty parts are dropped, so "Ctrl+" leaves one part and is returned below without
        // aliases.
        if (!part.empty()) parts.push_back(part);
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // The stored text goes first because register_accelerators lets the first entry decide
    // success.
    std::vector<std::string> result{std::string(t)};
    // A keypad digit alone is never registered system-wide, so it needs no aliases either.
    if (parts.size() < 2) return result;

    std::string key(parts.back());
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The lengths admit exactly one character after the prefix: "NUMPAD1" has 7 and "NUM1" has 4,
    // while "NUMLOCK" has 7 but lacks the longer prefix. The next line then requires that
    // character to be a digit.
    const bool keypad = (key.size() == 7 && key.starts_with("NUMPAD")) || (key.size() == 4 && key.starts_with("NUM"));
    if (!keypad || key.back() < '0' || key.back() > '9') return result;
    const char digit = key.back();

    // What the keypad sends for each digit while NumLock is off; 5 sends nothing useful.
    constexpr const char* kNavigation[] = {"Insert", "End", "Down", "PageDown", "Left",
                                           nullptr,  "Right", "Home", "Up",     "PageUp"};
    std::vector<std::string> candidates{std::string("Numpad") + digit, std::string("Num") + digit};
    if (const char* nav = kNavigation[digit - '0']) candidates.emplace_back(nav);

    std::string prefix;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (i) prefix += "+";
        prefix += parts[i];
    }
    for (const auto& candidate : candidates) {
        std::string alias = prefix + "+" + candidate;
        // The comparison is by exact spelling, so "ctrl+numpad1" also gains "ctrl+Numpad1". Should
        // both parse alike, register_one treats the second as already held.
        if (std::ranges::find(result, alias) == result.end()) result.push_back(std::move(alias));
    }
    return result;
}

base::Result<bool> register_all(shell::App& app) {
    return locked_on_main<base::Result<bool>>(app, [](shell::App& a, Runtime& rt) -> base::Result<bool> {
        return register_all_locked(a, rt);
    });
}

base::Result<Hotkey> register_hotkey(shell::App& app, std::string_view name_in, std::string_view value_in) {
    return locked_on_main<base::Result<Hotkey>>(
        app, [name = std::string(name_in), value = std::string(value_in)](shell::App& a,
                                                                           Runtime& rt) -> base::Result<Hotkey> {
            // Checked here, on the main thread under the lock, so that no two calls pass one bound.
            if (auto bounded = store::check_bounds(*rt.stores, {Hotkey{name, value, false}}); !bounded)
                return std::unexpected(bounded.error());
            // Taken before anything is registered; later the registry would list old and new
            // shortcuts together.
            const auto old = rt.registry.shortcuts_of(name);
            bool ok = true;
            std::vector<shell::Shortcut> held;
            const auto accelerators = [&](Variant variant) {
                auto attempt = register_accelerators(a, rt, variant, name, value);
                ok = attempt.ok;
                held = std::move(attempt.held);
            };
            // Each branch sets ok, and those that register also fill held. When held stays empty
            // and ok is true, as for StoredOnly, the clean-up below releases all the old
            // shortcuts.
            switch (group_of(name)) {
                case Group::Canvas:
                    // The flag as it stands now, on the main thread, decides.
                    if (rt.state.canvas_hotkeys_active.load())
                        ok = register_one(a, rt, Variant::Canvas, name, value, held);
                    else
                        ok = canvas_value_free(rt, name, value);
                    break;
                case Group::ScreenZoom:
                    accelerators(Variant::ScreenZoom);
                    break;
                case Group::SkinToggle:
                    accelerators(Variant::SkinToggle);
                    break;
                case Group::Page:
                    // A binding the page matches itself needs no system-wide shortcut, so one left
                    // from an earlier value is released below.
                    if (page_handles_itself(value))
                        ok = true;
                    else
                        accelerators(Variant::Tool);
                    break;
                case Group::StoredOnly:
                    ok = true;
                    break;
                case Group::Tool:
                case Group::Other:
                    accelerators(Variant::Tool);
                    break;
            }
            // The old binding goes only once the new one holds; a failed change keeps it working
            // and takes back whatever part of the new one did register.
            if (ok) {
                // Shortcuts present in both lists are never released, so binding a name to the
                // value it already has causes no gap.
                for (const auto& shortcut : old) {
                    if (!contains(held, shortcut)) release(rt, name, shortcut);
                }
            } else {
                for (const auto& shortcut : held) {
                    if (!contains(old, shortcut)) release(rt, name, shortcut);
                }
            }
            // The requested value is stored even on failure. Changing "Ctrl+A" to a "Ctrl+B" that
            // another hotkey owns stores "Ctrl+B" with conflict true, while "Ctrl+A" stays
            // registered.
            Hotkey record{name, value, !ok};
            // A failed save is returned as an error, but the shortcuts remain as changed above.
            if (auto saved = store::set(*rt.stores, record); !saved) return std::unexpected(saved.error());
            return record;
        });
}

base::Status unregister(shell::App& app, std::string_view name_in) {
    return locked_on_main<base::Status>(app, [name = std::string(name_in)](shell::App&, Runtime& rt) -> base::Status {
        // The stored binding is untouched, so a later register_all can bring a tool hotkey back;
        // unregister_command is the one that clears the value.
        unregister_locked(rt, name);
        return {};
    });
}

base::Status unregister_command(shell::App& app, std::string_view name_in) {
    return locked_on_main<base::Status>(app, [name = std::string(name_in)](shell::App&, Runtime& rt) -> base::Status {
        auto record = store::get(*rt.stores, name);
        if (!record) return std::unexpected(record.error());
        if (!record->value) return {};
        record->value.reset();
        record->conflict = false;
        // The save result is kept until after the release, so the shortcuts go even when the store
        // cannot be written.
        auto saved = store::set(*rt.stores, *record);
        unregister_locked(rt, name);
        return saved;
    });
}

base::Result<std::vector<Hotkey>> reset_all(shell::App& app, const std::optional<std::vector<Hotkey>>& hotkeys) {
    return locked_on_main<base::Result<std::vector<Hotkey>>>(
        app, [hotkeys](shell::App& a, Runtime& rt) -> base::Result<std::vector<Hotkey>> {
            // A list the store cannot take is refused before anything is released.
            if (hotkeys) {
                if (auto bounded = store::check_bounds(*rt.stores, *hotkeys); !bounded)
                    return std::unexpected(bounded.error());
            }
            if (auto released = rt.shortcuts->unregister_all(); released) {
                // Rows have to go before registering again. Where some shortcuts could not be
                // released, the rows that remain let register_one accept them for the same name
                // instead of reporting a conflict.
                rt.registry.clear();
                base::log::info(kTarget, "快捷键全部注销成功");
            } else {
                base::log::error(kTarget, "快捷键全部注销失败");
                // Rows of the shortcuts that did go are dropped; those still held keep their names.
                rt.registry.retain([&](const Registry::Row& row) { return rt.shortcuts->is_registered(row.shortcut); });
            }
            // A failed save leaves the reset in the open store: register from it, report the error after.
            auto reset = store::reset(*rt.stores, hotkeys);
            if (register_all_locked(a, rt))
                base::log::info(kTarget, "快捷键全部注册成功");
            else
                base::log::error(kTarget, "快捷键全部注册失败");
            // Comes after the always-on hotkeys, so on a duplicate the canvas hotkey is the one
            // that gets the conflict.
            if (rt.state.canvas_hotkeys_active.load()) enable_canvas_locked(a, rt);
            if (!reset) return std::unexpected(reset.error());
            // Listed last, so the returned records carry the conflict flags just written by the
            // registrations above.
            return store::list(*rt.stores);
        });
}

base::Status set_smart_shape_enabled(shell::App& app, bool enabled) {
    return locked_on_main<base::Status>(app, [enabled](shell::App& a, Runtime& rt) -> base::Status {
        // Set before registering, because register_one reads the flag and would otherwise skip the
        // shortcut yet report success.
        rt.state.smart_shape_enabled.store(enabled);
        unregister_locked(rt, kSmartShapeToggle);
        auto record = store::get(*rt.stores, kSmartShapeToggle);
        if (!record) return std::unexpected(record.error());
        // Stays false when disabling, which clears a conflict left from an earlier attempt.
        bool conflict = false;
        if (enabled)
            conflict = !register_accelerators(a, rt, Variant::Tool, kSmartShapeToggle, record->value.value_or("")).ok;
        write_conflict(rt, *record, conflict);
        return {};
    });
}

void set_canvas_hotkeys_enabled(shell::App& app, bool enabled) {
    if (!runtime(app)) return;
    if (enabled != runtime(app)->state.canvas_hotkeys_active.load())
        base::log::debug(kTarget, "canvas hotkeys: the stored flag differs from the call; the flag decides");
    // May run after this function has returned, so it captures no local variable and looks the
    // Runtime up again. It refers to app, which must still exist when the loop runs it.
    auto apply = [&app] {
        Runtime* rt = runtime(app);
        if (!rt) return;
        auto guard = rt->state.lock(rt->registry);
        // Read again here: a later enable or disable may have been stored since the call.
        if (rt->state.canvas_hotkeys_active.load())
            enable_canvas_locked(app, *rt);
        else
            disable_canvas_locked(*rt);
    };
    // From another thread the work is only posted: the caller does not wait, and failures show up
    // in the log and the conflict flags.
    if (app.on_main_thread())
        apply();
    else
        app.loop().post(std::move(apply));
}

base::Status unregister_all(shell::App& app) {
    return locked_on_main<base::Status>(app, [](shell::App&, Runtime& rt) -> base::Status {
        // The store is not written, so bindings and conflict flags stay as they are for the next
        // start.
        return rt.shortcuts->unregister_all();
    });
}

}  // namespace tamberlo_desktop_lib::hotkey
