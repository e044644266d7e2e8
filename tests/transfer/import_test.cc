// Importing editions into a directory folder: first load, updates, user
// changes, malformed files and locked records.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "directory/bankfile/bank_file.h"
#include "edition_lines.h"
#include "import_folder.h"
#include "layout1.h"
#include "platform/isam/indexed_file.h"
#include "transfer/import_apply.h"
#include "transfer/import_run.h"

namespace blz::transfer {
namespace {

using testing::file_bytes;
using testing::office;
using testing::Office;
using testing::summary_count;

class ImportTest : public testing::ImportFolder {
 protected:
  // Changes the directory as a user of the program does.
  void open_as_user() {
    directory::set_bank_file_path(folder_ + "/blz.idd");
    directory::open_bank_file();
    ASSERT_FALSE(directory::bank_file_failed());
  }
  void add_by_hand(const char* key, const char* short_text) {
    open_as_user();
    directory::next_record_number();
    const Text<8> number = directory::bank_record().record_number;
    directory::bank_record() = directory::BankRecord{};
    directory::bank_record().record_number = number;
    directory::bank_record().set_search_key(key);
    directory::bank_record().short_text = short_text;
    directory::write_bank_record();
    EXPECT_EQ(directory::bank_file_status(), Text<2>("00"));
    directory::close_bank_file_quietly();
  }
  // Reads the record with `key` locked and hands it to `change`; an empty
  // `change` deletes it.
  template <typename F>
  void change_by_hand(const char* key, F change) {
    open_as_user();
    directory::bank_record().set_search_key(key);
    directory::read_bank_record_locked();
    ASSERT_EQ(directory::bank_file_status(), Text<2>("00")) << key;
    if (change(directory::bank_record())) {
      directory::rewrite_bank_record();
    } else {
      directory::delete_bank_record();
    }
    EXPECT_EQ(directory::bank_file_status(), Text<2>("00"));
    directory::close_bank_file_quietly();
  }
  // Whether "blz.idd" has the index of its search keys, as any SQLite
  // program sees it.
  bool has_key_index() const {
    sqlite3* db = nullptr;
    bool found = false;
    if (sqlite3_open_v2((folder_ + "/blz.idd").c_str(), &db,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      found = sqlite3_prepare_v2(db,
                                 "SELECT 1 FROM sqlite_schema WHERE type = "
                                 "'index' AND name = 'records_by_key'",
                                 -1, &st, nullptr) == SQLITE_OK &&
              sqlite3_step(st) == SQLITE_ROW;
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return found;
  }
};

// The two offices in Köln need their postcodes to be told apart, while Bonn and Straßburg stand
// alone. The semicolon and the quotes in the last office make the export quote its fields. Its
// string is split after \xdf because the b that follows is a hex digit and would be read as part
// of the escape.
const std::vector<Office> kFirst = {
    office(1, "K\xf6ln", "50447", "Commerzbank K\xf6ln"),
    office(2, "K\xf6ln", "50667", "Commerzbank K\xf6ln Mitte"),
    office(3, "Bonn", "53111", "Commerzbank Bonn"),
    office(4, "Aachen", "52062", "Commerzbank Aachen", 'D'),  // not taken
    office(5,
           "Stra\xdf"
           "burg; Nord",
           "77694", "Bank \"Nord\""),
};

TEST_F(ImportTest, FirstImportMakesOneRecordPerOffice) {
  ASSERT_EQ(import(write_edition(kFirst)), kImportDone) << err_.str();
  EXPECT_EQ(lines(),
            (std::vector<std::string>{
                "00000003;37040044;BONN;Commerzbank Bonn;"
                "Commerzbank;COBADEFFXXX;53111",
                "00000001;37040044;KOELN 50447;Commerzbank K\xc3\xb6ln;"
                "Commerzbank;COBADEFFXXX;50447",
                "00000002;37040044;KOELN 50667;Commerzbank K\xc3\xb6ln "
                "Mitte;Commerzbank;COBADEFFXXX;50667",
                "00000004;37040044;\"STRASSBURG; NORD\";\"Bank "
                "\"\"Nord\"\"\";Commerzbank;COBADEFFXXX;77694"}));
  const std::string summary = out_.str();
  EXPECT_NE(summary.find("Zeilen gelesen:"), std::string::npos) << summary;
  EXPECT_EQ(summary_count(summary, "neu angelegt:"), 4) << summary;
  EXPECT_NE(summary.find("Suchbegriff aus Ort: 2, Ort und PLZ: 2"),
            std::string::npos)
      << summary;
  // Made at the end, the banks being written without it.
  EXPECT_TRUE(has_key_index());
  // The line marked "D" is named: 5 read, 4 added.
  EXPECT_EQ(summary_count(summary, "Zeilen gelesen:"), 5) << summary;
  EXPECT_EQ(summary_count(summary, "als gel\xc3\xb6scht gekennzeichnet (D), "
                                   "nicht \xc3\xbc"
                                   "bernommen:"),
            1)
      << summary;
}

TEST_F(ImportTest, UpdateAddsChangesAndDeletesAndKeepsBanksAddedByHand) {
  ASSERT_EQ(import(write_edition(kFirst)), kImportDone) << err_.str();
  add_by_hand("12345678EIGENE BANK", "Hausbank");

  std::vector<Office> next = {
      office(1, "K\xf6ln", "50447", "Commerzbank K\xf6ln Neu", 'M'),
      office(2, "K\xf6ln", "50667", "Commerzbank K\xf6ln Mitte", 'D'),
      office(5,
             "Stra\xdf"
             "burg; Nord",
             "77694", "Bank \"Nord\""),
      office(6, "Essen", "45127", "Commerzbank Essen", 'A'),
      // Bonn (3) is missing altogether: deleted as well.
  };
  // The first import used the numbers 1 to 4 and the bank added by hand took 5, so Essen gets 6;
  // the numbers of the two deleted offices are not given out again. Köln counts once as changed
  // although both its short text and its key text differ.
  ASSERT_EQ(import(write_edition(next, "next.txt")), kImportDone) << err_.str();
  // Köln is alone now: its key text goes back to the place.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "00000005;12345678;EIGENE BANK;Hausbank;;;",
                         "00000006;37040044;ESSEN;Commerzbank Essen;"
                         "Commerzbank;COBADEFFXXX;45127",
                         "00000001;37040044;KOELN;Commerzbank K\xc3\xb6ln Neu;"
                         "Commerzbank;COBADEFFXXX;50447",
                         "00000004;37040044;\"STRASSBURG; NORD\";\"Bank "
                         "\"\"Nord\"\"\";Commerzbank;COBADEFFXXX;77694"}));
  const std::string summary = out_.str();
  const std::pair<const char*, long> counts[] = {
      {"neu angelegt:", 1},
      {"ge\xc3\xa4ndert:", 1},
      {"gel\xc3\xb6scht:", 2},
      {"unver\xc3\xa4ndert behalten:", 1},
      {"von Hand angelegt, behalten:", 1}};
  for (const auto& [label, n] : counts) {
    EXPECT_EQ(summary_count(summary, label), n) << label << "\n" << summary;
  }

  // The same edition again changes nothing.
  ASSERT_EQ(import(write_edition(next, "next.txt")), kImportDone);
  // The three are Köln, Straßburg and Essen.
  EXPECT_EQ(summary_count(out_.str(), "unver\xc3\xa4ndert behalten:"), 3)
      << out_.str();
  EXPECT_EQ(summary_count(out_.str(), "ge\xc3\xa4ndert:"), 0);
}

TEST_F(ImportTest, WhatAUserChangedWinsAndIsReported) {
  ASSERT_EQ(import(write_edition(kFirst)), kImportDone) << err_.str();
  change_by_hand("37040044BONN", [](directory::BankRecord& r) {
    r.short_text = "Meine Bonner Bank";
    return true;
  });
  change_by_hand("37040044KOELN 50667",
                 [](directory::BankRecord&) { return false; });
  change_by_hand("37040044STRASSBURG; NORD", [](directory::BankRecord& r) {
    r.extra_text = "EIGENER BIC";
    return true;
  });

  // The edition changes two fields of Bonn, and the user has changed one of them. That shows the
  // choice is made field by field and not for the whole record.
  Office bonn = office(3, "Bonn", "53111", "Commerzbank Bonn West", 'M');
  bonn.name = "Commerzbank AG";
  std::vector<Office> next = {
      office(1, "K\xf6ln", "50447", "Commerzbank K\xf6ln"),
      office(2, "K\xf6ln", "50667", "Commerzbank K\xf6ln Mitte"), bonn,
      // Straßburg (5) is deleted by the Bundesbank but was changed by hand.
  };
  ASSERT_EQ(import(write_edition(next, "next.txt")), kImportDone) << err_.str();
  const std::vector<std::string> now = lines();
  // Bonn: the user's short text stays, the new name comes in.
  EXPECT_EQ(now[0],
            "00000003;37040044;BONN;Meine Bonner Bank;Commerzbank AG;"
            "COBADEFFXXX;53111");
  // Köln Mitte was deleted by hand and is not added again, so the other
  // Köln office is alone and its key text is the place.
  EXPECT_EQ(now[1].substr(0, 39),
            "00000001;37040044;KOELN;Commerzbank K\xc3\xb6");
  // Straßburg stays with the user's BIC.
  ASSERT_EQ(now.size(), 3u);
  EXPECT_NE(now[2].find("EIGENER BIC"), std::string::npos);
  const std::string summary = out_.str();
  EXPECT_NE(summary.find("37040044 BONN: von Hand ge\xc3\xa4ndert "
                         "(Kurzbezeichnung)"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("37040044 STRASSBURG; NORD: von Hand"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("von Hand gel\xc3\xb6scht, nicht wieder angelegt:"),
            std::string::npos)
      << summary;
}

TEST_F(ImportTest, OfficesThatTradeKeyTextsAreBothRewritten) {
  // Two offices in one place: their key texts carry the postcodes, and the
  // next edition swaps the postcodes, so each wants the other's key.
  ASSERT_EQ(import(write_edition({office(1, "Hamm", "59063", "Erste"),
                                  office(2, "Hamm", "59065", "Zweite")})),
            kImportDone)
      << err_.str();
  // Whichever office is rewritten first wants a key text that the other still holds, so a plain
  // rewrite one after the other would collide. The record numbers stay with their offices, which
  // is why record 2 comes first in the export afterwards.
  ASSERT_EQ(import(write_edition({office(1, "Hamm", "59065", "Erste", 'M'),
                                  office(2, "Hamm", "59063", "Zweite", 'M')},
                                 "next.txt")),
            kImportDone)
      << err_.str();
  EXPECT_EQ(summary_count(out_.str(), "ge\xc3\xa4ndert:"), 2) << out_.str();
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "00000002;37040044;HAMM 59063;Zweite;Commerzbank;"
                         "COBADEFFXXX;59063",
                         "00000001;37040044;HAMM 59065;Erste;Commerzbank;"
                         "COBADEFFXXX;59065"}));
}

TEST_F(ImportTest, AMalformedLineInTheMiddleChangesNothing) {
  ASSERT_EQ(import(write_edition(kFirst)), kImportDone) << err_.str();
  const std::vector<std::string> before = lines();
  const std::size_t entries_before =
      testing::register_entries(folder_ + "/blz.idd", {}).size();

  std::vector<Office> next = kFirst;
  next[0].short_name = "Ge\xe4ndert";
  next[0].change = 'M';
  next[2].blz = "3704004X";  // line 3
  next.push_back(office(9, "Neuss", "41460", "Neu", 'A'));
  EXPECT_EQ(import(write_edition(next, "bad.txt")), kImportRefused);
  EXPECT_NE(err_.str().find("Zeile 3: Die Bankleitzahl \"3704004X\""),
            std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("unver\xc3\xa4ndert"), std::string::npos);
  EXPECT_EQ(lines(), before);
  EXPECT_EQ(testing::register_entries(folder_ + "/blz.idd", {}).size(),
            entries_before);
}

TEST_F(ImportTest, ARecordLockedByAnotherUserStopsTheImportBeforeWriting) {
  ASSERT_EQ(import(write_edition(kFirst)), kImportDone) << err_.str();
  const std::vector<std::string> before = lines();

  // Another user holds Bonn locked.
  isam::IndexedFile other(folder_ + "/blz.idd",
                          directory::bank_file_description());
  ASSERT_EQ(other.open(isam::OpenMode::kInputOutput), isam::Status("00"));
  directory::BankRecord bonn;
  bonn.set_search_key("37040044BONN");
  ASSERT_EQ(other.read(isam::KeyRef::kAlternate, bonn.bytes(), nullptr, true),
            isam::Status("00"));

  std::vector<Office> next = kFirst;
  next[2].short_name = "Bonn neu";
  next[2].change = 'M';
  next.push_back(office(9, "Neuss", "41460", "Neu", 'A'));
  const std::string file = write_edition(next, "next.txt");
  EXPECT_EQ(import(file), kImportRefused);
  EXPECT_NE(err_.str().find("37040044 BONN ist von einem anderen Benutzer "
                            "gesperrt"),
            std::string::npos)
      << err_.str();
  // The export can still read the directory while the other user holds the lock.
  EXPECT_EQ(lines(), before);

  // Once the lock is gone the same edition goes in.
  other.commit();
  EXPECT_EQ(import(file), kImportDone) << err_.str();
  // Neuss is the one record more; the new text for Bonn does not alter the count.
  EXPECT_EQ(lines().size(), before.size() + 1);
}

TEST_F(ImportTest, ScatteredSortCodesGetTheKeyTextsOfGroupedOnes) {
  // The offices of three sort codes interleaved; key texts do not depend on
  // the order of the lines, nor on how many lines a sweep holds at once.
  auto at = [](const char* blz, int id, const char* place, const char* pan) {
    Office o = office(id, place, "50447", "Bank");
    o.blz = blz;
    o.pan = pan;
    return o;
  };
  const std::vector<Office> scattered = {
      at("10000000", 1, "K\xf6ln", ""),   at("20000000", 2, "Bonn", "11111"),
      at("10000000", 3, "Aachen", ""),    at("30000000", 4, "Hamm", ""),
      at("20000000", 5, "Bonn", "22222"), at("10000000", 6, "K\xf6ln", "1"),
      at("30000000", 7, "Hamm", "D"),
  };
  // Aachen is alone under its sort code and keeps the bare place. The others share place and
  // postcode with a neighbour, so the `pan` value is added where there is one: Köln gives KOELN
  // 50447 and KOELN 50447 1. The record numbers follow the lines of the edition, not the groups.
  const std::vector<std::string> expected = {
      "00000003;10000000;AACHEN;Bank;Commerzbank;COBADEFFXXX;50447",
      "00000001;10000000;KOELN 50447;Bank;Commerzbank;COBADEFFXXX;50447",
      "00000006;10000000;KOELN 50447 1;Bank;Commerzbank;COBADEFFXXX;50447",
      "00000002;20000000;BONN 50447 11111;Bank;Commerzbank;COBADEFFXXX;50447",
      "00000005;20000000;BONN 50447 22222;Bank;Commerzbank;COBADEFFXXX;50447",
      "00000004;30000000;HAMM 50447;Bank;Commerzbank;COBADEFFXXX;50447",
      "00000007;30000000;HAMM 50447 D;Bank;Commerzbank;COBADEFFXXX;50447",
  };
  // With 100000 all seven lines fit into one sweep; with 2, the three offices of sort code
  // 10000000 alone are more than that.
  for (std::size_t per_sweep : {std::size_t{100000}, std::size_t{2}}) {
    SCOPED_TRACE(per_sweep);
    directory::reset_bank_file();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directory(folder_);
    options_.lines_per_sweep = per_sweep;
    ASSERT_EQ(import(write_edition(scattered)), kImportDone) << err_.str();
    EXPECT_EQ(lines(), expected);
  }
}

TEST_F(ImportTest, AnImportStoppedAnywhereIsCompletedByTheNextRun) {
  // Enough offices for several batches of the bank file.
  std::vector<Office> offices;
  for (int n = 0; n < int(2 * kBatchOperations) + 500; ++n) {
    Office o = office(n + 1, n % 7 == 0 ? "K\xf6ln" : "Bonn", "50447", "Bank");
    o.blz = std::to_string(10000000 + n / 3);
    offices.push_back(o);
  }
  const std::string file = write_edition(offices);
  ASSERT_EQ(import(file), kImportDone) << err_.str();
  const std::vector<std::string> clean = lines();
  EXPECT_TRUE(has_key_index());

  // Stopped at once, once the first batch is in, and once the last is.
  auto committed_entries = [&] {
    sqlite3* db = nullptr;
    std::uintmax_t n = 0;
    if (sqlite3_open_v2((folder_ + "/blz.idd").c_str(), &db,
                        SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM part_register", -1, &st,
                             nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW) {
        n = static_cast<std::uintmax_t>(sqlite3_column_int64(st, 0));
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
  };
  for (std::uintmax_t entries :
       {std::uintmax_t{0}, std::uintmax_t{1}, std::uintmax_t{offices.size()}}) {
    SCOPED_TRACE(entries);
    directory::reset_bank_file();
    for (const auto& f : std::filesystem::directory_iterator(folder_)) {
      if (f.path() != file) std::filesystem::remove(f.path());
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::ostringstream out, err;
      ::_exit(run_import(folder_, file, out, err, options_));
    }
    int status = 0;
    bool ended = false;
    while (!ended && entries > 0 && committed_entries() < entries) {
      ended = ::waitpid(child, &status, WNOHANG) == child;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended) {
      ::kill(child, SIGTERM);
      ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    EXPECT_EQ(import(file), kImportDone) << err_.str();
    EXPECT_EQ(lines(), clean);
    // Stopped after the last batch, before the key index was made again.
    EXPECT_TRUE(has_key_index());
    // The register agrees with the directory: nothing left to do.
    ASSERT_EQ(import(file), kImportDone) << err_.str();
    EXPECT_EQ(summary_count(out_.str(), "unver\xc3\xa4ndert behalten:"),
              long(offices.size()))
        << out_.str();
  }
}

TEST_F(ImportTest, AnOfficeWithoutAFreeKeyTextStopsTheImportBeforeWriting) {
  // Two offices alike but for their numbers; the key text of the first by
  // its number is the place of a third office.
  Office taken = office(1, "A 000002", "1", "Erste");
  Office alike = office(2, "A", "1", "Zweite");
  Office other = office(3, "A", "1", "Dritte");
  Office elsewhere = office(4, "B", "1", "Vierte");
  elsewhere.blz = "10000000";
  // Once in file order of the sort codes, once scattered.
  const std::vector<std::vector<Office>> editions = {
      {taken, alike, other, elsewhere}, {taken, elsewhere, alike, other}};
  for (const std::vector<Office>& edition : editions) {
    directory::reset_bank_file();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directory(folder_);
    const std::string file = write_edition(edition);
    EXPECT_EQ(import(file), kImportRefused);
    EXPECT_NE(
        err_.str().find(file + ", Zeile " +
                        std::string(edition[1].blz == "10000000" ? "3" : "2") +
                        ": F\xc3\xbcr 37040044 A ist kein eindeutiger "
                        "Suchbegriff frei."),
        std::string::npos)
        << err_.str();
    // Into an empty folder: nothing is left behind.
    for (const auto& f : std::filesystem::directory_iterator(folder_)) {
      EXPECT_EQ(f.path(), file);
    }
  }
}

TEST_F(ImportTest, AMissingFileIsReported) {
  EXPECT_EQ(import(folder_ + "/fehlt.txt"), kImportRefused);
  EXPECT_NE(err_.str().find("fehlt.txt"), std::string::npos);
  // The exporter is called directly because lines would fail the test on any result but 0.
  std::ostringstream csv, err;
  EXPECT_EQ(run_export(folder_, csv, err), 1);  // no directory was made
}

}  // namespace
}  // namespace blz::transfer
