// BK100: the boot-device entry, then boot start, download, the packets of the
// data from 0x8080 and the length check; success needs 0x01 at byte 1 of the
// length-check answer.
#include "protocol.h"

#include "upgrade/method/bk100.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto run = run_routine(in, upgrade::method::bk100::upgrade_device, upgrade::method::UpgradeMethod::BK100,
                               shape(0x8080));
  check_success_only_if(run, last_answer(run.transcript, {0x83}, [](const Bytes& a) { return a[1] == 0x01; }),
                        "the length check was not answered with 0x01 at byte 1");
  return 0;
}
