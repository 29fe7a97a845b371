#pragma once
#include <cstddef>

namespace firmware {
// The firmware image built into the program; size 0 when the build has none.
const unsigned char* builtin_image_data();
std::size_t builtin_image_size();
}  // namespace firmware
