#include "in_process_figures.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "directory/bankfile/bank_record.h"
#include "directory/list_fields.h"
#include "in_process.h"
#include "timed_forms.h"

namespace blz::bench {
namespace {

constexpr const char* kPattern = "*KOELN*";

std::string highlighted_key() {
  auto& l = directory::list();
  if (l.current_line.value() == 0) return "";
  return std::string(l.line_key(l.current_line.value()).view());
}

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// The first search key in key order that matches, by SQLite's own GLOB:
// read as the bank file reads (no memory map, the default 2 MB page cache),
// or through a 1 GB memory map for comparison.
class SqliteGlob {
 public:
  SqliteGlob(const std::string& path, bool mmap) {
    sqlite3_open_v2(path.c_str(), &db_,
                    SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (mmap)
      sqlite3_exec(db_, "PRAGMA mmap_size=1073741824", nullptr, nullptr,
                   nullptr);
    if (sqlite3_prepare_v2(
            db_,
            "SELECT ak FROM records WHERE CAST(ak AS TEXT) GLOB ?1 "
            "ORDER BY ak "
            "LIMIT 1",
            -1, &st_, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
      std::exit(1);
    }
  }
  ~SqliteGlob() {
    sqlite3_finalize(st_);
    sqlite3_close(db_);
  }
  std::string first(const char* pattern) {
    std::string key;
    sqlite3_bind_text(st_, 1, pattern, -1, SQLITE_STATIC);
    if (sqlite3_step(st_) == SQLITE_ROW)
      key.assign(static_cast<const char*>(sqlite3_column_blob(st_, 0)),
                 sqlite3_column_bytes(st_, 0));
    sqlite3_reset(st_);
    return key;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

}  // namespace

SearchFigures search_in_process(const std::string& folder, int rounds) {
  SearchFigures f;
  SqliteGlob glob(folder + "/blz.idd", true), plain(folder + "/blz.idd", false);
  TimedForms forms;
  for (int r = 0; r < rounds; ++r)
    forms.key("F9").type(kPattern).key("Enter").key("Home");
  forms.key("Esc");
  // Waits: 0 list (F9), 1 entry (pattern, Enter), 2 list after the search
  // (Home), 3 list (F9), ...
  std::vector<int> shows_at_wait;
  forms.on_wait = [&](std::size_t i) {
    shows_at_wait.push_back(forms.screen_shows);
    if (i < 2 || (i - 2) % 3 != 0) return;
    f.program_key = highlighted_key();
    auto t0 = Clock::now();
    f.sqlite_key = glob.first(kPattern);
    f.sqlite_us.push_back(micros(Clock::now() - t0));
    t0 = Clock::now();
    plain.first(kPattern);
    f.sqlite_plain_us.push_back(micros(Clock::now() - t0));
  };
  run_call(forms, folder);
  for (int r = 0; r < rounds; ++r) {
    std::size_t i = 1 + 3 * static_cast<std::size_t>(r);
    if (i + 1 < forms.waits.size()) {
      f.program_us.push_back(forms.answer_micros(i));
      f.pause_us.push_back(forms.redraw_pause_us.at(i));
      f.indicator_shows.push_back(shows_at_wait.at(i + 1) -
                                  shows_at_wait.at(i));
    }
  }
  return f;
}

PagingFigures paging_in_process(const std::string& folder, int page_downs,
                                int ends) {
  PagingFigures f;
  TimedForms forms;
  for (int i = 0; i < page_downs; ++i) forms.key("PgDn");
  for (int i = 0; i < ends; ++i) forms.key("End").key("Home");
  forms.key("Esc");
  const std::size_t first_end = static_cast<std::size_t>(page_downs);
  forms.on_wait = [&](std::size_t i) {
    if (i == first_end + 1) f.last_key = highlighted_key();
  };
  run_call(forms, folder);
  for (std::size_t k = 0; k + 1 < forms.waits.size(); ++k) {
    if (k < first_end) {
      f.page_down_us.push_back(forms.answer_micros(k));
    } else if (k < first_end + 2 * static_cast<std::size_t>(ends)) {
      ((k - first_end) % 2 == 0 ? f.end_us : f.home_us)
          .push_back(forms.answer_micros(k));
    }
  }
  return f;
}

std::vector<double> start_in_process(const std::string& folder, int runs) {
  std::vector<double> us;
  for (int r = 0; r < runs; ++r) {
    TimedForms forms;
    forms.key("Esc");
    Clock::time_point t0 = run_call(forms, folder);
    if (!forms.waits.empty()) us.push_back(micros(forms.waits[0].begin - t0));
  }
  return us;
}

int rss_child(const std::string& folder) {
  TimedForms forms;
  for (int i = 0; i < 50; ++i) forms.key("PgDn");
  forms.key("End").key("F9").type(kPattern).key("Enter").key("Esc");
  run_call(forms, folder);
  long hwm = -1, rss = -1, anon = -1, file = -1;
  std::ifstream in("/proc/self/status");
  std::string line;
  auto field = [&](const char* name, long* out) {
    if (line.rfind(name, 0) == 0)
      *out = std::atol(line.c_str() + std::strlen(name));
  };
  while (std::getline(in, line)) {
    field("VmHWM:", &hwm);
    field("VmRSS:", &rss);
    field("RssAnon:", &anon);
    field("RssFile:", &file);
  }
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%ld %ld %ld %ld %ld %zu\n", ru.ru_maxrss, hwm, rss, anon, file,
              forms.waits.size());
  return 0;
}

}  // namespace blz::bench
