// The id probe of an opened interface: up to four tries of the id command.
// Without an answer the id stays 0; boot mode follows from an id of all ones.
#include "harness.h"

#include "device_manage/open_dev.h"

namespace {

runtime::Task<void> probe(device_manage::OpenDev& entry) { co_await device_manage::read_device_id(entry); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  World w = make_world(in, upgrade::method::UpgradeMethod::Unknow, 16);
  const std::uint8_t mode_before = w.entry.dev.mode;
  run_task(probe(w.entry));
  const auto transcript = w.script->transcript();

  std::size_t sends = 0;
  bool answered = false;
  for (const auto& e : transcript) {
    if (e.kind == Exchange::Kind::Send) ++sends;
    if (e.kind == Exchange::Kind::Get && e.answer) answered = true;
  }
  check(sends <= 4, "the id command was sent more than four times");
  if (!answered) check(w.entry.dev.dev_id == 0, "no answer came but the device id is not 0");
  if (w.entry.dev.dev_id == 0xFFFFFFFF)
    check(w.entry.dev.mode == device_manage::kModeBoot, "an id of all ones did not mark boot mode");
  else
    check(w.entry.dev.mode == mode_before, "the mode changed without an id of all ones");
  return 0;
}
