// The version query of a device's parts: the device's own method picks the
// first command, the query list the further ones. The query never fails; a part
// that did not answer, or whose answer does not echo the command where the
// method checks the echo, must read as 0.
#include "harness.h"

#include "dev_cmd/version_query.h"

#include <string>
#include <vector>

namespace {

using upgrade::method::UpgradeMethod;

runtime::Task<std::string> query(std::vector<UpgradeMethod> methods, device_manage::OpenDev& device) {
  std::string text = co_await dev_cmd::query_device_info(std::move(methods), device);
  co_return text;
}

// The methods whose first answer is taken without an echo check.
bool unchecked_echo(UpgradeMethod m) {
  return m == UpgradeMethod::DANGLE1K || m == UpgradeMethod::NORDICDANGLE || m == UpgradeMethod::YC3123 ||
         m == UpgradeMethod::PAN101 || m == UpgradeMethod::PAN108;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  FuzzInput in(data, size);
  const auto own = static_cast<UpgradeMethod>(in.u8() % upgrade::method::kMethodCount);
  std::vector<UpgradeMethod> methods(in.u8() % 5);
  for (auto& m : methods) m = static_cast<UpgradeMethod>(in.u8() % upgrade::method::kMethodCount);
  World w = make_world(in, own, 64);
  const std::string text = run_task(query(methods, w.entry));
  const auto transcript = w.script->transcript();

  check(text.starts_with("Version: USBV"), "the version text does not begin with \"Version: USBV\": " + text);
  const auto& usb = w.entry.dev.versions[device_manage::kVersionUsb];
  check(usb.has_value(), "the USB version is not present after a query");
  // The first exchange is the USB query.
  const Exchange* first_get = nullptr;
  for (const auto& e : transcript)
    if (e.kind == Exchange::Kind::Get) {
      first_get = &e;
      break;
    }
  const bool first_send_ok = !transcript.empty() && transcript.front().ok;
  if (!first_send_ok || !first_get || !first_get->answer)
    check(*usb == 0, "the USB part did not answer but its version is not 0");
  else if (!unchecked_echo(own) && (*first_get->answer)[0] != first_get->frame[0])
    check(*usb == 0, "the USB answer does not echo its command but its version is not 0");
  return 0;
}
