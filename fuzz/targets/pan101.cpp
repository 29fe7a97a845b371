// PAN101: the boot-device entry with the BA FF handshake, then the OTA transfer
// of the data from 0x8000 (zero-padded); success needs the handshake answer,
// an answered start frame and 0x55 at byte 4 of the end answer.
#include "protocol.h"

#include "upgrade/method/pan101.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto run = run_routine(in, upgrade::method::pan101::upgrade_device, upgrade::method::UpgradeMethod::PAN101,
                               shape(0x8000, 2100));
  check_success_only_if(run, boot_loader_confirmed(run), "the boot loader never answered AB FF");
  check_success_only_if(run, answered(run, {0xBA, 0xC0}), "the start frame got no answer");
  check_success_only_if(run, ota_end_accepted(run), "the end answer did not carry 0x55 at byte 4");
  return 0;
}
