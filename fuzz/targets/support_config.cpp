// The support configuration text (the whole input). Any text gives lists or a
// refusal, never a crash; a refusal gives empty lists; text that is not JSON at
// all is refused; accepted text keeps every entry, in order; every hexadecimal
// field reads as the number its text spells (optional "+", 1+ hex digits, at
// most FFFF) or 0; the match list holds the boot entries first. The file
// reader gives the same lists, or empty ones for text that is not UTF-8.
#include "harness.h"
#include "temp_file.h"

#include "usb_detect/support_config.h"

#include <nlohmann/json.hpp>

#include <string>

namespace {

// The reading of a hexadecimal field, written out plainly.
std::uint16_t hex16(const std::string& text) {
  std::size_t i = text.starts_with('+') ? 1 : 0;
  if (i == text.size()) return 0;
  std::uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return 0;
    value = value * 16 + static_cast<std::uint32_t>(d);
    if (value > 0xFFFF) return 0;
  }
  return static_cast<std::uint16_t>(value);
}

void check_dev(const usb_detect::JSONSupportDev& j, const usb_detect::DevFilter& f) {
  using fuzz::check;
  check(f.vid == hex16(j.vid) && f.pid == hex16(j.pid) && f.usage == hex16(j.usage) &&
            f.usage_page == hex16(j.usage_page),
        "a hexadecimal field of a device entry did not read as its text spells");
  check(f.interface_number == j.interface_number && f.method == j.method, "a device entry changed on loading");
  const std::uint8_t dongle = !j.dongle_common ? 2 : *j.dongle_common ? 1 : 0;
  check(f.dongle_common == dongle, "dongle_common did not load as given");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::check;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto read = usb_detect::read_support_config(text);
  const auto lists = usb_detect::parse_support_config(text);

  if (!nlohmann::json::accept(text)) check(!read.records, "text that is not JSON was accepted");
  if (!read.records) {
    check(!read.error.empty(), "a refusal without a message");
    check(lists.support.empty() && lists.boot.empty() && lists.vender.empty(), "a refused text gave entries");
  } else {
    const auto& r = *read.records;
    check(lists.support.size() == r.support.size() && lists.boot.size() == r.boot.size() &&
              lists.vender.size() == r.vender.size(),
          "entries were lost on loading");
    for (std::size_t i = 0; i < r.support.size(); ++i) check_dev(r.support[i], lists.support[i]);
    for (std::size_t i = 0; i < r.boot.size(); ++i) check_dev(r.boot[i], lists.boot[i]);
    for (std::size_t i = 0; i < r.vender.size(); ++i) {
      const auto& j = r.vender[i];
      const auto& f = lists.vender[i];
      check(f.usage == hex16(j.usage) && f.usage_page == hex16(j.usage_page) &&
                f.interface_number == j.interface_number,
            "a vendor entry did not load as written");
    }
    // Whatever JSON reading says about the entry counts.
    const auto json = nlohmann::json::parse(text);
    const auto& support = json.is_array() ? json.at(0) : json.at("support");
    const auto& boot = json.is_array() ? json.at(1) : json.at("boot");
    const auto& vender = json.is_array() ? json.at(2) : json.at("vender");
    check(support.size() == r.support.size() && boot.size() == r.boot.size() && vender.size() == r.vender.size(),
          "the entry counts differ from the JSON text");
  }

  const auto filters = usb_detect::build_device_filter(lists);
  check(filters.size() == lists.boot.size() + lists.support.size(), "the match list lost entries");
  for (std::size_t i = 0; i < filters.size(); ++i)
    check(filters[i] == (i < lists.boot.size() ? lists.boot[i] : lists.support[i - lists.boot.size()]),
          "the match list is not the boot entries followed by the support entries");

  const fuzz::TempFile temp("support_config.json", {data, size});
  const auto from_file = usb_detect::load_support_config_from(temp.path());
  const bool empty = from_file.support.empty() && from_file.boot.empty() && from_file.vender.empty();
  check(empty || (from_file.support == lists.support && from_file.boot == lists.boot &&
                  from_file.vender == lists.vender),
        "the file reader and the text reader disagree");
  return 0;
}
