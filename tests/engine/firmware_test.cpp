// Firmware sources: raw and hexadecimal files, the built-in image per method,
// cut slots, and the file information shown after a file was chosen.
#include "firmware/builtin_image.h"
#include "support/test_support.h"
#include "unitys/get_file_info.h"
#include "unitys/utf8_path.h"
#include "upgrade/firmware.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;
using upgrade::FirmwareBytes;
using upgrade::method::UpgradeMethod;

class FirmwareFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, so concurrent runs and different
    // tests of one run each get their own folder.
    dir_ = fs::path(test_support::output_dir()) / ("firmware-" + std::to_string(::getpid()) + "-" +
                                                   testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removing first clears anything left by an earlier run that stopped before TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the content as binary, creates any parent folders the name implies (such as
  // "folder.dat/fw.bin"), and returns the full path as a string for the loader.
  std::string write(const std::string& name, const std::string& content) {
    const fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  // Copies the bytes into a string unchanged, so every value from 0 to 255 reaches the file.
  std::string write(const std::string& name, const FirmwareBytes& bytes) {
    return write(name, std::string(bytes.begin(), bytes.end()));
  }
  // Reads through load_firmware_file and records a failure with its error text; on failure it
  // returns an empty vector so the comparison that follows still runs and fails visibly.
  FirmwareBytes load(const std::string& path) {
    auto r = upgrade::method::load_firmware_file(path);
    EXPECT_TRUE(r.ok()) << r.error().text();
    return r.ok() ? r.value() : FirmwareBytes{};
  }

  fs::path dir_;
};

// Each case is decoded twice, straight from the text and from a ".dat" file, which the loader
// decodes as hexadecimal text; both results must match the expected bytes.
TEST_F(FirmwareFiles, HexadecimalText) {
  struct Case {
    const char* name;
    std::string text;
    FirmwareBytes bytes;
  };
  // The expected bytes show the decoder drops a leading byte-order mark and then reads four-byte
  // groups whose first two bytes are the digits. In "0A\n1B\n2C\n3D\n" the groups are "0A\n1",
  // "B\n2C" and "\n3D\n", so only 0x0A decodes. In "\xC3\xA9, 1B, " the two-byte character fills a
  // failing token and "1B, " still lines up. A final group with two digits decodes, one digit does
  // not, and tokens such as " F" or "0x" are skipped.
  const Case cases[] = {
      {"comma and blank", "0A, 1B, FF, ", {0x0A, 0x1B, 0xFF}},
      {"carriage return and line feed, lower case", "0a\r\n1b\r\nff\r\n", {0x0A, 0x1B, 0xFF}},
      {"single line feeds lose the alignment", "0A\n1B\n2C\n3D\n", {0x0A}},
      {"last group without its separators", "0A, 1B", {0x0A, 0x1B}},
      {"last group with one separator", "0A, 1B,", {0x0A, 0x1B}},
      {"one digit in the tail", "0A, 1", {0x0A}},
      {"shorter than a group", "0", {}},
      {"two digits alone", "0A", {0x0A}},
      {"empty", "", {}},
      {"byte-order mark", "\xEF\xBB\xBF" "0A, 1B, ", {0x0A, 0x1B}},
      {"plus sign and digit", "+F, ", {0x0F}},
      {"tokens that do not decode are skipped", " F, F , -F, 0x, 7E, ", {0x7E}},
      {"a separator may be one two-byte character", "0A\xC3\xA9" "1B, ", {0x0A, 0x1B}},
      {"a multi-byte character in a token", "\xC3\xA9, 1B, ", {0x1B}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(upgrade::method::decode_hex_text(c.text), c.bytes);
    // Every case reuses "case.dat"; the output stream truncates it, so each pass reads only its
    // own text.
    EXPECT_EQ(load(write("case.dat", c.text)), c.bytes);
  }
}

// Only a lower-case ".dat" anywhere in the path selects hexadecimal decoding, even on a folder
// name. A raw read of "0A, 1B, " gives its eight character bytes.
TEST_F(FirmwareFiles, WhichPathsAreReadAsText) {
  const std::string text = "0A, 1B, ";
  const FirmwareBytes raw(text.begin(), text.end());
  EXPECT_EQ(load(write("fw.DAT", text)), raw);                        // upper-case extension: raw
  EXPECT_EQ(load(write("fw.bin", text)), raw);
  EXPECT_EQ(load(write("fw.dat.bin", text)), (FirmwareBytes{0x0A, 0x1B}));  // ".dat" anywhere
  EXPECT_EQ(load(write("folder.dat/fw.bin", text)), (FirmwareBytes{0x0A, 0x1B}));
}

// A raw file comes back byte for byte across all 256 values, and an empty file reads successfully
// as zero bytes.
TEST_F(FirmwareFiles, RawBytesUnchanged) {
  FirmwareBytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(load(write("all.bin", all)), all);
  auto empty = upgrade::method::load_firmware_file(write("empty.bin", ""));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().empty());
}

// Failures carry the system's message with its error number appended in the form shown. A ".dat"
// file whose text is not valid UTF-8 fails before any decoding.
TEST_F(FirmwareFiles, ReadErrorsCarryTheSystemText) {
  auto missing = upgrade::method::load_firmware_file((dir_ / "missing.bin").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
  auto folder = upgrade::method::load_firmware_file(dir_.string());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().text(), "Is a directory (os error 21)");
  auto not_utf8 = upgrade::method::load_firmware_file(write("bad.dat", "0A, \xFF\xFE, "));
  ASSERT_FALSE(not_utf8.ok());
  EXPECT_EQ(not_utf8.error().text(), "stream did not contain valid UTF-8");
  // Overlong forms and surrogates are not UTF-8 either; the same bytes as raw are fine.
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8"}) {
    // Each sequence overwrites the same two files, so one pass never sees the previous pass's
    // bytes.
    auto r = upgrade::method::load_firmware_file(write("bad2.dat", bad));
    EXPECT_FALSE(r.ok()) << bad;
    EXPECT_TRUE(upgrade::method::load_firmware_file(write("bad2.bin", bad)).ok());
  }
}

// Only regular files are read (links followed), and none larger than the
// largest file a family can send: anything else fails at once with the
// system's text (folders "is a directory", pipes, sockets and devices "invalid
// argument"), a larger file with the size text. A file-cut slot reads alike,
// and the information shown after a file was chosen is empty for a file that
// cannot be read.
TEST_F(FirmwareFiles, OnlyRegularFilesWithinTheBoundAreRead) {
  using upgrade::method::kMaxFirmwareFileSize;
  // The same text that a file over the size bound gives, also used for oversized hexadecimal text.
  const std::string size_text = "升级文件大小错误(Firmware file size is wrong)";
  const std::string not_regular = "Invalid argument (os error 22)";
  const std::string folder_text = "Is a directory (os error 21)";

  // At 0x40 bytes this file is far shorter than the PAN101 model field needs, so its information
  // is the short size text rather than a model.
  FirmwareBytes raw(0x40);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(0xA0 + i);
  const std::string file = write("fw.bin", raw);
  // At the end the pipe's released() is checked to show that no read waited on it.
  test_support::NamedPipe pipe((dir_ / "pipe.bin").string());
  const fs::path folder = dir_ / "folder.bin";
  fs::create_directories(folder);
  // The links get absolute targets, so they resolve no matter where the link sits.
  fs::create_symlink(fs::absolute(file), dir_ / "file-link.bin");
  fs::create_symlink(fs::absolute(pipe.path()), dir_ / "pipe-link.bin");
  fs::create_symlink(fs::absolute(folder), dir_ / "folder-link.bin");
  // A socket's path must be short: it lives in the system's folder for temporary files.
  const std::string socket_path = (fs::temp_directory_path() / ("vq-" + std::to_string(::getpid()) + ".bin")).string();
  // Removes a socket file left by an earlier run, since bind fails when the path already exists.
  fs::remove(socket_path);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL. address is zero-initialised, so copying size()
  // bytes leaves that NUL in place.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size());
  // Binding creates the socket file at socket_path, and that path is what the readers are handed.
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::string at_bound = (dir_ / "at-bound.bin").string();
  // The two files differ by one byte around kMaxFirmwareFileSize, pinning the bound exactly: a
  // file of that size is read, and one byte more is refused.
  test_support::make_sparse_file(at_bound, kMaxFirmwareFileSize);
  const std::string above_bound = (dir_ / "above-bound.bin").string();
  test_support::make_sparse_file(above_bound, kMaxFirmwareFileSize + 1);

  // What a read gives: the number of bytes, or the error text.
  auto outcome = [](const upgrade::Result<FirmwareBytes>& r) {
    return r.ok() ? std::to_string(r.value().size()) + " bytes" : r.error().text();
  };
  const std::string read_raw = std::to_string(raw.size()) + " bytes";
  const std::string read_bound = std::to_string(kMaxFirmwareFileSize) + " bytes";
  const std::string short_info = "文件大小错误";
  struct Case {
    const char* name;
    std::string path;
    std::string outcome;  // of the reader and of a file-cut slot at offset 0
    std::string info;     // the PAN101 file information
  };
  // The at-bound file reads as zeros, so the PAN101 information shows twelve NUL characters as its
  // model.
  const Case cases[] = {
      {"regular file", file, read_raw, short_info},
      {"link to a regular file", (dir_ / "file-link.bin").string(), read_raw, short_info},
      {"pipe", pipe.path(), not_regular, ""},
      {"link to a pipe", (dir_ / "pipe-link.bin").string(), not_regular, ""},
      {"folder", folder.string(), folder_text, ""},
      {"link to a folder", (dir_ / "folder-link.bin").string(), folder_text, ""},
      {"socket", socket_path, not_regular, ""},
      {"device", "/dev/null", not_regular, ""},
      {"file at the bound", at_bound, read_bound, "File型号:" + std::string(12, '\0')},
      {"file one byte above the bound", above_bound, size_text, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(upgrade::method::load_firmware_file(c.path)), c.outcome);
    // A cut at offset "0" keeps every byte, so it must give the same outcome as a plain read,
    // errors included.
    EXPECT_EQ(outcome(upgrade::method::load_cut_firmware(c.path, "0")), c.outcome);
    // Every path that cannot be read gives empty information, while the readable files give the
    // size text or a model.
    EXPECT_EQ(unitys::get_file_info(static_cast<std::uint8_t>(UpgradeMethod::PAN101), c.path), c.info);
  }
  // Reading through the link must give the target's very bytes, not just the same count.
  EXPECT_EQ(load((dir_ / "file-link.bin").string()), raw);
  EXPECT_FALSE(pipe.released()) << "a reader waited on the pipe";
  ::close(sock);
  fs::remove(socket_path);
}

// Hexadecimal text is bounded by the longest text of the largest file.
TEST_F(FirmwareFiles, HexadecimalTextWithinTheBound) {
  const std::string at_bound = (dir_ / "at-bound.dat").string();
  test_support::make_sparse_file(at_bound, upgrade::method::kMaxFirmwareTextSize);
  const std::string above_bound = (dir_ / "above-bound.dat").string();
  test_support::make_sparse_file(above_bound, upgrade::method::kMaxFirmwareTextSize + 1);
  EXPECT_TRUE(load(at_bound).empty());  // zero bytes make no tokens
  // One byte over the text bound is refused with the same size text as an oversized raw file.
  auto above = upgrade::method::load_firmware_file(above_bound);
  ASSERT_FALSE(above.ok());
  EXPECT_EQ(above.error().text(), "升级文件大小错误(Firmware file size is wrong)");
}

// Paths are UTF-8 text from the file dialog: folders and files named with CJK
// characters and spaces are read like any other.
TEST_F(FirmwareFiles, FoldersWithCjkNamesAndSpaces) {
  // utf8_of_path turns the fixture's path into UTF-8 so that CJK parts and spaces can be joined as
  // plain text. path_from_utf8 converts back before each file-system call.
  const std::string folder = unitys::utf8_of_path(dir_) + "/固件 文件夹/第二 层";
  fs::create_directories(unitys::path_from_utf8(folder));
  auto put = [&](const std::string& name, const std::string& content) {
    const std::string path = folder + "/" + name;
    std::ofstream(unitys::path_from_utf8(path), std::ios::binary) << content;
    return path;
  };
  FirmwareBytes raw(0x40);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(0xC0 + i);
  const std::string bin = put("鼠标 固件 v1.bin", std::string(raw.begin(), raw.end()));
  const std::string dat = put("接收器 固件.dat", "0A, 1B, FF, ");

  EXPECT_EQ(load(bin), raw);
  EXPECT_EQ(load(dat), (FirmwareBytes{0x0A, 0x1B, 0xFF}));
  // "30" is hexadecimal, so the cut starts at byte 0x30 = 48 and keeps the last 0x10 of the 0x40
  // bytes.
  auto cut = upgrade::method::load_cut_firmware(bin, "30");
  ASSERT_TRUE(cut.ok()) << cut.error().text();
  EXPECT_EQ(cut.value(), FirmwareBytes(raw.begin() + 0x30, raw.end()));
  auto missing = upgrade::method::load_firmware_file(folder + "/不存在 的.bin");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
}

TEST(Utf8Paths, KeepEveryCharacter) {
  // The empty string is included to show that it round-trips as well.
  for (const std::string text : {"/tmp/固件 文件夹/a b.bin", "相对 路径/ü é.dat", "plain/name.bin", ""}) {
    const fs::path p = unitys::path_from_utf8(text);
    EXPECT_EQ(unitys::utf8_of_path(p), text);
    EXPECT_EQ(p.native(), text);  // on Linux the bytes are the path
  }
  // Splitting on "/" works on the converted path, so the last component equals the CJK file name
  // converted alone.
  EXPECT_EQ(unitys::path_from_utf8("固件 文件夹/鼠标.bin").filename(), unitys::path_from_utf8("鼠标.bin"));
}

// Every method in with_image returns the one built-in image. The methods without an image fail
// with a per-method text, and Unknow with a different one.
TEST(DefaultFirmware, BuiltInImageOrTheMethodsError) {
  const FirmwareBytes builtin(firmware::builtin_image_data(),
                              firmware::builtin_image_data() + firmware::builtin_image_size());
  ASSERT_EQ(builtin.size(), 376352u);  // the size every built-in image has
  const UpgradeMethod with_image[] = {UpgradeMethod::KPX,          UpgradeMethod::KPX24,    UpgradeMethod::YC3016A,
                                      UpgradeMethod::MOUSE,        UpgradeMethod::DANGLE1K, UpgradeMethod::MOUSE8K,
                                      UpgradeMethod::DANGLE4K,     UpgradeMethod::KEYBOARD8K,
                                      UpgradeMethod::NORDICDANGLE, UpgradeMethod::YC3123,   UpgradeMethod::BK100,
                                      UpgradeMethod::YC3123DANGLE, UpgradeMethod::PAN101,   UpgradeMethod::PAN108};
  for (UpgradeMethod m : with_image) {
    auto r = upgrade::method::default_firmware(m);
    ASSERT_TRUE(r.ok()) << upgrade::method::method_name(m);
    EXPECT_TRUE(r.value() == builtin) << upgrade::method::method_name(m);
  }
  for (UpgradeMethod m : {UpgradeMethod::OLED, UpgradeMethod::MLED, UpgradeMethod::NORDICKEYBOARD,
                          UpgradeMethod::FLASH, UpgradeMethod::TOUCHSCREEN, UpgradeMethod::MOUSE8KRF,
                          UpgradeMethod::DANGLE4KRF, UpgradeMethod::KEYBOARD8KRF}) {
    const std::string name = upgrade::method::method_name(m);
    auto r = upgrade::method::default_firmware(m);
    ASSERT_FALSE(r.ok()) << name;
    // The method name appears twice in the expected text, once in each language, exactly as
    // method_name gives it.
    EXPECT_EQ(r.error().text(), "当前" + name + "升级文件为空(The current " + name + " upgrade file is empty)");
  }
  // Spells one instance out literally, so a change in method_name's output cannot pass by shifting
  // both sides of the comparison.
  EXPECT_EQ(upgrade::method::default_firmware(UpgradeMethod::MOUSE8KRF).error().text(),
            "当前MOUSE8KRF升级文件为空(The current MOUSE8KRF upgrade file is empty)");
  EXPECT_EQ(upgrade::method::default_firmware(UpgradeMethod::Unknow).error().text(),
            "无法找到当前设备的升级通道(Unable to find the upgrade channel for the current device)");
}

TEST(DefaultFirmware, EveryCallGivesAFreshCopy) {
  auto a = upgrade::method::default_firmware(UpgradeMethod::KPX);
  ASSERT_TRUE(a.ok());
  // Flipping the first byte of one result must not reach the next call or the data behind
  // builtin_image_data.
  a.value()[0] ^= 0xFF;
  auto b = upgrade::method::default_firmware(UpgradeMethod::KPX);
  EXPECT_EQ(b.value()[0], firmware::builtin_image_data()[0]);
}

TEST(DefaultFirmware, TheTestImageHasTheLayoutOfTheBuiltInBlock) {
  const unsigned char* d = firmware::builtin_image_data();
  // Assembles four bytes low byte first, as a little-endian 32-bit value.
  auto u32 = [d](std::size_t at) {
    return std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8 | std::uint32_t{d[at + 2]} << 16 |
           std::uint32_t{d[at + 3]} << 24;
  };
  // Both slots, 0x10000 and 0x30000, carry the same header: a fixed 32-bit marker, then the slot's
  // own offset as its load address, then a 16-bit header size of 0x200.
  for (std::size_t slot : {std::size_t{0x10000}, std::size_t{0x30000}}) {
    EXPECT_EQ(u32(slot), 0x96F3B83Du);
    EXPECT_EQ(u32(slot + 4), slot);          // load address
    EXPECT_EQ(d[slot + 8] | d[slot + 9] << 8, 0x200);  // header size
  }
  // 0x5BE20 is 376352, the image size, so the checked half-word lies 0x150 bytes before the end of
  // the block.
  EXPECT_EQ(d[0x5BE20 - 0x150] | d[0x5BE20 - 0x150 + 1] << 8, 0x6907);  // the second image ends the block
  // The byte just before each slot holds 0xFF.
  EXPECT_EQ(d[0xFFFF], 0xFF);
  EXPECT_EQ(d[0x2FFFF], 0xFF);
}

// The text is read as unsigned 32-bit hexadecimal, with a leading plus allowed. A "0x" prefix, a
// space or a bare sign is refused. FFFFFFFF is the largest value, and nine digits overflow.
TEST(CutOffsets, HexadecimalPositions) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
    const char* error;
  };
  const Case cases[] = {
      {"100", 0x100, nullptr},       {"+100", 0x100, nullptr},   {"5000", 0x5000, nullptr},
      {"abCD", 0xABCD, nullptr},     {"FFFFFFFF", 0xFFFFFFFF, nullptr},
      {"", std::nullopt, "cannot parse integer from empty string"},
      {"+", std::nullopt, "invalid digit found in string"},
      {"0x100", std::nullopt, "invalid digit found in string"},
      {" 100", std::nullopt, "invalid digit found in string"},
      {"100000000", std::nullopt, "number too large to fit in target type"},
  };
  for (const auto& c : cases) {
    auto r = upgrade::method::parse_cut_offset(c.text);
    if (c.value) {
      ASSERT_TRUE(r.ok()) << c.text;
      EXPECT_EQ(r.value(), *c.value);
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error().text(), c.error);
    }
  }
}

TEST_F(FirmwareFiles, CutSlots) {
  FirmwareBytes fw(0x300);
  // i * 7 truncated to eight bits gives neighbouring bytes different values, so a cut at the wrong
  // offset shows.
  for (std::size_t i = 0; i < fw.size(); ++i) fw[i] = static_cast<std::uint8_t>(i * 7);
  const std::string path = write("slot.bin", fw);
  // "100" is hexadecimal, so the slot starts at byte 256 and keeps 0x200 bytes.
  auto cut = upgrade::method::load_cut_firmware(path, "100");
  ASSERT_TRUE(cut.ok());
  EXPECT_EQ(cut.value(), FirmwareBytes(fw.begin() + 0x100, fw.end()));
  // An offset equal to the length 0x300 gives an empty slot, and one past it is refused with the
  // cut-length text.
  EXPECT_TRUE(upgrade::method::load_cut_firmware(path, "300").value().empty());
  EXPECT_EQ(upgrade::method::load_cut_firmware(path, "301").error().text(), "截取长度不正确");
  // An empty offset fails with parse_cut_offset's own text.
  EXPECT_EQ(upgrade::method::load_cut_firmware(path, "").error().text(), "cannot parse integer from empty string");
  // With an empty path the result is empty without reading a file or parsing the offset.
  EXPECT_TRUE(upgrade::method::load_cut_firmware("", "not even read").value().empty());
  // ".dat" files are converted first; the offset counts converted bytes.
  auto dat = upgrade::method::load_cut_firmware(write("slot.dat", "01, 02, 03, 04, "), "+2");
  EXPECT_EQ(dat.value(), (FirmwareBytes{0x03, 0x04}));
}

TEST_F(FirmwareFiles, FileInformation) {
  const std::string model = "MODEL-ABC123";
  // Fills length bytes with 0xEE and writes the twelve-character model at model_at, cut off at the
  // end of the image.
  auto image = [&](std::size_t length, std::size_t model_at) {
    FirmwareBytes fw(length, 0xEE);
    for (std::size_t i = 0; i < model.size() && model_at + i < length; ++i) fw[model_at + i] = model[i];
    return fw;
  };
  const auto pan101 = static_cast<std::uint8_t>(UpgradeMethod::PAN101);
  const auto pan108 = static_cast<std::uint8_t>(UpgradeMethod::PAN108);
  const auto yc3123 = static_cast<std::uint8_t>(UpgradeMethod::YC3123);
  const auto kpx = static_cast<std::uint8_t>(UpgradeMethod::KPX);

  // The PAN101 model sits at 0x8000 and takes twelve bytes, so 0x800C is the shortest length
  // accepted and one byte less gives the size text.
  EXPECT_EQ(unitys::get_file_info(pan101, write("p101.bin", image(0x800C, 0x8000))), "File型号:" + model);
  EXPECT_EQ(unitys::get_file_info(pan101, write("p101s.bin", image(0x800B, 0x8000))), "文件大小错误");
  // PAN108 reads its model at 0x302C0, so 0x302CC bytes are needed.
  EXPECT_EQ(unitys::get_file_info(pan108, write("p108.bin", image(0x302CC, 0x302C0))), "File型号:" + model);
  EXPECT_EQ(unitys::get_file_info(pan108, write("p108s.bin", image(0x302CB, 0x302C0))), "文件大小错误");

  // YC3123 reads the model at 0x10000 and a little-endian ID at 0x1000C. The bytes 0x39, 0x30, 0,
  // 0 make 0x3039 = 12345, and the file needs 0x10010 bytes.
  FirmwareBytes yc = image(0x10010, 0x10000);
  yc[0x1000C] = 0x39;
  yc[0x1000D] = 0x30;
  yc[0x1000E] = 0x00;
  yc[0x1000F] = 0x00;
  EXPECT_EQ(unitys::get_file_info(yc3123, write("yc.bin", yc)), "File型号:" + model + " FileID:12345");
  EXPECT_EQ(unitys::get_file_info(yc3123, write("ycs.bin", image(0x1000C, 0x10000))), "文件大小错误");

  // KPX gets no information even for a large file, and a missing file gives none either.
  EXPECT_EQ(unitys::get_file_info(kpx, write("kpx.bin", image(0x40000, 0x10000))), "");
  EXPECT_EQ(unitys::get_file_info(pan101, (dir_ / "missing.bin").string()), "");

  // Bytes become the characters of the same code: NUL stays, 0x80 and up are Latin-1.
  FirmwareBytes odd(0x800C, 0x41);
  // The rest of the field stays 0x41, hence the nine 'A' after the three changed bytes.
  odd[0x8000] = 0x00;
  odd[0x8001] = 0xE9;
  odd[0x8002] = 0xFF;
  // 0xE9 and 0xFF appear in UTF-8 as C3 A9 and C3 BF. The explicit length keeps the leading NUL in
  // the literal.
  const std::string expected = std::string("File型号:") + std::string("\0\xC3\xA9\xC3\xBF", 5) + std::string(9, 'A');
  EXPECT_EQ(unitys::get_file_info(pan101, write("odd.bin", odd)), expected);

  // A ".dat" file is decoded before the fields are read.
  std::string text;
  const FirmwareBytes p = image(0x800C, 0x8000);
  static const char* hex = "0123456789ABCDEF";
  // Each byte becomes two upper-case digits plus ", ", the four-byte group the decoder reads.
  for (std::uint8_t b : p) text += std::string{hex[b >> 4], hex[b & 15], ',', ' '};
  EXPECT_EQ(unitys::get_file_info(pan101, write("p101.dat", text)), "File型号:" + model);
}

}  // namespace
