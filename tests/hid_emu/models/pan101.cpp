#include "hid_emu/models/pan101.h"

namespace hid_emu::models {
namespace {

// The boot loader takes the data zero-padded to a multiple of this length.
constexpr std::uint32_t kLengthMultiple = 256;

}  // namespace

Pan101BootLoader::Pan101BootLoader(std::string path) : BootLoaderDevice(std::move(path)) {}

std::vector<std::string> Pan101BootLoader::violations() const {
  std::vector<std::string> out = errors();
  if (start_frames() > 0 && announced_length() % kLengthMultiple != 0)
    out.push_back("start frame: length " + std::to_string(announced_length()) + " not a multiple of 256");
  return out;
}

}  // namespace hid_emu::models
