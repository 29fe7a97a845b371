#include "unitys/resources_dir.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

#include <system_error>

namespace unitys {
namespace {

constexpr const char* kResourcesFolder = "resources";

// The full path of the running executable; empty when the system cannot tell.
std::filesystem::path executable_path() {
#ifdef _WIN32
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return std::filesystem::path(buf);
    }
    // Truncated: try again with a larger buffer.
    buf.resize(buf.size() * 2);
  }
#else
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return p;
#endif
}

}  // namespace

std::filesystem::path resources_dir() {
  const auto exe = executable_path();
  // Without a known executable path, fall back to a folder relative to the
  // working directory; the caller then simply finds no file there.
  if (exe.empty()) return std::filesystem::path(kResourcesFolder);
  return exe.parent_path() / kResourcesFolder;
}

}  // namespace unitys
