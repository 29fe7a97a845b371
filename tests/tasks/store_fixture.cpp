/*
 * Builds the shared test environment for the store tests. StoreWorld creates a window state, runs
 * each store initialiser against it and records every value that four properties take, through Qt
 * signal connections. Free functions reset the emulated devices and the device_manage lists, add
 * open entries, script the file dialogs, capture standard output and write scratch files. The
 * histories are filled by posted UI jobs, so each reader drains those jobs before returning.
 */
#include "store_fixture.h"

#include "device_manage/state.h"
#include "runtime/runtime.h"
#include "store/device_store.h"
#include "store/dialogs.h"
#include "store/file_store.h"
#include "store/hall_store.h"
#include "support/test_support.h"

#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace store_test {

namespace {

// Runs a task to its end from the test thread.
template <class F>
auto run(F make) {
  return runtime::block_on(make());
}

}  // namespace

StoreWorld::StoreWorld() : state_(ui_shell::make_window_state()) {
  // The waits list is emptied after recording is switched on, so later take_waits calls see only
  // the waits made after this world was built.
  runtime::set_time_factor(0);
  runtime::set_wait_recording(true);
  (void)runtime::take_waits();
  answer_open_dialog(std::nullopt);
  answer_save_dialog(std::nullopt);
  // Only the device store receives gate_, the gate that wait_upgrade_end polls.
  store::device_store::init(device(), weak(), gate_);
  store::hall_store::init(hall(), weak());
  store::file_store::init(file(), weak());
  // Each connection reads the property's current value when its signal fires and appends it, so a
  // history keeps every change in order, repeats included.
  QObject::connect(&load(), &ui_shell::LoadStore::load_list_changed,
                   [this] { load_lists_.push_back(load().load_list()); });
  QObject::connect(&load(), &ui_shell::LoadStore::load_text_changed,
                   [this] { load_texts_.push_back(load().load_text()); });
  QObject::connect(&device(), &ui_shell::DeviceStore::progress_changed,
                   [this] { progress_.push_back(device().progress()); });
  QObject::connect(&hall(), &ui_shell::HallStore::status_text_changed,
                   [this] { status_texts_.push_back(hall().status_text()); });
}

StoreWorld::~StoreWorld() {
  // Jobs still posted run while the window state is alive, and both dialogs go back to cancelled
  // so that the next test does not inherit an answer.
  test_support::drain_ui_jobs();
  answer_open_dialog(std::nullopt);
  answer_save_dialog(std::nullopt);
  runtime::set_wait_recording(false);
}

std::vector<QStringList> StoreWorld::load_lists() {
  test_support::drain_ui_jobs();
  return load_lists_;
}
std::vector<ui_shell::UiProgress> StoreWorld::progress_reports() {
  test_support::drain_ui_jobs();
  return progress_;
}
std::vector<QString> StoreWorld::load_texts() {
  test_support::drain_ui_jobs();
  return load_texts_;
}
std::vector<QString> StoreWorld::status_texts() {
  test_support::drain_ui_jobs();
  return status_texts_;
}

// Each round drains posted jobs before testing the condition, so the last check, made once the
// deadline has passed, still sees the newest jobs. Rounds are at least 1 ms apart.
bool StoreWorld::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    test_support::drain_ui_jobs();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool StoreWorld::wait_busy_cycle() {
  // load_lists_ is read directly because wait_until has just drained the jobs. A non-empty history
  // shows that the list changed at least once, and an empty current list shows that it has fallen
  // back.
  return wait_until([this] { return !load_lists_.empty() && load().load_list().isEmpty(); });
}

bool StoreWorld::wait_upgrade_end() {
  const bool ended = wait_until([this] { return !gate_.busy(); });
  // One more drain runs the jobs posted as the upgrade ended, so histories read afterwards include
  // them.
  test_support::drain_ui_jobs();
  return ended;
}

void StoreWorld::close_window() { state_.reset(); }

ui_shell::UiDDev row_for(const std::string& path, ui_shell::UiDKind kind, std::int32_t dev_id) {
  ui_shell::UiDDev row;
  row.path = QString::fromStdString(path);
  // As the device list shows the device plugged at the path, if there is one.
  const auto plugged = hid_emu::find(path);
  const std::uint16_t vid = plugged ? plugged->info().vid : 0x3151;
  const std::uint16_t pid = plugged ? plugged->info().pid : kind == ui_shell::UiDKind::Boot ? 0x4025 : 0x4026;
  // Ids are written as four upper-case hex digits, zero-padded: 0x4025 gives "4025" and 0x1a gives
  // "001A".
  row.vid = QStringLiteral("%1").arg(vid, 4, 16, QLatin1Char('0')).toUpper();
  row.pid = QStringLiteral("%1").arg(pid, 4, 16, QLatin1Char('0')).toUpper();
  row.method = QStringLiteral("KPX");
  row.info = QStringLiteral("before");
  row.dev_id = dev_id;
  row.kind = kind;
  // Without a plugged device, the interface fields keep their UiDDev defaults.
  if (plugged) {
    row.interface_number = plugged->info().interface_number;
    row.usage_page = plugged->info().usage_page;
    row.usage = plugged->info().usage;
  }
  return row;
}

void list_device(const hid_emu::VirtualDevice& dev, upgrade::method::UpgradeMethod method, std::uint8_t mode) {
  hid_device* raw = hid_open_path(dev.path().c_str());
  // A null handle ends the function through ASSERT_NE before anything is listed.
  ASSERT_NE(raw, nullptr) << dev.path();
  device_manage::OpenDev entry;
  entry.dev.path = dev.path();
  // c_path holds the same characters plus a terminating zero byte.
  entry.dev.c_path.assign(dev.path().begin(), dev.path().end());
  entry.dev.c_path.push_back('\0');
  entry.dev.vid = dev.info().vid;
  entry.dev.pid = dev.info().pid;
  entry.dev.usage = dev.info().usage;
  entry.dev.usage_page = dev.info().usage_page;
  entry.dev.interface_number = dev.info().interface_number;
  entry.dev.method = method;
  entry.dev.mode = mode;
  entry.handle = std::make_shared<device_manage::DevHandleCell>(raw);
  // normal_devs is reached only through an awaited lock. run waits for the task to finish, so
  // entry, which is captured by reference, is still alive when the task moves it into the list.
  run([&entry]() -> runtime::Task<void> {
    auto list = co_await device_manage::device_manage().normal_devs.lock();
    list->push_back(std::move(entry));
  });
}

std::vector<std::string> listed_paths() {
  return run([]() -> runtime::Task<std::vector<std::string>> {
    auto list = co_await device_manage::device_manage().normal_devs.lock();
    std::vector<std::string> paths;
    for (const auto& e : *list) paths.push_back(e.dev.path);
    co_return paths;
  });
}

bool detection_on() {
  return run([]() -> runtime::Task<bool> {
    auto on = co_await device_manage::device_manage().detect_on.lock();
    // The value is copied while the lock is held.
    const bool value = *on;
    co_return value;
  });
}

void reset_world() {
  hid_emu::reset();
  run([]() -> runtime::Task<void> {
    auto& s = device_manage::device_manage();
    {
      auto list = co_await s.normal_devs.lock();
      list->clear();
    }
    {
      auto list = co_await s.vendor_devs.lock();
      list->clear();
    }
    auto on = co_await s.detect_on.lock();
    *on = true;
  });
  // Undoes any time factor that a test set.
  runtime::set_time_factor(0);
}

void answer_open_dialog(std::optional<QString> path) {
  // The hook returns the captured answer on every call until it is replaced.
  store::dialogs::set_open_file_dialog([path] { return path; });
}

void answer_save_dialog(std::optional<QString> path, std::shared_ptr<QString> offered_name) {
  store::dialogs::set_save_file_dialog([path, offered_name](const QString& name) {
    // Each call stores the offered name through the shared pointer, so the test reads the latest
    // one.
    if (offered_name) *offered_name = name;
    return path;
  });
}

namespace {

// gtest prints a failure to standard output the moment it is recorded; while a
// capture holds standard output that text would end in the capture. This
// listener writes such failures to standard error as well.
std::atomic<bool> capturing{false};

class CapturedFailurePrinter : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult& result) override {
    // Only failures are printed, and only while a capture is active.
    if (!capturing.load() || !result.failed()) return;
    std::fprintf(stderr, "%s:%d: Failure (while standard output was captured)\n%s\n",
                 result.file_name() ? result.file_name() : "unknown file", result.line_number(), result.message());
    std::fflush(stderr);
  }
};

}  // namespace

StdoutCapture::StdoutCapture() {
  // The static initialiser appends the listener only once per process, on the first capture; gtest
  // owns it from then on.
  static const bool listening = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new CapturedFailurePrinter);
    return true;
  }();
  (void)listening;
  // Flushing first keeps text buffered before the capture out of it.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  capturing.store(true);
}

StdoutCapture::~StdoutCapture() {
  // A capture that was never taken is ended here and its text is dropped, so standard output is
  // restored even when a test leaves early.
  if (active_) (void)take();
}

std::string StdoutCapture::take() {
  active_ = false;
  capturing.store(false);
  // Flushing puts text still buffered into the returned string.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

std::string scratch_dir() {
  // One folder per test process, removed when the process ends.
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vq-store-tests-" + std::to_string(::getpid()));
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  // The static Folder is built on the first call and removes the folder and its contents at static
  // destruction, ignoring errors. create_directories brings the folder back if it was deleted.
  static const Folder folder;
  std::filesystem::create_directories(folder.path);
  return folder.path.string();
}

std::string write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = scratch_dir() + "/" + name;
  // trunc replaces an earlier file of the same name.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace store_test
