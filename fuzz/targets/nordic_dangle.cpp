// NORDICDANGLE: the boot-device entry, then the OTA transfer of the whole file;
// success needs a start frame taken and answered and 0x55 at byte 4 of the end
// answer from the boot loader.
#include "protocol.h"

#include "upgrade/method/nordic_dangle.h"

namespace {

const fuzz::Outcomes kOutcomes{"nordic_dangle", {"enter_boot", "start", "data", "end", "success"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto run = run_routine(in, upgrade::method::nordic_dangle::upgrade_device,
                               upgrade::method::UpgradeMethod::NORDICDANGLE, shape(0));
  check_ota_success(run, run.loader, byte4_55, "0x55 at byte 4");
  record_outcome(kOutcomes, ota_outcome(run, run.loader, text::kStartFailed), ota_transfer_reached(run, run.loader));
  return 0;
}
