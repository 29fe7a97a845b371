#pragma once
// Paths from the UTF-8 texts the program carries (file dialogs, file-cut slots,
// the archive target) and back, keeping every character on every platform: on
// Windows the path is built from UTF-16, never from the narrow code page; on
// Linux the bytes are the path.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace unitys {

// The path named by UTF-8 text. Text that is not UTF-8 (possible only on
// Windows, where it must be converted) gives the empty path, which names no file.
std::filesystem::path path_from_utf8(std::string_view utf8);

// The UTF-8 text of a path (for messages and for libraries that take UTF-8).
std::string utf8_of_path(const std::filesystem::path& path);

// std::fopen for a path; on Windows through the wide name. errno tells why it failed.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

}  // namespace unitys
