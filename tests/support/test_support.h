#pragma once
// Helpers shared by the tests.

#include "hid_emu/hid_emu.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace test_support {

// Folder for files the tests write (screenshots and the like); created on demand.
std::string output_dir();

// Runs posted UI jobs until none is left.
void drain_ui_jobs();

// A named pipe for readers that must never wait on one. Should a reader still
// be waiting to open it `limit` after the pipe was made, or when the pipe goes,
// the pipe's writing end is opened and closed again: the reader sees an empty
// pipe and goes on, so a test of a faulty reader fails instead of hanging.
class NamedPipe {
 public:
  explicit NamedPipe(std::string path, std::chrono::milliseconds limit = std::chrono::seconds(5));
  ~NamedPipe();
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;

  const std::string& path() const { return path_; }
  // Whether a reader had to be released.
  bool released() const { return released_; }

 private:
  bool release_waiting_reader();

  std::string path_;
  std::atomic<bool> released_{false};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool ending_ = false;
  std::thread watch_;
};

// A file of `size` zero bytes that takes no room on disk.
void make_sparse_file(const std::string& path, std::uintmax_t size);

}  // namespace test_support
