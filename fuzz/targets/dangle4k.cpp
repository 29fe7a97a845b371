// DANGLE4K and DANGLE4KRF through the shared dual-path checks; the RF path waits for the normal firmware after the transfer.
#include "protocol.h"

#include "upgrade/method/dangle4k.h"

namespace {

const fuzz::Outcomes kOutcomes{
    "dangle4k", {"file_too_short", "file_too_long", "enter_boot", "start", "data", "end", "return", "success"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using upgrade::method::UpgradeMethod;
  namespace method = upgrade::method::dangle4k;
  fuzz::FuzzInput in(data, size);
  fuzz::fuzz_dual_path(in, kOutcomes, {method::upgrade_device, UpgradeMethod::DANGLE4K},
                       {method::upgrade_device_rf, UpgradeMethod::DANGLE4KRF}, true, fuzz::text::kReceiverStartFailed);
  return 0;
}
