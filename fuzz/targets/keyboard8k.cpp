// KEYBOARD8K and KEYBOARD8KRF through the shared dual-path checks; the RF path does not wait for the normal firmware after the transfer.
#include "protocol.h"

#include "upgrade/method/keyboard8k.h"

namespace {

const fuzz::Outcomes kOutcomes{"keyboard8k",
                               {"file_too_short", "file_too_long", "enter_boot", "start", "data", "end", "success"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using upgrade::method::UpgradeMethod;
  namespace method = upgrade::method::keyboard8k;
  fuzz::FuzzInput in(data, size);
  fuzz::fuzz_dual_path(in, kOutcomes, {method::upgrade_device, UpgradeMethod::KEYBOARD8K},
                       {method::upgrade_device_rf, UpgradeMethod::KEYBOARD8KRF}, false,
                       fuzz::text::kReceiverStartFailed);
  return 0;
}
