#pragma once
// The annotation store commands' port: the command layer calls it on the blocking pool, this
// module does the file work.

#include <memory>

#include "desktop/command/ports.h"
#include "desktop/powerpoint/storage/files.h"

namespace tamberlo_desktop_lib::powerpoint_storage {

class AnnotationStoreService final : public command::AnnotationStorePort {
public:
    explicit AnnotationStoreService(std::shared_ptr<Files> files = system_files())
        : files_(std::move(files)) {}

    command::Result<std::vector<std::int32_t>> list(command::App& app,
                                                    const std::string& document_id) override;
    command::Result<command::AnnotationReadReply> read(command::App& app,
                                                       const std::string& document_id,
                                                       std::int32_t slide_id) override;
    // Writes and clears of every document run one at a time, under the storage lock.
    command::Status write(command::App& app, const std::string& document_id, std::int32_t slide_id,
                          const std::string& data) override;
    command::Status clear(command::App& app, const std::string& document_id,
                          std::optional<std::int32_t> slide_id) override;

private:
    std::shared_ptr<Files> files_;
};

// Registers the service as the app's annotation store port.
void use_annotation_store_port(shell::App& app);

}  // namespace tamberlo_desktop_lib::powerpoint_storage
