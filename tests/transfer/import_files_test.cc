// The files an import makes beside the directory: never opened through a
// symbolic link, created with mode 0666 less the umask, and the register's
// lock that keeps a second import out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "import_folder.h"

namespace blz::transfer {
namespace {

namespace fs = std::filesystem;
using testing::file_bytes;
using testing::office;

class ImportFilesTest : public testing::ImportFolder {
 protected:
  std::string edition() {
    return write_edition({office(1, "K\xf6ln", "50447", "Commerzbank K\xf6ln"),
                          office(2, "Bonn", "53111", "Commerzbank Bonn")});
  }
};

TEST_F(ImportFilesTest, ASymbolicLinkInPlaceOfARegisterFileIsRefused) {
  const std::string target = folder_ + "/target.txt";
  // The import's lock, and layout 1's register (read once, when it is
  // moved into blz.idd).
  const char* const names[] = {"blz.bbk.lck", "blz.bbk"};
  for (const char* name : names) {
    for (bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(name) + (dangling ? ", dangling" : ""));
      fs::remove(target);
      if (!dangling) std::ofstream(target) << "fremde Daten";
      const std::string link = folder_ + "/" + name;
      fs::create_symlink(target, link);

      EXPECT_EQ(import(edition()), kImportRefused);
      EXPECT_NE(err_.str().find(link + " ist ein symbolischer Verweis"),
                std::string::npos)
          << err_.str();
      if (dangling) {
        EXPECT_FALSE(fs::exists(target));
      } else {
        EXPECT_EQ(file_bytes(target), "fremde Daten");
      }
      EXPECT_FALSE(fs::exists(folder_ + "/blz.idd"));
      fs::remove(link);
    }
  }
}

// The bank file's own files refuse a link too, told as a command line tool
// tells it; the file the link points to is neither changed nor created.
TEST_F(ImportFilesTest, ASymbolicLinkInPlaceOfABankFileFileIsRefused) {
  const std::string target = folder_ + "/target.txt";
  for (const char* name : {"blz.idd", "blz.idd.lck", "blz.idd-wal"}) {
    // The message names the link, not the directory beside it.
    const std::string kRefused =
        "/" + std::string(name) +
        ": symbolischer Verweis statt einer Datei, aus "
        "Sicherheitsgr\xc3\xbcnden nicht benutzt (Status 9L)";
    for (bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(name) + (dangling ? ", dangling" : ""));
      fs::remove(target);
      if (!dangling) std::ofstream(target) << "fremde Daten";
      const std::string link = folder_ + "/" + name;
      fs::create_symlink(target, link);

      EXPECT_EQ(import(edition()), kImportRefused);
      EXPECT_NE(err_.str().find(kRefused), std::string::npos) << err_.str();
      if (dangling) {
        EXPECT_FALSE(fs::exists(target));
      } else {
        EXPECT_EQ(file_bytes(target), "fremde Daten");
      }
      fs::remove(link);
      for (const char* f : {"blz.idd", "blz.idd.lck", "blz.bbk", "blz.bbk.lck"})
        fs::remove(folder_ + "/" + f);
    }
  }
}

// The register's files as a group member could prepare them: a FIFO (the
// import would wait for a writer, or read it as a damaged register) and a
// second name for someone else's file. Refused at once, naming the file.
TEST_F(ImportFilesTest, ARegisterFileThatIsNoPlainFileIsRefused) {
  const std::string victim = folder_ + "/victim.txt";
  const struct {
    const char* name;
    bool fifo;  // else a hard link to the victim
    const char* says;
  } cases[] = {
      {"blz.bbk", true, "blz.bbk: keine gew\xc3\xb6hnliche Datei (FIFO)"},
      {"blz.bbk", false, "blz.bbk: Datei mit 2 Namen (harter Verweis)"},
      {"blz.bbk.lck", true, "blz.bbk.lck: keine gew\xc3\xb6hnliche Datei"},
      {"blz.bbk.lck", false, "blz.bbk.lck: Datei mit 2 Namen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.fifo ? " FIFO" : " hard link"));
    const std::string where = folder_ + "/" + c.name;
    std::ofstream(victim) << "fremde Daten";
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(where.c_str(), 0600), 0);
    } else {
      fs::create_hard_link(victim, where);
    }
    err_.str("");
    EXPECT_EQ(import(edition()), kImportRefused);
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
    EXPECT_EQ(file_bytes(victim), "fremde Daten");
    for (const char* f : {"blz.idd", "blz.idd.lck", "blz.idd-wal",
                          "blz.idd-shm", "blz.bbk", "blz.bbk.lck"})
      fs::remove(folder_ + "/" + f);
  }
}

TEST_F(ImportFilesTest, FilesAreMadeWithMode0666LessTheUmask) {
  for (mode_t mask : {mode_t{002}, mode_t{022}}) {
    SCOPED_TRACE(mask);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    const mode_t old = ::umask(mask);
    const bool imported = import(edition()) == kImportDone;
    const bool updated =
        import(write_edition({office(1, "K\xf6ln", "50447", "Neu", 'M')},
                             "next.txt")) == kImportDone;
    ::umask(old);
    ASSERT_TRUE(imported && updated) << err_.str();
    for (const char* name : {"blz.idd", "blz.idd.lck", "blz.bbk.lck"}) {
      struct stat st;
      ASSERT_EQ(::stat((folder_ + "/" + name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << name;
    }
  }
}

TEST_F(ImportFilesTest, ASecondImportAtTheSameTimeIsRefused) {
  // The register's lock as a running import holds it.
  const int running =
      ::open((folder_ + "/blz.bbk.lck").c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(running, 0);
  ASSERT_EQ(::flock(running, LOCK_EX), 0);
  EXPECT_EQ(import(edition()), kImportRefused);
  EXPECT_NE(err_.str().find("l\xc3\xa4uft schon ein Import"), std::string::npos)
      << err_.str();
  EXPECT_FALSE(fs::exists(folder_ + "/blz.idd"));
  ::close(running);
  EXPECT_EQ(import(edition()), kImportDone) << err_.str();
}

}  // namespace
}  // namespace blz::transfer
