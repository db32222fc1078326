// Page commands of the slide-show bridge and its annotation store: their bodies and their rows of
// the command table.

#include "desktop/command/body_support.h"

namespace tamberlo_desktop_lib::command {

namespace {

using namespace body;

// ---- presentation (synchronous)

base::Result<PowerPointState> powerpoint_status(App& app) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->status_snapshot(app);
}
base::Status powerpoint_open_screenshot_folder(App& app) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->open_screenshot_folder(app);
}
base::Status powerpoint_set_auto_detection(App& app, bool enabled, optional<bool> annotate, optional<bool> screenshot,
                                           optional<bool> wps) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->set_auto_detection(app, enabled, annotate, screenshot, wps);
}
base::Result<bool> powerpoint_annotations_saved(App& app, const Caller& w, string request, bool saved) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->annotations_saved(app, w, request, saved);
}
base::Result<bool> powerpoint_capture_prepared(App& app, const Caller& w, string request, optional<string> document) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->capture_prepared(app, w, request, document);
}
base::Result<bool> powerpoint_page_ready(App& app, const Caller& w, string session, i32 slide, u64 epoch,
                                         optional<InkLoadTiming> timing) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->page_ready(app, w, session, slide, epoch, timing);
}
base::Result<bool> powerpoint_canvas_ready(App& app, const Caller& w, string session, i32 slide, u64 epoch,
                                           optional<CanvasReadyTiming> timing) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->canvas_ready(app, w, session, slide, epoch, timing);
}
base::Result<bool> powerpoint_set_capture_hint(App& app, const Caller& w, string session, i32 slide, u64 epoch, optional<string> document,
                                               optional<string> ink) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->set_capture_hint(app, w, session, slide, epoch, document, ink);
}

// ---- presentation bridge and annotation store

base::Result<PowerPointState> powerpoint_connect(App& app) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->connect(app);
}
base::Status open_powerpoint_controls(App& app) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->open_controls(app);
}
base::Result<PowerPointState> powerpoint_auto_connect(App& app, string window_id) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->auto_connect(app, window_id);
}
base::Result<PowerPointState> powerpoint_disconnect(App& app) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->disconnect(app);
}
base::Result<PowerPointState> powerpoint_end_show(App& app, string session) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->end_show(app, session);
}
base::Result<PowerPointState> powerpoint_navigate(App& app, i32 direction, string session, i32 slide) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->navigate(app, direction, session, slide);
}
base::Status powerpoint_controls_layout(App& app, const Caller& w, ControlsLayout layout) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->controls_layout(app, w, layout);
}
base::Status powerpoint_reset_annotations(App& app, string session, i32 slide, u64 epoch, string scope) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->reset_annotations(app, session, slide, epoch, scope);
}
base::Result<std::vector<i32>> powerpoint_list_annotations(App& app, string document) {
    NEED(p, app, annotations, kAnnotationsMissing);
    return p->list(app, document);
}
base::Result<AnnotationReadReply> powerpoint_read_annotations(App& app, string document, i32 slide) {
    NEED(p, app, annotations, kAnnotationsMissing);
    return p->read(app, document, slide);
}
base::Status powerpoint_write_annotations(App& app, string document, i32 slide, string data) {
    NEED(p, app, annotations, kAnnotationsMissing);
    return p->write(app, document, slide, data);
}
base::Status powerpoint_clear_annotation_files(App& app, string document, optional<i32> slide) {
    NEED(p, app, annotations, kAnnotationsMissing);
    return p->clear(app, document, slide);
}

}  // namespace

void add_presentation_rows(std::vector<Row>& t) {
    using namespace body;
    // Synchronous: presentation.
    // A copy of the bridge's state, taken under its lock.
    t.push_back(read_only(make_row<&powerpoint_status>("powerpoint_status", S, W, app_)));
    t.push_back(make_row<&powerpoint_open_screenshot_folder>("powerpoint_open_screenshot_folder", S, W, app_));
    t.push_back(make_row<&powerpoint_set_auto_detection>("powerpoint_set_auto_detection", S, W, app_,
                                                         req<bool>("enabled"), opt<bool>("autoAnnotate"),
                                                         opt<bool>("autoScreenshot"), opt<bool>("supportWps")));
    t.push_back(make_row<&powerpoint_annotations_saved>("powerpoint_annotations_saved", S, W, app_, win,
                                                        req<string>("requestId"), req<bool>("saved")));
    t.push_back(make_row<&powerpoint_capture_prepared>("powerpoint_capture_prepared", S, W, app_, win,
                                                       req<string>("requestId"), opt<string>("documentId")));
    t.push_back(make_row<&powerpoint_page_ready>("powerpoint_page_ready", S, W, app_, win, req<string>("sessionId"),
                                                 req<i32>("slideId"), req<u64>("pageEpoch"),
                                                 opt<InkLoadTiming>("timing")));
    t.push_back(make_row<&powerpoint_canvas_ready>("powerpoint_canvas_ready", S, W, app_, win, req<string>("sessionId"),
                                                   req<i32>("slideId"), req<u64>("pageEpoch"),
                                                   opt<CanvasReadyTiming>("timing")));
    t.push_back(make_row<&powerpoint_set_capture_hint>("powerpoint_set_capture_hint", S, W, app_, win,
                                                       req<string>("sessionId"), req<i32>("slideId"),
                                                       req<u64>("pageEpoch"), opt<string>("documentId"),
                                                       opt<string>("inkRevision")));
    // Presentation bridge.
    t.push_back(make_row<&open_powerpoint_controls>("open_powerpoint_controls", A, B, app_));
    t.push_back(make_row<&powerpoint_auto_connect>("powerpoint_auto_connect", A, B, app_, req<string>("windowId")));
    t.push_back(make_row<&powerpoint_clear_annotation_files>("powerpoint_clear_annotation_files", A, B, app_,
                                                             req<string>("documentId"), opt<i32>("slideId")));
    t.push_back(make_row<&powerpoint_connect>("powerpoint_connect", A, B, app_));
    t.push_back(make_row<&powerpoint_controls_layout>("powerpoint_controls_layout", A, W, app_, win,
                                                      req<ControlsLayout>("layout")));
    t.push_back(make_row<&powerpoint_disconnect>("powerpoint_disconnect", A, B, app_));
    t.push_back(make_row<&powerpoint_end_show>("powerpoint_end_show", A, B, app_, req<string>("sessionId")));
    t.push_back(make_row<&powerpoint_list_annotations>("powerpoint_list_annotations", A, B, app_,
                                                       req<string>("documentId")));
    t.push_back(make_row<&powerpoint_navigate>("powerpoint_navigate", A, B, app_, req<i32>("direction"),
                                               req<string>("sessionId"), req<i32>("slideId")));
    t.push_back(make_row<&powerpoint_read_annotations>("powerpoint_read_annotations", A, B, app_,
                                                       req<string>("documentId"), req<i32>("slideId")));
    t.push_back(make_row<&powerpoint_reset_annotations>("powerpoint_reset_annotations", A, B, app_,
                                                        req<string>("sessionId"), req<i32>("slideId"),
                                                        req<u64>("pageEpoch"), req<string>("scope")));
    t.push_back(make_row<&powerpoint_write_annotations>("powerpoint_write_annotations", A, B, app_,
                                                        req<string>("documentId"), req<i32>("slideId"),
                                                        req<string>("data")));
}

}  // namespace tamberlo_desktop_lib::command
