#pragma once
// The model text (and for YC3123 the file id) stored in a firmware file, shown
// beside the chosen path so the user can check the file before upgrading.

#include <cstdint>
#include <string>

namespace unitys {

// Empty for an unreadable file and for methods without a model field;
// "文件大小错误" when the file ends before the fields.
std::string get_file_info(std::uint8_t method, std::string path);

}  // namespace unitys
