// MOUSE, DANGLE1K and PAN108: the boot-device entry with the BA FF handshake,
// then the OTA transfer from 0x10000; success needs the handshake answer
// AB FF, a start frame taken and answered and 0x55 at byte 4 of the end
// answer, all from the boot loader the run wrote to.
#include "protocol.h"

#include "upgrade/method/mouse.h"

namespace {

const fuzz::Outcomes kOutcomes{"mouse",
                               {"file_too_short", "enter_boot", "handshake", "start", "data", "end", "success"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  using upgrade::method::UpgradeMethod;
  FuzzInput in(data, size);
  constexpr UpgradeMethod kMethods[] = {UpgradeMethod::MOUSE, UpgradeMethod::DANGLE1K, UpgradeMethod::PAN108};
  const UpgradeMethod method = kMethods[in.u8() % 3];
  const auto run = run_routine(in, upgrade::method::mouse::upgrade_device, method, shape(0x10000));
  check_success_only_if(run, boot_loader_confirmed(run), "the boot loader never answered AB FF");
  check_ota_success(run, run.loader, byte4_55, "0x55 at byte 4");
  record_outcome(kOutcomes, ota_outcome(run, run.loader, text::kStartFailed), ota_transfer_reached(run, run.loader));
  return 0;
}
