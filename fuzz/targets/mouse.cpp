// MOUSE, DANGLE1K and PAN108: the boot-device entry with the BA FF handshake,
// then the OTA transfer from 0x10000; success needs the handshake answer
// AB FF, an answered start frame and 0x55 at byte 4 of the end answer.
#include "protocol.h"

#include "upgrade/method/mouse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  using upgrade::method::UpgradeMethod;
  FuzzInput in(data, size);
  constexpr UpgradeMethod kMethods[] = {UpgradeMethod::MOUSE, UpgradeMethod::DANGLE1K, UpgradeMethod::PAN108};
  const UpgradeMethod method = kMethods[in.u8() % 3];
  const auto run = run_routine(in, upgrade::method::mouse::upgrade_device, method, shape(0x10000));
  check_success_only_if(run, boot_loader_confirmed(run), "the boot loader never answered AB FF");
  check_success_only_if(run, answered(run, {0xBA, 0xC0}), "the start frame got no answer");
  check_success_only_if(run, ota_end_accepted(run), "the end answer did not carry 0x55 at byte 4");
  return 0;
}
