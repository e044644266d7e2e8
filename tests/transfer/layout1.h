// Directories of layout 1, as an older program left them (the register in
// "blz.bbk" beside the bank file, written after its commits), made from
// one of layout 2 for the tests of the move-in.
#ifndef BLZ_TESTS_TRANSFER_LAYOUT1_H_
#define BLZ_TESTS_TRANSFER_LAYOUT1_H_

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

#include "directory/bankfile/bank_file.h"
#include "pg_test_database.h"
#include "platform/isam/indexed_file.h"
#include "transfer/import_register.h"

namespace blz::transfer::testing {

// The register entries of the directory (its part), in Datensatznummer
// order.
inline std::vector<RegisterEntry> register_entries(const std::string& path,
                                                   const isam::Store& store) {
  std::vector<RegisterEntry> all;
  isam::IndexedFile bank(path, directory::bank_file_description(), store);
  EXPECT_EQ(bank.open(isam::OpenMode::kInput).str(), "00");
  isam::IndexedFile part(bank, kRegisterPart, register_description());
  if (part.open(isam::OpenMode::kInput).str() != "00") return all;
  std::string bytes(register_description().max_record_length, '\0');
  if (part.start(isam::KeyRef::kPrime, isam::StartOp::kGreaterOrEqual,
                 bytes.data())
          .str() != "00") {
    return all;
  }
  while (part.read_next(bytes.data()).str() == "00") {
    RegisterEntry e;
    EXPECT_TRUE(decode_register_entry(bytes, e));
    all.push_back(e);
  }
  return all;
}

// An entry as layout 1 kept it: the state, the Datensatznummer, the record.
inline std::string layout1_bytes(const RegisterEntry& e) {
  return std::string(1, static_cast<char>(e.state)) + e.record_id.str() +
         std::string(e.record.view());
}

// The directory in `folder` made one of layout 1.
inline void make_layout1(const std::string& folder) {
  const std::string path = folder + "/blz.idd";
  const std::vector<RegisterEntry> entries = register_entries(path, {});
  std::ofstream out(folder + "/blz.bbk", std::ios::binary | std::ios::trunc);
  out << "BLZBBK1\n";
  for (const RegisterEntry& e : entries) out << layout1_bytes(e) << '\n';
  out.close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(
      db,
      "BEGIN; DROP TABLE IF EXISTS part_register; DROP TABLE IF EXISTS "
      "part_import; DROP TABLE IF EXISTS blz_isam_parts; COMMIT;",
      nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

// The directory in the database `database` made one of layout 1: the
// register in the indexed file "blz.bbk" there, the parts gone.
inline void make_layout1(const blz::testing::TestDatabase& database) {
  const isam::Store store{database.conninfo()};
  const std::vector<RegisterEntry> entries = register_entries("blz.idd", store);
  {
    isam::IndexedFile old("blz.bbk",
                          isam::FileDescription{162, 162, isam::KeySpec{1, 6},
                                                std::nullopt},
                          store);
    ASSERT_EQ(old.open_or_create().str(), "00");
    for (const RegisterEntry& e : entries) {
      const std::string bytes = layout1_bytes(e);
      ASSERT_EQ(old.write(bytes.data(), bytes.size()).str(), "00");
    }
  }
  ASSERT_EQ(database.exec(
                "DO $$ DECLARE r record; BEGIN FOR r IN SELECT id FROM "
                "blz_isam_files WHERE name LIKE 'blz.idd#%' LOOP EXECUTE "
                "'DROP TABLE blz_isam_records_' || r.id; END LOOP; DELETE "
                "FROM blz_isam_files WHERE name LIKE 'blz.idd#%'; END $$"),
            "");
}

}  // namespace blz::transfer::testing

#endif  // BLZ_TESTS_TRANSFER_LAYOUT1_H_
