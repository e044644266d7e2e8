#include "bench_directory.h"

#include <sys/stat.h>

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

// Cities whose folded names never contain KOELN, with two letters each for
// the BIC.
struct City {
  const char* name;
  const char* code;
};
constexpr City kCities[] = {
    {"BERLIN", "BE"},    {"HAMBURG", "HH"},   {"MUENCHEN", "MM"},
    {"FRANKFURT", "FF"}, {"STUTTGART", "ST"}, {"DUESSELDORF", "DD"},
    {"DORTMUND", "DO"},  {"ESSEN", "ES"},     {"LEIPZIG", "LE"},
    {"BREMEN", "HB"},    {"DRESDEN", "DR"},   {"HANNOVER", "HA"},
    {"NUERNBERG", "NU"}, {"DUISBURG", "DU"},  {"BOCHUM", "BO"},
    {"WUPPERTAL", "WU"}, {"BIELEFELD", "BI"}, {"BONN", "BN"}};
constexpr City kKoeln = {"KOELN", "KL"};
struct Bank {
  const char* name;
  const char* code;
};
constexpr Bank kBanks[] = {{"SPARKASSE", "SPKA"},      {"VOLKSBANK", "VOBA"},
                           {"RAIFFEISENBANK", "RAIF"}, {"COMMERZBANK", "COBA"},
                           {"POSTBANK", "PBNK"},       {"SPARDA-BANK", "SPDA"}};

// The bank at position j (0 .. n-1) of the key order.
BankRecord make_bank(long j, long n) {
  BankRecord r{};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%08ld", j + 1);
  r.record_number = buf;
  std::snprintf(buf, sizeof buf, "%08ld", 10000000 + j * (89999999 / n));
  r.sort_code = buf;
  const bool koeln = j >= n - n / 10 && j % 7 == 0;
  const City& city = koeln ? kKoeln : kCities[j % 18];
  const Bank& bank = kBanks[(j / 18) % 6];
  const std::string c = city.name, b = bank.name;
  r.key_text = c + " " + b;
  r.short_text = b + " " + c;
  r.long_text = b + " " + c + " Hauptstelle";
  r.extra_text = std::string(bank.code) + "DE" + city.code + "XXX";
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

// True when the file's first and last records are what make_bank gives.
bool of_current_make_up(const std::string& path, long n) {
  isam::IndexedFile f(path, directory::bank_file_description());
  if (f.open(isam::OpenMode::kInput) != isam::kOk) return false;
  for (long j : {0L, n - 1}) {
    BankRecord want = make_bank(j, n), got{};
    got.record_number = want.record_number;
    if (f.read(isam::KeyRef::kPrime, got.bytes()) != isam::kOk ||
        got.view() != want.view())
      return false;
  }
  return true;
}

bool newer_or_same(const std::string& path, const std::string& than) {
  struct stat a {
  }, b{};
  return stat(path.c_str(), &a) == 0 && stat(than.c_str(), &b) == 0 &&
         a.st_size > 0 && a.st_mtime >= b.st_mtime;
}

void run_or_exit(const std::string& what, const std::string& cmd) {
  std::printf("%s ...\n", what.c_str());
  std::fflush(stdout);
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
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
  if (count_records(path) != n || !of_current_make_up(path, n)) {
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

std::string export_of(const std::string& folder, const std::string& command) {
  const std::string path = folder + "/export.csv";
  if (!newer_or_same(path, folder + "/blz.idd"))
    run_or_exit("exporting " + path, "'" + command + "' --dir '" + folder +
                                         "' export > '" + path + "'");
  return path;
}

std::string peer_database(const std::string& folder,
                          const std::string& export_csv) {
  const std::string path = folder + "/peer.db";
  if (!newer_or_same(path, export_csv)) {
    std::filesystem::remove(path);
    run_or_exit(
        "importing " + export_csv + " into " + path + " with sqlite3",
        "sqlite3 '" + path +
            "' 'CREATE TABLE banks(Satznummer TEXT NOT NULL UNIQUE, BLZ TEXT "
            "NOT NULL, Suchbegriff TEXT NOT NULL, Kurzbezeichnung TEXT, "
            "Bezeichnung TEXT, Zusatz TEXT, PLZ TEXT, PRIMARY KEY(BLZ, "
            "Suchbegriff))' '.mode csv' '.separator ;' '.import --skip 1 " +
            export_csv + " banks'");
  }
  return path;
}

}  // namespace blz::bench
