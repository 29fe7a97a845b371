/*
 * Runs posted jobs on the application object's UI event loop.
 */
#include "ui_shell/window_handle.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace ui_shell {

bool MainWindowWeak::post(std::function<void(WindowState&)> job) const {
  if (state_.expired()) return true;
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  return QMetaObject::invokeMethod(
      app,
      [state = state_, job = std::move(job)] {
        // The window may close before the job runs; then it is skipped.
        if (auto s = state.lock()) job(*s);
      },
      Qt::QueuedConnection);
}

}  // namespace ui_shell
