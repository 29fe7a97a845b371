/*
 * Tests the reader of the support configuration. parse_support_config turns JSON text into three
 * lists (support, boot, vender); it prints nothing when it accepts the text, and when it refuses
 * it returns three empty lists and prints one line that names the record and the position. Small
 * builders put JSON text together from entry fragments, and two parameterised suites list the
 * accepted shapes and the refused ones. The file tests work in a scratch folder made for each
 * test. The process-wide tests check that support_lists and support_filters read
 * resources/support_config.json beside the executable only once, counting opens through inotify.
 * They then run that test again from a hard-linked copy of the program in a folder with a CJK
 * name, using posix_spawn and a marker variable in the environment.
 */
#include "unitys/resources_dir.h"
#include "unitys/utf8_path.h"
#include "usb_detect/support_config.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using usb_detect::DevFilter;
using usb_detect::SupportLists;
using usb_detect::VenderFilter;

// Set in the environment of the copy of this program that runs from a CJK folder.
constexpr const char* kInCjkCopy = "VQ_CONFIG_TEST_IN_CJK_COPY";

// Every refusal line must start with this prefix; Refusals checks that it sits at offset 0 with
// rfind(prefix, 0).
constexpr const char* kRefusedPrefix = "读取配置文件失败(Failed reading support_config.json): ";

// Builds a DevFilter in field order: vid, pid, usage, usage_page, interface number, dongle value,
// method. The expectations below use dongle 1 for true, 0 for false and 2 when dongle_common is
// absent or null.
DevFilter dev(std::uint16_t vid, std::uint16_t pid, std::uint16_t usage, std::uint16_t usage_page, std::int32_t ifn,
              std::uint8_t dongle, std::string method) {
  return DevFilter{vid, pid, usage, usage_page, ifn, dongle, std::move(method)};
}

// Compares the lists one at a time, so a failure names the list that differs.
void expect_lists(const SupportLists& got, const SupportLists& want) {
  EXPECT_EQ(got.support, want.support);
  EXPECT_EQ(got.boot, want.boot);
  EXPECT_EQ(got.vender, want.vender);
}

// The result that every refusal and every silent failure to read must give.
bool all_empty(const SupportLists& l) { return l.support.empty() && l.boot.empty() && l.vender.empty(); }

// The entry of the worked example in its object form, with the dongle value spliced in.
std::string example_entry(const std::string& dongle_member) {
  // Pass "" to leave dongle_common out, or a fragment that starts with a comma to add it. For
  // example R"(,"dongle_common":true)" gives
  // ...,"interface_number":2,"dongle_common":true,"method":"MOUSE8K"}.
  return R"({"vid":"1A2B","pid":"0c0d","usage":"1","usage_page":"FF00","interface_number":2)" + dongle_member +
         R"(,"method":"MOUSE8K"})";
}

// Each argument is a comma-separated run of entry texts; lists("", "", "") gives
// {"support":[],"boot":[],"vender":[]}.
std::string lists(const std::string& support, const std::string& boot, const std::string& vender) {
  return R"({"support":[)" + support + R"(],"boot":[)" + boot + R"(],"vender":[)" + vender + "]}";
}

const std::string kVenderEntry = R"({"usage":"1","usage_page":"ff60","interface_number":1})";
// Array form of a device entry, in the same field order as dev(). The null dongle loads as 2, and
// "2" is hex for usage 2.
const std::string kGoodDevArray = R"(["3151","4026","2","ff00",0,null,"KPX"])";

// One input text and the lists it must load into; name becomes the test name.
struct Accepted {
  const char* name;
  std::string text;
  SupportLists want;
};

class AcceptedShapes : public testing::TestWithParam<Accepted> {};

// Stdout is captured around the parse only, so any diagnostic printed by an accepted text shows up
// as a failure.
TEST_P(AcceptedShapes, LoadWithoutDiagnostic) {
  testing::internal::CaptureStdout();
  const auto got = usb_detect::parse_support_config(GetParam().text);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  expect_lists(got, GetParam().want);
}

// The worked example: "1A2B" gives 0x1A2B, "0c0d" gives 0x0C0D (hex is case-insensitive), "1"
// gives 0x0001 and dongle_common true gives 1.
const DevFilter kExample = dev(0x1A2B, 0x0C0D, 0x0001, 0xFF00, 2, 1, "MOUSE8K");
const VenderFilter kVender{0x0001, 0xFF60, 1};

// The cases show keys in any order; unknown keys skipped even when repeated ("note" appears twice
// yet is accepted, while a repeated known key is refused); the full int32 range for the interface
// number; and bad hex turning into 0 while the entry is kept.
INSTANTIATE_TEST_SUITE_P(
    SupportConfig, AcceptedShapes,
    testing::Values(
        Accepted{"object_of_empty_lists", lists("", "", ""), {}},
        Accepted{"array_of_three_empty_arrays", "[[],[],[]]", {}},
        Accepted{"surrounding_white_space", " \r\n\t" + lists("", "", "") + "\n\t \r\n", {}},
        Accepted{"keys_in_any_order_and_unknown_keys_skipped",
                 R"({"note":{"a":[1,{"b":null}],"c":"x"},"vender":[],"boot":[],"x":1.5,"support":[],"note":[]})",
                 {}},
        Accepted{"worked_example_object_entry", lists(example_entry(R"(,"dongle_common":true)"), "", ""),
                 {{kExample}, {}, {}}},
        Accepted{"dongle_common_absent", lists(example_entry(""), "", ""),
                 {{dev(0x1A2B, 0x0C0D, 1, 0xFF00, 2, 2, "MOUSE8K")}, {}, {}}},
        Accepted{"dongle_common_null", lists(example_entry(R"(,"dongle_common":null)"), "", ""),
                 {{dev(0x1A2B, 0x0C0D, 1, 0xFF00, 2, 2, "MOUSE8K")}, {}, {}}},
        Accepted{"dongle_common_false", lists(example_entry(R"(,"dongle_common":false)"), "", ""),
                 {{dev(0x1A2B, 0x0C0D, 1, 0xFF00, 2, 0, "MOUSE8K")}, {}, {}}},
        Accepted{"worked_example_array_entry", lists(R"(["1A2B","0c0d","1","FF00",2,true,"MOUSE8K"])", "", ""),
                 {{kExample}, {}, {}}},
        Accepted{"array_entry_with_null_dongle", lists("", kGoodDevArray, ""),
                 {{}, {dev(0x3151, 0x4026, 2, 0xFF00, 0, 2, "KPX")}, {}}},
        Accepted{"vender_object_and_array",
                 lists("", "", kVenderEntry + R"(,["2","FF61",-1])"),
                 {{}, {}, {kVender, VenderFilter{2, 0xFF61, -1}}}},
        Accepted{"unknown_keys_inside_entries",
                 lists(R"({"comment":{"x":[1,[2]]},"vid":"1A2B","pid":"0c0d","usage":"1","usage_page":"FF00",)"
                       R"("interface_number":2,"dongle_common":true,"method":"MOUSE8K","comment":null})",
                       "", R"({"usage":"1","x":[],"usage_page":"ff60","interface_number":1})"),
                 {{kExample}, {}, {kVender}}},
        Accepted{"interface_number_limits",
                 lists(R"(["1","2","3","4",-1,null,"A"],["1","2","3","4",-2147483648,null,"B"],)"
                       R"(["1","2","3","4",2147483647,null,"C"])",
                       "", ""),
                 {{dev(1, 2, 3, 4, -1, 2, "A"), dev(1, 2, 3, 4, INT32_MIN, 2, "B"), dev(1, 2, 3, 4, INT32_MAX, 2, "C")},
                  {},
                  {}}},
        Accepted{"bad_hex_gives_zero_and_keeps_entry",
                 lists(R"({"vid":"0x1A2B","pid":"10000","usage":"","usage_page":"-1","interface_number":0,)"
                       R"("method":"mouse8k"})",
                       "", ""),
                 {{dev(0, 0, 0, 0, 0, 2, "mouse8k")}, {}, {}}},
        Accepted{"array_top_level_with_object_entries",
                 "[[" + example_entry("") + "],[" + kGoodDevArray + "],[" + kVenderEntry + "]]",
                 {{dev(0x1A2B, 0x0C0D, 1, 0xFF00, 2, 2, "MOUSE8K")},
                  {dev(0x3151, 0x4026, 2, 0xFF00, 0, 2, "KPX")},
                  {kVender}}},
        Accepted{"file_order_kept",
                 lists(R"(["1","1","1","1",1,null,"A"],["2","2","2","2",2,null,"B"])",
                       R"(["3","3","3","3",3,null,"C"],["4","4","4","4",4,null,"D"])", ""),
                 {{dev(1, 1, 1, 1, 1, 2, "A"), dev(2, 2, 2, 2, 2, 2, "B")},
                  {dev(3, 3, 3, 3, 3, 2, "C"), dev(4, 4, 4, 4, 4, 2, "D")},
                  {}}}),
    [](const testing::TestParamInfo<Accepted>& info) { return std::string(info.param.name); });

// One text that must be refused, with the fragments its single diagnostic line must contain.
struct Refused {
  const char* name;
  std::string text;
  std::vector<std::string> message_parts;  // each must appear in the diagnostic line
};

class Refusals : public testing::TestWithParam<Refused> {};

// A refusal must leave all three lists empty and print one newline-terminated line with the
// prefix, a " at line " position and every expected fragment.
TEST_P(Refusals, GiveEmptyListsAndOneLineNamingTheRecord) {
  testing::internal::CaptureStdout();
  const auto got = usb_detect::parse_support_config(GetParam().text);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(all_empty(got));
  // ASSERT, not EXPECT: a count of one guarantees the output is not empty, and out.back() below
  // needs that.
  ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(out.rfind(kRefusedPrefix, 0), 0u) << out;
  EXPECT_NE(out.find(" at line "), std::string::npos) << out;
  for (const auto& part : GetParam().message_parts) EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
}

// An object entry with every field except vid.
const std::string kEntryNoVid =
    R"({"pid":"0c0d","usage":"1","usage_page":"FF00","interface_number":2,"method":"MOUSE8K"})";

INSTANTIATE_TEST_SUITE_P(
    SupportConfig, Refusals,
    testing::Values(
        Refused{"top_array_too_short", "[[],[]]",
                {"invalid length 2, expected struct JSONSupportDevList with 3 elements"}},
        Refused{"top_array_too_long", "[[],[],[],[]]",
                {"invalid length 4, expected struct JSONSupportDevList with 3 elements"}},
        Refused{"top_missing_key", R"({"support":[],"boot":[]})", {"missing field `vender` of struct JSONSupportDevList"}},
        Refused{"top_duplicate_key", R"({"support":[],"boot":[],"vender":[],"boot":[]})",
                {"duplicate field `boot` of struct JSONSupportDevList"}},
        Refused{"support_null", R"({"support":null,"boot":[],"vender":[]})",
                {"invalid type: null for field `support` of struct JSONSupportDevList, expected a sequence"}},
        Refused{"support_object", R"({"support":{},"boot":[],"vender":[]})",
                {"invalid type: map for field `support` of struct JSONSupportDevList"}},
        Refused{"top_level_number", "42", {"invalid type: integer `42`, expected struct JSONSupportDevList"}},
        Refused{"top_level_string", R"("x")", {"expected struct JSONSupportDevList"}},
        Refused{"entry_missing_vid", lists(kEntryNoVid, "", ""), {"missing field `vid` of struct JSONSupportDev"}},
        Refused{"entry_missing_method",
                lists(R"({"vid":"1","pid":"1","usage":"1","usage_page":"1","interface_number":1})", "", ""),
                {"missing field `method` of struct JSONSupportDev"}},
        Refused{"entry_duplicate_key", lists(R"({"vid":"1","vid":"2"})", "", ""),
                {"duplicate field `vid` of struct JSONSupportDev"}},
        Refused{"entry_duplicate_dongle",
                lists(example_entry(R"(,"dongle_common":null,"dongle_common":true)"), "", ""),
                {"duplicate field `dongle_common` of struct JSONSupportDev"}},
        Refused{"hex_field_as_number", lists(R"({"vid":1})", "", ""),
                {"invalid type: integer `1` for field `vid` of struct JSONSupportDev, expected a string"}},
        Refused{"interface_number_as_string", lists(R"(["1","2","3","4","1",null,"A"])", "", ""),
                {"invalid type: string \"1\" for field `interface_number` of struct JSONSupportDev"}},
        Refused{"interface_number_fraction", lists(R"(["1","2","3","4",1.5,null,"A"])", "", ""),
                {"floating point `1.5` for field `interface_number` of struct JSONSupportDev"}},
        Refused{"interface_number_too_big", lists(R"(["1","2","3","4",2147483648,null,"A"])", "", ""),
                {"invalid value: integer `2147483648` for field `interface_number` of struct JSONSupportDev"}},
        Refused{"interface_number_too_small", lists(R"(["1","2","3","4",-2147483649,null,"A"])", "", ""),
                {"invalid value: integer `-2147483649`"}},
        Refused{"dongle_common_string", lists(example_entry(R"(,"dongle_common":"true")"), "", ""),
                {"for field `dongle_common` of struct JSONSupportDev"}},
        Refused{"dongle_common_number", lists(example_entry(R"(,"dongle_common":1)"), "", ""),
                {"integer `1` for field `dongle_common`"}},
        Refused{"method_as_array", lists(R"(["1","2","3","4",1,null,[]])", "", ""),
                {"invalid type: sequence for field `method` of struct JSONSupportDev"}},
        Refused{"entry_array_too_short", lists(R"(["1","2","3","4",1,null])", "", ""),
                {"invalid length 6, expected struct JSONSupportDev with 7 elements"}},
        Refused{"entry_array_too_long", lists("", R"(["1","2","3","4",1,null,"A",{"x":1}])", ""),
                {"invalid length 8, expected struct JSONSupportDev with 7 elements"}},
        Refused{"entry_not_a_record", lists(R"("MOUSE8K")", "", ""),
                {"invalid type: string \"MOUSE8K\", expected struct JSONSupportDev"}},
        Refused{"vender_missing_key", lists("", "", R"({"usage":"1","usage_page":"2"})"),
                {"missing field `interface_number` of struct JSONSupportVender"}},
        Refused{"vender_array_too_short", lists("", "", R"(["1","2"])"),
                {"invalid length 2, expected struct JSONSupportVender with 3 elements"}},
        Refused{"vender_duplicate_key", lists("", "", R"({"usage":"1","usage":"2"})"),
                {"duplicate field `usage` of struct JSONSupportVender"}},
        Refused{"vender_null_entry", lists("", "", "null"), {"invalid type: null, expected struct JSONSupportVender"}},
        Refused{"trailing_garbage", lists("", "", "") + " x", {"in struct JSONSupportDevList"}},
        Refused{"two_values", lists("", "", "") + lists("", "", ""), {"end of input"}},
        Refused{"empty_file", "", {"unexpected end of input", "struct JSONSupportDevList"}},
        Refused{"white_space_only", " \n\t", {"struct JSONSupportDevList"}},
        Refused{"syntax_error_inside_entry", lists(R"({"vid":"1",})", "", ""), {"in struct JSONSupportDev at"}},
        Refused{"comment", "// list\n" + lists("", "", ""), {"struct JSONSupportDevList"}},
        Refused{"truncated", R"({"support":[)", {"unexpected end of input"}}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// read_support_config gives the refusal as data: no records, plus the error text with its position
// and without the printed prefix.
TEST(SupportConfig, RefusalNamesThePosition) {
  const std::string text = "{\n  \"support\": [\n    {\"pid\": \"1\"}\n  ],\n  \"boot\": [],\n  \"vender\": []\n}\n";
  const auto read = usb_detect::read_support_config(text);
  ASSERT_FALSE(read.records);
  EXPECT_EQ(read.error, "missing field `vid` of struct JSONSupportDev at line 3 column 16");  // the closing brace of the entry
}

// parse_hex16 accepts one optional leading '+' and hex digits of either case, with leading zeros
// allowed ("0000ffff" gives 0xFFFF), as long as the value fits in 16 bits ("10000" gives 0). An
// empty string, '-', a "0x" prefix, spaces, non-hex characters, a doubled or lone sign, or a long
// overflowing run all give 0. So 0 is both a real value and the failure result.
TEST(SupportConfig, HexFields) {
  const std::vector<std::pair<std::string, std::uint16_t>> cases = {
      {"3151", 0x3151}, {"ffff", 0xFFFF}, {"FFFF", 0xFFFF}, {"+1A", 0x1A},  {"0", 0},
      {"0000ffff", 0xFFFF}, {"10000", 0}, {"", 0},          {"-1", 0},      {"0x3151", 0},
      {"+", 0},         {"++1", 0},       {" 1", 0},        {"1 ", 0},      {"1g", 0},
      {"FFFFFFFFFFFFFFFFFFFF", 0}, {"+-1", 0}};
  for (const auto& [text, want] : cases) EXPECT_EQ(usb_detect::parse_hex16(text), want) << '"' << text << '"';
}

// build_device_filter puts the boot entries first and then the support entries, each in file
// order. Duplicates are kept: A appears in both lists and twice in the result.
TEST(SupportConfig, DeviceFilterPutsBootEntriesFirst) {
  SupportLists l;
  l.support = {dev(1, 1, 1, 1, 1, 2, "A"), dev(2, 2, 2, 2, 2, 2, "B")};
  l.boot = {dev(3, 3, 3, 3, 3, 2, "C"), dev(1, 1, 1, 1, 1, 2, "A")};
  const std::vector<DevFilter> want = {l.boot[0], l.boot[1], l.support[0], l.support[1]};
  EXPECT_EQ(usb_detect::build_device_filter(l), want);
}

// A scratch folder of this test process.
class ConfigFiles : public testing::Test {
 protected:
  // The folder name carries the process id and the test name, so each test and each test process
  // gets its own folder.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vq_config_test_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  // Deletes the folder and everything written into it, including nested folders.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Writes the bytes unchanged (binary mode) and returns the full path. The temporary ofstream
  // closes at the end of its statement, so the file is complete before the return.
  std::string write(const std::string& name, const std::string& bytes) {
    const auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  std::filesystem::path dir_;
};

// Three inputs that fail before any parsing: a path with no file, a folder, and a file whose lone
// 0xE9 byte is not valid UTF-8. Each must give empty lists and print nothing, unlike text that is
// read and then refused.
TEST_F(ConfigFiles, MissingUnreadableOrNotUtf8GivesEmptyListsSilently) {
  const std::vector<std::string> paths = {
      (dir_ / "absent.json").string(),
      dir_.string(),  // a folder, not a file
      write("latin1.json", lists(std::string(R"(["1","2","3","4",1,null,"caf)") + "\xE9" + R"("])", "", "")),
  };
  for (const auto& p : paths) {
    testing::internal::CaptureStdout();
    const auto got = usb_detect::load_support_config_from(p);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << p;
    EXPECT_TRUE(all_empty(got)) << p;
  }
}

// An empty file does get read, unlike a missing one, so it is refused with the one diagnostic
// line.
TEST_F(ConfigFiles, EmptyFileIsRefusedWithOneLine) {
  testing::internal::CaptureStdout();
  const auto got = usb_detect::load_support_config_from(write("empty.json", ""));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(all_empty(got));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_NE(out.find("struct JSONSupportDevList"), std::string::npos) << out;
}

TEST_F(ConfigFiles, ValidFileLoads) {
  const auto got = usb_detect::load_support_config_from(
      write("ok.json", lists(example_entry(R"(,"dongle_common":true)"), kGoodDevArray, kVenderEntry)));
  expect_lists(got, {{kExample}, {dev(0x3151, 0x4026, 2, 0xFF00, 0, 2, "KPX")}, {kVender}});
}

TEST_F(ConfigFiles, FolderWithCjkNameAndSpacesLoads) {
  // path_from_utf8 builds the path from UTF-8 text; both folder names contain a space as well as
  // CJK characters.
  const auto folder = dir_ / unitys::path_from_utf8("配置 文件夹/资源 目录");
  std::filesystem::create_directories(folder);
  const auto file = folder / "support_config.json";
  std::ofstream(file, std::ios::binary) << lists(example_entry(""), "", kVenderEntry);
  testing::internal::CaptureStdout();
  const auto got = usb_detect::load_support_config_from(file);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // example_entry("") leaves dongle_common out, so the expected dongle value is 2 instead of
  // kExample's 1.
  auto example = kExample;
  example.dongle_common = 2;
  expect_lists(got, {{example}, {}, {kVender}});
}

// The process-wide lists come from resources/support_config.json beside the
// executable and are built once: sixteen threads that ask at the same moment
// cause one read of the file (the opens of the file are counted by the
// kernel), and all of them get the lists of that one read.
TEST(SupportConfigProcessWide, BuiltOnceFromTheResourcesFolder) {
  // The folder beside the running executable; create_directories does nothing if it already
  // exists.
  const auto dir = unitys::resources_dir();
  std::filesystem::create_directories(dir);
  const auto file = dir / "support_config.json";
  // The boot list holds the same entry twice, to show that duplicates reach both the lists and the
  // filters.
  std::ofstream(file, std::ios::binary)
      << lists(example_entry(R"(,"dongle_common":true)"), kGoodDevArray + "," + kGoodDevArray, kVenderEntry);

  // Non-blocking, so the read loop below ends once the queue is drained instead of waiting. The
  // IN_OPEN watch on the file records each open of it.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN), 0);

  constexpr int kThreads = 16;
  std::vector<SupportLists> seen_lists(kThreads);
  std::vector<std::vector<DevFilter>> seen_filters(kThreads);
  // A start gate: each thread counts down, then spins until all 16 have, so the first calls race
  // each other.
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // All start together; half start with the filters, which force the lists first.
      --waiting;
      while (waiting.load() > 0) std::this_thread::yield();
      // Odd threads start with support_filters, which has to build the lists itself; even threads
      // start with support_lists.
      if (i % 2) seen_filters[i] = usb_detect::support_filters();
      seen_lists[i] = usb_detect::support_lists();
      seen_filters[i] = usb_detect::support_filters();
    });
  for (auto& t : threads) t.join();

  int opens = 0;
  // The buffer is aligned for inotify_event so that headers can be read in place; each event is a
  // header followed by len bytes of name.
  alignas(inotify_event) char buf[4096];
  // read returns -1 once the non-blocking queue is empty, which ends the loop.
  for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      opens += (event->mask & IN_OPEN) != 0;
      p += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  // The file is removed before the checks, so the last support_lists call below shows that the
  // lists do not depend on the file still being there.
  std::filesystem::remove(file);
  EXPECT_EQ(opens, 1);

  const auto boot = dev(0x3151, 0x4026, 2, 0xFF00, 0, 2, "KPX");
  // The filters list the boot entries (the duplicate included) and then the support entry.
  const std::vector<DevFilter> want = {boot, boot, kExample};
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    expect_lists(seen_lists[i], {{kExample}, {boot, boot}, {kVender}});
    EXPECT_EQ(seen_filters[i], want);
  }
  // Read once per run: the file is gone, the lists stay.
  expect_lists(usb_detect::support_lists(), {{kExample}, {boot, boot}, {kVender}});
}

// The resources folder of an executable that lives in a folder named with CJK
// characters and spaces: a copy of this test program (a hard link) runs the
// test above from there.
TEST(SupportConfigProcessWide, ResourcesBesideAnExecutableInACjkFolder) {
  // The spawned copy has the marker set, so it skips this test and does not spawn again.
  if (std::getenv(kInCjkCopy)) GTEST_SKIP() << "this is the copy";
  const auto exe = std::filesystem::read_symlink("/proc/self/exe");
  // The copy's folder sits beside the test executable; it is removed first so that any leftover
  // from a previous run is replaced.
  const auto folder = exe.parent_path() / unitys::path_from_utf8("配置 测试 程序");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto copy = folder / exe.filename();
  std::error_code ec;
  // The error-code overload does not throw, so if the hard link fails the program is copied in
  // full instead.
  std::filesystem::create_hard_link(exe, copy, ec);
  if (ec) std::filesystem::copy_file(exe, copy);

  // The copy runs only the once-built test, which creates a resources folder beside the copy
  // itself.
  std::string filter = "--gtest_filter=SupportConfigProcessWide.BuiltOnceFromTheResourcesFolder";
  std::string program = copy.string();
  char* argv[] = {program.data(), filter.data(), nullptr};
  std::vector<std::string> env_texts = {std::string(kInCjkCopy) + "=1"};
  // The marker comes first, then this process's own variables. envp points into env_texts, which
  // must stay alive until the spawn.
  for (char** e = environ; *e; ++e) env_texts.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t child = -1;
  // posix_spawn returns 0 on success and an error number otherwise; it starts the copy's own path,
  // not this executable's.
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child exits with status 0 only when its selected test passes.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  // The copy made its resources folder beside itself.
  EXPECT_TRUE(std::filesystem::is_directory(folder / "resources"));
  // Deletes the copy and the resources folder it created.
  std::filesystem::remove_all(folder);
}

}  // namespace
