#pragma once
// A file of the fuzzing process in the system's temporary folder, rewritten for
// every input (the readers under test take paths).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

namespace fuzz {

inline std::string temp_file(const std::string& name, std::span<const std::uint8_t> content) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("vq_fuzz_" + std::to_string(::getpid()) + "_" + name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  return path.string();
}

}  // namespace fuzz
