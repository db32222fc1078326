#pragma once
// Tells the user, by a notification on the tray icon in the tray's language, when a settings file
// has kept failing to save (a full disk, a file another program holds), and again once it is saved.

#include <memory>
#include <string>
#include <string_view>

#include "desktop/app/services/services.h"
#include "shell/store.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::tray {

struct SaveNoticeText {
    std::string title, body;
};
// lang "en" or another (Chinese), as the tray reads it.
SaveNoticeText save_notice_text(std::string_view lang, const shell::SaveTrouble& trouble);

// Listens to every store of `stores`; the notification is shown from the main thread.
void use_save_notices(shell::App& app, const services::Services& services,
                      const std::shared_ptr<shell::StoreCollection>& stores);

}  // namespace tamberlo_desktop_lib::tray
