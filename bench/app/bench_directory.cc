#include "bench_directory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bulk_file.h"
#include "directory/bankfile/bank_file.h"
#include "directory/bankfile/bank_record.h"

namespace blz::bench {
namespace {

using directory::BankRecord;

// Cities whose folded names never contain KOELN.
constexpr const char* kCities[] = {
    "BERLIN",      "HAMBURG",   "MUENCHEN",  "FRANKFURT", "STUTTGART",
    "DUESSELDORF", "DORTMUND",  "ESSEN",     "LEIPZIG",   "BREMEN",
    "DRESDEN",     "HANNOVER",  "NUERNBERG", "DUISBURG",  "BOCHUM",
    "WUPPERTAL",   "BIELEFELD", "BONN"};
constexpr const char* kBanks[] = {"SPARKASSE",   "VOLKSBANK", "RAIFFEISENBANK",
                                  "COMMERZBANK", "POSTBANK",  "SPARDA-BANK"};

// The bank at position j (0 .. n-1) of the key order.
BankRecord make_bank(long j, long n) {
  BankRecord r{};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%08ld", j + 1);
  r.record_number = buf;
  std::snprintf(buf, sizeof buf, "%08ld", 10000000 + j * (89999999 / n));
  r.sort_code = buf;
  const bool koeln = j >= n - n / 10 && j % 7 == 0;
  std::string city = koeln ? "KOELN" : kCities[j % 18];
  std::string bank = kBanks[(j / 18) % 6];
  r.key_text = city + " " + bank;
  r.short_text = bank + " " + city;
  r.long_text = bank + " " + city + " Hauptstelle";
  r.extra_text = city;
  std::snprintf(buf, sizeof buf, "%05ld", j % 100000);
  r.short_code = buf;
  return r;
}

void build(const std::string& path, long n) {
  build_bulk_file(path, directory::bank_file_description(), n, [n](long j) {
    const BankRecord r = make_bank(j, n);
    return std::string(r.bytes(), directory::kBankRecordLength);
  });
}

}  // namespace

std::string bench_base_folder() {
  const char* set = std::getenv("BLZ_BENCH_DIR");
  return set && *set ? set : "/var/tmp/blz-bench-app";
}

std::string ensure_directory(const std::string& base, long n) {
  const std::string folder = base + "/banks-" + std::to_string(n);
  const std::string path = folder + "/blz.idd";
  std::filesystem::create_directories(folder);
  if (count_records(path) != n) {
    std::printf("building %s with %ld banks ...\n", path.c_str(), n);
    std::fflush(stdout);
    auto t0 = std::chrono::steady_clock::now();
    build(path, n);
    std::printf(
        "  built in %.1f s\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
            .count());
  }
  return folder;
}

}  // namespace blz::bench
