// PAN101: the boot-device entry with the BA FF handshake, then the OTA transfer
// of the data from 0x8000 (zero-padded); success needs the handshake answer,
// a start frame taken and answered and 0x55 at byte 4 of the end answer, all
// from the boot loader the run wrote to.
#include "protocol.h"

#include "upgrade/method/pan101.h"

namespace {

const fuzz::Outcomes kOutcomes{"pan101",
                               {"file_too_short", "enter_boot", "handshake", "start", "data", "end", "success"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto run = run_routine(in, upgrade::method::pan101::upgrade_device, upgrade::method::UpgradeMethod::PAN101,
                               shape(0x8000, 2100));
  check_success_only_if(run, boot_loader_confirmed(run), "the boot loader never answered AB FF");
  check_ota_success(run, run.loader, byte4_55, "0x55 at byte 4");
  record_outcome(kOutcomes, ota_outcome(run, run.loader, text::kStartFailed), ota_transfer_reached(run, run.loader));
  return 0;
}
