// KPX24: the boot-device entry, then the OTA transfer from 0x10000. The start
// frame must be taken and answered by the boot loader; the end answer is never
// judged, but the end frame must have been taken.
#include "protocol.h"

#include "upgrade/method/kpx24.h"

namespace {

const fuzz::Outcomes kOutcomes{"kpx24", {"file_too_short", "enter_boot", "start", "data", "end", "success"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto run = run_routine(in, upgrade::method::kpx24::upgrade_device, upgrade::method::UpgradeMethod::KPX24,
                               shape(0x10000));
  check_ota_success(run, run.loader, {}, "");
  record_outcome(kOutcomes, ota_outcome(run, run.loader, text::kStartFailed), ota_transfer_reached(run, run.loader));
  return 0;
}
