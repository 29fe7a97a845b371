#include "hid_emu/models/pan101.h"

#include "upgrade/method/pan101.h"

namespace hid_emu::models {

Pan101BootLoader::Pan101BootLoader(std::string path) : BootLoaderDevice(std::move(path)) {}

std::vector<std::string> Pan101BootLoader::violations() const {
  std::vector<std::string> out = errors();
  if (start_frames() > 0 && announced_length() % upgrade::method::pan101::kPadTo != 0)
    out.push_back("start frame: length " + std::to_string(announced_length()) + " not a multiple of 256");
  return out;
}

}  // namespace hid_emu::models
