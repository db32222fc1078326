// The updater's page commands:
//   check {}                              -> null, or {rid, currentVersion, version, date, body}
//   download {rid, onEvent}               -> null once the installer is downloaded and verified
//   install {rid}                         -> the program ends, or the installer's start error
//   download_and_install {rid, onEvent}   -> both
//   cancel {}                             -> null; the check or download under way fails
// A refused download answers {"kind":"updateDownload","reason":"signature"|"size"|"interrupted"|
// "redirected"|"tooSlow"|"cancelled"|"other","message":"..."}.
// onEvent is the page's channel id; it receives {"event":"Started","data":{"contentLength":N|null}},
// then {"event":"Progress","data":{"chunkLength":N}} for what arrived, then {"event":"Finished"}.
// Without an updater of the application's, every command says updates are not available.

#include <chrono>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "shell/app.h"
#include "shell/reply_error.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/updater.h"
#include "shell/webview/channels.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace shell::plugin {

namespace {

using nlohmann::json;
using Ordered = nlohmann::ordered_json;

constexpr char kTarget[] = "shell::plugin::updater";
constexpr char kUpdatesUnavailable[] = "updates are not available in this build";

unsigned long pid() {
#ifdef _WIN32
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

json describe(const updater::Update& update) {
    json out;
    out["rid"] = update.rid;
    out["currentVersion"] = update.current_version;
    out["version"] = update.release.version;
    out["date"] = update.release.date ? json(*update.release.date) : json(nullptr);
    out["body"] = update.release.notes ? json(*update.release.notes) : json(nullptr);
    return out;
}

// Progress goes to the page in pieces of at least this much (or this often), each carrying the
// sum of the chunks since the last: a page-protocol message per network read would cost more
// than the read.
constexpr std::size_t kProgressBytes = 64 * 1024;
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

class ChannelSink {
public:
    ChannelSink(App& app, std::string label, std::uint64_t channel)
        : app_(app), label_(std::move(label)), channel_(channel) {}

    void operator()(const updater::DownloadEvent& event) {
        using Kind = updater::DownloadEvent::Kind;
        switch (event.kind) {
        case Kind::Started:
            send(Ordered{{"event", "Started"},
                         {"data", {{"contentLength", event.content_length ? Ordered(*event.content_length)
                                                                          : Ordered(nullptr)}}}});
            last_ = std::chrono::steady_clock::now();
            break;
        case Kind::Progress:
            pending_ += event.chunk_length;
            if (pending_ >= kProgressBytes || std::chrono::steady_clock::now() - last_ >= kProgressInterval) flush();
            break;
        case Kind::Finished:
            flush();
            send(Ordered{{"event", "Finished"}});
            break;
        }
    }

private:
    void flush() {
        if (!pending_) return;
        send(Ordered{{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
        pending_ = 0;
        last_ = std::chrono::steady_clock::now();
    }
    void send(const Ordered& message) {
        (void)webview::send_channel(app_, label_, channel_, message.dump());
    }

    App& app_;
    std::string label_;
    std::uint64_t channel_;
    std::size_t pending_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

base::Result<std::uint64_t> read_id(const Call& call, std::string_view key) {
    auto value = required_integer(call, key);
    if (!value) return base::fail(value.error());
    if (*value < 0) return base::fail(invalid_arg_text(call, key, "invalid value: a negative id"));
    return static_cast<std::uint64_t>(*value);
}

base::Result<json> download(Call& call, updater::Service& service) {
    auto rid = read_id(call, "rid");
    if (!rid) return base::fail(rid.error());
    auto channel = read_id(call, "onEvent");
    if (!channel) return base::fail(channel.error());
    ChannelSink sink(call.app, call.label, *channel);
    auto done = service.updater->download(*rid, [&sink](const updater::DownloadEvent& e) { sink(e); });
    if (!done) {
        Ordered error;
        error["kind"] = "updateDownload";
        error["reason"] = updater::refusal_name(done.error().reason);
        error["message"] = done.error().text;
        return base::fail(error_value(error));
    }
    return json(nullptr);
}

base::Result<json> install(Call& call, updater::Service& service) {
    auto rid = read_id(call, "rid");
    if (!rid) return base::fail(rid.error());
    auto started = service.updater->install(*rid);
    if (started) {
        // Ends the process; the page hears nothing further.
        if (service.hand_over) service.hand_over(*started);
        return json(nullptr);
    }
    const auto& error = started.error();
    if (!error.launch) return base::fail(error.text);
    base::log::error(kTarget, "update pid=" + std::to_string(pid()) + " installer launch failed: " + error.launch->message);
    if (service.launch_failed) return base::fail(service.launch_failed(*error.launch));
    return base::fail(error.launch->message);
}

using Body = base::Result<json> (*)(Call&, updater::Service&);

SyncHandler with_service(Body body) {
    return [body](Call& call) -> base::Result<json> {
        auto* service = call.app.try_state<updater::Service>();
        if (!service || !service->updater) return base::fail(kUpdatesUnavailable);
        return body(call, *service);
    };
}

}  // namespace

void install_updater(App& app) {
    auto& r = registry(app);
    // Each waits on the network or on the installer's start: the blocking pool.
    r.add_blocking("updater", "check", with_service([](Call&, updater::Service& service) -> base::Result<json> {
                       auto update = service.updater->check();
                       if (!update) return base::fail(update.error());
                       if (!*update) return json(nullptr);
                       return describe(**update);
                   }));
    r.add_blocking("updater", "download", with_service(download));
    // At once, beside the transfer it ends.
    r.add_sync("updater", "cancel", with_service([](Call&, updater::Service& service) -> base::Result<json> {
              service.updater->cancel();
              return json(nullptr);
          }));
    r.add_blocking("updater", "install", with_service(install));
    r.add_blocking("updater", "download_and_install",
                   with_service([](Call& call, updater::Service& service) -> base::Result<json> {
                       if (auto downloaded = download(call, service); !downloaded) return downloaded;
                       return install(call, service);
                   }));
}

}  // namespace shell::plugin
