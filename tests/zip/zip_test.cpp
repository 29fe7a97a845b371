// File-cut ZIP packing through on_create_file_zip: the archives are read back
// with Python's zipfile (check_zip.py): entry order, names, stored method,
// sizes, CRCs, data, permissions and UTC times; the offset texts and their
// errors; and failed runs that leave an existing file as it was and no
// temporary file behind.
#include "store/texts.h"
#include "store/zip_pack.h"
#include "store_fixture.h"
#include "unitys/utf8_path.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <map>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using hid_emu::Bytes;
using store_test::StoreWorld;

// One archive entry as the checker prints it; read_archive fills the fields in declaration order
// from one whitespace-separated line, so each value has to be a single word. The CRCs, mode and
// time stay text and are compared as printed.
struct Entry {
  std::string name;
  int method = -1;
  std::size_t size = 0;
  std::string header_crc;
  std::string data_crc;
  std::string mode;
  std::string date_time;
  std::string sha256;
  int extra = 0;
};

// entries stays -1 when the checker cannot be started, so a test asserting a count fails instead
// of reading an empty list as zero entries.
struct Archive {
  int entries = -1;
  std::string testzip;
  std::vector<Entry> list;
};

Archive read_archive(const std::string& path) {
  // The path goes inside single quotes so folders with spaces or CJK names reach the script as one
  // argument. stderr is merged into the pipe so a Python error shows up in the failure message
  // below.
  const std::string command = std::string(VQ_PYTHON) + " " + VQ_ZIP_CHECK_SCRIPT + " '" + path + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  Archive a;
  if (!pipe) return a;
  std::string out;
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe)) out += buf.data();
  ::pclose(pipe);
  std::istringstream lines(out);
  std::string word;
  int comment = 0;
  // The header is three label/value pairs: the entry count, a comment value that is read and
  // dropped, and the testzip result (the tests expect "OK").
  lines >> word >> a.entries >> word >> comment >> word >> a.testzip;
  // A header that does not parse is reported with the raw output, which is usually the script's
  // error text.
  if (!lines) ADD_FAILURE() << "reader output: " << out;
  for (int i = 0; i < a.entries; ++i) {
    Entry e;
    // Nine fields per entry, in this order.
    lines >> e.name >> e.method >> e.size >> e.header_crc >> e.data_crc >> e.mode >> e.date_time >> e.sha256 >> e.extra;
    a.list.push_back(e);
  }
  return a;
}

std::string sha256(const Bytes& bytes) {
  // Gives lowercase hex, the same text form the tests compare against the checker's sha256 column.
  return QCryptographicHash::hash(
             QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
             QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

Bytes pattern(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  // Byte i is (i * 31 + seed) mod 256; with seed 1, byte 9 is 280 mod 256 = 24. A different seed
  // per slot means a slot packed from the wrong file shows up as a wrong hash.
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return b;
}

// The bytes an entry should hold after cutting at `from`; `from` must not exceed the size.
Bytes tail(const Bytes& b, std::size_t from) { return Bytes(b.begin() + static_cast<long>(from), b.end()); }

// Hexadecimal text of the bytes, four text bytes per byte ("0A, ").
std::string dat_text(const Bytes& b) {
  std::string text;
  char group[8];
  for (auto v : b) {
    // Each group is four characters plus the terminating zero, which fits in the eight-byte
    // buffer; the last byte also gets a trailing ", ", so the decoder has to accept it.
    std::snprintf(group, sizeof group, "%02X, ", v);
    text += group;
  }
  return text;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Read in binary mode so the bytes compare exactly; a missing file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> folder_listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Sorted so comparisons do not depend on directory order; the tests use this to show that no
  // temporary file is left behind.
  std::sort(names.begin(), names.end());
  return names;
}

ui_shell::UiFileCutSlot slot(const std::string& file, const char* offset) {
  // The offset text is passed unchanged; the packer parses it as hexadecimal ("10" cuts 0x10
  // bytes), accepts a leading '+', and rejects "0x", blanks and empty text.
  return ui_shell::UiFileCutSlot{QString::fromStdString(file), QString::fromUtf8(offset)};
}

class ZipPacking : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder, named after the test and emptied first, so listings only ever
    // show that test's files.
    dir = store_test::scratch_dir() + "/zip-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    target = dir + "/out.zip";
  }

  // Packs the record into `target` (as the save dialog answers) and returns the
  // printed lines; the task's busy mark must come and go.
  std::string pack(StoreWorld& w, const ui_shell::UiFileCut& record) {
    // The dialog answer is queued before the call because on_create_file_zip asks for the target
    // during the run.
    store_test::answer_save_dialog(QString::fromStdString(target));
    store_test::StdoutCapture capture;
    w.file().on_create_file_zip("dev", record);
    // The busy cycle is waited for before the capture is taken, so every line printed by the task
    // is included.
    const bool ended = w.wait_busy_cycle();
    std::string out = capture.take();
    EXPECT_TRUE(ended);
    // The busy list shows the task name and then an empty list: the mark was set and later
    // cleared.
    EXPECT_EQ(w.load_lists(), (std::vector<QStringList>{{"on_create_file_zip"}, {}}));
    return out;
  }
  std::string pack(const ui_shell::UiFileCut& record) { return pack(world, record); }

  // The text shown after a successful save is the fixed prefix followed by the full target path.
  std::string saved_text() const { return std::string(store::texts::kZipSavedPrefix) + target; }

  StoreWorld world;
  std::string dir;
  std::string target;
};

TEST_F(ZipPacking, AllSlotsEmptyGiveAnArchiveWithoutEntries) {
  const std::string out = pack(ui_shell::UiFileCut{});
  // Every slot prints a line, even an empty one, always in this order: usb, rf, nordic, mled,
  // oled, touchscreen, flash.
  EXPECT_EQ(out,
            "name:usb len:0\nname:rf len:0\nname:nordic len:0\nname:mled len:0\nname:oled len:0\n"
            "name:touchscreen len:0\nname:flash len:0\n");
  const Archive a = read_archive(target);
  EXPECT_EQ(a.entries, 0);
  // An archive with no entries is still a valid archive.
  EXPECT_EQ(a.testzip, "OK");
  EXPECT_EQ(world.load().load_text().toStdString(), saved_text());
}

TEST_F(ZipPacking, EverySlotInOrderStoredWithItsCut) {
  struct SlotData {
    const char* name;
    Bytes bytes;
    const char* offset;
    std::size_t cut;
  };
  // Sizes are chosen to leave short tails: usb 0x6000 - 0x5000 = 4096 bytes, rf 0x10010 - 0x10000
  // = 16, and oled "+10000" leaves a single byte. nordic and flash are cut at 0 and keep
  // everything.
  const std::vector<SlotData> slot_data = {
      {"usb", pattern(0x6000, 1), "5000", 0x5000},
      {"rf", pattern(0x10010, 2), "10000", 0x10000},
      {"nordic", pattern(300, 3), "0", 0},
      {"mled", pattern(0x10100, 4), "10000", 0x10000},
      {"oled", pattern(0x10001, 5), "+10000", 0x10000},
      {"touchscreen", pattern(0x10200, 6), "10000", 0x10000},
      {"flash", pattern(777, 7), "0", 0},
  };
  std::map<std::string, ui_shell::UiFileCutSlot> chosen;
  for (const auto& s : slot_data)
    chosen[s.name] = slot(store_test::write_file(std::string(s.name) + ".bin", s.bytes), s.offset);
  ui_shell::UiFileCut record;
  record.usb = chosen["usb"];
  record.rf = chosen["rf"];
  record.nordic = chosen["nordic"];
  record.mled = chosen["mled"];
  record.oled = chosen["oled"];
  record.touchscreen = chosen["touchscreen"];
  record.flash = chosen["flash"];

  // before and after bracket the packing, which gives the window for the time check.
  const auto before = std::time(nullptr);
  const std::string out = pack(record);
  const auto after = std::time(nullptr);

  const Archive a = read_archive(target);
  ASSERT_EQ(a.entries, 7);
  EXPECT_EQ(a.testzip, "OK");
  std::string lines;
  // The expected printed lines are built in slot order next to the per-entry checks.
  for (std::size_t i = 0; i < slot_data.size(); ++i) {
    SCOPED_TRACE(slot_data[i].name);
    const Bytes part = tail(slot_data[i].bytes, slot_data[i].cut);
    lines += "name:" + std::string(slot_data[i].name) + " len:" + std::to_string(part.size()) + "\n";
    const Entry& e = a.list[i];
    // The entry name comes from the slot, not from the source file; the .dat test shows this too.
    EXPECT_EQ(e.name, std::string(slot_data[i].name) + ".bin");
    EXPECT_EQ(e.method, 0);  // stored
    EXPECT_EQ(e.size, part.size());
    // The checker recomputes the CRC from the data, so equality means the header CRC is correct.
    EXPECT_EQ(e.header_crc, e.data_crc);
    EXPECT_EQ(e.sha256, sha256(part));
    // A regular file with rwxr-xr-x permissions.
    EXPECT_EQ(e.mode, "100755");
    EXPECT_EQ(e.extra, 0);  // no ZIP64, alignment or time extras
    // The modification time is the UTC time of packing (two-second steps).
    bool near = false;
    // Each second in the window is rounded down to an even second, as the stored time is; the two
    // extra seconds before `before` allow for that rounding.
    for (auto t = before - 2; t <= after; ++t) {
      std::tm tm{};
      gmtime_r(&t, &tm);
      // tm years count from 1900 and months from 0; the fields are unpadded to match the checker's
      // form.
      const std::string expected = std::to_string(tm.tm_year + 1900) + "-" + std::to_string(tm.tm_mon + 1) + "-" +
                                   std::to_string(tm.tm_mday) + "-" + std::to_string(tm.tm_hour) + "-" +
                                   std::to_string(tm.tm_min) + "-" + std::to_string(tm.tm_sec / 2 * 2);
      near = near || expected == e.date_time;
    }
    EXPECT_TRUE(near) << e.date_time;
  }
  EXPECT_EQ(out, lines);
  EXPECT_EQ(world.load().load_text().toStdString(), saved_text());
}

TEST_F(ZipPacking, DatFilesAreDecodedBeforeTheCut) {
  const Bytes decoded = pattern(0x40, 9);
  const std::string dat = dir + "/nordic.dat";
  // 0x40 bytes become 256 characters of text; the cut has to apply to the decoded bytes.
  std::ofstream(dat) << dat_text(decoded);
  ui_shell::UiFileCut record;
  record.nordic = slot(dat, "10");
  const std::string out = pack(record);
  // The offset "10" cuts 0x10 of the 0x40 decoded bytes, leaving 48. Cutting the text instead
  // would give a different length. find is used because the other slots also print lines.
  EXPECT_NE(out.find("name:rf len:0\nname:nordic len:48\n"), std::string::npos) << out;
  const Archive a = read_archive(target);
  ASSERT_EQ(a.entries, 1);
  EXPECT_EQ(a.list[0].name, "nordic.bin");
  EXPECT_EQ(a.list[0].sha256, sha256(tail(decoded, 0x10)));
}

TEST_F(ZipPacking, OffsetEqualToTheLengthMakesNoEntry) {
  ui_shell::UiFileCut record;
  // An offset equal to the 0x100-byte length gives an empty tail. The tail is printed as len:0 and
  // not stored, so only flash.bin is packed.
  record.usb = slot(store_test::write_file("usb.bin", pattern(0x100, 1)), "100");
  record.flash = slot(store_test::write_file("flash.bin", pattern(0x20, 2)), "0");
  const std::string out = pack(record);
  EXPECT_NE(out.find("name:usb len:0\n"), std::string::npos);
  const Archive a = read_archive(target);
  ASSERT_EQ(a.entries, 1);
  EXPECT_EQ(a.list[0].name, "flash.bin");
}

TEST_F(ZipPacking, ErrorsLeaveAnExistingFileAndNoTemporaryFile) {
  const std::string file = store_test::write_file("short.bin", pattern(0x100, 1));
  struct Case {
    const char* name;
    ui_shell::UiFileCut record;
    const char* text;
  };
  auto with_usb = [](ui_shell::UiFileCutSlot s) {
    ui_shell::UiFileCut r;
    r.usb = s;
    return r;
  };
  auto with_flash_after_good_usb = [&](ui_shell::UiFileCutSlot s) {
    ui_shell::UiFileCut r;
    r.usb = slot(file, "0");
    r.flash = s;
    return r;
  };
  // The texts are shown exactly as listed. "100000000" is 0x100000000, one more than 32 bits can
  // hold. An offset of 0x101 on a 0x100-byte file is an error, while 0x100 only gives an empty
  // entry.
  const Case cases[] = {
      {"empty offset", with_usb(slot(file, "")), "cannot parse integer from empty string"},
      {"0x prefix", with_usb(slot(file, "0x100")), "invalid digit found in string"},
      {"blank", with_usb(slot(file, " 10")), "invalid digit found in string"},
      {"sign alone", with_usb(slot(file, "+")), "invalid digit found in string"},
      {"too large", with_usb(slot(file, "100000000")), "number too large to fit in target type"},
      {"file shorter than the offset", with_usb(slot(file, "101")), "截取长度不正确"},
      {"a later slot fails", with_flash_after_good_usb(slot(file, "zz")), "invalid digit found in string"},
      {"unreadable file", with_usb(slot(dir + "/missing.bin", "0")), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world for each case keeps one case's texts out of the next.
    StoreWorld w;
    // Written before each case, so any change to the target shows up.
    std::ofstream(target, std::ios::trunc) << "old archive";
    const std::string out = pack(w, c.record);
    EXPECT_EQ(out, "");  // nothing is packed, so no slot line
    EXPECT_EQ(read_text(target), "old archive");
    EXPECT_EQ(folder_listing(dir), std::vector<std::string>{"out.zip"});
    const std::string shown = w.load().load_text().toStdString();
    if (c.text) {
      EXPECT_EQ(shown, c.text);
    } else {
      EXPECT_FALSE(shown.empty());
      EXPECT_EQ(shown.find(store::texts::kZipSavedPrefix), std::string::npos);
    }
  }
}

TEST_F(ZipPacking, FailedWriteShowsTheSystemErrorAndNeverTheSavedText) {
  // The write fails because the folder does not exist.
  target = dir + "/no-such-folder/out.zip";
  ui_shell::UiFileCut record;
  record.usb = slot(store_test::write_file("usb.bin", pattern(0x10, 1)), "0");
  (void)pack(record);
  const std::string shown = world.load().load_text().toStdString();
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(shown.find(store::texts::kZipSavedPrefix), std::string::npos) << shown;
  // The packer does not create missing folders. The slot file is written outside dir, so dir must
  // stay empty with no temporary file.
  EXPECT_FALSE(fs::exists(dir + "/no-such-folder"));
  EXPECT_TRUE(folder_listing(dir).empty());
}

TEST_F(ZipPacking, TargetThatIsASlotFileIsRefused) {
  const Bytes usb = pattern(0x40, 1);
  const Bytes flash = pattern(0x30, 2);
  const std::string usb_file = dir + "/usb.bin";
  const std::string flash_file = dir + "/flash.bin";
  const auto write = [](const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  };
  write(usb_file, usb);
  write(flash_file, flash);
  // The hard link has a different name but is the same file, so the check must compare files and
  // not spellings.
  fs::create_hard_link(flash_file, dir + "/flash-link.bin");
  ui_shell::UiFileCut record;
  record.usb = slot(usb_file, "10");
  record.flash = slot(flash_file, "0");

  // The same file, however the dialog spells it.
  for (const std::string& chosen : {usb_file, flash_file, dir + "/./usb.bin", dir + "/../" +
                                    fs::path(dir).filename().string() + "/flash.bin",
                                    dir + "/flash-link.bin"}) {
    SCOPED_TRACE(chosen);
    target = chosen;
    StoreWorld w;
    const std::string out = pack(w, record);
    // Empty output means the target is checked before any slot is read.
    EXPECT_EQ(out, "");  // nothing read or packed
    EXPECT_EQ(w.load().load_text().toStdString(), store::texts::kZipTargetIsInput);
    EXPECT_EQ(read_text(usb_file), std::string(usb.begin(), usb.end()));
    EXPECT_EQ(read_text(flash_file), std::string(flash.begin(), flash.end()));
    EXPECT_EQ(folder_listing(dir), (std::vector<std::string>{"flash-link.bin", "flash.bin", "usb.bin"}));
  }

  // Another file of the same folder is fine.
  target = dir + "/out.zip";
  (void)pack(record);
  EXPECT_EQ(world.load().load_text().toStdString(), saved_text());
  EXPECT_EQ(read_archive(target).entries, 2);
}

TEST_F(ZipPacking, EntryThatCannotBeAddedLeavesTheTargetAndNoTemporaryFile) {
  std::ofstream(target, std::ios::trunc) << "old archive";
  // Two parts under one name: the writer refuses the second entry.
  const std::vector<store::CutPart> parts = {{"usb", pattern(0x10, 1)}, {"usb", pattern(0x10, 2)}};
  store_test::StdoutCapture capture;
  // write_zip is called directly with two parts; the capture keeps its output out of the test log
  // and is then discarded.
  const upgrade::UpgradeResult written = store::write_zip(target, parts, std::chrono::system_clock::now());
  (void)capture.take();
  // A failed result carries an error with non-empty text.
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().text().empty());
  EXPECT_EQ(read_text(target), "old archive");
  EXPECT_EQ(folder_listing(dir), std::vector<std::string>{"out.zip"});
}

// Files written by this process may not grow past the limit while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The current limits are kept so the destructor can put them back.
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
    rlimit limit = saved_;
    // Only the soft limit is lowered; the hard limit stays, so the destructor can raise the soft
    // limit back.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The previous limit and handler are restored when the scope ends, before the test's checks read
  // any files.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // Copying is refused so the limits are restored exactly once.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(ZipPacking, EntryThatCannotBeWrittenShowsTheErrorAndLeavesTheTarget) {
  std::ofstream(target, std::ios::trunc) << "old archive";
  ui_shell::UiFileCut record;
  record.usb = slot(store_test::write_file("usb.bin", pattern(0x100, 1)), "0");
  record.rf = slot(store_test::write_file("rf.bin", pattern(0x40000, 2)), "0");
  std::string out;
  {
    // 0x8000 = 32768 bytes: the 256-byte usb tail fits, but the 262144-byte rf tail cannot be
    // written.
    FileSizeLimit limit(0x8000);
    out = pack(record);
  }
  // Every slot line is printed because reading and cutting succeeded; only writing the archive
  // failed.
  EXPECT_EQ(out, "name:usb len:256\nname:rf len:262144\nname:nordic len:0\nname:mled len:0\nname:oled len:0\n"
                 "name:touchscreen len:0\nname:flash len:0\n");
  const std::string shown = world.load().load_text().toStdString();
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(shown.find(store::texts::kZipSavedPrefix), std::string::npos) << shown;
  EXPECT_EQ(read_text(target), "old archive");
  EXPECT_EQ(folder_listing(dir), std::vector<std::string>{"out.zip"});
}

TEST_F(ZipPacking, FoldersWithCjkNamesAndSpaces) {
  const std::string folder = dir + "/固件 文件 夹";
  // path_from_utf8 is used for every file operation on these names so that the UTF-8 text reaches
  // the file system as written.
  fs::create_directories(unitys::path_from_utf8(folder));
  const Bytes usb = pattern(0x80, 3);
  const Bytes nordic = pattern(0x20, 4);
  const std::string usb_file = folder + "/鼠标 固件.bin";
  const std::string dat_file = folder + "/接收器 固件.dat";
  std::ofstream(unitys::path_from_utf8(usb_file), std::ios::binary)
      .write(reinterpret_cast<const char*>(usb.data()), static_cast<std::streamsize>(usb.size()));
  std::ofstream(unitys::path_from_utf8(dat_file)) << dat_text(nordic);
  ui_shell::UiFileCut record;
  record.usb = slot(usb_file, "40");
  record.nordic = slot(dat_file, "0");
  target = folder + "/打包 结果.zip";
  (void)pack(record);
  EXPECT_EQ(world.load().load_text().toStdString(), saved_text());
  const Archive a = read_archive(target);
  ASSERT_EQ(a.entries, 2);
  // usb is cut at 0x40 of 0x80 bytes; the nordic .dat is decoded and kept whole at offset 0.
  EXPECT_EQ(a.list[0].sha256, sha256(tail(usb, 0x40)));
  EXPECT_EQ(a.list[1].sha256, sha256(nordic));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(unitys::path_from_utf8(folder)))
    names.push_back(unitys::utf8_of_path(e.path().filename()));
  std::sort(names.begin(), names.end());
  // Only the two inputs and the saved archive remain, sorted by their UTF-8 bytes.
  EXPECT_EQ(names, (std::vector<std::string>{"打包 结果.zip", "接收器 固件.dat", "鼠标 固件.bin"}));
}

// The temporary archive's name does not grow with the target's: a target name
// as long as the file system takes (255 bytes) is saved, with entries or
// without, and nothing else is left in the folder.
TEST_F(ZipPacking, TargetNamesAsLongAsTheFileSystemTakes) {
  // 251 + 4 = 255 bytes.
  const std::string ascii = std::string(251, 'a') + ".zip";
  std::string cjk;
  // "固" is three bytes in UTF-8: 83 × 3 = 249, plus six for "ab.zip", makes 255.
  for (int i = 0; i < 83; ++i) cjk += "固";
  cjk += "ab.zip";
  ASSERT_EQ(ascii.size(), 255u);
  ASSERT_EQ(cjk.size(), 255u);
  ui_shell::UiFileCut with_entry;
  with_entry.usb = slot(store_test::write_file("usb.bin", pattern(0x40, 1)), "0");
  struct Case {
    const char* what;
    std::string name;
    ui_shell::UiFileCut record;
    int entries;
  };
  const Case cases[] = {
      {"ASCII name, one entry", ascii, with_entry, 1},
      {"CJK name, one entry", cjk, with_entry, 1},
      {"ASCII name, no entry", ascii, ui_shell::UiFileCut{}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    target = dir + "/" + c.name;
    StoreWorld w;
    (void)pack(w, c.record);
    EXPECT_EQ(w.load().load_text().toStdString(), saved_text());
    EXPECT_EQ(read_archive(target).entries, c.entries);
    EXPECT_EQ(folder_listing(dir), std::vector<std::string>{c.name});
    // The target is removed so the next case's listing holds only that case's file.
    fs::remove(target);
  }
}

TEST_F(ZipPacking, SuccessReplacesAnExistingFile) {
  std::ofstream(target, std::ios::trunc) << "old archive";
  ui_shell::UiFileCut record;
  // Cutting 8 of 0x10 bytes leaves the 8-byte entry checked below.
  record.rf = slot(store_test::write_file("rf.bin", pattern(0x10, 1)), "8");
  (void)pack(record);
  const Archive a = read_archive(target);
  ASSERT_EQ(a.entries, 1);
  EXPECT_EQ(a.list[0].name, "rf.bin");
  EXPECT_EQ(a.list[0].size, 8u);
  EXPECT_EQ(folder_listing(dir), std::vector<std::string>{"out.zip"});
}

TEST_F(ZipPacking, CancelledDialogShowsNothing) {
  // No answer means the dialog was cancelled: the busy cycle still runs, but nothing is printed,
  // shown or written.
  store_test::answer_save_dialog(std::nullopt);
  store_test::StdoutCapture capture;
  world.file().on_create_file_zip("dev", ui_shell::UiFileCut{});
  ASSERT_TRUE(world.wait_busy_cycle());
  EXPECT_EQ(capture.take(), "");
  EXPECT_TRUE(world.load_texts().empty());
  EXPECT_TRUE(folder_listing(dir).empty());
}

TEST_F(ZipPacking, DosTimeOfTheEntries) {
  using namespace std::chrono;
  auto utc = [](int y, int mo, int d, int h, int mi, int s) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
  };
  // time = hour << 11 | minute << 5 | second / 2, so 31 seconds is stored as 15. date = (year -
  // 1980) << 9 | month << 5 | day, so 2024 is stored as 44.
  EXPECT_EQ(store::dos_time_utc(utc(2024, 3, 5, 13, 45, 31)),
            (store::DosTime{static_cast<std::uint16_t>((13 << 11) | (45 << 5) | 15),
                            static_cast<std::uint16_t>((44 << 9) | (3 << 5) | 5)}));
  // The earliest time the format holds: time 0 and date (1 << 5) | 1 = 33.
  EXPECT_EQ(store::dos_time_utc(utc(1980, 1, 1, 0, 0, 0)), (store::DosTime{0, (1 << 5) | 1}));
  // 2107 gives 127, the largest value the seven year bits can hold.
  EXPECT_EQ(store::dos_time_utc(utc(2107, 12, 31, 23, 59, 59)),
            (store::DosTime{static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29),
                            static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31)}));
  // Outside the years the format can hold: 1980-01-01 00:00:00.
  EXPECT_EQ(store::dos_time_utc(utc(1979, 12, 31, 23, 59, 59)), (store::DosTime{0, (1 << 5) | 1}));
  // A year past the range maps to the same 1980 value, not to the latest time the format can hold.
  EXPECT_EQ(store::dos_time_utc(utc(2108, 1, 1, 0, 0, 0)), (store::DosTime{0, (1 << 5) | 1}));
}

}  // namespace
