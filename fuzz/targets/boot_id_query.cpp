// The boot-id query (BA FF). It never fails: the text is empty without an
// answer and for the families without a boot id, else it begins with "BOOT-ID:".
#include "harness.h"

#include "dev_cmd/pair_query.h"

#include <string>

namespace {

using upgrade::method::UpgradeMethod;

runtime::Task<std::string> query(const device_manage::OpenDev& device) {
  std::string text = co_await dev_cmd::query_boot_id(device);
  co_return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto method = static_cast<UpgradeMethod>(in.u8() % upgrade::method::kMethodCount);
  World w = make_world(in, method, 16);
  const std::string text = run_task(query(w.entry));
  const auto transcript = w.script->transcript();

  bool answered = false;
  for (const auto& e : transcript)
    if (e.kind == Exchange::Kind::Get && e.answer) answered = true;
  const bool has_id =
      method == UpgradeMethod::YC3123 || method == UpgradeMethod::PAN101 || method == UpgradeMethod::PAN108;
  if (!answered || !has_id) check(text.empty(), "no boot id was to be shown but the text is " + text);
  else check(text.starts_with("BOOT-ID:") && text.find("; Version:V") != std::string::npos,
             "the boot-id text is malformed: " + text);
  return 0;
}
