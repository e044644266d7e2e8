#include "transfer/import_edition.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "shared/cp437.h"
#include "shared/digits.h"
#include "shared/os_error_text.h"

namespace blz::transfer {
namespace {

constexpr std::size_t kLineLength = 168;
constexpr std::size_t kExtendedLineLength = 174;
// The longest line a later pass reads on its own: 174 characters of up to
// four bytes, CR and LF.
constexpr std::size_t kLongestLine = kExtendedLineLength * 4 + 2;
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

std::string line_prefix(std::size_t line) {
  return "Zeile " + std::to_string(line) + ": ";
}

std::string read_failure(const std::string& path) {
  return shown_in_message(path) + ": " + os_error_text(errno);
}

std::string changed_meanwhile(const std::string& path) {
  return "Die Datei " + shown_in_message(path) +
         " wurde w\xc3\xa4hrend des Imports ver\xc3\xa4ndert.";
}

bool continues_utf8(unsigned char c) { return (c & 0xC0) == 0x80; }

// Splits bytes into lines at each "\n": the bytes of a file, read in blocks
// of a given size, or bytes in memory. A byte order mark at the very start is
// skipped. A line longer than a block (surely malformed) is given cut to a
// block; skip_rest() then reads past the rest of it.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes) : data_(bytes), eof_(true) {
    end_ = bytes.size();
    skip_byte_order_mark();
  }
  LineReader(int fd, std::size_t block) : fd_(fd), block_(block, '\0') {}

  // The next line without its "\n"; false at the end and on a read error.
  bool next(std::string_view& line, std::uint64_t& offset) {
    cut_ = false;
    for (;;) {
      const char* begin = data_.data() + begin_;
      const void* nl =
          end_ > begin_ ? std::memchr(begin, '\n', end_ - begin_) : nullptr;
      if (nl != nullptr) {
        const std::size_t length =
            static_cast<std::size_t>(static_cast<const char*>(nl) - begin);
        line = std::string_view(begin, length);
        offset = start_ + begin_;
        begin_ += length + 1;
        return true;
      }
      if (eof_) {
        if (begin_ == end_) return false;
        line = std::string_view(begin, end_ - begin_);
        offset = start_ + begin_;
        begin_ = end_;
        return true;
      }
      if (begin_ == 0 && end_ == block_.size()) {
        line = std::string_view(block_.data(), end_);
        offset = start_;
        begin_ = end_;
        cut_ = true;
        return true;
      }
      if (!fill()) return false;
    }
  }

  bool failed() const { return failed_; }
  bool cut() const { return cut_; }

  // Reads past the rest of a cut line: its bytes (without a "\r" before the
  // line end) and how many of them continue a UTF-8 character.
  void skip_rest(std::uint64_t& bytes, std::uint64_t& continuations) {
    bytes = continuations = 0;
    bool cr = false;
    for (;;) {
      // At the end of the file fill() succeeds with nothing more to read.
      if (begin_ == end_ && (eof_ || !fill() || begin_ == end_)) break;
      const unsigned char c = static_cast<unsigned char>(data_[begin_++]);
      if (c == '\n') break;
      if (cr) ++bytes;
      cr = c == '\r';
      if (!cr) ++bytes;
      if (continues_utf8(c)) ++continuations;
    }
  }

 private:
  void skip_byte_order_mark() {
    if (data_.substr(0, end_).substr(0, 3) == kByteOrderMark) begin_ = 3;
  }

  // Moves the unread bytes to the front of the block and reads more.
  bool fill() {
    if (begin_ > 0) {
      std::memmove(block_.data(), block_.data() + begin_, end_ - begin_);
      start_ += begin_;
      end_ -= begin_;
      begin_ = 0;
    }
    ssize_t n;
    do {
      n = ::read(fd_, block_.data() + end_, block_.size() - end_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      failed_ = true;
      return false;
    }
    const bool first = start_ == 0 && end_ == 0;
    end_ += static_cast<std::size_t>(n);
    eof_ = n == 0;
    data_ = std::string_view(block_.data(), end_);
    if (first) skip_byte_order_mark();
    return true;
  }

  int fd_ = -1;
  std::string block_;
  std::string_view data_;  // the bytes at hand: block_ or the memory
  std::size_t begin_ = 0;  // the first byte not yet given out
  std::size_t end_ = 0;
  std::uint64_t start_ = 0;  // the file offset of data_[0]
  bool eof_ = false;
  bool failed_ = false;
  bool cut_ = false;
};

// The code page 437 byte of every byte 0x00-0x7F and of every ISO-8859-1
// byte (-1: none), worked out once instead of looking each byte up anew.
const std::array<short, 256>& latin1_table() {
  static const std::array<short, 256> table = [] {
    std::array<short, 256> t{};
    for (int b = 0; b < 256; ++b) {
      t[b] = static_cast<short>(unicode_to_cp437(static_cast<char32_t>(b)));
    }
    return t;
  }();
  return table;
}

enum class LineResult { kOk, kBad, kNotUtf8 };

// Whether all 16 bytes at `p` are printable ASCII (0x20-0x7E), which code
// page 437 holds as they are. As signed bytes, those from 0x80 on are below
// 0x20 too. (A vector type of the compiler: SSE2, NEON or plain code.)
bool printable_ascii16(const char* p) {
  using Bytes = signed char __attribute__((vector_size(16)));
  Bytes v;
  std::memcpy(&v, p, 16);
  const Bytes odd = (v < 0x20) | (v == 0x7F);
  std::uint64_t halves[2];
  std::memcpy(halves, &odd, 16);
  return (halves[0] | halves[1]) == 0;
}

// The same for the eight bytes at `p`, within one word.
bool printable_ascii8(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word;
  const std::uint64_t del = word ^ (0x7F * kOnes);
  const std::uint64_t is_del = (del - kOnes) & ~del;
  return ((word | below_space | is_del) & kHigh) == 0;
}

// Converts one line to code page 437. On a character without a code page
// 437 form: kBad, `bad` its byte offset. kNotUtf8 for bytes that are not
// UTF-8 under kUtf8. Runs of printable ASCII are copied 16 bytes at a time.
LineResult to_cp437(std::string_view raw, EditionEncoding encoding,
                    std::string& out, std::size_t& bad) {
  const std::array<short, 256>& table = latin1_table();
  out.resize(raw.size());
  char* to = out.data();
  const char* from = raw.data();
  const std::size_t size = raw.size();
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < size) {
    for (; pos + 16 <= size && printable_ascii16(from + pos);
         pos += 16, n += 16) {
      std::memcpy(to + n, from + pos, 16);
    }
    if (pos + 8 <= size && printable_ascii8(from + pos)) {
      std::memcpy(to + n, from + pos, 8);
      pos += 8;
      n += 8;
      continue;
    }
    if (pos == size) break;
    const auto byte = static_cast<unsigned char>(from[pos]);
    const std::size_t start = pos;
    int b;
    if (byte < 0x80 || encoding == EditionEncoding::kLatin1) {
      b = table[byte];
      ++pos;
    } else {
      char32_t cp;
      std::size_t next = pos;
      if (!decode_utf8(raw, next, cp)) return LineResult::kNotUtf8;
      pos = next;
      b = unicode_to_cp437(cp);
    }
    // NUL has a byte in code page 437, but in a text field it is no text:
    // refused like the other control characters.
    if (b < 0 || byte == 0) {
      bad = start;
      out.resize(n);
      return LineResult::kBad;
    }
    to[n++] = static_cast<char>(b);
  }
  out.resize(n);
  return LineResult::kOk;
}

bool valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  char32_t cp;
  while (pos < bytes.size()) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    if (!decode_utf8(bytes, pos, cp)) return false;
  }
  return true;
}

// The characters of a UTF-8 line (valid or not: every byte that does not
// continue a character starts one).
std::size_t utf8_chars(std::string_view line) {
  std::size_t chars = 0;
  for (unsigned char c : line) chars += !continues_utf8(c);
  return chars;
}

std::string shown_text(std::string_view cp437) {
  return cp437_to_utf8(trim_right(cp437));
}

std::string bad_character(std::string_view raw, EditionEncoding encoding,
                          std::size_t line, std::size_t bad) {
  std::size_t column = bad + 1;
  char32_t cp = static_cast<unsigned char>(raw[bad]);
  if (encoding == EditionEncoding::kUtf8) {
    column = utf8_chars(raw.substr(0, bad)) + 1;
    std::size_t pos = bad;
    decode_utf8(raw, pos, cp);
  }
  std::string shown;
  append_shown(shown, cp);
  return line_prefix(line) +
         (is_control(cp) ? "Das Steuerzeichen \"" : "Das Zeichen \"") + shown +
         "\" in Spalte " + std::to_string(column) +
         (is_control(cp) ? " geh\xc3\xb6rt nicht in eine Bankleitzahlendatei."
                         : " gibt es in Codepage 437 nicht.");
}

bool parse_fields(std::string_view text, std::size_t line, EditionRecord& r,
                  std::string& error) {
  // Positions as the Bundesbank counts them, from 1.
  auto field = [text](std::size_t from, std::size_t width) {
    return text.substr(from - 1, width);
  };
  // A field of exactly its record field's width, copied as it stands: the
  // line has been checked for its length.
  auto take = [text]<std::size_t N>(Text<N>& to, std::size_t from) {
    std::memcpy(to.data(), text.data() + from - 1, N);
  };
  r.line = line;
  take(r.sort_code, 1);
  if (!all_digits(r.sort_code.data(), 8)) {
    error = line_prefix(line) + "Die Bankleitzahl \"" +
            shown_text(field(1, 8)) + "\" besteht nicht aus acht Ziffern.";
    return false;
  }
  r.feature = text[8];
  if (r.feature != '1' && r.feature != '2') {
    error = line_prefix(line) + "Das Merkmal in Spalte 9 ist \"" +
            shown_text(field(9, 1)) + "\" statt 1 oder 2.";
    return false;
  }
  take(r.name, 10);
  take(r.postcode, 68);
  take(r.place, 73);
  take(r.short_name, 108);
  take(r.pan, 135);
  take(r.bic, 140);
  take(r.record_id, 153);
  if (!all_digits(r.record_id.data(), 6)) {
    error = line_prefix(line) + "Die Datensatznummer \"" +
            shown_text(field(153, 6)) + "\" besteht nicht aus sechs Ziffern.";
    return false;
  }
  r.change = text[158];
  if (r.change != 'A' && r.change != 'D' && r.change != 'M' &&
      r.change != 'U') {
    error = line_prefix(line) +
            "Das \xc3\x84nderungskennzeichen in Spalte "
            "159 ist \"" +
            shown_text(field(159, 1)) + "\" statt A, D, M oder U.";
    return false;
  }
  r.facts.sort_code = r.sort_code;
  take(r.facts.method, 151);
  r.facts.deletion = text[159];
  take(r.facts.successor, 161);
  if (text.size() == kExtendedLineLength) {
    take(r.facts.iban_rule, 169);
  } else {
    r.facts.iban_rule.fill(' ');
  }
  r.id_value = record_id_number(r.record_id);
  r.code_value =
      static_cast<std::uint32_t>(digits_value(r.sort_code.data(), 8));
  return true;
}

std::string wrong_length(std::size_t line, std::uint64_t chars) {
  return line_prefix(line) + "Die Zeile hat " + std::to_string(chars) +
         " Zeichen statt 168 oder 174.";
}

// One line (without its "\n") to a record. `text` is a work buffer.
LineResult read_line(std::string_view raw, EditionEncoding encoding,
                     std::size_t line, std::string& text, EditionRecord& r,
                     std::string& error) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  std::size_t bad = 0;
  switch (to_cp437(raw, encoding, text, bad)) {
    case LineResult::kNotUtf8: return LineResult::kNotUtf8;
    case LineResult::kBad:
      error = bad_character(raw, encoding, line, bad);
      return LineResult::kBad;
    case LineResult::kOk: break;
  }
  if (text.size() != kLineLength && text.size() != kExtendedLineLength) {
    error = wrong_length(line, text.size());
    return LineResult::kBad;
  }
  return parse_fields(text, line, r, error) ? LineResult::kOk
                                            : LineResult::kBad;
}

enum class Pass { kDone, kStopped, kNotUtf8 };

// Whether the lines after the current one are all UTF-8.
bool rest_is_utf8(LineReader& reader) {
  std::string_view raw;
  std::uint64_t offset;
  while (reader.next(raw, offset)) {
    if (!valid_utf8(raw)) return false;
  }
  return true;
}

// Checks the line `raw` that `reader` gave last: converts and parses it
// into `r` and sees that its Datensatznummer is new. A line cut short by
// the reader (far too long) is read past; `raw` is then emptied.
LineResult check_line(LineReader& reader, std::string_view& raw,
                      EditionEncoding encoding, std::size_t line,
                      std::string& text, EditionRecord& r,
                      IdTable<std::uint32_t>& line_of_id, std::string& error) {
  const bool utf8 = encoding == EditionEncoding::kUtf8;
  if (reader.cut()) {
    if (utf8 && !valid_utf8(raw)) return LineResult::kNotUtf8;
    std::uint64_t chars = utf8 ? utf8_chars(raw) : raw.size();
    std::uint64_t bytes, continuations;
    reader.skip_rest(bytes, continuations);
    raw = std::string_view();
    chars += bytes - (utf8 ? continuations : 0);
    error = wrong_length(line, chars);
    return LineResult::kBad;
  }
  const LineResult result = read_line(raw, encoding, line, text, r, error);
  if (result != LineResult::kOk) return result;
  std::uint32_t& first = line_of_id[r.id_value];
  if (first != 0) {
    error = line_prefix(line) + "Die Datensatznummer " + r.record_id.str() +
            " steht schon in Zeile " + std::to_string(first) + ".";
    return LineResult::kBad;
  }
  first = static_cast<std::uint32_t>(line);
  return LineResult::kOk;
}

// The checking pass over `reader` under `encoding`: calls take(record,
// offset, characters) for every line. Under kUtf8, kNotUtf8 as soon as the
// bytes prove not to be UTF-8 (then the file is ISO-8859-1), also after a
// malformed line: which line is malformed depends on the encoding.
template <typename Take>
Pass check_lines(LineReader& reader, EditionEncoding encoding, Take&& take,
                 const std::string& path, std::string& error) {
  IdTable<std::uint32_t> line_of_id;  // 0 while unused
  std::string text;
  EditionRecord r;
  std::size_t line = 0;
  std::string_view raw;
  std::uint64_t offset;
  while (reader.next(raw, offset)) {
    ++line;
    switch (
        check_line(reader, raw, encoding, line, text, r, line_of_id, error)) {
      case LineResult::kNotUtf8: return Pass::kNotUtf8;
      case LineResult::kBad:
        if (encoding == EditionEncoding::kUtf8 &&
            (!valid_utf8(raw) || !rest_is_utf8(reader))) {
          return Pass::kNotUtf8;
        }
        return Pass::kStopped;
      case LineResult::kOk: take(r, offset, text.size());
    }
  }
  if (reader.failed()) {
    error = read_failure(path);
    return Pass::kStopped;
  }
  if (line == 0) {
    error = "Die Datei enth\xc3\xa4lt keinen einzigen Satz.";
    return Pass::kStopped;
  }
  return Pass::kDone;
}

}  // namespace

bool parse_edition(std::string_view bytes, Edition& edition,
                   std::string& error) {
  for (EditionEncoding encoding :
       {EditionEncoding::kUtf8, EditionEncoding::kLatin1}) {
    edition = Edition{};
    edition.encoding = encoding;
    LineReader reader(bytes);
    const Pass pass = check_lines(
        reader, encoding,
        [&](const EditionRecord& r, std::uint64_t, std::size_t chars) {
          edition.records.push_back(r);
          if (chars == kExtendedLineLength) ++edition.long_lines;
        },
        std::string(), error);
    if (pass != Pass::kNotUtf8) return pass == Pass::kDone;
  }
  return false;  // not reached: ISO-8859-1 takes every byte
}

EditionFile::~EditionFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool EditionFile::open(const std::string& path, std::string& error) {
  path_ = path;
  // Without waiting: a FIFO would block the open until someone writes it.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    error = read_failure(path);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    // A folder opens like a file and then reads as nothing at all.
    error = shown_in_message(path) + ": " + os_error_text(EISDIR);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = shown_in_message(path) + ": keine gew\xc3\xb6hnliche Datei";
    return false;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  size_ = st.st_size;
  modified_ = st.st_mtim;
  return true;
}

bool EditionFile::check(EditionIndex& index, std::string& error,
                        CheckListener* listener) {
  for (EditionEncoding encoding :
       {EditionEncoding::kUtf8, EditionEncoding::kLatin1}) {
    index.encoding = encoding;
    index.lines = index.long_lines = index.deleted_lines = 0;
    index.grouped = true;
    index.by_id.clear();
    index.offices_per_code.clear();
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
      error = read_failure(path_);
      return false;
    }
    LineReader reader(fd_, read_block_);
    std::uint32_t last_code = 0;
    if (listener != nullptr) listener->begin();
    const Pass pass = check_lines(
        reader, encoding,
        [&](const EditionRecord& r, std::uint64_t offset, std::size_t chars) {
          const std::uint32_t code = r.code_value;
          if (index.lines > 0 && code != last_code &&
              index.offices_per_code.contains(code)) {
            index.grouped = false;
          }
          last_code = code;
          ++index.lines;
          if (chars == kExtendedLineLength) ++index.long_lines;
          // Below 2^32: each line taken has 168 or 174 characters of at
          // most three bytes, and there are at most a million of them (so
          // their numbers fit the 31 bits of `line`).
          EditionLine& slot = index.by_id[r.id_value];
          slot.offset = static_cast<std::uint32_t>(offset);
          slot.line = static_cast<std::uint32_t>(r.line) & 0x7FFFFFFFu;
          slot.deleted = r.deleted();
          index.deleted_lines += r.deleted();
          index.offices_per_code[code] += r.deleted() ? 0 : 1;
          if (listener != nullptr) listener->line(r);
        },
        path_, error);
    if (pass == Pass::kNotUtf8) continue;
    return pass == Pass::kDone && unchanged(error);
  }
  return false;  // not reached: ISO-8859-1 takes every byte
}

bool EditionFile::read_lines(const EditionIndex& index, const Visit& visit,
                             std::string& error) {
  if (::lseek(fd_, 0, SEEK_SET) != 0) {
    error = read_failure(path_);
    return false;
  }
  LineReader reader(fd_, read_block_);
  std::string text;
  std::string ignored;
  EditionRecord r;
  std::size_t line = 0;
  std::string_view raw;
  std::uint64_t offset;
  while (reader.next(raw, offset)) {
    ++line;
    const bool same = !reader.cut() &&
                      read_line(raw, index.encoding, line, text, r, ignored) ==
                          LineResult::kOk &&
                      index.by_id[r.id_value].offset == offset &&
                      index.by_id[r.id_value].line == line;
    if (!same) {
      error = changed_meanwhile(path_);
      return false;
    }
    if (!visit(r, static_cast<std::uint32_t>(offset))) return false;
  }
  if (reader.failed()) {
    error = read_failure(path_);
    return false;
  }
  if (line != index.lines) {
    error = changed_meanwhile(path_);
    return false;
  }
  return unchanged(error);
}

bool EditionFile::read_record(const EditionIndex& index, std::uint32_t id,
                              EditionRecord& record, std::string& error) {
  const EditionLine& slot = index.by_id[id];
  char bytes[kLongestLine];
  ssize_t n;
  do {
    n = ::pread(fd_, bytes, sizeof bytes, slot.offset);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    error = read_failure(path_);
    return false;
  }
  std::string_view raw(bytes, static_cast<std::size_t>(n));
  raw = raw.substr(0, raw.find('\n'));
  std::string text;
  std::string ignored;
  if (read_line(raw, index.encoding, slot.line, text, record, ignored) !=
          LineResult::kOk ||
      record.id_value != id) {
    error = changed_meanwhile(path_);
    return false;
  }
  return unchanged(error);
}

bool EditionFile::unchanged(std::string& error) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    error = read_failure(path_);
    return false;
  }
  if (st.st_size != size_ || st.st_mtim.tv_sec != modified_.tv_sec ||
      st.st_mtim.tv_nsec != modified_.tv_nsec) {
    error = changed_meanwhile(path_);
    return false;
  }
  return true;
}

}  // namespace blz::transfer
