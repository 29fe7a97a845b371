/*
 * Converts between UTF-8 text and paths via char8_t strings, and opens a path with stdio;
 * conversion failures give empty results, not exceptions.
 */
#include "unitys/utf8_path.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <wchar.h>
#endif

namespace unitys {

std::filesystem::path path_from_utf8(std::string_view utf8) {
  try {
    // Reinterpreting as char8_t makes the path treat the bytes as UTF-8, not as the native narrow
    // encoding.
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
  } catch (const std::system_error&) {
    return {};
  }
}

std::string utf8_of_path(const std::filesystem::path& path) {
  try {
    const std::u8string s = path.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
  } catch (const std::system_error&) {
    return {};
  }
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wide_mode;
  // Each byte is widened alone, which suits the ASCII mode letters.
  for (const char* c = mode; *c; ++c) wide_mode.push_back(static_cast<wchar_t>(*c));
  std::FILE* file = nullptr;
  const errno_t code = _wfopen_s(&file, path.c_str(), wide_mode.c_str());
  if (code != 0) {
    errno = code;
    return nullptr;
  }
  return file;
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace unitys
