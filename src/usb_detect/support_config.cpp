/*
 * Reads support_config.json from the resources directory into three filter lists. A SAX Reader
 * checks the schema while nlohmann's parser streams the text, builds the device and vendor
 * entries, and reports the first error with its line and column. parse_support_config then turns
 * the hex strings into 16-bit numbers. A missing, unreadable, non-UTF-8 or refused file yields
 * empty lists; only refusals are printed, with a fixed prefix. support_lists and support_filters
 * load once, on first call, and keep the result for the life of the process.
 */
#include "usb_detect/support_config.h"

#include "unitys/resources_dir.h"

#include <QByteArrayView>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <filesystem>
#include <system_error>
#include <string_view>
#include <variant>

namespace usb_detect {
namespace {

constexpr const char* kConfigFileName = "support_config.json";
constexpr const char* kRefusedPrefix = "读取配置文件失败(Failed reading support_config.json): ";
constexpr int kHexBase = 16;
// parse_hex16 turns any value above this into 0.
constexpr std::uint32_t kMaxHex16 = 0xFFFF;

// ---- the schema ---------------------------------------------------------------

enum class FieldType { Hex, Int32, OptBool, Text, DevList, VenderList };

// One field of a record: its key in the object form, how its value is checked, and whether the
// object form must name it. The array form needs every field, since its length must match.
struct FieldSpec {
  std::string_view name;
  FieldType type;
  bool required;
};

// List is the top-level record; Dev and Vender are the entries of its sequences.
enum class RecordKind { List, Dev, Vender };

struct RecordSpec {
  std::string_view name;        // as the messages name the record
  std::string_view sized_name;  // the same, for an array form of the wrong length
  std::span<const FieldSpec> fields;
};

// Field order is the order of the array form.
constexpr FieldSpec kListFields[] = {
    {"support", FieldType::DevList, true},
    {"boot", FieldType::DevList, true},
    {"vender", FieldType::VenderList, true},
};
// The positions here are the DevField values below and the bit numbers in Frame::seen. Reordering
// one without the other sends values into the wrong members.
constexpr FieldSpec kDevFields[] = {
    {"vid", FieldType::Hex, true},
    {"pid", FieldType::Hex, true},
    {"usage", FieldType::Hex, true},
    {"usage_page", FieldType::Hex, true},
    {"interface_number", FieldType::Int32, true},
    {"dongle_common", FieldType::OptBool, false},
    {"method", FieldType::Text, true},
};
constexpr FieldSpec kVenderFields[] = {
    {"usage", FieldType::Hex, true},
    {"usage_page", FieldType::Hex, true},
    {"interface_number", FieldType::Int32, true},
};

// Function-local statics, so the returned references stay valid for the program. The final return
// serves Vender and any kind outside the enum.
const RecordSpec& spec_of(RecordKind kind) {
  static const RecordSpec kList{"struct JSONSupportDevList", "struct JSONSupportDevList with 3 elements",
                                kListFields};
  static const RecordSpec kDev{"struct JSONSupportDev", "struct JSONSupportDev with 7 elements", kDevFields};
  static const RecordSpec kVender{"struct JSONSupportVender", "struct JSONSupportVender with 3 elements",
                                  kVenderFields};
  switch (kind) {
    case RecordKind::List:
      return kList;
    case RecordKind::Dev:
      return kDev;
    case RecordKind::Vender:
      break;
  }
  return kVender;
}

// Field indices of the records, in the order of the tables above.
enum DevField { kDevVid, kDevPid, kDevUsage, kDevUsagePage, kDevInterface, kDevDongle, kDevMethod };
enum VenderField { kVenUsage, kVenUsagePage, kVenInterface };

// ---- scalar values as the reader sees them -------------------------------------

struct Null {};
// Sign plus magnitude lets the signed and unsigned callbacks share one type, including INT64_MIN,
// whose magnitude 2^63 has no positive int64.
struct Integer {
  bool negative;
  std::uint64_t magnitude;
};
// Keeps the source text, so messages quote the number as written.
struct Float {
  std::string text;
};
using Scalar = std::variant<Null, bool, Integer, Float, std::string>;

// Renders a value for messages. Strings go through a JSON dump, so they appear quoted and escaped,
// as in string "abc". The integer -5 appears as integer `-5`.
std::string describe(const Scalar& v) {
  struct {
    std::string operator()(const Null&) const { return "null"; }
    std::string operator()(bool b) const { return std::string("boolean `") + (b ? "true" : "false") + "`"; }
    std::string operator()(const Integer& i) const {
      return "integer `" + std::string(i.negative ? "-" : "") + std::to_string(i.magnitude) + "`";
    }
    std::string operator()(const Float& f) const { return "floating point `" + f.text + "`"; }
    std::string operator()(const std::string& s) const { return "string " + nlohmann::json(s).dump(); }
  } visitor;
  return std::visit(visitor, v);
}

// Hex fields expect a string because hex values are written as text and converted only after
// reading.
const char* expected_text(FieldType type) {
  switch (type) {
    case FieldType::Hex:
    case FieldType::Text:
      return "a string";
    case FieldType::Int32:
      return "i32";
    case FieldType::OptBool:
      return "a boolean or null";
    case FieldType::DevList:
    case FieldType::VenderList:
      break;
  }
  return "a sequence";
}

// ---- input that tells how far the parser has read ---------------------------

class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // Each increment stores in *consumed the number of bytes the parser has taken since base; fail()
  // uses that count as the error position. All copies share the one counter.
  CountingIterator(const char* base, const char* p, std::size_t* consumed)
      : base_(base), p_(p), consumed_(consumed) {}
  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    ++p_;
    *consumed_ = static_cast<std::size_t>(p_ - base_);
    return *this;
  }
  CountingIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  // Compares positions only, which is all the parser needs to find the end of input.
  bool operator==(const CountingIterator& o) const { return p_ == o.p_; }

 private:
  const char* base_;
  const char* p_;
  std::size_t* consumed_;
};

std::string position_text(const std::string& text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

// ---- the reader: a SAX handler that checks the schema as the text goes by -----

class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  // Success needs three things: the parser returned true, no handler recorded an error, and the
  // top-level record closed (done_). Otherwise it returns the first recorded message, or a generic
  // one when the parser stopped without giving one.
  SupportConfigRead run() {
    const char* b = text_.data();
    const char* e = b + text_.size();
    bool ok = false;
    try {
      ok = nlohmann::json::sax_parse(CountingIterator(b, b, &consumed_), CountingIterator(b, e, &consumed_),
                                     this);
    } catch (const std::exception& ex) {
      if (error_.empty()) fail(std::string("unexpected reader failure: ") + ex.what());
    }
    SupportConfigRead out;
    if (ok && error_.empty() && done_) {
      out.records = std::move(result_);
    } else {
      if (error_.empty()) fail("the configuration is incomplete");
      out.error = std::move(error_);
    }
    return out;
  }

  // ---- nlohmann SAX interface ----
  bool null() { return scalar(Null{}); }
  bool boolean(bool v) { return scalar(v); }
  bool number_integer(std::int64_t v) {
    const bool neg = v < 0;
    // Avoids negating INT64_MIN. For v = -2^63, -(v + 1) is 2^63 - 1, and adding 1 in unsigned
    // arithmetic gives the magnitude 2^63.
    const std::uint64_t mag = neg ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
    return scalar(Integer{neg, mag});
  }
  bool number_unsigned(std::uint64_t v) { return scalar(Integer{false, v}); }
  bool number_float(double, const std::string& text) { return scalar(Float{text}); }
  bool string(std::string& v) { return scalar(std::move(v)); }
  bool binary(nlohmann::json::binary_t&) { return fail("unexpected binary value"); }
  bool start_object(std::size_t) { return container(true); }
  bool start_array(std::size_t) { return container(false); }
  bool key(std::string& name);
  bool end_object();
  bool end_array();
  // Keeps the library's text after its first ": ", then adds the record being read and the
  // position the library reports, not consumed_. Returning false stops the parse.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& ex) {
    // The library's message reads "[json.exception...] parse error at ...: <what>".
    std::string what = ex.what();
    const auto colon = what.find(": ");
    if (colon != std::string::npos) what = what.substr(colon + 2);
    // Where the reader stood: the record it was reading, or the top level.
    error_ = what + " in " + std::string(current_record_name()) +
             position_text(text_, position);
    return false;
  }

 private:
  // Object and Array are a record in map or array form. List is one of the top-level sequences.
  // Skip covers a value under an unknown key or beyond an array's length; for such a value only
  // the nesting depth is counted.
  enum class FrameKind { Object, Array, List, Skip };

  struct Frame {
    FrameKind kind = FrameKind::Skip;
    RecordKind record = RecordKind::List;  // Object/Array: the record; List: the entries
    int list_field = -1;                   // List: the field of the top level it fills
    std::size_t count = 0;                 // Array/List: elements so far; Skip: nesting depth
    int field = -1;                        // Object: field of the value to come
    bool skip_value = false;               // Object: the value to come belongs to an unknown key
    // Bit i marks field i; 32 bits are enough, since a record has at most 7 fields.
    std::uint32_t seen = 0;                // Object/Array: fields given
    // Only the member matching `record` is filled; end_record moves that one into the result.
    JSONSupportDev dev;
    JSONSupportVender vender;
  };

  static Frame make_frame(FrameKind kind, RecordKind record, int list_field = -1, std::size_t count = 0) {
    Frame f;
    f.kind = kind;
    f.record = record;
    f.list_field = list_field;
    f.count = count;
    return f;
  }

  // Keeps only the first message and appends the position reached so far. It returns false so that
  // handlers can return it directly, which stops the parse.
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message) + position_text(text_, consumed_);
    return false;
  }

  // Walks outward from the innermost frame; with no record open, it names the top-level record.
  std::string_view current_record_name() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
      if (it->kind == FrameKind::Object || it->kind == FrameKind::Array) return spec_of(it->record).name;
    return spec_of(RecordKind::List).name;
  }

  static std::string field_ref(const RecordSpec& spec, int field) {
    return "field `" + std::string(spec.fields[static_cast<std::size_t>(field)].name) + "` of " +
           std::string(spec.name);
  }

  // Where the next value goes: the field of a record under construction.
  enum class Slot { Top, Field, Entry, Ignore, TooMany };
  // Called once for each value about to start, and advances the frame. In an Object it uses up the
  // pending key's verdict; in an Array it takes the next index and marks it seen. Top means the
  // first value of the document; TooMany means any value after the top record has closed.
  Slot next_slot(int& field) {
    if (stack_.empty()) return done_ ? Slot::TooMany : Slot::Top;
    Frame& f = stack_.back();
    switch (f.kind) {
      case FrameKind::Skip:
        return Slot::Ignore;
      case FrameKind::List:
        return Slot::Entry;
      case FrameKind::Object:
        if (f.skip_value) {
          f.skip_value = false;
          return Slot::Ignore;
        }
        field = f.field;
        return Slot::Field;
      case FrameKind::Array: {
        const auto n = spec_of(f.record).fields.size();
        const auto index = f.count++;
        // For example, in a Dev array of 8 elements the 8th raises count to 8 and is skipped.
        // end_record then fails with "invalid length 8".
        if (index >= n) return Slot::Ignore;  // too long: counted, refused at the end
        field = static_cast<int>(index);
        f.seen |= 1u << index;
        return Slot::Field;
      }
    }
    return Slot::Ignore;
  }

  // A scalar is allowed only as a record field. At the top level, or as a list entry, it is a type
  // error that names the record expected there.
  bool scalar(Scalar v) {
    int field = -1;
    switch (next_slot(field)) {
      case Slot::Ignore:
        return true;
      case Slot::TooMany:
        return fail("trailing value after the configuration");
      case Slot::Top:
        return fail("invalid type: " + describe(v) + ", expected " + std::string(spec_of(RecordKind::List).name));
      case Slot::Entry:
        return fail("invalid type: " + describe(v) + ", expected " +
                    std::string(spec_of(stack_.back().record).name));
      case Slot::Field:
        break;
    }
    return assign(stack_.back(), field, std::move(v));
  }

  // Checks the scalar against the field's type and stores it. Hex values stay strings here and are
  // converted later by parse_hex16, so bad hex text does not fail the read. List-typed fields
  // reach the final type error for any scalar.
  bool assign(Frame& f, int field, Scalar v) {
    const RecordSpec& spec = spec_of(f.record);
    const FieldType type = spec.fields[static_cast<std::size_t>(field)].type;
    auto type_error = [&] {
      return fail("invalid type: " + describe(v) + " for " + field_ref(spec, field) + ", expected " +
                  expected_text(type));
    };
    switch (type) {
      case FieldType::Hex:
      case FieldType::Text: {
        auto* s = std::get_if<std::string>(&v);
        if (!s) return type_error();
        text_field(f, field) = std::move(*s);
        return true;
      }
      case FieldType::Int32: {
        auto* i = std::get_if<Integer>(&v);
        if (!i) return type_error();
        constexpr std::uint64_t kMaxPositive = 0x7FFFFFFF;
        constexpr std::uint64_t kMaxNegative = 0x80000000;
        // The range is up to 2^31 - 1 for positive values and up to 2^31 for negative ones:
        // 2147483648 fails, while -2147483648 passes.
        if (i->magnitude > (i->negative ? kMaxNegative : kMaxPositive))
          return fail("invalid value: " + describe(v) + " for " + field_ref(spec, field) + ", expected i32");
        // Negating in 64 bits keeps -2^31 from overflowing before the narrowing cast.
        const std::int64_t value =
            i->negative ? -static_cast<std::int64_t>(i->magnitude) : static_cast<std::int64_t>(i->magnitude);
        int_field(f) = static_cast<std::int32_t>(value);
        return true;
      }
      case FieldType::OptBool: {
        // An explicit null leaves dongle_common unset, the same as leaving the field out.
        if (std::holds_alternative<Null>(v)) {
          f.dev.dongle_common.reset();
          return true;
        }
        auto* b = std::get_if<bool>(&v);
        if (!b) return type_error();
        f.dev.dongle_common = *b;
        return true;
      }
      case FieldType::DevList:
      case FieldType::VenderList:
        break;
    }
    return type_error();
  }

  // Maps a string field to its member. For Dev, the default branch can only be kDevMethod, because
  // the interface and dongle fields never pass the string check in assign.
  std::string& text_field(Frame& f, int field) {
    if (f.record == RecordKind::Vender) return field == kVenUsage ? f.vender.usage : f.vender.usage_page;
    switch (field) {
      case kDevVid:
        return f.dev.vid;
      case kDevPid:
        return f.dev.pid;
      case kDevUsage:
        return f.dev.usage;
      case kDevUsagePage:
        return f.dev.usage_page;
      default:
        return f.dev.method;
    }
  }

  static std::int32_t& int_field(Frame& f) {
    return f.record == RecordKind::Vender ? f.vender.interface_number : f.dev.interface_number;
  }

  // Under Skip, a container only deepens the count. As the top value or a list entry, it opens a
  // record frame in the shape given. As a field, only a sequence for a list-typed field is
  // allowed; it opens a List frame that remembers which top-level field it fills.
  bool container(bool is_object) {
    const char* what = is_object ? "map" : "sequence";
    int field = -1;
    switch (next_slot(field)) {
      case Slot::TooMany:
        return fail("trailing value after the configuration");
      case Slot::Ignore:
        // Nested containers under an ignored value share one Skip frame, and its count tracks the
        // depth.
        if (!stack_.empty() && stack_.back().kind == FrameKind::Skip)
          ++stack_.back().count;
        else
          stack_.push_back(make_frame(FrameKind::Skip, RecordKind::List, -1, 1));
        return true;
      case Slot::Top:
        stack_.push_back(make_frame(is_object ? FrameKind::Object : FrameKind::Array, RecordKind::List));
        return true;
      case Slot::Entry:
        // The List frame's record (Dev or Vender) gives the kind of each entry.
        stack_.push_back(make_frame(is_object ? FrameKind::Object : FrameKind::Array, stack_.back().record));
        return true;
      case Slot::Field:
        break;
    }
    const Frame& f = stack_.back();
    const RecordSpec& spec = spec_of(f.record);
    const FieldType type = spec.fields[static_cast<std::size_t>(field)].type;
    if (is_object || (type != FieldType::DevList && type != FieldType::VenderList))
      return fail(std::string("invalid type: ") + what + " for " + field_ref(spec, field) + ", expected " +
                  expected_text(type));
    // list_field holds the top-level field index (0 support, 1 boot, 2 vender), which end_record
    // uses to choose the destination.
    stack_.push_back(
        make_frame(FrameKind::List, type == FieldType::DevList ? RecordKind::Dev : RecordKind::Vender, field));
    return true;
  }

  // Pops a finished record and checks it. The array form must have exactly the field count: 3 for
  // the list, 7 for a device, 3 for a vendor entry. The object form must name every required
  // field, and only dongle_common may be absent. The top record sets done_; an entry goes to the
  // list named by the enclosing List frame.
  bool end_record() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    const RecordSpec& spec = spec_of(f.record);
    if (f.kind == FrameKind::Array) {
      if (f.count != spec.fields.size())
        return fail("invalid length " + std::to_string(f.count) + ", expected " + std::string(spec.sized_name));
    } else {
      for (std::size_t i = 0; i < spec.fields.size(); ++i)
        if (spec.fields[i].required && !(f.seen & (1u << i)))
          return fail("missing field `" + std::string(spec.fields[i].name) + "` of " + std::string(spec.name));
    }
    if (f.record == RecordKind::List) {
      done_ = true;
      return true;
    }
    // An entry: the enclosing frame is its list.
    switch (stack_.back().list_field) {
      case 0:
        result_.support.push_back(std::move(f.dev));
        break;
      case 1:
        result_.boot.push_back(std::move(f.dev));
        break;
      // Index 2, the vender list; entries of the other lists never reach this branch.
      default:
        result_.vender.push_back(std::move(f.vender));
        break;
    }
    return true;
  }

  const std::string& text_;
  std::size_t consumed_ = 0;
  std::vector<Frame> stack_;
  JSONSupportDevList result_;
  bool done_ = false;
  std::string error_;
};

// Unknown keys are accepted: skip_value stays true, so next_slot ignores their value. The field is
// marked seen at its key, which makes a repeated key fail even before its value is read.
bool Reader::key(std::string& name) {
  Frame& f = stack_.back();
  if (f.kind == FrameKind::Skip) return true;
  const RecordSpec& spec = spec_of(f.record);
  f.field = -1;
  f.skip_value = true;
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    if (spec.fields[i].name != name) continue;
    if (f.seen & (1u << i)) return fail("duplicate field `" + name + "` of " + std::string(spec.name));
    f.seen |= 1u << i;
    f.field = static_cast<int>(i);
    f.skip_value = false;
    break;
  }
  return true;
}

// Under Skip, this only closes one nesting level; the frame is popped when the depth returns to
// zero.
bool Reader::end_object() {
  Frame& f = stack_.back();
  if (f.kind == FrameKind::Skip) {
    if (--f.count == 0) stack_.pop_back();
    return true;
  }
  return end_record();
}

// A List frame simply closes, since each entry was stored as it ended; an empty list is accepted.
bool Reader::end_array() {
  Frame& f = stack_.back();
  switch (f.kind) {
    case FrameKind::Skip:
      if (--f.count == 0) stack_.pop_back();
      return true;
    case FrameKind::List:
      stack_.pop_back();
      return true;
    case FrameKind::Array:
    case FrameKind::Object:
      break;
  }
  return end_record();
}

void print_refusal(const std::string& error) {
  std::printf("%s%s\n", kRefusedPrefix, error.c_str());
  // Flushed so that the refusal appears at once, even when stdout is buffered.
  std::fflush(stdout);
}

}  // namespace

SupportConfigRead read_support_config(const std::string& text) { return Reader(text).run(); }

// Reads hex digits without a 0x prefix, allowing a leading '+': "1A2b" gives 0x1A2B. An empty
// string, "0x10", trailing characters, or a value over 0xFFFF all give 0, which cannot be told
// apart from "0".
std::uint16_t parse_hex16(const std::string& text) {
  std::string_view s = text;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, kHexBase);
  if (ec != std::errc() || end != s.data() + s.size() || value > kMaxHex16) return 0;
  return static_cast<std::uint16_t>(value);
}

DevFilter to_dev_filter(JSONSupportDev entry) {
  DevFilter f;
  f.vid = parse_hex16(entry.vid);
  f.pid = parse_hex16(entry.pid);
  f.usage = parse_hex16(entry.usage);
  f.usage_page = parse_hex16(entry.usage_page);
  f.interface_number = entry.interface_number;
  // The three states of the optional map to three distinct constants, so "not given" stays
  // separate from false.
  f.dongle_common = !entry.dongle_common ? kDongleCommonNotGiven
                    : *entry.dongle_common ? kDongleCommonTrue
                                           : kDongleCommonFalse;
  f.method = std::move(entry.method);
  return f;
}

VenderFilter to_vender_filter(JSONSupportVender entry) {
  VenderFilter f;
  f.usage = parse_hex16(entry.usage);
  f.usage_page = parse_hex16(entry.usage_page);
  f.interface_number = entry.interface_number;
  return f;
}

std::vector<DevFilter> build_device_filter(const SupportLists& lists) {
  std::vector<DevFilter> out;
  out.reserve(lists.boot.size() + lists.support.size());
  // Boot entries come first, so a first-match search over this list, like match_normal's, reaches
  // them before support entries with the same keys.
  out.insert(out.end(), lists.boot.begin(), lists.boot.end());
  out.insert(out.end(), lists.support.begin(), lists.support.end());
  return out;
}

SupportLists parse_support_config(const std::string& text) {
  auto read = read_support_config(text);
  SupportLists lists;
  // A refusal drops the whole file: the lists stay empty rather than partly filled.
  if (!read.records) {
    print_refusal(read.error);
    return lists;
  }
  for (auto& e : read.records->support) lists.support.push_back(to_dev_filter(std::move(e)));
  for (auto& e : read.records->boot) lists.boot.push_back(to_dev_filter(std::move(e)));
  for (auto& e : read.records->vender) lists.vender.push_back(to_vender_filter(std::move(e)));
  return lists;
}

SupportLists load_support_config_from(const std::filesystem::path& path) {
  std::error_code ec;
  // Every failure before parsing returns empty lists without printing anything: not a regular
  // file, cannot open, read error, or invalid UTF-8.
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  if (!QByteArrayView(text.data(), static_cast<qsizetype>(text.size())).isValidUtf8()) return {};
  return parse_support_config(text);
}

SupportLists load_support_config() {
  return load_support_config_from(unitys::resources_dir() / kConfigFileName);
}

const SupportLists& support_lists() {
  // Initialised once, on first call, as C++ guarantees even across threads, and never reloaded
  // afterwards.
  static const SupportLists lists = load_support_config();
  return lists;
}

const std::vector<DevFilter>& support_filters() {
  // Built from support_lists on first call, so it reflects the same single load.
  static const std::vector<DevFilter> filters = build_device_filter(support_lists());
  return filters;
}

}  // namespace usb_detect
