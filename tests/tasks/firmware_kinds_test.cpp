// Firmware paths of every kind through the three callbacks that read firmware:
// the file choice (on_file_select), a single upgrade (on_loop_upgrade) and a
// file-cut slot (on_create_file_zip). Only regular files within the largest
// file a family can send are read; a pipe or a folder fails at once with the
// system's text, and nothing waits on it.
#include "hid_emu/models/boot_family.h"
#include "runtime/runtime.h"
#include "store/texts.h"
#include "store_fixture.h"
#include "support/test_support.h"
#include "upgrade/firmware.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using hid_emu::models::boot_family::BootLoaderDevice;
using store_test::StoreWorld;
using upgrade::method::kMaxFirmwareFileSize;
using upgrade::method::UpgradeMethod;

constexpr const char* kPath = "/emu/tasks/kinds";
constexpr std::size_t kKpxOffset = 0x10000;
constexpr std::size_t kPan101ModelAt = 0x8000;
const std::string kModel = "PAN101-MODEL";

// A KPX file that also carries a PAN101 model text.
hid_emu::Bytes firmware_bytes() {
  hid_emu::Bytes bytes(kKpxOffset + 0x1234);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  std::copy(kModel.begin(), kModel.end(), bytes.begin() + kPan101ModelAt);
  return bytes;
}

class FirmwareKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    store_test::reset_world();
    dir = store_test::scratch_dir() + "/kinds";
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { store_test::reset_world(); }

  std::string dir;
};

TEST_F(FirmwareKinds, OnlyRegularFilesWithinTheBoundAreRead) {
  const std::string size_text = "升级文件大小错误(Firmware file size is wrong)";
  const std::string not_regular = "Invalid argument (os error 22)";
  const std::string folder_text = "Is a directory (os error 21)";

  const std::string file = store_test::write_file("kinds-firmware.bin", firmware_bytes());
  test_support::NamedPipe pipe(dir + "/pipe.bin");
  const std::string folder = dir + "/folder.bin";
  fs::create_directories(folder);
  fs::create_symlink(file, dir + "/file-link.bin");
  fs::create_symlink(pipe.path(), dir + "/pipe-link.bin");
  const std::string at_bound = dir + "/at-bound.bin";
  test_support::make_sparse_file(at_bound, kMaxFirmwareFileSize);
  const std::string above_bound = dir + "/above-bound.bin";
  test_support::make_sparse_file(above_bound, kMaxFirmwareFileSize + 1);

  struct Case {
    const char* name;
    std::string path;
    QString info;                             // file choice: the PAN101 information
    const char* method;                       // single upgrade
    std::optional<std::string> upgrade_text;  // none: the upgrade succeeds
    std::optional<std::string> packing_text;  // file-cut slot; none: the archive is saved
  };
  const QString model_info = QString::fromUtf8("File型号:") + QString::fromStdString(kModel);
  const Case cases[] = {
      {"regular file", file, model_info, "KPX", std::nullopt, std::nullopt},
      {"link to a regular file", dir + "/file-link.bin", model_info, "KPX", std::nullopt, std::nullopt},
      {"pipe", pipe.path(), "", "KPX", not_regular, not_regular},
      {"link to a pipe", dir + "/pipe-link.bin", "", "KPX", not_regular, not_regular},
      {"folder", folder, "", "KPX", folder_text, folder_text},
      {"file one byte above the bound", above_bound, "", "KPX", size_text, size_text},
      // Read, and handed to a family whose own limit is lower.
      {"file at the bound", at_bound, QString::fromUtf8("File型号:") + QString(12, QChar(0)), "YC3016A",
       "升级文件过大(Firmware file is too large)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_test::reset_world();
    StoreWorld w;
    store_test::StdoutCapture capture;

    // File choice: the path is taken; the information is empty when the file cannot be read.
    store_test::answer_open_dialog(QString::fromStdString(c.path));
    w.device().on_file_select("PAN101");
    ASSERT_TRUE(w.wait_busy_cycle());
    EXPECT_EQ(w.device().upgrade_control().path.toStdString(), c.path);
    EXPECT_EQ(w.device().upgrade_control().info, c.info);

    // Single upgrade: a file that cannot be read shows its text; no frame is sent.
    auto boot = std::make_shared<BootLoaderDevice>(kPath);
    hid_emu::plug(boot);
    store_test::list_device(*boot, UpgradeMethod::KPX, device_manage::kModeBoot);
    const auto row = store_test::row_for(kPath, ui_shell::UiDKind::Boot);
    ui_shell::UiDUpgrade request;
    request.path = QString::fromStdString(c.path);
    request.method = c.method;
    request.delay = 5;
    request.endless = false;
    w.device().on_loop_upgrade(row, request);
    ASSERT_TRUE(w.wait_upgrade_end());
    if (c.upgrade_text) {
      EXPECT_EQ(w.load_texts(), std::vector<QString>{QString::fromStdString(*c.upgrade_text)});
      EXPECT_EQ(boot->start_frames(), 0);
    } else {
      EXPECT_TRUE(w.load_texts().empty());
      const auto bytes = firmware_bytes();
      EXPECT_EQ(boot->image(), hid_emu::Bytes(bytes.begin() + kKpxOffset, bytes.end()));
    }
    EXPECT_FALSE(w.gate().busy());

    // File-cut slot: the first slot's error is shown and nothing is written.
    const std::string target = dir + "/out.zip";
    fs::remove(target);
    store_test::answer_save_dialog(QString::fromStdString(target));
    ui_shell::UiFileCut record;
    record.usb = ui_shell::UiFileCutSlot{QString::fromStdString(c.path), "0"};
    w.load().set_load_text("");
    w.file().on_create_file_zip("dev", record);
    ASSERT_TRUE(w.wait_until([&] { return w.load().load_list().isEmpty() && !w.load().load_text().isEmpty(); }));
    const std::string shown = w.load().load_text().toStdString();
    if (c.packing_text) {
      EXPECT_EQ(shown, *c.packing_text);
      EXPECT_FALSE(fs::exists(target));
    } else {
      EXPECT_EQ(shown, std::string(store::texts::kZipSavedPrefix) + target);
      EXPECT_TRUE(fs::exists(target));
    }
    (void)capture.take();
  }
  EXPECT_FALSE(pipe.released()) << "a reader waited on the pipe";
}

}  // namespace
