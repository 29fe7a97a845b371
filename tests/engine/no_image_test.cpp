// A build without the built-in image: the methods that would take it get the
// text that says so; the others keep their own errors.
#include "upgrade/firmware.h"

#include <gtest/gtest.h>

namespace {

using upgrade::method::UpgradeMethod;

TEST(DefaultFirmwareWithoutImage, MethodsThatTakeTheImageSayTheBuildHasNone) {
  for (UpgradeMethod m : {UpgradeMethod::KPX, UpgradeMethod::MOUSE, UpgradeMethod::MOUSE8K,
                          UpgradeMethod::NORDICDANGLE, UpgradeMethod::PAN108, UpgradeMethod::YC3123DANGLE}) {
    auto r = upgrade::method::default_firmware(m);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "此版本未内置固件(This build has no built-in firmware)");
  }
  EXPECT_EQ(upgrade::method::default_firmware(UpgradeMethod::OLED).error().text(),
            "当前OLED升级文件为空(The current OLED upgrade file is empty)");
  EXPECT_EQ(upgrade::method::default_firmware(UpgradeMethod::Unknow).error().text(),
            "无法找到当前设备的升级通道(Unable to find the upgrade channel for the current device)");
}

}  // namespace
