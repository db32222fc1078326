#pragma once
// The object model of the fake presentation program: objects that answer IDispatch by member
// name only (no type library), set up and inspected through line-based JSON requests. The same
// model runs in the fake program (out of process, behind its control port) and inside test
// programs (where the thread's error information works).

#include <windows.h>
#include <oaidl.h>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace presentation_fake {

class FakeObject;
class LiveShow;

// Where a window of the fake goes: [x, y, width, height], or "monitor" for the primary monitor.
RECT window_rect(const nlohmann::json& where);

// Class identifiers the fake answers to; CLSID_NULL for another ProgID.
CLSID progid_clsid(std::string_view progid);

class Model {
public:
    Model();
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // One request, on the thread that owns the objects (single-threaded apartment).
    nlohmann::json handle(const nlohmann::json& request);
    // Requests that are safe from any thread (the call log, releasing a hang).
    static bool is_free_threaded(const nlohmann::json& request);

    // A borrowed pointer to the named object, made empty when missing.
    FakeObject& object(const std::string& name);
    IDispatch* dispatch(const std::string& name);
    long refs(const std::string& name);

    void record(nlohmann::json entry);
    nlohmann::json calls() const;
    HWND window(const std::string& name) const;
    HANDLE hang_event() const { return hang_released_; }

    // What a member defined with "live" answers now, as a member spec (the live slide show of
    // fake_show_win.cpp decides it and carries out its side effects). args: as logged.
    nlohmann::json live(const std::string& object, const nlohmann::json& spec, WORD flags,
                        const nlohmann::json& args);

    // The code every member answers with now instead of doing its work (0 when it works), as a
    // busy program answers: for a number of calls or a time (`busy`), or while a modal dialog is
    // open. Main thread only.
    HRESULT refusal();

private:
    nlohmann::json define(const nlohmann::json& request);
    nlohmann::json register_active(const nlohmann::json& request);
    nlohmann::json rot_document(const nlohmann::json& request);
    nlohmann::json make_window(const nlohmann::json& request);
    void revoke_all();
    LiveShow& live_show();

    std::map<std::string, FakeObject*> objects_;
    std::map<std::string, HWND> windows_;
    std::vector<DWORD> active_cookies_;
    std::vector<DWORD> rot_cookies_;
    mutable std::mutex log_mutex_;
    std::vector<nlohmann::json> calls_;
    HANDLE hang_released_;
    std::unique_ptr<LiveShow> live_;
    struct Busy {
        HRESULT code = 0;
        int calls = -1;   // answers left; -1: no count
        DWORD until = 0;  // GetTickCount() end, with timed
        bool timed = false;
    } busy_;
};

}  // namespace presentation_fake
