/*
 * Turns a store's report of failing or succeeding saves into a tray notification. The callback
 * registered on the stores runs on a saver thread and only posts a task; that task, on the main
 * loop, picks the language, builds the text and shows it.
 */
#include "desktop/app/save_notice.h"

#include "base/log.h"
#include "desktop/app/tray.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::tray {

namespace {
constexpr char kTarget[] = "tamberlo_desktop_lib::tray";
}

SaveNoticeText save_notice_text(std::string_view lang, const shell::SaveTrouble& trouble) {
    const std::string& file = trouble.store;
    if (lang == "en") {
        if (trouble.saved) return {"Settings saved", "Your changes to " + file + " are saved now."};
        return {"Settings not saved",
                file + " could not be saved (" + trouble.reason +
                    "). Your changes are kept, and saved as soon as the disk takes them."};
    }
    if (trouble.saved) return {"设置已保存", "对 " + file + " 的更改现已保存。"};
    return {"设置未保存",
            file + " 无法保存（" + trouble.reason + "）。更改已保留，磁盘可写时会自动保存。"};
}

void use_save_notices(shell::App& app, const services::Services& services,
                      const std::shared_ptr<shell::StoreCollection>& stores) {
    // The saver threads call this; the language is read and the notification shown on the main
    // thread, where the tray lives.
    stores->on_save_trouble([&app, config = services.config](const shell::SaveTrouble& trouble) {
        // trouble is copied into the task, since the reference may be gone by the time the loop
        // runs it.
        app.loop().post([&app, config, trouble] {
            const auto text = save_notice_text(current_language(app, *config), trouble);
            base::log::info(kTarget, std::string("store.save_notice ") +
                                         (trouble.saved ? "saved " : "failing ") + trouble.store);
            (void)app.notify(text.title, text.body);
        });
    });
}

}  // namespace tamberlo_desktop_lib::tray
