#pragma once
// The 8K mouse as virtual devices, for its two upgrade paths.
//
// USB path (MOUSE8K): the mouse's own interface is a boot-family device; the
// enter-boot frame sends it into its boot loader, which shows up as the boot
// device and takes the OTA transfer of the firmware from 0x5000 on (frames
// checked and the image reassembled by the boot-family boot loader).
//
// Receiver path (MOUSE8KRF): the mouse is reached through its 2.4 GHz receiver,
// which reports the mouse's mode in the F7 status, switches it into boot mode
// on F8 and takes the transfer of the firmware from 0x10000 on through the same
// interface (the receiver model).

#include "hid_emu/models/boot_family.h"
#include "hid_emu/models/receiver.h"

#include <memory>
#include <string>

namespace hid_emu::models::mouse8k {

inline constexpr std::uint16_t kMouseVid = 0x3151;
inline constexpr std::uint16_t kMousePid = 0x5008;

struct UsbMouse {
  std::shared_ptr<boot_family::BootFamilyDevice> mouse;    // the normal interface
  std::shared_ptr<boot_family::BootLoaderDevice> loader;  // its boot device, not yet on the bus
};

// The mouse at `path`; its boot loader appears at `boot_path` as the options say.
UsbMouse make_usb_mouse(const std::string& path, const std::string& boot_path,
                        boot_family::BootFamilyDevice::Options options = {});

// The receiver at `path` with the mouse in the given mode.
std::shared_ptr<ReceiverModel> make_receiver(const std::string& path,
                                             ReceiverModel::Rf initial = ReceiverModel::Rf::Normal);

}  // namespace hid_emu::models::mouse8k
