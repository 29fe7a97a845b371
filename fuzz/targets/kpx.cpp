// KPX: the boot-device entry, then the OTA transfer from 0x10000; success needs
// a start frame the boot loader took and answered, and an end answer
// AB .. .. .. 55 from it.
#include "protocol.h"

#include "upgrade/method/kpx.h"

namespace {

const fuzz::Outcomes kOutcomes{"kpx", {"file_too_short", "enter_boot", "start", "data", "end", "success"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto run = run_routine(in, upgrade::method::kpx::upgrade_device, upgrade::method::UpgradeMethod::KPX,
                               shape(0x10000));
  check_ota_success(
      run, run.loader, [](const Bytes& a) { return a[0] == 0xAB && a[4] == 0x55; }, "AB .. .. .. 55");
  record_outcome(kOutcomes, ota_outcome(run, run.loader, text::kStartFailed), ota_transfer_reached(run, run.loader));
  return 0;
}
