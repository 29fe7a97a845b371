// MOUSE8K and MOUSE8KRF through the shared dual-path checks; the RF path waits for the normal firmware after the transfer.
#include "protocol.h"

#include "upgrade/method/mouse8k.h"

namespace {

const fuzz::Outcomes kOutcomes{
    "mouse8k", {"file_too_short", "file_too_long", "enter_boot", "start", "data", "end", "return", "success"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using upgrade::method::UpgradeMethod;
  namespace method = upgrade::method::mouse8k;
  fuzz::FuzzInput in(data, size);
  fuzz::fuzz_dual_path(in, kOutcomes, {method::upgrade_device, UpgradeMethod::MOUSE8K},
                       {method::upgrade_device_rf, UpgradeMethod::MOUSE8KRF}, true, fuzz::text::kStartFailed);
  return 0;
}
