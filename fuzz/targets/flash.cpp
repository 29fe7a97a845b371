// FLASH: a start command (B2) and self-describing packets (32), no boot loader.
// The start answer is judged only when there is one: a run with an answer other
// than B2 01 must not succeed; a missing answer is not judged.
#include "protocol.h"

#include "upgrade/method/flash.h"

namespace {

const fuzz::Outcomes kOutcomes{"flash", {"start", "data", "success"}};

std::string outcome(const fuzz::RoutineRun& run) {
  if (run.result.ok()) return "success";
  const std::string t = fuzz::failure_text(run);
  if (t == "0xB2 Failed") return "start";
  if (t == fuzz::text::kSendData) return "data";
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto run = run_routine(in, upgrade::method::flash::upgrade_device, upgrade::method::UpgradeMethod::FLASH,
                               shape(0));
  const bool refused = any_answer(run.transcript, {0xB2}, [](const Bytes& a) { return a[0] != 0xB2 || a[1] != 0x01; });
  check_success_only_if(run, !refused, "the start answer was not B2 01");
  check_success_only_if(run, accepted_by(run, kDeviceIndex, {0xB2}), "the device did not take the start command");
  record_outcome(kOutcomes, outcome(run), sent_to(run, kDeviceIndex, {0x32}));
  return 0;
}
