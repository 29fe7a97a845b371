#pragma once
// A boot device that takes one transfer after another: each transfer goes to a
// fresh boot-family boot loader (tests/hid_emu/models/boot_family.h), which
// checks every frame and reassembles the image; a new one takes over when a
// frame arrives after a completed transfer.

#include "hid_emu/models/boot_family.h"

#include <memory>
#include <string>
#include <vector>

namespace store_test {

class RepeatLoader : public hid_emu::VirtualDevice {
 public:
  explicit RepeatLoader(std::string path);

  // The images of the completed transfers, in order, and the protocol errors seen.
  std::vector<hid_emu::Bytes> images() const;
  std::vector<std::string> errors() const;

  int on_send_feature(std::span<const std::uint8_t> report) override;
  int on_get_feature(std::span<std::uint8_t> buf) override;

 private:
  using Loader = hid_emu::models::boot_family::BootLoaderDevice;
  std::shared_ptr<Loader> current() const;
  std::vector<std::shared_ptr<Loader>> loaders_;
};

}  // namespace store_test
