#pragma once
#include <filesystem>

namespace unitys {
// The folder "resources" inside the folder of the running executable.
std::filesystem::path resources_dir();
}  // namespace unitys
