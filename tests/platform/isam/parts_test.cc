// Parts of an indexed file: records of their own description in the same
// store, changed in the same transactions as the file's own, on both
// engines.
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include "isam_test_util.h"

namespace blz::isam {
namespace {

using testing::EngineTest;
using testing::record;
using testing::ScratchDir;
using testing::small_description;
using testing::status;

// Parts of 12 bytes: prime key 0-3, alternate key 4-7.
FileDescription part_description() {
  return FileDescription{12, 12, KeySpec{0, 4}, KeySpec{4, 4}};
}

std::string part_record(std::string prime, std::string alternate,
                        std::string payload = "") {
  prime.resize(4, ' ');
  alternate.resize(4, ' ');
  payload.resize(4, '.');
  return prime + alternate + payload;
}

class PartsTest : public EngineTest {
 protected:
  // The file, open for changing, and its part "extra" (made when missing).
  void open_both() {
    ASSERT_EQ(host.open_or_create().str(), "00");
    ASSERT_EQ(part.open_or_create().str(), "00");
  }
  bool part_holds(IndexedFile& p, const std::string& prime) {
    std::string r = part_record(prime, "");
    return p.read(KeyRef::kPrime, r.data()).str() == "00";
  }
  bool host_holds(IndexedFile& h, const std::string& prime) {
    std::string r = record(prime, "");
    return h.read(KeyRef::kPrime, r.data()).str() == "00";
  }

  ScratchDir dir;
  std::string path = dir.file("t.idd");
  IndexedFile host{path, small_description(), store()};
  IndexedFile part{host, "extra", part_description()};
};
BLZ_FOR_EACH_ENGINE(PartsTest);

TEST_P(PartsTest, APartIsMadeOnceAndKeepsItsRecords) {
  EXPECT_EQ(part.open(OpenMode::kInput).str(), "42");  // the host is closed
  ASSERT_EQ(host.open_or_create().str(), "00");
  EXPECT_EQ(part.open(OpenMode::kInputOutput).str(), "35");
  EXPECT_EQ(part.open(OpenMode::kOutput).str(), "37");
  ASSERT_EQ(part.open_or_create().str(), "00");
  const std::string r = part_record("0001", "BBBB", "data");
  ASSERT_EQ(part.write(r.data(), r.size()).str(), "00");
  EXPECT_EQ(part.write(r.data(), r.size()).str(), "22");
  // The file's own records are apart from the part's.
  EXPECT_FALSE(host_holds(host, "0001"));
  std::string back = part_record("", "BBBB");
  ASSERT_EQ(part.read(KeyRef::kAlternate, back.data()).str(), "00");
  EXPECT_EQ(back, r);
  // Closing the host closes the part.
  host.close();
  EXPECT_FALSE(part.is_open());
  EXPECT_EQ(part.read(KeyRef::kPrime, back.data()).str(), "42");

  // Another part of another description is not this one.
  IndexedFile again(path, small_description(), store());
  ASSERT_EQ(again.open(OpenMode::kInput).str(), "00");
  IndexedFile same(again, "extra", part_description());
  ASSERT_EQ(same.open(OpenMode::kInput).str(), "00");
  EXPECT_TRUE(part_holds(same, "0001"));
  IndexedFile other(again, "extra", small_description());
  EXPECT_EQ(other.open(OpenMode::kInput).str(), "9A");
  IndexedFile none(again, "nothing", part_description());
  EXPECT_EQ(none.open(OpenMode::kInput).str(), "35");
  // A file open for input has parts for input only.
  EXPECT_EQ(none.open_or_create().str(), "37");
}

TEST_P(PartsTest, TheFilesChangeGroupTakesThePartsChangesIn) {
  open_both();
  ASSERT_EQ(host.begin_change_group().str(), "00");
  EXPECT_EQ(part.begin_change_group().str(), "41");
  const std::string h = record("0001", "AAAAAA");
  const std::string p = part_record("0001", "BBBB");
  ASSERT_EQ(host.write(h.data(), h.size()).str(), "00");
  ASSERT_EQ(part.write(p.data(), p.size()).str(), "00");
  // Seen through this open, not by another before the end.
  EXPECT_TRUE(part_holds(part, "0001"));
  {
    IndexedFile other(path, small_description(), store());
    ASSERT_EQ(other.open(OpenMode::kInput).str(), "00");
    IndexedFile other_part(other, "extra", part_description());
    ASSERT_EQ(other_part.open(OpenMode::kInput).str(), "00");
    EXPECT_FALSE(part_holds(other_part, "0001"));
  }
  // Closing with the group open rolls both back.
  host.close();
  open_both();
  EXPECT_FALSE(host_holds(host, "0001"));
  EXPECT_FALSE(part_holds(part, "0001"));

  ASSERT_EQ(host.begin_change_group().str(), "00");
  ASSERT_EQ(host.write(h.data(), h.size()).str(), "00");
  ASSERT_EQ(part.write(p.data(), p.size()).str(), "00");
  ASSERT_EQ(host.end_change_group().str(), "00");
  EXPECT_EQ(part.begin_change_group().str(), "48");
  host.close();

  IndexedFile reader(path, small_description(), store());
  ASSERT_EQ(reader.open(OpenMode::kInput).str(), "00");
  IndexedFile reader_part(reader, "extra", part_description());
  ASSERT_EQ(reader_part.open(OpenMode::kInput).str(), "00");
  EXPECT_TRUE(host_holds(reader, "0001"));
  EXPECT_TRUE(part_holds(reader_part, "0001"));
}

TEST_P(PartsTest, APartMadeInsideAGroupIsThereOnlyOnceTheGroupCommits) {
  ASSERT_EQ(host.open_or_create().str(), "00");
  ASSERT_EQ(host.begin_change_group().str(), "00");
  ASSERT_EQ(part.open_or_create().str(), "00");
  const std::string p = part_record("0001", "BBBB");
  ASSERT_EQ(part.write(p.data(), p.size()).str(), "00");
  host.close();  // rolled back
  ASSERT_EQ(host.open_or_create().str(), "00");
  EXPECT_EQ(part.open(OpenMode::kInputOutput).str(), "35");

  ASSERT_EQ(host.begin_change_group().str(), "00");
  ASSERT_EQ(part.open_or_create().str(), "00");
  ASSERT_EQ(part.write(p.data(), p.size()).str(), "00");
  ASSERT_EQ(host.end_change_group().str(), "00");
  part.close();
  ASSERT_EQ(part.open(OpenMode::kInput).str(), "00");
  EXPECT_TRUE(part_holds(part, "0001"));
}

TEST_P(PartsTest, APartIsReadInKeyOrderAndChangedOneByOne) {
  open_both();
  for (const char* k : {"0003", "0001", "0002"}) {
    const std::string p = part_record(k, std::string("K") + k[3]);
    ASSERT_EQ(part.write(p.data(), p.size()).str(), "00");
  }
  std::string p = part_record("0002", "Z");
  ASSERT_EQ(part.rewrite(p.data(), p.size()).str(), "00");
  // A locked read of a part is a plain read.
  std::string r = part_record("0001", "");
  ASSERT_EQ(part.read(KeyRef::kPrime, r.data(), nullptr, true).str(), "00");
  ASSERT_EQ(part.start(KeyRef::kAlternate, StartOp::kGreaterOrEqual,
                       part_record("", "").data())
                .str(),
            "00");
  std::string keys;
  std::string area(12, ' ');
  while (part.read_next(area.data()).str() == "00") keys += area.substr(0, 4);
  EXPECT_EQ(keys, "000100030002");
  ASSERT_EQ(part.remove(p.data()).str(), "00");
  EXPECT_FALSE(part_holds(part, "0002"));
  // Another program sees the changes at once.
  IndexedFile other(path, small_description(), store());
  ASSERT_EQ(other.open(OpenMode::kInput).str(), "00");
  IndexedFile other_part(other, "extra", part_description());
  ASSERT_EQ(other_part.open(OpenMode::kInput).str(), "00");
  EXPECT_TRUE(part_holds(other_part, "0003"));
  EXPECT_FALSE(part_holds(other_part, "0002"));
}

// A file with parts is marked so that an older program, which knows nothing
// of parts, takes it for none of its own.
TEST_P(PartsTest, AFileWithPartsCarriesTheVersionOfTheLayout) {
  ASSERT_EQ(host.open_or_create().str(), "00");
  host.close();
  auto version = [&]() -> std::string {
    if (on_postgres()) {
      return database().exec(
          "DO $$ BEGIN IF (SELECT version FROM blz_isam_files WHERE name = "
          "'t.idd') <> 2 THEN RAISE 'version 1'; END IF; END $$");
    }
    std::string out;
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(
        db, "SELECT version FROM blz_isam_meta",
        [](void* o, int, char** v, char**) {
          *static_cast<std::string*>(o) = v[0];
          return 0;
        },
        &out, nullptr);
    sqlite3_close(db);
    return out == "2" ? "" : "version " + out;
  };
  EXPECT_NE(version(), "");
  open_both();
  host.close();
  EXPECT_EQ(version(), "");
  ASSERT_EQ(host.open(OpenMode::kInput).str(), "00");
}

class SqlitePartsTest : public PartsTest {};
INSTANTIATE_TEST_SUITE_P(Sqlite, SqlitePartsTest,
                         ::testing::Values(testing::EngineKind::kSqlite),
                         testing::engine_case_name);

// The parts live in the file itself: nothing is made beside it, and a
// read-only folder reads them.
TEST_P(SqlitePartsTest, PartsLiveInTheDatabaseFile) {
  open_both();
  const std::string p = part_record("0001", "BBBB");
  ASSERT_EQ(part.write(p.data(), p.size()).str(), "00");
  host.close();
  for (const auto& f : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = f.path().filename().string();
    EXPECT_TRUE(name == "t.idd" || name == "t.idd.lck" ||
                name == "t.idd-journal")
        << name;
  }
  ::chmod(dir.path().c_str(), 0555);
  ::chmod(path.c_str(), 0444);
  IndexedFile reader(path, small_description(), store());
  ASSERT_EQ(reader.open(OpenMode::kInput).str(), "00");
  IndexedFile reader_part(reader, "extra", part_description());
  ASSERT_EQ(reader_part.open(OpenMode::kInput).str(), "00");
  EXPECT_TRUE(part_holds(reader_part, "0001"));
  ::chmod(dir.path().c_str(), 0755);
}

}  // namespace
}  // namespace blz::isam
