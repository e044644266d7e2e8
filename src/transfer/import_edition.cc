#include "transfer/import_edition.h"

#include <array>
#include <cstdint>
#include <vector>

#include "shared/cp437.h"
#include "shared/digits.h"

namespace blz::transfer {
namespace {

constexpr std::size_t kLineLength = 168;
constexpr std::size_t kExtendedLineLength = 174;
constexpr std::size_t kRecordIds = 1000000;  // six digits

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

// The number of characters before byte `offset` of a UTF-8 line.
std::size_t utf8_chars_before(std::string_view line, std::size_t offset) {
  std::size_t pos = 0;
  std::size_t chars = 0;
  char32_t cp;
  while (pos < offset && pos < line.size()) {
    decode_utf8(line, pos, cp);
    ++chars;
  }
  return chars;
}

std::string line_prefix(std::size_t line) {
  return "Zeile " + std::to_string(line) + ": ";
}

// The code page 437 byte of every ISO-8859-1 byte (-1: none), worked out
// once instead of looking each byte of the file up anew.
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

// latin1_to_cp437 through the table.
bool latin1_line_to_cp437(std::string_view raw, std::string& out,
                          std::size_t* bad) {
  const std::array<short, 256>& table = latin1_table();
  out.resize(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    short b = table[static_cast<unsigned char>(raw[i])];
    if (b < 0) {
      *bad = i;
      out.resize(i);
      return false;
    }
    out[i] = static_cast<char>(b);
  }
  return true;
}

// Converts one line to code page 437 or explains which character has no
// form there.
bool convert_line(std::string_view raw, EditionEncoding encoding,
                  std::size_t line, std::string& out, std::string& error) {
  std::size_t bad = 0;
  bool ok = encoding == EditionEncoding::kUtf8
                ? utf8_to_cp437(raw, out, &bad)
                : latin1_line_to_cp437(raw, out, &bad);
  // NUL has a byte in code page 437, but in a text field it is no text:
  // refused like the other control characters.
  if (const std::size_t nul = raw.find('\0');
      nul != std::string_view::npos && (ok || nul < bad)) {
    ok = false;
    bad = nul;
  }
  if (ok) return true;
  std::size_t column = encoding == EditionEncoding::kUtf8
                           ? utf8_chars_before(raw, bad) + 1
                           : bad + 1;
  char32_t cp = static_cast<unsigned char>(raw[bad]);
  if (encoding == EditionEncoding::kUtf8) {
    std::size_t pos = bad;
    decode_utf8(raw, pos, cp);
  }
  std::string shown;
  append_shown(shown, cp);
  error = line_prefix(line) +
          (is_control(cp) ? "Das Steuerzeichen \"" : "Das Zeichen \"") + shown +
          "\" in Spalte " + std::to_string(column) +
          (is_control(cp) ? " geh\xc3\xb6rt nicht in eine Bankleitzahlendatei."
                          : " gibt es in Codepage 437 nicht.");
  return false;
}

std::string shown_text(std::string_view cp437) {
  return cp437_to_utf8(trim_right(cp437));
}

bool parse_line(std::string_view text, std::size_t line, EditionRecord& r,
                std::string& error) {
  // Positions as the Bundesbank counts them, from 1.
  auto field = [text](std::size_t from, std::size_t width) {
    return text.substr(from - 1, width);
  };
  r.line = line;
  r.sort_code = field(1, 8);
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
  r.name = field(10, 58);
  r.postcode = field(68, 5);
  r.place = field(73, 35);
  r.short_name = field(108, 27);
  r.pan = field(135, 5);
  r.bic = field(140, 11);
  r.record_id = field(153, 6);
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
  return true;
}

}  // namespace

bool parse_edition(std::string_view bytes, Edition& edition,
                   std::string& error) {
  edition = Edition{};
  if (bytes.substr(0, 3) == "\xef\xbb\xbf") bytes.remove_prefix(3);
  edition.encoding =
      valid_utf8(bytes) ? EditionEncoding::kUtf8 : EditionEncoding::kLatin1;
  edition.records.reserve(bytes.size() / kLineLength + 1);

  // The line of each Datensatznummer (six digits), 0 while unused.
  std::vector<std::uint32_t> line_of_id(kRecordIds, 0);
  std::string text;
  std::size_t line = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view raw = bytes.substr(pos, end - pos);
    pos = end + 1;
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    if (!convert_line(raw, edition.encoding, line, text, error)) return false;
    if (text.size() != kLineLength && text.size() != kExtendedLineLength) {
      error = line_prefix(line) + "Die Zeile hat " +
              std::to_string(text.size()) + " Zeichen statt 168 oder 174.";
      return false;
    }
    if (text.size() == kExtendedLineLength) ++edition.long_lines;
    EditionRecord& r = edition.records.emplace_back();
    if (!parse_line(text, line, r, error)) return false;
    std::uint32_t& first = line_of_id[digits_value(r.record_id.data(), 6)];
    if (first != 0) {
      error = line_prefix(line) + "Die Datensatznummer " + r.record_id.str() +
              " steht schon in Zeile " + std::to_string(first) + ".";
      return false;
    }
    first = static_cast<std::uint32_t>(line);
  }
  if (edition.records.empty()) {
    error = "Die Datei enth\xc3\xa4lt keinen einzigen Satz.";
    return false;
  }
  return true;
}

}  // namespace blz::transfer
