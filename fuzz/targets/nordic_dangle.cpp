// NORDICDANGLE: the boot-device entry, then the OTA transfer of the whole file;
// success needs an answered start frame and 0x55 at byte 4 of the end answer.
#include "protocol.h"

#include "upgrade/method/nordic_dangle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto run = run_routine(in, upgrade::method::nordic_dangle::upgrade_device,
                               upgrade::method::UpgradeMethod::NORDICDANGLE, shape(0));
  check_success_only_if(run, answered(run, {0xBA, 0xC0}), "the start frame got no answer");
  check_success_only_if(run, ota_end_accepted(run), "the end answer did not carry 0x55 at byte 4");
  return 0;
}
