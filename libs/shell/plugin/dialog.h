#pragma once
// The dialog plug-in's seam to the system: message boxes and file pickers. The commands (dialog.cpp)
// read the page's arguments, shape the answers and widen the file-system scope by what the user
// picked; a Backend only shows the dialog. Windows: dialog_win.cpp; tests: a fake.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace shell {
class App;
}

namespace shell::plugin::dialog {

enum class MessageKind { Info, Warning, Error };
enum class Buttons { Ok, OkCancel, YesNo };

struct MessageRequest {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::Info;
    Buttons buttons = Buttons::Ok;
    // Replace the text of the accepting (OK, Yes) and refusing (Cancel, No) buttons.
    std::optional<std::string> ok_label;
    std::optional<std::string> cancel_label;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without dot, "*" for every file
};

struct PickRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    bool directory = false;  // open only: folders instead of files
    bool multiple = false;   // open only
    std::optional<std::string> title;
    std::optional<std::filesystem::path> default_path;  // a folder, or a file whose folder opens
    std::vector<FileFilter> filters;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Shows the box owned by the window of owner_label (none when it has no window) and waits for
    // the user. True when the accepting button was pressed.
    virtual base::Result<bool> show_message(const std::string& owner_label, const MessageRequest& request) = 0;
    // Waits for the user's pick; empty when the dialog was cancelled.
    virtual base::Result<std::vector<std::filesystem::path>> pick(const std::string& owner_label,
                                                                  const PickRequest& request) = 0;
};

// The system's dialogs; elsewhere than on Windows every call answers that dialogs are not available.
std::shared_ptr<Backend> make_platform_backend(App& app);

// Replaces the backend the commands use (tests). Before the first call the platform's is used.
void use_backend(App& app, std::shared_ptr<Backend> backend);
// The backend the commands use, for native callers that show the same dialogs.
std::shared_ptr<Backend> current_backend(App& app);

}  // namespace shell::plugin::dialog
