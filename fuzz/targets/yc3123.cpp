// YC3123: the boot-device entry, then its own start and end frames around the
// data from 0x10000; success needs an answered start frame and an end answer
// with BA at byte 0 and 0x55 at byte 2.
#include "protocol.h"

#include "upgrade/method/yc3123.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto run = run_routine(in, upgrade::method::yc3123::upgrade_device, upgrade::method::UpgradeMethod::YC3123,
                               shape(0x10000));
  check_success_only_if(run, answered(run, {0xBA, 0xC0}), "the start frame got no answer");
  check_success_only_if(run, last_answer(run.transcript, {0xBA, 0xC2}, [](const Bytes& a) {
                          return a[0] == 0xBA && a[2] == 0x55;
                        }),
                        "the end answer was not BA .. 55");
  return 0;
}
