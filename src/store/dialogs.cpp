/*
 * Runs file dialogs for tasks without holding a pool thread. A task posts a job to the window's UI
 * thread; that job runs the current dialog and sends the answer through a one-slot channel, which
 * the task awaits. The replaceable dialog functions live in one mutex-guarded static. Each use
 * copies the function under the lock and calls it after releasing the lock, so a long modal dialog
 * holds no lock. A Responder makes sure each question gets exactly one answer, even when the
 * posted job is destroyed without running.
 */
#include "store/dialogs.h"

#include "store/texts.h"

#include <QFileDialog>

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <mutex>
#include <utility>

namespace store::dialogs {

namespace {

std::optional<QString> platform_open_dialog() {
  const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QString::fromUtf8(texts::kOpenDialogFolder),
                                                    QString::fromUtf8(texts::kOpenDialogFilter));
  // Qt returns an empty path on cancel; that becomes none.
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> platform_save_dialog(const QString& default_name) {
  const QString path = QFileDialog::getSaveFileName(nullptr, QString::fromUtf8(texts::kSaveDialogTitle), default_name,
                                                    QString::fromUtf8(texts::kSaveDialogFilter));
  if (path.isEmpty()) return std::nullopt;
  return path;
}

// The lock guards only the two function objects, not the calls made through them.
struct Dialogs {
  std::mutex mutex;
  OpenFileDialog open;
  SaveFileDialog save;
};

Dialogs& dialogs() {
  static Dialogs d;
  return d;
}

// The answer travels as a pointer (none: cancelled), which keeps the
// channel's payload trivially constructible.
using Answer = std::shared_ptr<const std::string>;
using AnswerChannel = asio::experimental::concurrent_channel<void(asio::error_code, Answer)>;

// The UI side of one question: answers once; a question dropped without an
// answer (the window went away before the job ran) answers "none".
class Responder {
 public:
  explicit Responder(std::shared_ptr<AnswerChannel> channel) : channel_(std::move(channel)) {}
  // Destruction answers none unless an answer was already given, so an awaiting task is not left
  // waiting when the posted job is dropped unrun.
  ~Responder() { answer(std::nullopt); }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void answer(std::optional<std::string> value) {
    // Later calls are ignored, including the destructor's call after a real answer.
    if (answered_) return;
    answered_ = true;
    Answer answer = value ? std::make_shared<const std::string>(std::move(*value)) : nullptr;
    // The channel has one slot and only one value is ever sent into it, so this send finds room.
    channel_->try_send(asio::error_code{}, std::move(answer));
  }

 private:
  std::shared_ptr<AnswerChannel> channel_;
  bool answered_ = false;
};

runtime::Task<std::optional<std::string>> ask_on_ui_thread(const ui_shell::MainWindowWeak& window,
                                                           std::function<std::optional<QString>()> dialog) {
  // The channel is shared with the responder, so it lives as long as either side needs it.
  auto channel = std::make_shared<AnswerChannel>(runtime::executor(), 1);
  {
    // When this block ends, the local reference goes away and the posted job becomes the
    // responder's only owner. If that job is dropped, the responder's destructor sends none.
    auto responder = std::make_shared<Responder>(channel);
    const bool posted = window.post([responder, dialog = std::move(dialog)](ui_shell::WindowState&) {
      const std::optional<QString> chosen = dialog();
      responder->answer(chosen ? std::optional<std::string>(chosen->toStdString()) : std::nullopt);
    });
    // A failed post means the window is gone; the answer is none at once.
    if (!posted) co_return std::nullopt;
  }
  // The task is suspended here without holding a thread; a null pointer stands for a cancelled
  // dialog.
  const Answer answer = co_await channel->async_receive(asio::use_awaitable);
  std::optional<std::string> chosen;
  if (answer) chosen = *answer;
  co_return chosen;
}

}  // namespace

void set_open_file_dialog(OpenFileDialog dialog) {
  std::lock_guard lock(dialogs().mutex);
  dialogs().open = std::move(dialog);
}

void set_save_file_dialog(SaveFileDialog dialog) {
  std::lock_guard lock(dialogs().mutex);
  dialogs().save = std::move(dialog);
}

std::optional<QString> choose_firmware_file() {
  OpenFileDialog dialog;
  {
    std::lock_guard lock(dialogs().mutex);
    // The function is copied under the lock and called outside it, so replacing the dialog
    // concurrently cannot disturb a dialog already open.
    dialog = dialogs().open;
  }
  // An empty function falls back to the platform's dialog.
  return dialog ? dialog() : platform_open_dialog();
}

std::optional<QString> choose_zip_path(const QString& default_name) {
  SaveFileDialog dialog;
  {
    std::lock_guard lock(dialogs().mutex);
    dialog = dialogs().save;
  }
  return dialog ? dialog(default_name) : platform_save_dialog(default_name);
}

runtime::Task<std::optional<std::string>> ask_firmware_file(ui_shell::MainWindowWeak window) {
  // The dialog is looked up when the job runs on the UI thread, not when the task asks.
  std::function<std::optional<QString>()> dialog = [] { return choose_firmware_file(); };
  std::optional<std::string> answer = co_await ask_on_ui_thread(window, std::move(dialog));
  co_return answer;
}

runtime::Task<std::optional<std::string>> ask_zip_path(ui_shell::MainWindowWeak window, std::string default_name) {
  // The default name is converted here and captured by value for the UI thread.
  std::function<std::optional<QString>()> dialog = [name = QString::fromStdString(default_name)] {
    return choose_zip_path(name);
  };
  std::optional<std::string> answer = co_await ask_on_ui_thread(window, std::move(dialog));
  co_return answer;
}

}  // namespace store::dialogs
