#include "store/zip_pack.h"

#include "store/dialogs.h"
#include "store/load_store.h"
#include "store/posting.h"
#include "store/texts.h"
#include "unitys/utf8_path.h"
#include "upgrade/firmware.h"

#include <zip.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

namespace store {

namespace {

namespace fs = std::filesystem;

// Unix permission bits of every entry: a regular file, rwxr-xr-x.
constexpr std::uint32_t kEntryMode = 0100755;
constexpr int kUnixModeShift = 16;  // the Unix mode sits in the high half of the external attributes

// DOS date and time fields.
constexpr int kDosFirstYear = 1980;
constexpr int kDosLastYear = 2107;
constexpr int kDosYearShift = 9;
constexpr int kDosMonthShift = 5;
constexpr int kDosHourShift = 11;
constexpr int kDosMinuteShift = 5;
constexpr int kDosSecondsPerUnit = 2;
constexpr std::uint16_t kDosEarliestDate = (1 << kDosMonthShift) | 1;  // 1980-01-01

// An archive without entries is its end-of-central-directory record alone:
// the signature and eighteen zero bytes (no entries, no directory, no
// comment). libzip removes an archive without entries when it closes it
// instead of writing this record, so it is written here.
constexpr std::array<std::uint8_t, 22> kEmptyArchive = {0x50, 0x4B, 0x05, 0x06};

constexpr const char* kEntryExtension = ".bin";

constexpr const char* kTemporaryPrefix = ".vqzip-";
constexpr const char* kTemporaryExtension = ".tmp";

// A name for the temporary archive in the target's folder (so that renaming it
// stays on one file system) that no other file has. The name is short and owes
// nothing to the target's name: the writer adds a suffix of its own to it, and
// every name the file system takes for the target must remain possible.
fs::path temporary_path_for(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  for (;;) {
    const std::string name =
        kTemporaryPrefix + std::to_string(random()) + "-" + std::to_string(counter++) + kTemporaryExtension;
    fs::path candidate = target.parent_path() / unitys::path_from_utf8(name);
    std::error_code ec;
    if (!fs::exists(candidate, ec)) return candidate;
  }
}

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

upgrade::UpgradeResult write_empty_archive(const fs::path& path) {
  std::FILE* file = unitys::open_file(path, "wb");
  if (!file) return upgrade::UpgradeError(std::generic_category().message(errno));
  const bool written = std::fwrite(kEmptyArchive.data(), 1, kEmptyArchive.size(), file) == kEmptyArchive.size();
  const int write_errno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) return upgrade::UpgradeError(std::generic_category().message(written ? errno : write_errno));
  return {};
}

// Adds one stored entry; the buffer must live until the archive is closed.
upgrade::UpgradeResult add_entry(zip_t* archive, const CutPart& part, DosTime when) {
  const std::string name = part.name + kEntryExtension;
  zip_source_t* source = zip_source_buffer(archive, part.bytes.data(), part.bytes.size(), 0);
  if (!source) return upgrade::UpgradeError(zip_strerror(archive));
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return upgrade::UpgradeError(zip_strerror(archive));
  }
  const auto i = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(archive, i, ZIP_CM_STORE, 0) != 0 ||
      zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, kEntryMode << kUnixModeShift) != 0 ||
      zip_file_set_dostime(archive, i, when.time, when.date, 0) != 0)
    return upgrade::UpgradeError(zip_strerror(archive));
  return {};
}

upgrade::UpgradeResult write_entries(const fs::path& path, const std::vector<CutPart>& parts, DosTime when) {
  int code = 0;
  // libzip takes the name as UTF-8 on every platform (on Windows it converts it
  // to UTF-16 itself).
  zip_t* archive = zip_open(unitys::utf8_of_path(path).c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!archive) return upgrade::UpgradeError(zip_error_text(code));
  for (const CutPart& part : parts) {
    if (part.bytes.empty()) continue;
    upgrade::UpgradeResult added = add_entry(archive, part, when);
    if (!added) {
      zip_discard(archive);
      return added;
    }
  }
  if (zip_close(archive) != 0) {
    upgrade::UpgradeError error(zip_strerror(archive));
    zip_discard(archive);
    return error;
  }
  return {};
}

// The seven slots in archive order, with their names.
std::array<std::pair<const char*, const ui_shell::UiFileCutSlot*>, 7> slots_of(const ui_shell::UiFileCut& record) {
  return {{
      {"usb", &record.usb},
      {"rf", &record.rf},
      {"nordic", &record.nordic},
      {"mled", &record.mled},
      {"oled", &record.oled},
      {"touchscreen", &record.touchscreen},
      {"flash", &record.flash},
  }};
}

}  // namespace

bool target_is_input(const std::string& target, const ui_shell::UiFileCut& record) {
  const fs::path target_path = unitys::path_from_utf8(target);
  for (const auto& [name, slot] : slots_of(record)) {
    if (slot->file.isEmpty()) continue;
    std::error_code ec;
    // The same file however it is spelled (links, "..", another case on
    // Windows); a target that does not exist yet is no input.
    if (fs::equivalent(target_path, unitys::path_from_utf8(slot->file.toStdString()), ec) && !ec) return true;
  }
  return false;
}

upgrade::Result<std::vector<CutPart>> list_firmware_files(const ui_shell::UiFileCut& record) {
  std::vector<CutPart> parts;
  for (const auto& [name, slot] : slots_of(record)) {
    auto bytes = upgrade::method::load_cut_firmware(slot->file.toStdString(), slot->offset.toStdString());
    if (!bytes) return bytes.error();
    parts.push_back(CutPart{name, std::move(bytes.value())});
  }
  return parts;
}

DosTime dos_time_utc(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
#ifdef _WIN32
  const bool ok = gmtime_s(&tm, &t) == 0;
#else
  const bool ok = gmtime_r(&t, &tm) != nullptr;
#endif
  const int year = tm.tm_year + 1900;
  if (!ok || year < kDosFirstYear || year > kDosLastYear) return DosTime{0, kDosEarliestDate};
  DosTime d;
  d.time = static_cast<std::uint16_t>((tm.tm_hour << kDosHourShift) | (tm.tm_min << kDosMinuteShift) |
                                      (tm.tm_sec / kDosSecondsPerUnit));
  d.date = static_cast<std::uint16_t>(((year - kDosFirstYear) << kDosYearShift) | ((tm.tm_mon + 1) << kDosMonthShift) |
                                      tm.tm_mday);
  return d;
}

upgrade::UpgradeResult write_zip(const std::string& target, const std::vector<CutPart>& parts,
                                 std::chrono::system_clock::time_point when) {
  const fs::path target_path = unitys::path_from_utf8(target);
  const fs::path temporary = temporary_path_for(target_path);
  bool any_entry = false;
  for (const CutPart& part : parts) {
    std::printf("name:%s len:%zu\n", part.name.c_str(), part.bytes.size());
    any_entry = any_entry || !part.bytes.empty();
  }
  std::fflush(stdout);

  upgrade::UpgradeResult written =
      any_entry ? write_entries(temporary, parts, dos_time_utc(when)) : write_empty_archive(temporary);
  if (written) {
    std::error_code ec;
    fs::rename(temporary, target_path, ec);
    if (ec) written = upgrade::UpgradeError(ec.message());
  }
  if (!written) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  }
  return written;
}

runtime::Task<void> create_file_zip_task(ui_shell::MainWindowWeak window, std::string name,
                                         ui_shell::UiFileCut record) {
  load_store::BusyMark busy(window, busy::kCreateFileZip);
  const std::optional<std::string> target = co_await dialogs::ask_zip_path(window, name);
  if (!target) co_return;
  if (target_is_input(*target, record)) {
    ::load_store::set_load_text(window, texts::kZipTargetIsInput);
    co_return;
  }
  auto parts = list_firmware_files(record);
  if (!parts) {
    ::load_store::set_load_text(window, parts.error().text());
    co_return;
  }
  const upgrade::UpgradeResult written = write_zip(*target, parts.value(), std::chrono::system_clock::now());
  ::load_store::set_load_text(window, written ? texts::kZipSavedPrefix + *target : written.error().text());
}

}  // namespace store
