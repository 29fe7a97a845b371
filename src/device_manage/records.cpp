/*
 * Builds device records from hidapi enumeration data and compares them by their raw path bytes
 * together with the enumeration fields. UsbDev keeps the path twice. One copy is a UTF-8 string
 * used for display and for matching UI rows. The other holds the exact library bytes with their
 * NUL, for hid_open_path.
 */
#include "device_manage/records.h"

#include <QString>

#include <cstring>
#include <string_view>

namespace device_manage {

UsbDev UsbDev::from_info(const hid_device_info& info, std::uint8_t mode, std::string info_text,
                         std::uint8_t dongle_common, const std::string& method_text) {
  UsbDev d;
  // A null path is taken as empty, which leaves c_path holding a single NUL.
  const char* p = info.path ? info.path : "";
  const std::size_t n = std::strlen(p);
  // Byte sequences that are not UTF-8 become U+FFFD.
  d.path = QString::fromUtf8(p, static_cast<qsizetype>(n)).toStdString();
  // The n + 1 copies the terminating NUL as well, so c_path.data() can be passed to hid_open_path
  // as it is.
  d.c_path.assign(p, p + n + 1);
  d.vid = info.vendor_id;
  d.pid = info.product_id;
  d.usage = info.usage;
  d.usage_page = info.usage_page;
  d.interface_number = info.interface_number;
  d.mode = mode;
  d.dongle_common = dongle_common;
  d.info = std::move(info_text);
  d.method = upgrade::method::parse_method_name(method_text);
  return d;
}

namespace {

// The path bytes as the library gave them: c_path keeps them, while path may
// have had invalid UTF-8 replaced.
std::string_view raw_path(const UsbDev& d) {
  // A record with an empty c_path falls back to path; otherwise the view ends at c_path's first
  // NUL.
  return d.c_path.empty() ? std::string_view(d.path) : std::string_view(d.c_path.data());
}

}  // namespace

InterfaceIdentity identity_of(const UsbDev& dev) {
  return InterfaceIdentity{std::string(raw_path(dev)), dev.vid, dev.pid, dev.interface_number, dev.usage_page,
                           dev.usage};
}

bool same_interface(const UsbDev& a, const UsbDev& b) {
  return a.vid == b.vid && a.pid == b.pid && a.interface_number == b.interface_number &&
         a.usage_page == b.usage_page && a.usage == b.usage && raw_path(a) == raw_path(b);
}

bool same_path(const UsbDev& a, const UsbDev& b) { return raw_path(a) == raw_path(b); }

std::string hid_error_text(hid_device* dev) {
  const wchar_t* w = hid_error(dev);
  // No error text gives an empty string; otherwise the wide text is converted to UTF-8 through
  // QString.
  if (!w) return {};
  return QString::fromWCharArray(w).toStdString();
}

}  // namespace device_manage
