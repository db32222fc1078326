#pragma once
// A pretend desktop for the tests of SystemCursors: which cursor each system id shows, which
// handles are alive, and every call made, with failures that a test switches on.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "system_cursor/system_cursors.h"

namespace system_cursor::test {

struct FakeDesktop {
    // What each replaced system cursor shows; an id missing here shows the user's scheme.
    std::map<uint32_t, std::string> shown;
    std::set<std::string> live;  // labels of handles made and not yet given away or destroyed
    std::vector<std::string> calls;
    int destroyed = 0;
    int made = 0;

    bool reload_fails = false;
    std::string reload_error = "Access is denied. (0x80070005)";
    bool blank_fails = false;
    // The n-th SetSystemCursor call from now on (1-based) fails; 0 for none.
    int fail_set_call = 0;
    bool set_always_fails = false;
    std::set<std::string> unpreparable;  // `normal` paths whose cursor set cannot be built
    std::chrono::steady_clock::time_point clock{};

    int count(const std::string& prefix) const {
        int n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

struct FakeHandle {
    FakeDesktop* desktop;
    std::string label;
};

inline void destroy_fake(OwnedCursor::Handle handle) noexcept {
    auto* h = reinterpret_cast<FakeHandle*>(handle);
    h->desktop->live.erase(h->label);
    ++h->desktop->destroyed;
    delete h;
}

inline OwnedCursor make_fake(FakeDesktop& d, std::string label) {
    // Labels stay unique so that `live` counts handles.
    label += "#" + std::to_string(++d.made);
    d.live.insert(label);
    return OwnedCursor(reinterpret_cast<OwnedCursor::Handle>(new FakeHandle{&d, label}),
                       destroy_fake);
}

inline std::string base_label(const std::string& label) {
    return label.substr(0, label.find('#'));
}

class FakeCursorApi final : public CursorApi {
public:
    explicit FakeCursorApi(FakeDesktop& d) : d_(d) {}

    base::Result<CursorSet> prepare_cursor_set(const cursor_protocol::SkinData& skin,
                                               uint32_t size) override {
        d_.calls.push_back("prepare " + skin.normal + "@" + std::to_string(size));
        if (d_.unpreparable.contains(skin.normal)) return base::fail("cannot read " + skin.normal);
        CursorSet set;
        if (skin.native_pack) {
            for (const auto& role : kCursorRoleIds) {
                auto it = skin.native_pack->find(std::string(role.name));
                if (it != skin.native_pack->end())
                    set.push_back(
                        {role.id, make_fake(d_, it->second + "@" + std::to_string(size))});
            }
        } else {
            for (uint32_t id : kPlainSkinIds)
                set.push_back({id, make_fake(d_, skin.normal + "@" + std::to_string(size))});
        }
        return set;
    }

    base::Status set_system_cursor(OwnedCursor cursor, uint32_t id) override {
        auto* h = reinterpret_cast<FakeHandle*>(cursor.release());
        std::string label = base_label(h->label);
        d_.live.erase(h->label);  // the system owns it now, whatever happens
        delete h;
        d_.calls.push_back("set " + std::to_string(id));
        if (d_.set_always_fails || (d_.fail_set_call > 0 && --d_.fail_set_call == 0))
            return base::fail("Cursor refused. (0x80070578)");
        d_.shown[id] = label;
        return {};
    }

    base::Result<OwnedCursor> create_blank_cursor() override {
        d_.calls.push_back("blank");
        if (d_.blank_fails)
            return base::fail("Not enough memory resources are available. (0x80070008)");
        return make_fake(d_, "blank");
    }

    base::Status reload_cursor_scheme() override {
        d_.calls.push_back("reload");
        if (d_.reload_fails) return base::fail(d_.reload_error);
        d_.shown.clear();
        return {};
    }

    Clock::time_point now() override { return d_.clock; }

private:
    FakeDesktop& d_;
};

}  // namespace system_cursor::test
