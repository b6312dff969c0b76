#pragma once
// The running copy's side of a later start of the program: when a later start asks
// (platform/single_instance.h), the main window comes forward and the later start is
// answered, so that it ends; then the window acts on the arguments it handed over (a
// link selects its server).
#include <memory>

class QObject;

namespace platform {
class SingleInstance;
}

namespace gui {

class MainWindow;

// Makes `window` answer later starts through `instance`, which holds the first place:
// off Windows a socket notifier on the instance's descriptor, on Windows a native event
// filter for the message a later start sends to the window, whose handle is published
// (again whenever it changes). Gives the hook, a child of `window` that owns `instance`;
// deleting it gives up the first place.
QObject* answer_later_starts(std::unique_ptr<platform::SingleInstance> instance,
                             MainWindow& window);

}  // namespace gui
