// Builds lines of a Bundesbank edition for the transfer tests.
#ifndef BLZ_TESTS_TRANSFER_EDITION_LINES_H_
#define BLZ_TESTS_TRANSFER_EDITION_LINES_H_

#include <cstdlib>
#include <string>
#include <string_view>

namespace blz::transfer::testing {

struct Office {
  std::string blz = "37040044";
  char feature = '1';
  std::string name = "Commerzbank";
  std::string postcode = "50447";
  std::string place = "K\xf6ln";  // ISO-8859-1
  std::string short_name = "Commerzbank K\xf6ln";
  std::string pan = "";
  std::string bic = "COBADEFFXXX";
  int record_id = 1;
  char change = 'U';
  std::string method = "09";
  char deletion = '0';
  std::string successor = "00000000";
  std::string iban_rule;  // given: a line of 174 characters
};

// `width` characters of `s`, padded with spaces (one byte per character:
// ISO-8859-1 text).
inline std::string padded(std::string_view s, std::size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// One 168-character line in ISO-8859-1 (174 with an IBAN rule), without
// its line end.
inline std::string edition_line(const Office& o) {
  std::string id = std::to_string(o.record_id);
  id = std::string(6 - id.size(), '0') + id;
  std::string line = padded(o.blz, 8) + o.feature + padded(o.name, 58) +
                     padded(o.postcode, 5) + padded(o.place, 35) +
                     padded(o.short_name, 27) + padded(o.pan, 5) +
                     padded(o.bic, 11) + padded(o.method, 2) + id + o.change +
                     o.deletion + padded(o.successor, 8);
  if (!o.iban_rule.empty()) line += padded(o.iban_rule, 6);
  return line;
}

// ISO-8859-1 to UTF-8 (for the UTF-8 copies of an edition).
inline std::string latin1_to_utf8(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The number after `label` in an import summary, or -1 when it is missing.
inline long summary_count(const std::string& summary,
                          const std::string& label) {
  std::size_t at = summary.find(label);
  if (at == std::string::npos) return -1;
  return std::strtol(summary.c_str() + at + label.size(), nullptr, 10);
}

}  // namespace blz::transfer::testing

#endif  // BLZ_TESTS_TRANSFER_EDITION_LINES_H_
