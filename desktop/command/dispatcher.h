#pragma once
// The one entry through which page calls of the application's own commands reach it.

#include <memory>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/invoke.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::command {

// "Command <name> not found", the name exactly as the page sent it.
std::string not_found_text(std::string_view name);

// Finds the command by its exact name. A synchronous command runs on the main thread and has
// answered when this returns (called off the main thread, it is posted there, unless its row is
// read_only: then it runs on the calling thread as well); an asynchronous one
// is started as its own task. False, with the call released unanswered, for an unknown name.
bool dispatch(shell::App& app, shell::InvokeRequest request, shell::Responder respond);

// What app.set_invoke_handler receives: dispatch, and the not-found answer for unknown names.
void invoke_handler(shell::App& app, shell::InvokeRequest request, shell::Responder respond);

// Installs the dispatcher and gives the command bodies the process's stores.
void install(shell::App& app, std::shared_ptr<shell::StoreCollection> stores);

}  // namespace tamberlo_desktop_lib::command
