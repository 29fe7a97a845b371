// DANGLE4K and DANGLE4KRF: the USB path (boot-device entry, data from 0x5000, files up to
// 0x25800 bytes) or the RF path (status F7 polled until the 2.4 GHz side shows
// its boot loader, data from 0x10000, files of 0x25800 bytes or more). Both
// need 0x55 at byte 4 of the end answer and an answered start frame; the RF
// path also needs a status answer showing the boot loader and, after the
// transfer, one showing the normal firmware.
#include "protocol.h"

#include "upgrade/method/dangle4k.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzz;
  using upgrade::method::UpgradeMethod;
  namespace method = upgrade::method::dangle4k;
  FuzzInput in(data, size);
  const bool rf = in.flag();
  const auto run = rf ? run_routine(in, method::upgrade_device_rf, UpgradeMethod::DANGLE4KRF, shape(0x10000, 300, 0x25800))
                      : run_routine(in, method::upgrade_device, UpgradeMethod::DANGLE4K, shape(0x5000, 300, 0x5000, 0x25800));
  check_success_only_if(run, answered(run, {0xBA, 0xC0}), "the start frame got no answer");
  check_success_only_if(run, ota_end_accepted(run), "the end answer did not carry 0x55 at byte 4");
  if (rf) {
    check_success_only_if(run, rf_boot_seen(run), "no status answer showed the boot loader");
    check_success_only_if(run, rf_normal_last(run), "no status answer showed the normal firmware after the transfer");
  }
  return 0;
}
