#pragma once
// The main window: the root component (ui/Main.qml) with its properties
// `version`, `tab_mode`, `tool_running` and `content_height`, the root
// callback `on_recheck_tool`, and its four store globals. Everything here
// lives on the UI thread; background tasks hold a MainWindowWeak instead.

#include "ui_shell/callback_slot.h"
#include "ui_shell/stores.h"
#include "ui_shell/window_handle.h"

#include <QString>

#include <functional>
#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;
class QObject;

namespace ui_shell {

// The family name every text of the window asks for; resolves to the font
// built into the program.
inline constexpr const char* kWindowFontFamily = "OPPOSans";

class MainWindow {
 public:
  // Creates the window (not shown yet) with the store globals at their
  // defaults. Needs the application object. On failure returns null and
  // puts the platform's error text into *error.
  static std::unique_ptr<MainWindow> create(QString* error);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Root properties.
  QString version() const;
  void set_version(const QString& version);
  bool tab_mode() const;
  void set_tab_mode(bool on);
  bool tool_running() const;
  void set_tool_running(bool on);

  // The root callback: registering replaces an earlier handler; invoking it
  // without a handler does nothing.
  void set_on_recheck_tool(std::function<void()> handler) { recheck_tool_.set(std::move(handler)); }
  void on_recheck_tool() { recheck_tool_.invoke(); }

  // Replaces what a close request of the window does (by default the window
  // just closes). The handler runs instead of the close.
  void set_close_handler(std::function<void()> handler);

  // Shows the window, runs the UI event loop until it quits, hides the window.
  // Returns the empty text or the error.
  QString run();

  // Store globals, the same objects QML sees.
  DeviceStore& device_store() const { return *state_->device_store; }
  FileStore& file_store() const { return *state_->file_store; }
  HallStore& hall_store() const { return *state_->hall_store; }
  LoadStore& load_store() const { return *state_->load_store; }

  MainWindowWeak weak() const { return MainWindowWeak(state_); }
  // The root item tree's window and engine (tests and measuring code).
  QQuickWindow* window() const { return window_; }
  QObject* root() const;
  QQmlApplicationEngine& engine() const { return *engine_; }

 private:
  MainWindow() = default;

  std::shared_ptr<WindowState> state_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  QQuickWindow* window_ = nullptr;
  QObject* close_filter_ = nullptr;
  CallbackSlot<void()> recheck_tool_;
};

// The QML types of the shell: the store singletons (module "VqStores": they
// resolve to the stores bound to the engine that asks), the records and the box
// layouts. MainWindow::create calls it; idempotent.
void register_qml_types();

// Binds a QML engine to a window state, so that QML run by that engine sees
// these stores (for code that builds components without a main window, such as
// page tests). Unbind (state null) before the engine or the stores go.
void bind_engine_to_state(const QObject* engine, WindowState* state);

// The stores of the window that the given QML engine shows (null when none).
WindowState* window_state_for_engine(const QObject* engine);

}  // namespace ui_shell
