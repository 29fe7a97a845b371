// Memory a firmware file cannot get: the reader, the file choice, a single
// upgrade and a file-cut slot end with the system's out-of-memory text, and no
// exception leaves a handler or a task. A file above the bound is refused
// before memory for it is asked for.
//
// This program replaces the global allocator with one that can be told to
// refuse large requests (also under the address sanitizer, whose own allocator
// ends the program instead of throwing), so it runs on its own.
#include "hid_emu/models/boot_family.h"
#include "store/texts.h"
#include "store_fixture.h"
#include "support/test_support.h"
#include "unitys/get_file_info.h"
#include "upgrade/firmware.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>

namespace {

// Requests of at least this many bytes fail.
std::atomic<std::size_t> g_refuse_from{SIZE_MAX};

void* allocate(std::size_t size) noexcept {
  if (size >= g_refuse_from.load(std::memory_order_relaxed)) return nullptr;
  return std::malloc(size ? size : 1);
}

void* allocate_or_throw(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using hid_emu::models::boot_family::BootLoaderDevice;
using store_test::StoreWorld;
using upgrade::method::UpgradeMethod;

constexpr const char* kPath = "/emu/tasks/memory";
constexpr std::size_t kFileSize = 0x100000;
// Far below the file's size and far above anything else the code paths ask for.
constexpr std::size_t kRefuseFrom = kFileSize / 2;
const std::string kNoMemoryText = "Cannot allocate memory (os error 12)";

// Requests of at least `bytes` fail while the object lives.
class RefuseAllocations {
 public:
  explicit RefuseAllocations(std::size_t bytes) { g_refuse_from = bytes; }
  ~RefuseAllocations() { g_refuse_from = SIZE_MAX; }
  RefuseAllocations(const RefuseAllocations&) = delete;
  RefuseAllocations& operator=(const RefuseAllocations&) = delete;
};

class AllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    store_test::reset_world();
    raw = store_test::write_file("memory.bin", hid_emu::Bytes(kFileSize, 0x5A));
    const std::string group = "5A, ";
    std::string text;
    for (std::size_t i = 0; i < kFileSize / group.size(); ++i) text += group;
    dat = store_test::write_file("memory.dat", hid_emu::Bytes(text.begin(), text.end()));
  }
  void TearDown() override { store_test::reset_world(); }

  std::string raw;
  std::string dat;
};

TEST_F(AllocationFailure, TheReaderGivesTheSystemText) {
  for (const std::string& path : {raw, dat}) {
    SCOPED_TRACE(path);
    RefuseAllocations refuse(kRefuseFrom);
    auto loaded = upgrade::method::load_firmware_file(path);
    auto cut = upgrade::method::load_cut_firmware(path, "0");
    const std::string info = unitys::get_file_info(static_cast<std::uint8_t>(UpgradeMethod::PAN101), path);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().text(), kNoMemoryText);
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().text(), kNoMemoryText);
    EXPECT_EQ(info, "");
  }
}

// A file above the bound gets the size text: no memory was asked for its bytes.
TEST_F(AllocationFailure, AFileAboveTheBoundIsNotRead) {
  const std::string bin = store_test::scratch_dir() + "/above-bound.bin";
  test_support::make_sparse_file(bin, upgrade::method::kMaxFirmwareFileSize + 1);
  const std::string dat_file = store_test::scratch_dir() + "/above-bound.dat";
  test_support::make_sparse_file(dat_file, upgrade::method::kMaxFirmwareTextSize + 1);
  for (const std::string& path : {bin, dat_file}) {
    SCOPED_TRACE(path);
    RefuseAllocations refuse(kRefuseFrom);
    auto loaded = upgrade::method::load_firmware_file(path);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().text(), "升级文件大小错误(Firmware file size is wrong)");
  }
}

TEST_F(AllocationFailure, NoExceptionLeavesAHandlerOrATask) {
  for (const std::string& path : {raw, dat}) {
    SCOPED_TRACE(path);
    store_test::reset_world();
    StoreWorld w;
    store_test::StdoutCapture capture;
    RefuseAllocations refuse(kRefuseFrom);

    // File choice: the path is taken with empty information, as for any file
    // that cannot be read.
    store_test::answer_open_dialog(QString::fromStdString(path));
    w.device().on_file_select("PAN101");
    ASSERT_TRUE(w.wait_busy_cycle());
    EXPECT_EQ(w.device().upgrade_control().path.toStdString(), path);
    EXPECT_EQ(w.device().upgrade_control().info, "");

    // Single upgrade: the handler runs on the UI thread and shows the text.
    auto boot = std::make_shared<BootLoaderDevice>(kPath);
    hid_emu::plug(boot);
    store_test::list_device(*boot, UpgradeMethod::KPX, device_manage::kModeBoot);
    ui_shell::UiDUpgrade request;
    request.path = QString::fromStdString(path);
    request.method = "KPX";
    request.delay = 5;
    EXPECT_NO_THROW(w.device().on_loop_upgrade(store_test::row_for(kPath, ui_shell::UiDKind::Boot), request));
    ASSERT_TRUE(w.wait_upgrade_end());
    EXPECT_EQ(w.load_texts(), std::vector<QString>{QString::fromStdString(kNoMemoryText)});
    EXPECT_EQ(boot->start_frames(), 0);

    // File-cut slot: the text is shown and nothing is written.
    const std::string target = store_test::scratch_dir() + "/memory.zip";
    store_test::answer_save_dialog(QString::fromStdString(target));
    ui_shell::UiFileCut record;
    record.usb = ui_shell::UiFileCutSlot{QString::fromStdString(path), "0"};
    w.load().set_load_text("");
    w.file().on_create_file_zip("dev", record);
    ASSERT_TRUE(w.wait_until([&] { return w.load().load_list().isEmpty() && !w.load().load_text().isEmpty(); }));
    EXPECT_EQ(w.load().load_text().toStdString(), kNoMemoryText);
    EXPECT_FALSE(fs::exists(target));
    (void)capture.take();
  }
}

}  // namespace
