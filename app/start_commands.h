#pragma once
// The starts that open no window: registering this program as the handler of orvinta:
// links for the current user, and removing it.
#include <optional>

#include "state/start_arguments.h"

namespace gui {

// For --register-links and --unregister-links: does it, tells the user what it did (or
// why it could not) and gives the program's exit code. nullopt for every other request,
// which the window handles.
std::optional<int> run_start_command(const state::StartRequest& request);

}  // namespace gui
