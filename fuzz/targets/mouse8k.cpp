// MOUSE8K and MOUSE8KRF through the shared dual-path checks; the RF path waits for the normal firmware after the transfer.
#include "protocol.h"

#include "upgrade/method/mouse8k.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using upgrade::method::UpgradeMethod;
  namespace method = upgrade::method::mouse8k;
  fuzz::FuzzInput in(data, size);
  fuzz::fuzz_dual_path(in, {method::upgrade_device, UpgradeMethod::MOUSE8K},
                       {method::upgrade_device_rf, UpgradeMethod::MOUSE8KRF}, true);
  return 0;
}
