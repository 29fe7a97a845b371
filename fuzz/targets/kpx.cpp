// KPX: the boot-device entry, then the OTA transfer from 0x10000; success needs
// an answered start frame and an end answer AB .. .. .. 55.
#include "protocol.h"

#include "upgrade/method/kpx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto run = run_routine(in, upgrade::method::kpx::upgrade_device, upgrade::method::UpgradeMethod::KPX,
                               shape(0x10000));
  check_success_only_if(run, answered(run, {0xBA, 0xC0}), "the start frame got no answer");
  check_success_only_if(run, last_answer(run.transcript, {0xBA, 0xC2}, [](const Bytes& a) {
                          return a[0] == 0xAB && a[4] == 0x55;
                        }),
                        "the end answer was not AB .. .. .. 55");
  return 0;
}
