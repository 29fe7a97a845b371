// The pairing-address query. It never fails: without an answer (or for a boot
// device, or a family without the query) the text is the read error; for the
// families whose answer echoes FA at byte 0, an answer without the echo is
// also the read error.
#include "harness.h"

#include "dev_cmd/pair_query.h"

#include <string>

namespace {

using upgrade::method::UpgradeMethod;

runtime::Task<std::string> query(const device_manage::OpenDev& device) {
  std::string text = co_await dev_cmd::query_pair_address(device);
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

  const std::string read_error = "Address:Read Error!!!";
  check(text.starts_with("Address:"), "the pairing text does not begin with \"Address:\": " + text);
  std::optional<Bytes> answer;
  for (const auto& e : transcript)
    if (e.kind == Exchange::Kind::Get) answer = e.answer;
  if (!answer) check(text == read_error, "no answer came but the pairing text is " + text);
  if (w.boot_show == BootShow::AlreadyBoot)
    check(text == read_error && transcript.empty(), "a boot device was asked for its pairing address");
  if ((method == UpgradeMethod::YC3123 || method == UpgradeMethod::PAN108) && answer && (*answer)[0] != 0xFA)
    check(text == read_error, "an answer without the FA echo gave the pairing text " + text);
  return 0;
}
