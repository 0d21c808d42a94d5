#pragma once

#include <QWidget>

#include "app/shell.hpp"
#include "support/runtime_probes.hpp"

namespace client::app {

// The shell's window, to find widgets and send input to, and whether a subscription runs.
struct ShellProbe {
  static QWidget& window(Shell& shell) { return shell.window_; }
  static bool is_subscribed(const Shell& shell, const core::Subscription& subscription) {
    return runtime::ProgramProbe::is_subscribed(shell.program_, subscription);
  }
};

}  // namespace client::app
