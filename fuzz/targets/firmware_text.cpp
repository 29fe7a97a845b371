// Firmware sources: hexadecimal firmware text, cut positions and the file
// information read from a firmware file. The first byte picks the part:
//   0: decode_hex_text of the rest (any bytes); the result never has more
//      bytes than groups of four (plus a last short group);
//   1: well-formed text written from the rest (each byte as two digits of
//      either case and two separators that are not digits or "+") must decode
//      to exactly those bytes, with and without a byte-order mark;
//   2: a cut position (the rest as text) is accepted exactly when it is an
//      optional "+" and hexadecimal digits of a value up to FFFFFFFF, and then
//      means that value; a cut of a file holds the file's bytes from there;
//   3: a ".dat" file with the rest as content loads as its decoded text, or is
//      refused as not UTF-8; ASCII content is never refused;
//   4: the file information of a file: a zero-filled head of a chosen length
//      and the rest; the text is empty, "文件大小错误" or begins with "File型号:".
#include "harness.h"
#include "temp_file.h"

#include "unitys/get_file_info.h"
#include "upgrade/firmware.h"
#include "upgrade/method/methods.h"

#include <string>
#include <string_view>

namespace {

using fuzz::check;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void decode_any(std::string_view text) {
  const auto bytes = upgrade::method::decode_hex_text(text);
  check(bytes.size() <= text.size() / 4 + 1, "more bytes decoded than the text has groups");
}

void decode_well_formed(fuzz::FuzzInput& in) {
  static constexpr char kDigits[] = "0123456789abcdef0123456789ABCDEF";
  static constexpr char kSeparators[] = ", \r\n\t;:-x";
  const bool bom = in.flag();
  upgrade::FirmwareBytes expected;
  std::string text = bom ? "\xEF\xBB\xBF" : "";
  while (!in.empty()) {
    const std::uint8_t b = in.u8();
    const std::uint8_t style = in.u8();
    const int upper = (style & 1) ? 16 : 0;
    text += kDigits[(b >> 4) + upper];
    text += kDigits[(b & 0xF) + upper];
    text += kSeparators[(style >> 1) % (sizeof kSeparators - 1)];
    text += kSeparators[(style >> 4) % (sizeof kSeparators - 1)];
    expected.push_back(b);
  }
  check(upgrade::method::decode_hex_text(text) == expected, "well-formed hexadecimal text did not decode to its bytes");
}

void cut(fuzz::FuzzInput& in) {
  const std::uint8_t file_size = in.u8();
  const std::string text = in.rest_text();
  const auto parsed = upgrade::method::parse_cut_offset(text);

  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  bool valid = !digits.empty();
  std::uint64_t value = 0;
  for (char c : digits) {
    const int d = hex_digit(c);
    if (d < 0 || value > 0xFFFFFFFFu) {
      valid = false;
      break;
    }
    value = value * 16 + static_cast<std::uint64_t>(d);
  }
  valid = valid && value <= 0xFFFFFFFFu;
  check(parsed.ok() == valid, "the cut position \"" + text + "\" was " + (parsed.ok() ? "accepted" : "refused"));
  if (parsed.ok()) check(parsed.value() == value, "the cut position \"" + text + "\" read as another value");

  upgrade::FirmwareBytes file(file_size);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7);
  const fuzz::TempFile temp("cut.bin", file);
  const auto cut = upgrade::method::load_cut_firmware(temp.path(), text);
  if (!valid) {
    check(!cut.ok(), "a cut at an invalid position gave bytes");
  } else if (value > file.size()) {
    check(!cut.ok(), "a cut past the end of the file gave bytes");
  } else {
    check(cut.ok() && cut.value() == upgrade::FirmwareBytes(file.begin() + static_cast<std::ptrdiff_t>(value), file.end()),
          "a cut did not give the file's bytes from its position on");
  }
}

void load_dat(fuzz::FuzzInput& in) {
  const auto content = in.rest();
  const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
  const fuzz::TempFile temp("firmware.dat", content);
  const auto loaded = upgrade::method::load_firmware_file(temp.path());
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (loaded.ok()) {
    check(loaded.value() == upgrade::method::decode_hex_text(text), "a .dat file did not load as its decoded text");
  } else {
    check(!ascii, "an ASCII .dat file was refused: " + loaded.error().text());
    check(loaded.error().text() == "stream did not contain valid UTF-8", "a .dat file was refused with another text");
  }
}

void file_info(fuzz::FuzzInput& in) {
  constexpr std::uint8_t kMethods[] = {16, 20, 21, 0};  // YC3123, PAN101, PAN108 and one without a model field
  const std::uint8_t method = kMethods[in.u8() % 4];
  // Heads that reach every model field: up to 0x302C0 + 12 and a little more.
  const std::size_t head = static_cast<std::size_t>(in.u16()) * 4 % 0x30400;
  const auto rest = in.rest();
  upgrade::FirmwareBytes file(head, 0);
  file.insert(file.end(), rest.begin(), rest.end());
  const fuzz::TempFile temp("info.bin", file);
  const std::string text = unitys::get_file_info(method, temp.path());
  check(text.empty() || text == "文件大小错误" || text.starts_with("File型号:"), "unexpected file information: " + text);
  if (method == 0) check(text.empty(), "a method without a model field showed file information");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  switch (in.u8() % 5) {
    case 0: {
      const auto rest = in.rest();
      decode_any(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
      break;
    }
    case 1: decode_well_formed(in); break;
    case 2: cut(in); break;
    case 3: load_dat(in); break;
    default: file_info(in); break;
  }
  return 0;
}
