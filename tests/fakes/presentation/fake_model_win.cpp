/*
 * Plays an automation server made of named objects whose members are described in JSON. Requests
 * enter at Model::handle, which defines members, registers objects with COM, makes windows and
 * sets the busy state. COM callers enter at a FakeObject, first to look up a name and then to
 * invoke it; both steps ask the model whether to refuse, write to its call log, and then answer
 * from the member's description. Members marked live get theirs from LiveShow at the moment of the
 * call. Objects come into being when first named, so they may be referred to before they are
 * defined.
 */
#include "fake_model_win.h"

#include <oleauto.h>

#include <algorithm>
#include <cwctype>
#include <stdexcept>

#include "base/utf.h"
#include "fake_show_win.h"

namespace presentation_fake {
namespace {

using nlohmann::json;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string narrow(const wchar_t* text) { return text ? base::narrow(text) : std::string(); }

std::string vt_name(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY: return "empty";
        case VT_NULL: return "null";
        case VT_I4: return "i4";
        case VT_R8: return "r8";
        case VT_BOOL: return "bool";
        case VT_BSTR: return "bstr";
        case VT_DISPATCH: return "dispatch";
        case VT_UNKNOWN: return "unknown";
        // Types without a name here are logged by number, so a VT_R4 argument shows as "vt4".
        default: return "vt" + std::to_string(vt);
    }
}

// Objects, empty and null are logged by type alone, without a value.
json describe(const VARIANT& v) {
    json out = {{"type", vt_name(v.vt)}};
    switch (v.vt) {
        case VT_I4: out["value"] = v.lVal; break;
        case VT_R8: out["value"] = v.dblVal; break;
        case VT_BOOL: out["value"] = v.boolVal != VARIANT_FALSE; break;
        case VT_BSTR:
            // The stored length is used, not the terminator, so embedded zeros survive. A null
            // BSTR is a valid empty string and is logged as one.
            out["value"] = v.bstrVal ? base::narrow(std::wstring_view(v.bstrVal, ::SysStringLen(v.bstrVal)))
                                     : std::string();
            // Units too, so that a test can see surrogate pairs arrive intact.
            out["units"] = v.bstrVal ? ::SysStringLen(v.bstrVal) : 0u;
            break;
        default: break;
    }
    return out;
}

// A string is read as hexadecimal, with or without 0x. A number is read as 64 bits first, since
// 0x80004005 is 2147500037 and does not fit a signed 32-bit integer before the cast.
HRESULT parse_hresult(const json& value) {
    if (value.is_string()) return static_cast<HRESULT>(std::stoul(value.get<std::string>(), nullptr, 16));
    return static_cast<HRESULT>(value.get<int64_t>());
}

}  // namespace

// A string, whatever it says, means the whole primary monitor; otherwise four numbers give left,
// top, width and height. [10, 20, 300, 200] becomes right 310 and bottom 220. The initial
// rectangle remains if the monitor cannot be queried.
RECT window_rect(const json& where) {
    RECT rect{100, 100, 700, 500};
    if (where.is_string()) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) rect = info.rcMonitor;
    } else {
        rect = RECT{where[0].get<LONG>(), where[1].get<LONG>(), where[0].get<LONG>() + where[2].get<LONG>(),
                    where[1].get<LONG>() + where[3].get<LONG>()};
    }
    return rect;
}

CLSID progid_clsid(std::string_view progid) {
    // Made-up class identifiers, one per ProgID, so that the three can be told apart.
    static const std::pair<const char*, CLSID> table[] = {
        {"powerpoint.application", {0x7a0e6c51, 0x3b2f, 0x4c1e, {0x9d, 0x57, 0x1f, 0x0a, 0x6b, 0x3c, 0x5d, 0x01}}},
        {"kwpp.application", {0x7a0e6c51, 0x3b2f, 0x4c1e, {0x9d, 0x57, 0x1f, 0x0a, 0x6b, 0x3c, 0x5d, 0x02}}},
        {"wpp.application", {0x7a0e6c51, 0x3b2f, 0x4c1e, {0x9d, 0x57, 0x1f, 0x0a, 0x6b, 0x3c, 0x5d, 0x03}}},
    };
    // ProgIDs are compared without regard to case, so the table must stay in lower case. An
    // unknown one gives CLSID_NULL, which register_active reports as an error.
    const std::string key = lower(std::string(progid));
    for (const auto& [name, clsid] : table) {
        if (key == name) return clsid;
    }
    return CLSID_NULL;
}

// One member: what it answers and how it fails.
struct Member {
    // The spelling first defined. Invoke logs this one, while the name look-up logs what the
    // caller wrote.
    std::string name;
    json spec;  // as defined; see README.md for the fields
};

// A member's dispatch identifier is its position plus one, so members are replaced or disabled in
// place but not erased or reordered. Otherwise an identifier a caller has cached would reach a
// different member.
class FakeObject final : public IDispatch, public ISupportErrorInfo {
public:
    FakeObject(Model& model, std::string name) : model_(model), name_(std::move(name)) {}

    void define(const std::string& member, const json& spec) {
        for (Member& m : members_) {
            // Names match without regard to case, as automation clients expect; defining "count"
            // after "Count" changes the same member.
            if (lower(m.name) == lower(member)) {
                m.spec = spec;
                return;
            }
        }
        members_.push_back(Member{member, spec});
    }
    void remove(const std::string& member) {
        // The slot stays (dispatch identifiers handed out earlier keep their meaning) but the
        // name is no longer known.
        for (Member& m : members_) {
            if (lower(m.name) == lower(member)) m.spec = json{{"fault", "unknown_name"}};
        }
    }
    long refs() const { return refs_; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        // IUnknown is always answered through the IDispatch base. COM compares objects by this
        // pointer, and the class has two IUnknown bases that would give different ones.
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
        } else if (iid == IID_ISupportErrorInfo) {
            *out = static_cast<ISupportErrorInfo*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        const LONG n = ::InterlockedIncrement(&refs_);
        // Counting is logged with the new count, so a test can follow when references were taken
        // and given back.
        model_.record(json{{"object", name_}, {"op", "addref"}, {"refs", n}});
        return static_cast<ULONG>(n);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The model keeps every object alive until it ends; the count is what tests look at.
        const LONG n = ::InterlockedDecrement(&refs_);
        model_.record(json{{"object", name_}, {"op", "release"}, {"refs", n}});
        return static_cast<ULONG>(n);
    }

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
        // Callers ask this before they trust the thread's error information; S_FALSE would tell
        // them to ignore the descriptions Invoke sets.
        return iid == IID_IDispatch ? S_OK : S_FALSE;
    }

    // IDispatch, by name only.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        // No type information is offered, so clients have to look members up by name.
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
        const std::string name = narrow(names[0]);
        // Asked before the look-up is logged, so a refused attempt appears as "rejected" and not
        // as "names". A look-up uses up one of the busy calls just as an Invoke does.
        if (const HRESULT refused = model_.refusal()) {
            model_.record(json{{"object", name_},
                               {"op", "rejected"},
                               {"member", name},
                               {"during", "names"},
                               {"hresult", static_cast<uint32_t>(refused)}});
            return refused;
        }
        model_.record(json{{"object", name_}, {"op", "names"}, {"member", name}, {"count", count}});
        // Just the first name, the member, is resolved. Further names would be parameter names:
        // they stay unknown, and the look-up then fails as a whole though ids[0] is set.
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        for (size_t i = 0; i < members_.size(); ++i) {
            if (lower(members_[i].name) != lower(name)) continue;
            // The slot exists but must look absent, so the search ends in the unknown name answer
            // below.
            if (members_[i].spec.value("fault", "") == "unknown_name") break;
            // Starts at 1 because 0 is the default member in automation and negative identifiers
            // are reserved.
            ids[0] = static_cast<DISPID>(i + 1);
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT*) override {
        // An identifier that was not handed out, such as DISPID_UNKNOWN, is turned away before
        // anything is logged.
        if (id < 1 || static_cast<size_t>(id) > members_.size()) return DISP_E_MEMBERNOTFOUND;
        const Member& member = members_[static_cast<size_t>(id - 1)];
        if (const HRESULT refused = model_.refusal()) {
            // A busy program does not carry the call out: the caller may send it again.
            model_.record(json{{"object", name_},
                               {"op", "rejected"},
                               {"member", member.name},
                               {"during", "invoke"},
                               {"flags", flags},
                               {"hresult", static_cast<uint32_t>(refused)}});
            return refused;
        }
        json entry{{"object", name_}, {"op", "invoke"}, {"member", member.name}, {"flags", flags}};
        json args = json::array();
        json named = json::array();
        if (params) {
            // rgvarg holds the last declared parameter first; the log shows declared order.
            for (UINT i = params->cArgs; i > 0; --i) args.push_back(describe(params->rgvarg[i - 1]));
            for (UINT i = 0; i < params->cNamedArgs; ++i) named.push_back(params->rgdispidNamedArgs[i]);
        }
        entry["args"] = args;
        entry["named"] = named;
        // Logged before the delay or hang below, so a test can see that the call has arrived while
        // it is still unanswered.
        model_.record(entry);

        // A live member's answer depends on the show at the moment of the call.
        const json spec = member.spec.contains("live")
                              ? model_.live(name_, member.spec, flags, args)
                              : member.spec;
        if (spec.contains("delay_ms")) ::Sleep(spec["delay_ms"].get<DWORD>());
        // Holds the calling thread until an "unhang" request or for two minutes at most. The event
        // is manual-reset, so once set it also lets later hanging calls through.
        if (spec.value("hang", false)) ::WaitForSingleObject(model_.hang_event(), 120000);
        const std::string fault = spec.value("fault", "");
        // An unknown name can still arrive here if the caller got the identifier before the member
        // was removed.
        if (fault == "unknown_name" || fault == "member_not_found") return DISP_E_MEMBERNOTFOUND;
        const int accepts = spec.value("accepts", 0);
        // One shared bit is enough: accepts 1 with flags 3 passes, with flags 2 it does not.
        // Without "accepts" every call kind is taken.
        if (accepts != 0 && (flags & accepts) == 0) return DISP_E_MEMBERNOTFOUND;
        if (fault == "hresult") {
            // With a description, the thread's error information is set as a real server would do
            // it; without one the caller has just the code to go by.
            if (spec.contains("description")) {
                ICreateErrorInfo* create = nullptr;
                if (SUCCEEDED(::CreateErrorInfo(&create))) {
                    std::wstring text = base::widen(spec["description"].get<std::string>());
                    create->SetDescription(text.data());
                    IErrorInfo* info = nullptr;
                    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
                        ::SetErrorInfo(0, info);
                        // SetErrorInfo holds its own reference, so both local ones are given back
                        // here.
                        info->Release();
                    }
                    create->Release();
                }
            }
            return parse_hresult(spec["hresult"]);
        }
        // A put is accepted but not stored. Its value shows in the log, and a later get still
        // answers from the definition.
        if (flags & DISPATCH_PROPERTYPUT) return S_OK;
        // Callers may pass no result when they do not want the value.
        if (result == nullptr) return S_OK;
        return fill(spec, result);
    }

private:
    // The first field that matches in this order decides the type, so a description should carry
    // one value. The caller owns what is put in the result and clears it. With no value field the
    // result stays empty, which still counts as success.
    HRESULT fill(const json& spec, VARIANT* result) {
        ::VariantInit(result);
        if (spec.contains("int")) {
            result->vt = VT_I4;
            result->lVal = spec["int"].get<int32_t>();
        } else if (spec.contains("double")) {
            result->vt = VT_R8;
            result->dblVal = spec["double"].get<double>();
        } else if (spec.contains("float")) {
            result->vt = VT_R4;
            result->fltVal = spec["float"].get<float>();
        } else if (spec.contains("bool")) {
            result->vt = VT_BOOL;
            result->boolVal = spec["bool"].get<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
        } else if (spec.contains("text") || spec.contains("units")) {
            std::wstring text;
            if (spec.contains("units")) {
                // Copies units one by one without checks, so that broken surrogate pairs can be
                // sent on purpose.
                for (const auto& unit : spec["units"]) text += static_cast<wchar_t>(unit.get<int>());
            } else {
                text = base::widen(spec["text"].get<std::string>());
            }
            // The length is given explicitly, so text with embedded zeros is not cut short.
            result->bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            result->vt = VT_BSTR;
        } else if (spec.contains("object")) {
            result->vt = VT_DISPATCH;
            result->pdispVal = model_.dispatch(spec["object"].get<std::string>());
            // The reference handed to the caller, which its VariantClear gives back. Without it
            // the count would drop below the model's own reference.
            result->pdispVal->AddRef();
        } else if (spec.value("null_dispatch", false)) {
            // An object type holding null differs from an empty result, and callers have to cope
            // with both.
            result->vt = VT_DISPATCH;
            result->pdispVal = nullptr;
        } else if (spec.value("null", false)) {
            result->vt = VT_NULL;
        } else if (spec.contains("window")) {
            // Automation hands window handles out as 32-bit integers.
            result->vt = VT_I4;
            // Window handles have 32 significant bits even in 64-bit programs, so nothing is lost.
            // A name with no window gives 0.
            result->lVal = static_cast<LONG>(reinterpret_cast<LONG_PTR>(model_.window(spec["window"].get<std::string>())));
        }
        return S_OK;  // anything else: empty
    }

    Model& model_;
    std::string name_;
    // Position plus one is the dispatch identifier; entries are appended but not removed.
    std::vector<Member> members_;
    LONG refs_ = 1;  // the model's own reference
};

// Manual-reset and not signalled at first, so one "unhang" releases all waiting calls together.
Model::Model() : hang_released_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Model::~Model() {
    // Registrations go first, so that no client can find an object through the running object
    // table while the rest is taken down.
    revoke_all();
    live_.reset();
    // Windows lets only the creating thread destroy a window, so the model has to end on the
    // thread that handled the window requests.
    for (auto& [name, window] : windows_) ::DestroyWindow(window);
    // Objects stay allocated: a proxy's late release must not touch freed memory.
    ::SetEvent(hang_released_);
}

// The two kinds of cookie come from different calls and are revoked in different ways. Both lists
// are emptied, so a second run, such as the destructor's after a "revoke" request, does nothing.
void Model::revoke_all() {
    for (DWORD cookie : active_cookies_) ::RevokeActiveObject(cookie, nullptr);
    active_cookies_.clear();
    IRunningObjectTable* rot = nullptr;
    if (SUCCEEDED(::GetRunningObjectTable(0, &rot)) && rot) {
        for (DWORD cookie : rot_cookies_) rot->Revoke(cookie);
        rot->Release();
    }
    rot_cookies_.clear();
}

FakeObject& Model::object(const std::string& name) {
    auto it = objects_.find(name);
    // Objects live on the heap and are not deleted, so references and pointers to them stay valid
    // while more are added.
    if (it == objects_.end()) it = objects_.emplace(name, new FakeObject(*this, name)).first;
    return *it->second;
}

// Returns a borrowed pointer: no reference is added, and a caller that keeps it must add its own.
IDispatch* Model::dispatch(const std::string& name) { return &object(name); }
long Model::refs(const std::string& name) { return object(name).refs(); }

void Model::record(json entry) {
    // The log can be read or cleared from another thread while a call is being answered, so each
    // access takes this lock.
    std::lock_guard lock(log_mutex_);
    calls_.push_back(std::move(entry));
}

json Model::calls() const {
    std::lock_guard lock(log_mutex_);
    // Returns a copy made under the lock, which later calls do not change.
    return json(calls_);
}

HWND Model::window(const std::string& name) const {
    auto it = windows_.find(name);
    return it == windows_.end() ? nullptr : it->second;
}

LiveShow& Model::live_show() {
    // Made on first use. refusal() tests the pointer itself, so a model without a live show does
    // not get one merely by being called.
    if (!live_) live_ = std::make_unique<LiveShow>(*this);
    return *live_;
}

json Model::live(const std::string& object, const json& spec, WORD flags, const json& args) {
    return live_show().resolve(object, spec, flags, args);
}

// Zero means go on. Each refusal uses up one of the allowed calls: with calls at 2, two attempts
// are refused, and the third finds 0, clears the state and passes. A negative count sets no limit,
// leaving just the time.
HRESULT Model::refusal() {
    // An open modal state refuses calls by itself and does not use up the busy count.
    if (live_ && live_->modal_open()) return RPC_E_CALL_REJECTED;
    if (busy_.code == 0) return 0;
    // The signed difference survives the wrap of the tick counter: until 0x00000010 and now
    // 0xFFFFFFF0 leave 32 ms, where a plain comparison would say the time is over.
    const bool time_left = !busy_.timed || static_cast<LONG>(busy_.until - ::GetTickCount()) > 0;
    if (!time_left || busy_.calls == 0) {
        busy_ = Busy{};
        return 0;
    }
    if (busy_.calls > 0) --busy_.calls;
    return busy_.code;
}

// These requests touch just the locked log or the event, so they may run on another thread.
// "unhang" depends on it, because the objects' own thread may be the one waiting. The others use
// objects, windows and busy state without a lock.
bool Model::is_free_threaded(const json& request) {
    const std::string op = request.value("op", "");
    return op == "log" || op == "clear_log" || op == "unhang";
}

// Expected failures come back as ok false with an error text, but a missing required field throws
// from at(), so the caller must be ready for an exception.
json Model::handle(const json& request) {
    const std::string op = request.value("op", "");
    if (op == "define") return define(request);
    if (op == "remove") {
        object(request.at("object").get<std::string>()).remove(request.at("member").get<std::string>());
        return json{{"ok", true}};
    }
    if (op == "register_active") return register_active(request);
    if (op == "rot_document") return rot_document(request);
    if (op == "window") return make_window(request);
    if (op == "front") {
        HWND hwnd = window(request.at("window").get<std::string>());
        if (!hwnd) return json{{"ok", false}, {"error", "no such window"}};
        ::ShowWindow(hwnd, SW_SHOW);
        ::SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ::SetForegroundWindow(hwnd);
        // Windows may deny a program the foreground, so the reply tells what really is in front.
        return json{{"ok", true}, {"foreground", ::GetForegroundWindow() == hwnd}};
    }
    if (op == "refs") return json{{"ok", true}, {"refs", refs(request.at("object").get<std::string>())}};
    if (op == "revoke") {
        revoke_all();
        return json{{"ok", true}};
    }
    if (op == "log") return json{{"ok", true}, {"calls", calls()}};
    if (op == "clear_log") {
        std::lock_guard lock(log_mutex_);
        calls_.clear();
        return json{{"ok", true}};
    }
    if (op == "unhang") {
        ::SetEvent(hang_released_);
        return json{{"ok", true}};
    }
    if (op == "pid") return json{{"ok", true}, {"pid", ::GetCurrentProcessId()}};
    if (op == "busy") {
        // A new request replaces the old state entirely, so limits from earlier ones do not mix
        // in.
        busy_ = Busy{};
        if (request.value("off", false)) return json{{"ok", true}};
        busy_.code = request.contains("hresult") ? parse_hresult(request["hresult"])
                                                 : RPC_E_SERVERCALL_RETRYLATER;
        busy_.calls = request.value("calls", -1);
        if (request.contains("ms")) {
            busy_.timed = true;
            busy_.until = ::GetTickCount() + request["ms"].get<DWORD>();
        }
        // With neither a count nor a time, exactly one call is refused; otherwise the program
        // would stay busy without end. With both, whichever runs out first ends it.
        if (busy_.calls < 0 && !busy_.timed) busy_.calls = 1;
        return json{{"ok", true}};
    }
    if (LiveShow::handles(op)) return live_show().handle(request);
    return json{{"ok", false}, {"error", "unknown op: " + op}};
}

json Model::define(const json& request) {
    FakeObject& target = object(request.at("object").get<std::string>());
    const json members = request.value("members", json::object());
    // Members not named keep their definitions. An empty list still creates the object.
    for (const auto& [member, spec] : members.items()) target.define(member, spec);
    return json{{"ok", true}};
}

json Model::register_active(const json& request) {
    const CLSID clsid = progid_clsid(request.at("progid").get<std::string>());
    if (clsid == CLSID_NULL) return json{{"ok", false}, {"error", "unknown ProgID"}};
    IDispatch* target = dispatch(request.at("object").get<std::string>());
    DWORD cookie = 0;
    HRESULT hr = E_FAIL;
    // The first COM use of a fresh Wine prefix can fail with RPC_S_SERVER_UNAVAILABLE while the
    // RPC service starts.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // A strong registration keeps its own reference, which shows in the object's count until
        // it is revoked.
        hr = ::RegisterActiveObject(target, clsid, ACTIVEOBJECT_STRONG, &cookie);
        // Only the unavailable RPC service is worth waiting for, up to 50 tries of 100 ms; any
        // other result, good or bad, ends the loop.
        if (hr != static_cast<HRESULT>(0x800706BAu)) break;
        ::Sleep(100);
    }
    if (FAILED(hr)) return json{{"ok", false}, {"error", "RegisterActiveObject failed"}, {"hresult", static_cast<uint32_t>(hr)}};
    active_cookies_.push_back(cookie);
    return json{{"ok", true}};
}

json Model::rot_document(const json& request) {
    IRunningObjectTable* rot = nullptr;
    HRESULT hr = ::GetRunningObjectTable(0, &rot);
    if (FAILED(hr) || !rot) return json{{"ok", false}, {"error", "no running object table"}};
    std::wstring file = base::widen(request.at("file").get<std::string>());
    IMoniker* moniker = nullptr;
    // A file moniker is built from the path alone. Clients find the document by the same path, so
    // the file's spelling in the request matters.
    hr = ::CreateFileMoniker(file.c_str(), &moniker);
    DWORD cookie = 0;
    if (SUCCEEDED(hr)) {
        // The flag makes the table hold a strong reference until the cookie is revoked. The
        // moniker may be released right after, since the table keeps what it needs.
        hr = rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, dispatch(request.at("object").get<std::string>()),
                           moniker, &cookie);
        moniker->Release();
    }
    rot->Release();
    if (FAILED(hr)) return json{{"ok", false}, {"error", "ROT register failed"}, {"hresult", static_cast<uint32_t>(hr)}};
    rot_cookies_.push_back(cookie);
    return json{{"ok", true}};
}

json Model::make_window(const json& request) {
    const std::string name = request.at("name").get<std::string>();
    const std::wstring class_name = base::widen(request.value("class", "FakeWindow"));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = class_name.c_str();
    ::RegisterClassExW(&wc);  // already registered is fine

    // Without a rectangle the window covers the primary monitor, as a full-screen show does.
    const RECT rect = window_rect(request.value("rect", json("monitor")));
    const std::wstring title = base::widen(request.value("title", ""));
    // A popup style has no frame or caption, so the window takes up exactly the given rectangle.
    HWND hwnd = ::CreateWindowExW(0, class_name.c_str(), title.c_str(), WS_POPUP, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return json{{"ok", false}, {"error", "CreateWindowExW failed"}};
    // The old window of this name goes only once the new one exists, so a failed request leaves
    // the old one in place.
    if (windows_.count(name)) ::DestroyWindow(windows_[name]);
    windows_[name] = hwnd;
    // Shown without activation, so that making a window does not take the focus; "front" asks for
    // that separately.
    if (request.value("visible", true)) ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    if (request.value("front", false)) ::SetForegroundWindow(hwnd);
    return json{{"ok", true}, {"hwnd", static_cast<int64_t>(reinterpret_cast<LONG_PTR>(hwnd))}};
}

}  // namespace presentation_fake
