#include "test_support.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace test_support {

std::string output_dir() {
  const char* env = std::getenv("VQ_TEST_OUTPUT");
  std::filesystem::path dir = env ? env : "test-output";
  std::filesystem::create_directories(dir);
  return dir.string();
}

void drain_ui_jobs() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

NamedPipe::NamedPipe(std::string path, std::chrono::milliseconds limit) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_);
  watch_ = std::thread([this, limit] {
    std::unique_lock lock(mutex_);
    if (ended_.wait_for(lock, limit, [this] { return ending_; })) return;
    // Past the limit: keep releasing whoever waits until the pipe goes.
    while (!ended_.wait_for(lock, std::chrono::milliseconds(10), [this] { return ending_; })) {
      if (release_waiting_reader()) released_ = true;
    }
  });
}

NamedPipe::~NamedPipe() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  ended_.notify_all();
  watch_.join();
  if (release_waiting_reader()) released_ = true;
  ::unlink(path_.c_str());
}

bool NamedPipe::release_waiting_reader() {
  // Opening the writing end without waiting succeeds only while a reader has
  // the pipe open or is waiting to open it.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void make_sparse_file(const std::string& path, std::uintmax_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).flush();
  std::filesystem::resize_file(path, size);
}

}  // namespace test_support
