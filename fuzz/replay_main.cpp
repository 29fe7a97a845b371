// Replays fuzz inputs without libFuzzer: every file named on the command line,
// and every file inside a folder named there, goes once through the target's
// entry point. Used by the test suite to replay each target's seed corpus in
// the normal and the sanitizer build (no clang needed). Standard output (the
// routines' diagnostic lines) is dropped unless VQ_FUZZ_VERBOSE is set.
//
// An input that runs an upgrade routine must be named by the outcome its run
// reaches, followed by a dot: "success.plain", "enter_boot.never_shows",
// "data.packet_send_fails" ... (the classes each target tells apart are in its
// Outcomes table). The replay fails when a run reaches another outcome, when
// such an input names none, when a class of the target has no input in a
// replayed folder, and when the target left a temporary file behind.

#include "harness.h"
#include "targets/temp_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

struct Tally {
  std::map<std::string, std::size_t> per_outcome;
  int failed = 0;
};

// The outcome a seed's name gives: the part before the first dot, or "".
std::string named_outcome(const fs::path& file) {
  const std::string name = file.filename().string();
  const auto dot = name.find('.');
  return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

void replay_file(const fs::path& file, Tally& tally) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    ++tally.failed;
    return;
  }
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::fprintf(stderr, "replay %s (%zu bytes)\n", file.c_str(), data.size());
  fuzz::reset_last_outcome();
  (void)LLVMFuzzerTestOneInput(data.data(), data.size());

  const auto reached = fuzz::last_outcome();
  if (!reached) return;  // no upgrade routine ran: nothing to compare
  ++tally.per_outcome[*reached];
  const std::string wanted = named_outcome(file);
  if (wanted.empty()) {
    std::fprintf(stderr, "  FAILED: the input names no outcome (it reached \"%s\"); name it \"%s.<what>\"\n",
                 reached->c_str(), reached->c_str());
    ++tally.failed;
  } else if (wanted != *reached) {
    std::fprintf(stderr, "  FAILED: the input must reach \"%s\" but reached \"%s\"\n", wanted.c_str(),
                 reached->c_str());
    ++tally.failed;
  }
}

// Every class of the target's table was reached by some input.
void check_every_outcome_seeded(const Tally& tally, int& failed) {
  const fuzz::Outcomes* table = fuzz::outcome_table();
  if (!table) return;
  for (const auto& c : table->classes) {
    if (tally.per_outcome.count(c)) continue;
    std::fprintf(stderr, "FAILED: no input of %s reaches \"%s\"\n", table->target.c_str(), c.c_str());
    ++failed;
  }
}

// Temporary files of this process that the target did not remove.
void check_no_temporary_files(int& failed) {
  std::error_code ec;
  const std::string prefix = fuzz::temp_file_prefix();
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
    if (!e.path().filename().string().starts_with(prefix)) continue;
    std::fprintf(stderr, "FAILED: the target left %s behind\n", e.path().c_str());
    ++failed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("VQ_FUZZ_VERBOSE")) (void)std::freopen("/dev/null", "w", stdout);
  Tally tally;
  std::size_t count = 0;
  bool corpus = false;  // a folder was named: its seeds must cover every outcome
  for (int i = 1; i < argc; ++i) {
    const fs::path arg(argv[i]);
    std::vector<fs::path> files;
    if (fs::is_directory(arg)) {
      corpus = true;
      for (const auto& e : fs::directory_iterator(arg))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(arg);
    }
    for (const auto& f : files) {
      replay_file(f, tally);
      ++count;
    }
  }
  std::fprintf(stderr, "replayed %zu inputs\n", count);
  if (count == 0) {
    std::fprintf(stderr, "no input to replay\n");
    return 1;
  }
  if (corpus) check_every_outcome_seeded(tally, tally.failed);
  check_no_temporary_files(tally.failed);
  return tally.failed ? 1 : 0;
}
