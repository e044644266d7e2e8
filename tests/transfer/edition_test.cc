// Reading an edition: encodings, line ends, lengths and malformed lines; an
// edition file read in passes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "edition_lines.h"
#include "shared/cp437.h"
#include "transfer/import_edition.h"

namespace blz::transfer {
namespace {

using testing::edition_line;
using testing::latin1_to_utf8;
using testing::Office;

// Two well-formed lines, each closed by `line_end`. The second needs its own record_id, because a
// number met twice is refused, and its \xfc gives the encoding checks a character that differs in
// every form: one byte in ISO-8859-1, two in UTF-8, \x81 in code page 437.
std::string two_lines(const char* line_end) {
  Office a;
  Office b;
  b.record_id = 2;
  b.feature = '2';
  b.place = "D\xfcsseldorf";
  b.short_name = "Commerzbank D\xfcsseldorf";
  return edition_line(a) + line_end + edition_line(b) + line_end;
}

TEST(Edition, ReadsLatin1AndUtf8WithEitherLineEnd) {
  struct Variant {
    std::string bytes;
    EditionEncoding encoding;
  } variants[] = {
      {two_lines("\r\n"), EditionEncoding::kLatin1},
      {two_lines("\n"), EditionEncoding::kLatin1},
      {latin1_to_utf8(two_lines("\r\n")), EditionEncoding::kUtf8},
      {"\xef\xbb\xbf" + latin1_to_utf8(two_lines("\n")),
       EditionEncoding::kUtf8},
  };
  // The encoding is not passed in, so parse_edition must tell it from the bytes. Whatever it
  // finds, the records must come out alike, with their text in code page 437.
  for (const Variant& v : variants) {
    Edition e;
    std::string error;
    ASSERT_TRUE(parse_edition(v.bytes, e, error)) << error;
    EXPECT_EQ(e.encoding, v.encoding);
    ASSERT_EQ(e.records.size(), 2u);
    const EditionRecord& b = e.records[1];
    EXPECT_EQ(b.line, 2u);
    EXPECT_EQ(b.sort_code, Text<8>("37040044"));
    EXPECT_EQ(b.feature, '2');
    EXPECT_EQ(b.place, Text<35>("D\x81sseldorf"));  // ü in code page 437
    EXPECT_EQ(b.short_name, Text<27>("Commerzbank D\x81sseldorf"));
    EXPECT_EQ(b.postcode, Text<5>("50447"));
    EXPECT_EQ(b.bic, Text<11>("COBADEFFXXX"));
    EXPECT_EQ(b.record_id, Text<6>("000002"));
    EXPECT_EQ(b.change, 'U');
  }
}

// Six characters after the usual 168 make 174. The fields before them keep their places, so the
// Datensatznummer is still read from offset 152.
TEST(Edition, TakesTheExtendedLineOf174Characters) {
  Edition e;
  std::string error;
  ASSERT_TRUE(parse_edition(edition_line(Office{}) + "000000\r\n", e, error))
      << error;
  EXPECT_EQ(e.long_lines, 1u);
  EXPECT_EQ(e.records[0].record_id, Text<6>("000001"));
}

struct Malformed {
  const char* what;
  std::string line;  // goes in as line 2 of 3
  const char* message_part;
};

// Overwrites as many bytes as `s` has, so the line keeps its length as long as `s` ends within it,
// and a case fails for its content rather than its length. `pos` counts from 0: 8 is the Merkmal,
// 152 the Datensatznummer, 158 the Änderungskennzeichen. "4A" at 3 turns 37040044 into 3704A044.
std::string with_change(std::string line, std::size_t pos, std::string s) {
  return line.replace(pos, s.size(), s);
}

// Messages count columns from 1 while with_change counts from 0, so a byte put at 20 is reported
// in Spalte 21.
TEST(Edition, RejectsAMalformedLineNamingItAndWhatIsWrong) {
  Office o;
  o.record_id = 2;
  const std::string good = edition_line(o);
  const Malformed cases[] = {
      {"short", good.substr(0, 167), "167 Zeichen statt 168 oder 174"},
      {"long", good + "X", "169 Zeichen statt 168 oder 174"},
      {"empty", "", "0 Zeichen"},
      {"sort code", with_change(good, 3, "4A"),
       "\"3704A044\" besteht nicht aus acht Ziffern"},
      {"blank sort code", with_change(good, 0, "        "),
       "nicht aus acht Ziffern"},
      {"no CP437 form", with_change(good, 20, "\x80"), "Spalte 21"},
      {"Merkmal", with_change(good, 8, "3"), "Merkmal"},
      {"Datensatznummer", with_change(good, 152, "00 002"), "Datensatznummer"},
      {"Datensatznummer twice", with_change(good, 152, "000001"),
       "steht schon in Zeile 1"},
      {"Kennzeichen", with_change(good, 158, "X"), "nderungskennzeichen"},
      // Control characters, NUL among them, are refused and quoted
      // escaped, never raw.
      {"NUL", with_change(good, 20, std::string(1, '\0')),
       "Das Steuerzeichen \"\\x00\" in Spalte 21 geh\xc3\xb6rt nicht"},
      {"escape", with_change(good, 30, "\x1b"),
       "Das Steuerzeichen \"\\x1B\" in Spalte 31"},
      {"C1 control", with_change(good, 20, "\x85"),
       "Das Steuerzeichen \"\\x85\" in Spalte 21"},
  };
  Office third;
  third.record_id = 3;
  for (const Malformed& m : cases) {
    Edition e;
    std::string error;
    const std::string bytes = edition_line(Office{}) + "\r\n" + m.line +
                              "\r\n" + edition_line(third) + "\r\n";
    EXPECT_FALSE(parse_edition(bytes, e, error)) << m.what;
    // rfind from position 0 can match only at the very start, so this checks the beginning of the
    // message.
    EXPECT_EQ(error.rfind("Zeile 2: ", 0), 0u) << m.what << ": " << error;
    EXPECT_NE(error.find(m.message_part), std::string::npos)
        << m.what << ": " << error;
    std::size_t pos = 0;
    char32_t cp = 0;
    // Decoding stops early at bytes that are not UTF-8, which leaves `pos` short of the end. The
    // check after the loop therefore covers the whole message.
    while (pos < error.size() && decode_utf8(error, pos, cp))
      EXPECT_FALSE(is_control(cp)) << m.what << ": a control character";
    EXPECT_EQ(pos, error.size()) << m.what << ": not UTF-8";
  }
}

// Columns are characters, not bytes. No umlaut comes before offset 11, so byte and character
// positions still agree there. With the three-byte sign and two umlauts the line has 172 bytes but
// still 168 characters, so its length is not what is refused.
TEST(Edition, NamesTheColumnOfAUtf8CharacterWithoutCp437Form) {
  std::string line = latin1_to_utf8(edition_line(Office{}));
  // "€" (three bytes in UTF-8) as the 12th character.
  line.replace(11, 1, "\xe2\x82\xac");
  Edition e;
  std::string error;
  EXPECT_FALSE(parse_edition(line + "\n", e, error));
  EXPECT_NE(error.find("Zeile 1: Das Zeichen \"\xe2\x82\xac\" in Spalte 12"),
            std::string::npos)
      << error;
}

TEST(Edition, RefusesAnEditionWithoutRecords) {
  Edition e;
  std::string error;
  EXPECT_FALSE(parse_edition("", e, error));
  EXPECT_FALSE(error.empty());
}

class EditionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so this must be a writable array.
    char pattern[] = "/tmp/blz-edition-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/edition.txt";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void write(const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before a test opens it.
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  // `count` lines, Datensatznummer 1 .. count, each `line_end`.
  static std::string lines(int count, const char* line_end = "\r\n") {
    // The numbers run without a gap or repeat, as a valid edition needs. edition_line pads them to
    // six digits, so `count` may not exceed 999999.
    std::string bytes;
    for (int id = 1; id <= count; ++id) {
      Office o;
      o.record_id = id;
      bytes += edition_line(o) + line_end;
    }
    return bytes;
  }

  std::string folder_;
  std::string path_;
};

// parse_edition's result is the reference for the file passes. The 7000 lines of 169 bytes come to
// 1183000 bytes.
TEST_F(EditionFileTest, ChecksAFileAsParseEditionChecksItsBytes) {
  // More than one read block, so that lines run across a block's end.
  const std::string many = lines(7000, "\n");
  const std::string variants[] = {
      many,
      latin1_to_utf8(two_lines("\r\n")),
      "\xef\xbb\xbf" + latin1_to_utf8(two_lines("\n")),
      two_lines("\r\n"),
  };
  for (const std::string& bytes : variants) {
    write(bytes);
    Edition in_memory;
    std::string error;
    ASSERT_TRUE(parse_edition(bytes, in_memory, error)) << error;
    EditionFile file;
    EditionIndex index;
    // The order matters: open, then check, which fills the index that read_lines and read_record
    // work from.
    ASSERT_TRUE(file.open(path_, error)) << error;
    ASSERT_TRUE(file.check(index, error)) << error;
    EXPECT_EQ(index.encoding, in_memory.encoding);
    ASSERT_EQ(index.lines, in_memory.records.size());
    std::size_t n = 0;
    ASSERT_TRUE(file.read_lines(
        index,
        [&](const EditionRecord& r, std::uint32_t offset) {
          // `n` steps through the reference in file order, which also checks the order of the
          // lines handed over. The line counts were compared before, so it stays in range.
          const EditionRecord& expected = in_memory.records[n++];
          EXPECT_EQ(r.line, expected.line);
          EXPECT_EQ(r.place, expected.place);
          EXPECT_EQ(index.by_id[r.id_value].offset, offset);
          EditionRecord alone;
          std::string e;
          // Reads a single record in the middle of the pass, which must neither disturb the pass
          // nor give another record than the pass does.
          EXPECT_TRUE(file.read_record(index, r.id_value, alone, e)) << e;
          EXPECT_EQ(alone.short_name, expected.short_name);
          return true;
        },
        error))
        << error;
    // Without this, a pass that ended early would go unnoticed.
    EXPECT_EQ(n, index.lines);
  }
}

// The whole message is compared, so the length must be counted to the line's end, even across
// several blocks. In the case of 2 << 20 = 2097152 bytes the file ends just where a block does,
// with no rest left to read.
TEST_F(EditionFileTest, ALineLongerThanAReadBlockIsReportedWithItsLength) {
  const std::string huge(3000000, 'x');
  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"between lines", lines(1) + huge + "\r\n" + lines(1),
       "Zeile 2: Die Zeile hat 3000000 Zeichen statt 168 oder 174."},
      // The end of the file comes while the rest of the line is read past.
      {"last, without a line end", lines(1) + huge,
       "Zeile 2: Die Zeile hat 3000000 Zeichen statt 168 oder 174."},
      {"alone, without a line end", huge,
       "Zeile 1: Die Zeile hat 3000000 Zeichen statt 168 oder 174."},
      {"exactly two blocks", std::string(2 << 20, 'x'),
       "Zeile 1: Die Zeile hat 2097152 Zeichen statt 168 oder 174."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.bytes);
    EditionFile file;
    EditionIndex index;
    std::string error;
    ASSERT_TRUE(file.open(path_, error)) << error;
    EXPECT_FALSE(file.check(index, error));
    EXPECT_EQ(error, c.error);
  }
}

// A plain blocking open of a FIFO for reading waits until someone opens it for writing. Nobody
// does here, so such an open would hang the test rather than fail it.
TEST_F(EditionFileTest, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string fifo = folder_ + "/edition.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EditionFile file;
  std::string error;
  EXPECT_FALSE(file.open(fifo, error));
  EXPECT_EQ(error, fifo + ": keine gew\xc3\xb6hnliche Datei");
}

TEST_F(EditionFileTest, ALaterPassNoticesThatTheFileChangedMeanwhile) {
  // Each change as an editor or a copy over the file would make it.
  auto patch = [this](std::size_t pos, const std::string& bytes) {
    // Opening for both reading and writing keeps the rest of the file, where writing alone would
    // truncate it. The stream closes when the lambda returns, so the bytes are written before the
    // time is set below.
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(pos));
    f << bytes;
  };
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"a line added",
       [&] { std::ofstream(path_, std::ios::app) << lines(1); }},
      {"a Datensatznummer replaced", [&] { patch(170 + 152, "000009"); }},
      {"a name replaced, later",
       [&] {
         patch(170 + 10, "Sparkasse");
         struct stat st;
         ASSERT_EQ(::stat(path_.c_str(), &st), 0);
         const timespec later[2] = {
             st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), later, 0), 0);
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    write(lines(3));
    EditionFile file;
    EditionIndex index;
    std::string error;
    ASSERT_TRUE(file.open(path_, error)) << error;
    ASSERT_TRUE(file.check(index, error)) << error;
    // The change has to come between check and the later passes, since the index describes the
    // file as check saw it.
    c.change();
    // The callback asks to go on each time, so a false result comes from read_lines itself.
    EXPECT_FALSE(file.read_lines(
        index, [](const EditionRecord&, std::uint32_t) { return true; },
        error));
    EXPECT_NE(error.find("wurde w\xc3\xa4hrend des Imports ver\xc3\xa4ndert"),
              std::string::npos)
        << error;
    EditionRecord r;
    // A single read is refused too, even where a line was only added and record 2 still stands
    // unchanged in its place.
    EXPECT_FALSE(file.read_record(index, 2, r, error));
  }
}

}  // namespace
}  // namespace blz::transfer
