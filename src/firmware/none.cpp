/*
 * Supplies an empty built-in firmware image: no data, size zero.
 */
#include "builtin_image.h"

namespace firmware {
const unsigned char* builtin_image_data() { return nullptr; }
std::size_t builtin_image_size() { return 0; }
}  // namespace firmware
