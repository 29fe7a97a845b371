#pragma once
// The PAN101 boot loader as a virtual device: the boot-family boot loader (BA FF
// handshake, start frame, 64-byte packets, end frame, all checked and the image
// reassembled) with the PAN101 rule on top: the data comes padded with zeros
// to a multiple of 256 bytes, so the announced length is such a multiple and
// every packet is a full 64 bytes.

#include "hid_emu/models/boot_family.h"

#include <string>
#include <vector>

namespace hid_emu::models {

class Pan101BootLoader : public boot_family::BootLoaderDevice {
 public:
  explicit Pan101BootLoader(std::string path);

  // The base loader's protocol errors and the PAN101 ones.
  std::vector<std::string> violations() const;
};

}  // namespace hid_emu::models
