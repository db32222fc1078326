/*
 * Connects the command layer's annotation port to the store functions. A service call first
 * resolves the storage root and returns that error before touching a file, then hands over its
 * Files side. Changes go through run_locked, while reads and listings take no lock.
 */
#include "desktop/powerpoint/storage/port.h"

#include "desktop/powerpoint/storage/store.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::powerpoint_storage {

command::Result<std::vector<std::int32_t>> AnnotationStoreService::list(
    command::App& app, const std::string& document_id) {
    auto root = storage_root(app);
    if (!root) return base::fail(root.error());
    return list_slides(*files_, *root, document_id);
}

command::Result<command::AnnotationReadReply> AnnotationStoreService::read(
    command::App& app, const std::string& document_id, std::int32_t slide_id) {
    auto root = storage_root(app);
    if (!root) return base::fail(root.error());
    // Without the lock a clear may run meanwhile; read_slide notices the changed generation and
    // tries again.
    auto reply = read_slide(*files_, *root, document_id, slide_id);
    if (!reply) return base::fail(reply.error());
    return command::AnnotationReadReply{std::move(reply->data), reply->legacy_allowed};
}

command::Status AnnotationStoreService::write(command::App& app, const std::string& document_id,
                                              std::int32_t slide_id, const std::string& data) {
    auto root = storage_root(app);
    if (!root) return base::fail(root.error());
    // The lock spans the whole write, so no clear in this process can move the generation between
    // reading it and the rename.
    return run_locked([&] { return write_slide(*files_, *root, document_id, slide_id, data); });
}

command::Status AnnotationStoreService::clear(command::App& app, const std::string& document_id,
                                              std::optional<std::int32_t> slide_id) {
    auto root = storage_root(app);
    if (!root) return base::fail(root.error());
    // Passes the shared pointer itself, because the clean-up thread may outlive this call.
    return run_locked(
        [&] { return powerpoint_storage::clear(files_, *root, document_id, slide_id); });
}

void use_annotation_store_port(shell::App& app) {
    command::ports(app).set(std::make_shared<AnnotationStoreService>());
}

}  // namespace tamberlo_desktop_lib::powerpoint_storage
