#include "cost_breakdown.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "dialog/clock.h"
#include "directory/bankfile/bank_file.h"
#include "platform/runtime/runtime.h"
#include "shared/fixed_text.h"

namespace blz::bench {
namespace {

using VgstarEntry = int (*)(char*, char*, char*);
using Clock = std::chrono::steady_clock;

enum class Extra { kNone, kClock, kVgstar };

// Reads from the first key until a key contains KOELN; the time in ms.
double read_to_match(Extra extra, long* records) {
  auto vgstar =
      reinterpret_cast<VgstarEntry>(runtime::find_symbol("VGSTAR", "VGSTAR"));
  Text<20> pattern("*KOELN*");
  Text<80> text;
  Text<1> answer;
  std::int64_t sink = 0;
  directory::BankRecord& r = directory::bank_record();
  r.set_search_key(std::string(20, '\0'));
  auto t0 = Clock::now();
  directory::start_bank_file(isam::StartOp::kGreaterOrEqual);
  long n = 0;
  for (;;) {
    directory::read_next_bank_record();
    if (directory::bank_file_failed()) break;
    ++n;
    if (extra == Extra::kClock) sink += dialog::clock().clock_time();
    if (extra == Extra::kVgstar && vgstar) {
      text = r.search_key();
      vgstar(pattern.data(), text.data(), answer.data());
    }
    std::string_view key = r.search_key();
    if (key.find("KOELN") != std::string_view::npos) break;
  }
  double ms =
      std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  *records = n + (sink == 42);  // keeps the clock readings
  return ms;
}

}  // namespace

SearchCosts search_costs(const std::string& folder, int rounds) {
  SearchCosts c;
  const auto old_dir = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  directory::reset_bank_file();
  directory::open_bank_file();
  c.reads_ms = c.clock_ms = c.vgstar_ms = 1e18;
  for (int i = 0; i < rounds; ++i) {
    c.reads_ms = std::min(c.reads_ms, read_to_match(Extra::kNone, &c.records));
    c.clock_ms = std::min(c.clock_ms, read_to_match(Extra::kClock, &c.records));
    c.vgstar_ms =
        std::min(c.vgstar_ms, read_to_match(Extra::kVgstar, &c.records));
  }
  directory::close_bank_file_quietly();
  directory::reset_bank_file();
  std::filesystem::current_path(old_dir);
  return c;
}

}  // namespace blz::bench
