// The desktop shell: one GTK window hosting the page in a web view.
#pragma once

#include "app.h"
#include "bridge/method_table.h"

namespace lumo {

struct ShellOptions {
  // Lets WebKitWebDriver drive the window (and adds Shell.EmitEvent to the
  // bound methods, so tests can push an event through the native path).
  bool automation = false;
};

// Runs until the window closes; returns the process's exit status.
int RunWindow(App& app, MethodTable& table, const ShellOptions& options);

}  // namespace lumo
