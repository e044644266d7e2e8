#include "mask_source.h"

#include <cctype>
#include <cstdlib>

#include "platform/formslib/form_format.h"
#include "shared/cp437.h"

namespace blz::maskc {
namespace {

struct Line {
  int number;
  std::string text;  // without the line end
};

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  int number = 1;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(pos, end - pos));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back({number++, std::move(line)});
    pos = end + 1;
  }
  return lines;
}

std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

bool is_blank_or_comment(std::string_view s) {
  for (char c : s) {
    if (c == '#') return true;
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

bool decode_line(const std::string& text, std::u32string& out) {
  out.clear();
  std::size_t pos = 0;
  char32_t cp;
  while (pos < text.size()) {
    if (!decode_utf8(text, pos, cp)) return false;
    out.push_back(cp);
  }
  return true;
}

bool parse_number(std::string_view s, int low, int high, int& value) {
  if (s.empty() || s.size() > 3) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high;
}

bool is_keyword(std::string_view w) {
  return w == "text" || w == "button" || w == "check" || w == "colour" ||
         w == "hot";
}

class Parser {
 public:
  Parser(const std::string& file, MaskSource& out, Diagnostics& errors)
      : file_(file), out_(out), errors_(errors) {}

  bool run(std::string_view text) {
    out_.file = file_;
    std::vector<Line> lines = split_lines(text);
    std::size_t i = 0;
    bool in_drawing = false;
    int drawing_line = 0;
    for (; i < lines.size(); ++i) {
      const Line& l = lines[i];
      if (is_blank_or_comment(l.text)) continue;
      std::vector<std::string> w = split_words(l.text);
      if (w[0] == "drawing") {
        if (w.size() != 1)
          error(l.number, "'drawing' stands alone on its line");
        in_drawing = true;
        drawing_line = l.number;
        ++i;
        break;
      }
      header_line(l.number, w);
    }
    if (!in_drawing) {
      error(lines.empty() ? 1 : lines.back().number, "no 'drawing' section");
      return false;
    }
    bool ended = false;
    for (; i < lines.size(); ++i) {
      const Line& l = lines[i];
      if (l.text.find_last_not_of(' ') != std::string::npos &&
          l.text.substr(0, l.text.find_last_not_of(' ') + 1) == "end") {
        ended = true;
        ++i;
        break;
      }
      drawing_row(l);
    }
    if (!ended) {
      error(drawing_line, "drawing is not closed by 'end'");
      return false;
    }
    for (; i < lines.size(); ++i) {
      if (is_blank_or_comment(lines[i].text)) continue;
      legend_line(lines[i]);
    }
    finish(drawing_line);
    return errors_.size() == errors_at_start_;
  }

 private:
  void error(int line, std::string message) {
    errors_.push_back({file_, line, std::move(message)});
  }

  bool colour_token(int line, const std::string& token, unsigned char& c) {
    if (auto v = parse_colour(token)) {
      c = *v;
      return true;
    }
    error(line, "'" + token +
                    "' is no colour (a scheme letter M T R F N B K L Q, or "
                    "0xHH that is neither 0x00 nor a scheme letter)");
    return false;
  }

  // Above the complexity limit on purpose: one branch per header keyword and
  // its diagnostics.
  // NOLINTNEXTLINE(readability-function-cognitive-complexity)
  void header_line(int line, const std::vector<std::string>& w) {
    const std::string& key = w[0];
    if (key != "colours" && !seen_.insert_once(key)) {
      error(line, "'" + key + "' is given twice");
      return;
    }
    if (key == "mask") {
      if (w.size() != 2) return error(line, "'mask' takes one name");
      std::string name;
      if (!utf8_to_cp437(w[1], name) || name.size() > 12)
        return error(line, "mask name must be 1-12 code page 437 characters");
      out_.name = name;
      out_.name_line = line;
    } else if (key == "at") {
      int row, col;
      if (w.size() != 2 || w[1].size() != 4 ||
          !parse_number(w[1].substr(0, 2), 1, 25, row) ||
          !parse_number(w[1].substr(2, 2), 1, 80, col))
        return error(line, "'at' takes four digits: row 01-25, column 01-80");
      out_.row = row;
      out_.column = col;
    } else if (key == "size") {
      int rows, cols;
      if (w.size() != 3 || !parse_number(w[1], 1, 25, rows) ||
          !parse_number(w[2], 1, 80, cols))
        return error(line, "'size' takes rows (1-25) and columns (1-80)");
      out_.rows = rows;
      out_.columns = cols;
      out_.size_line = line;
    } else if (key == "colours") {
      if (w.size() < 3 || w.size() % 2 == 0)
        return error(line,
                     "'colours' takes pairs: labels|frames|fields|"
                     "buttons|hotkeys and a colour");
      for (std::size_t k = 1; k + 1 < w.size(); k += 2) {
        unsigned char* target = nullptr;
        if (w[k] == "labels")
          target = &out_.label_colour;
        else if (w[k] == "frames")
          target = &out_.frame_colour;
        else if (w[k] == "fields")
          target = &out_.field_colour;
        else if (w[k] == "buttons")
          target = &out_.button_colour;
        else if (w[k] == "hotkeys")
          target = &out_.hot_colour;
        if (!target) {
          error(line, "unknown colour use '" + w[k] + "'");
          continue;
        }
        colour_token(line, w[k + 1], *target);
      }
    } else if (key == "fill") {
      unsigned char c;
      if (w.size() != 2) return error(line, "'fill' takes one colour");
      if (colour_token(line, w[1], c)) out_.fill = c;
    } else if (key == "shadow") {
      if (w.size() != 1) return error(line, "'shadow' takes nothing");
      out_.shadow = true;
    } else {
      error(line, "unknown header line '" + key + "'");
    }
  }

  void drawing_row(const Line& l) {
    DrawingLine d;
    d.line = l.number;
    if (!decode_line(l.text, d.cells))
      return error(l.number, "drawing line is not valid UTF-8");
    while (!d.cells.empty() && d.cells.back() == U' ') d.cells.pop_back();
    for (std::size_t c = 0; c < d.cells.size(); ++c) {
      if (d.cells[c] == U'\t')
        return error(l.number, "tab in drawing (column " +
                                   std::to_string(c + 1) + "): use spaces");
    }
    out_.drawing.push_back(std::move(d));
  }

  // Above the complexity limit on purpose: one branch per legend word and its
  // diagnostics.
  // NOLINTNEXTLINE(readability-function-cognitive-complexity)
  void legend_line(const Line& l) {
    LegendEntry e;
    e.line = l.number;
    std::string rest;
    std::size_t start = l.text.find_first_not_of(" \t");
    std::string_view s(l.text);
    s.remove_prefix(start);
    if (s[0] == '"') {
      std::size_t close = s.find('"', 1);
      if (close == std::string_view::npos || close == 1)
        return error(l.number, "quoted text is empty or not closed");
      e.is_text = true;
      if (!decode_line(std::string(s.substr(1, close - 1)), e.tag))
        return error(l.number, "quoted text is not valid UTF-8");
      rest = std::string(s.substr(close + 1));
    } else {
      std::size_t end = s.find_first_of(" \t");
      if (end == std::string_view::npos) end = s.size();
      if (!decode_line(std::string(s.substr(0, end)), e.tag))
        return error(l.number, "tag is not valid UTF-8");
      rest = std::string(s.substr(end));
    }
    std::vector<std::string> w = split_words(rest);
    std::size_t k = 0;
    if (k < w.size() && !is_keyword(w[k])) {
      std::string name;
      if (!utf8_to_cp437(w[k], name) || name.size() > forms::kMaxNameLength)
        return error(l.number,
                     "field name must be 1-30 code page 437 "
                     "characters");
      e.name = name;
      ++k;
    }
    for (; k < w.size(); ++k) {
      const std::string& word = w[k];
      if (word == "text" || word == "button" || word == "check") {
        if (e.kind) return error(l.number, "field type is given twice");
        if (e.is_text) return error(l.number, "a quoted text has no type");
        e.kind = word == "text"     ? FieldKind::kText
                 : word == "button" ? FieldKind::kButton
                                    : FieldKind::kCheckBox;
      } else if (word == "colour" && k + 1 < w.size()) {
        unsigned char c;
        if (colour_token(l.number, w[++k], c)) e.colour = c;
      } else if (word == "hot" && k + 1 < w.size()) {
        const std::string& h = w[++k];
        if (h.size() != 1 || !std::isalpha(static_cast<unsigned char>(h[0])))
          return error(l.number, "hot key must be one letter A-Z");
        e.hot = h[0];
      } else {
        return error(l.number, "unexpected '" + word + "' in legend line");
      }
    }
    if (e.is_text && e.hot && e.name.empty())
      return error(l.number,
                   "a hot key on a text needs a field name "
                   "(\"_name\")");
    out_.legend.push_back(std::move(e));
  }

  void finish(int drawing_line) {
    if (out_.name.empty()) error(1, "no 'mask' line");
    if (out_.row == 0) error(1, "no 'at' line");
    if (out_.rows == 0) {
      error(1, "no 'size' line");
      return;
    }
    if (static_cast<int>(out_.drawing.size()) != out_.rows)
      error(drawing_line, "drawing has " + std::to_string(out_.drawing.size()) +
                              " lines, 'size' says " +
                              std::to_string(out_.rows));
    for (const DrawingLine& d : out_.drawing) {
      if (static_cast<int>(d.cells.size()) > out_.columns)
        error(d.line, "drawing line is " + std::to_string(d.cells.size()) +
                          " columns wide, 'size' says " +
                          std::to_string(out_.columns));
    }
  }

  // Keys of the header already seen.
  struct Seen {
    std::vector<std::string> keys;
    bool insert_once(const std::string& k) {
      for (auto& s : keys)
        if (s == k) return false;
      keys.push_back(k);
      return true;
    }
  } seen_;

  const std::string& file_;
  MaskSource& out_;
  Diagnostics& errors_;
  std::size_t errors_at_start_ = errors_.size();
};

}  // namespace

std::optional<unsigned char> parse_colour(std::string_view token) {
  if (token.size() == 1) {
    for (const auto& s : forms::kScheme)
      if (s.letter == token[0]) return static_cast<unsigned char>(token[0]);
    return std::nullopt;
  }
  if (token.size() != 4 || token[0] != '0' ||
      (token[1] != 'x' && token[1] != 'X'))
    return std::nullopt;
  if (!std::isxdigit(static_cast<unsigned char>(token[2])) ||
      !std::isxdigit(static_cast<unsigned char>(token[3])))
    return std::nullopt;
  auto value = static_cast<unsigned char>(
      std::strtoul(std::string(token.substr(2)).c_str(), nullptr, 16));
  if (value == 0) return std::nullopt;
  for (const auto& s : forms::kScheme)
    if (static_cast<unsigned char>(s.letter) == value) return std::nullopt;
  return value;
}

bool parse_mask_source(std::string_view text, const std::string& file,
                       MaskSource& out, Diagnostics& errors) {
  return Parser(file, out, errors).run(text);
}

}  // namespace blz::maskc
