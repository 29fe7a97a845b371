// KEYBOARD8K and KEYBOARD8KRF through the shared dual-path checks; the RF path does not wait for the normal firmware after the transfer.
#include "protocol.h"

#include "upgrade/method/keyboard8k.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using upgrade::method::UpgradeMethod;
  namespace method = upgrade::method::keyboard8k;
  fuzz::FuzzInput in(data, size);
  fuzz::fuzz_dual_path(in, {method::upgrade_device, UpgradeMethod::KEYBOARD8K},
                       {method::upgrade_device_rf, UpgradeMethod::KEYBOARD8KRF}, false);
  return 0;
}
