#pragma once
// What the window does with a start request: the program's own arguments once its window
// is open, or those a later start handed over. A link's server is selected and shown (a
// search or color filter hiding it cleared first) and the window comes forward; with
// --login it is signed in to as Enter would. A server the list does not hold, or a
// request that is not understood, is said in the status line and the log, and nothing
// else is done.
#include <functional>

#include "state/start_arguments.h"

class QWidget;

namespace gui {

class ActivityLog;
class ServerListPanel;

// Acts on `request` in `window`, on its list card `list`, writing to its `log`; `login`
// is the window's own login, as Enter asks for it. Requests that open no server (none,
// or the link handler's registration) do nothing here.
void act_on_start_request(const state::StartRequest& request, QWidget& window,
                          ServerListPanel& list, ActivityLog& log,
                          const std::function<void()>& login);

}  // namespace gui
