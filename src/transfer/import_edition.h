// One edition of the Bundesbank's sort-code file ("Bankleitzahlendatei").
//
// One record per line, 168 characters (174 in the extended edition, whose
// extra field at the end is the IBAN rule), ISO-8859-1 or UTF-8, CRLF or LF
// line ends. The texts are converted to code page 437 while reading. The
// whole file is checked before anything is taken from it: one malformed line
// rejects the edition.
//
// An edition of a million lines is never held in memory: EditionFile checks
// it in one pass, keeping only where each record's line is (EditionIndex),
// and reads it again, line by line, in the passes that follow.
#ifndef BLZ_TRANSFER_IMPORT_EDITION_H_
#define BLZ_TRANSFER_IMPORT_EDITION_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/fixed_text.h"
#include "transfer/bank_facts.h"
#include "transfer/record_ids.h"

namespace blz::transfer {

// One line of the edition, its texts in code page 437.
struct EditionRecord {
  std::size_t line = 0;  // counted from 1
  Text<8> sort_code;     // BLZ, eight digits
  char feature = '1';    // Merkmal: '1' owns the code, '2' another office
  Text<58> name;         // Bezeichnung
  Text<5> postcode;      // PLZ
  Text<35> place;        // Ort
  Text<27> short_name;   // Kurzbezeichnung
  Text<5> pan;           // PAN
  Text<11> bic;          // BIC
  Text<6> record_id;     // Datensatznummer: unique, stable across editions
  char change = 'U';     // Änderungskennzeichen: A, D (deleted), M, U
  // The check-digit method, the deletion mark, the successor and the IBAN
  // rule (blank in a line of 168 characters), taken as they stand.
  BankFacts facts;
  std::uint32_t id_value = 0;    // record_id as a number
  std::uint32_t code_value = 0;  // sort_code as a number

  bool deleted() const { return change == 'D'; }
};

enum class EditionEncoding { kLatin1, kUtf8 };

// A whole edition in memory (small files, tests).
struct Edition {
  std::vector<EditionRecord> records;  // in file order, deleted ones too
  EditionEncoding encoding = EditionEncoding::kLatin1;
  std::size_t long_lines = 0;  // lines of 174 characters
};

// Takes the file's bytes. UTF-8 is assumed when the whole file is valid
// UTF-8 (a byte order mark is skipped), ISO-8859-1 otherwise. On success
// fills `edition` and returns true. Otherwise returns false and leaves in
// `error` one German sentence naming the line and what is wrong with it:
// its length, a sort code that is not eight digits, a character without a
// code page 437 form, a bad Merkmal, Datensatznummer or Änderungskennzeichen,
// a Datensatznummer used twice; also an edition without any record.
bool parse_edition(std::string_view bytes, Edition& edition,
                   std::string& error);

// Where the line of each Datensatznummer lies.
struct EditionLine {
  std::uint32_t offset;       // of its first byte in the file
  std::uint32_t line : 31;    // counted from 1; 0: no such line
  std::uint32_t deleted : 1;  // marked "D"
};

// What the checking pass learns of an edition.
struct EditionIndex {
  EditionEncoding encoding = EditionEncoding::kLatin1;
  std::size_t lines = 0;
  std::size_t long_lines = 0;     // lines of 174 characters
  std::size_t deleted_lines = 0;  // marked "D"
  // True when the lines of each sort code follow one another, as in the
  // Bundesbank's own files.
  bool grouped = true;
  IdTable<EditionLine> by_id;
  // The lines not marked "D" of each sort code (its value).
  std::unordered_map<std::uint32_t, std::uint32_t> offices_per_code;

  // Whether the edition holds the record, not marked "D".
  bool wants(std::uint32_t id) const {
    return by_id[id].line != 0 && by_id[id].deleted == 0;
  }
};

// Told of every line the checking pass accepts, in file order. begin()
// opens each attempt: the pass starts over when a file first taken for
// UTF-8 proves to be ISO-8859-1.
class CheckListener {
 public:
  virtual ~CheckListener() = default;
  virtual void begin() = 0;
  virtual void line(const EditionRecord& record) = 0;
};

// An edition file, opened once and read in passes. The file is expected not
// to change while it is imported; every pass after the first checks that it
// did not (its size and modification time, and each line it reads again).
class EditionFile {
 public:
  // The bytes read at a time. A line longer than that (surely malformed) is
  // measured as it is read past, never held whole.
  static constexpr std::size_t kReadBlock = 1 << 20;
  // `read_block` below kReadBlock only for tests (at least 1024: the longest
  // line a pass takes whole is 174 characters of up to four bytes).
  explicit EditionFile(std::size_t read_block = kReadBlock)
      : read_block_(read_block < 1024 ? 1024 : read_block) {}
  ~EditionFile();
  EditionFile(const EditionFile&) = delete;
  EditionFile& operator=(const EditionFile&) = delete;

  // Opens a regular file for reading. False with a German sentence.
  bool open(const std::string& path, std::string& error);

  // The checking pass: every line as parse_edition checks it. On success
  // fills `index`; otherwise false with the German sentence in `error`.
  // `listener` (if given) is told of each line on the way.
  bool check(EditionIndex& index, std::string& error,
             CheckListener* listener = nullptr);

  // A later pass: calls visit(record, offset) for each line in file order.
  // `visit` returns false to stop the pass (read_lines then returns false
  // with `error` left to the caller). False, with a German sentence, when
  // the file is no longer what check() read.
  using Visit = std::function<bool(const EditionRecord&, std::uint32_t)>;
  bool read_lines(const EditionIndex& index, const Visit& visit,
                  std::string& error);

  // The line of the record `id` (a line check() found), read on its own.
  bool read_record(const EditionIndex& index, std::uint32_t id,
                   EditionRecord& record, std::string& error);

  // Whether the file still has the size and modification time it had when
  // it was opened. False with a German sentence otherwise.
  bool unchanged(std::string& error) const;

  const std::string& path() const { return path_; }

 private:
  std::size_t read_block_;
  std::string path_;
  int fd_ = -1;
  off_t size_ = 0;
  timespec modified_{};
};

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_IMPORT_EDITION_H_
