// KPX24: the boot-device entry, then the OTA transfer from 0x10000. Only the
// presence of a start answer is judged; the end answer is never judged.
#include "protocol.h"

#include "upgrade/method/kpx24.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto run = run_routine(in, upgrade::method::kpx24::upgrade_device, upgrade::method::UpgradeMethod::KPX24,
                               shape(0x10000));
  check_success_only_if(run, answered(run, {0xBA, 0xC0}), "the start frame got no answer");
  return 0;
}
