#pragma once
// A file of the fuzzing process in the system's temporary folder, written for
// one input (the readers under test take paths) and removed when the object
// goes out of scope, so that no run leaves files behind. Names carry the
// process id, so parallel fuzzers and replays never share a file.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fuzz {

// The prefix of every temporary file this process writes.
inline std::string temp_file_prefix() { return "vq_fuzz_" + std::to_string(::getpid()) + "_"; }

class TempFile {
 public:
  TempFile(const std::string& name, std::span<const std::uint8_t> content)
      : path_(std::filesystem::temp_directory_path() / (temp_file_prefix() + name)) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace fuzz
