#include "mask_compiler.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "platform/formslib/form_format.h"
#include "shared/cp437.h"
#include "shared/fixed_text.h"

namespace blz::maskc {
namespace {

constexpr int kMessageRow = 25;
constexpr int kScreenColumns = 80;

bool is_box(char32_t c) { return c >= 0x2500 && c <= 0x257F; }

bool is_tag_char(char32_t c) {
  return (c < 0x80 && std::isalnum(static_cast<int>(c))) || c == U'#' ||
         c == U'_' || c == U'-';
}

bool is_marker_char(char32_t c) {
  return !(c < 0x80 && std::isalnum(static_cast<int>(c))) && c != U' ' &&
         c != U'.' && c != U'[' && c != U']' && c != U'{' && c != U'}' &&
         !is_box(c);
}

std::string to_utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

std::string to_cp437(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) out.push_back(static_cast<char>(unicode_to_cp437(c)));
  return out;
}

enum class CellUse { kFree, kField, kFrame };

struct Cell {
  char32_t ch = U' ';
  CellUse use = CellUse::kFree;
  unsigned char colour = 0;  // for label cells
  bool border = false;       // lies on a frame's border
};

// One run of the drawing that becomes a field.
struct Run {
  int source_line;
  int row, column, width;  // 1-based
  std::u32string tag;
  bool button;
  std::u32string caption;  // buttons only
  const LegendEntry* entry = nullptr;
};

class Layout {
 public:
  Layout(const MaskSource& s, Diagnostics& errors)
      : s_(s), errors_(errors), start_errors_(errors.size()) {}

  std::optional<CompiledMask> run() {
    make_grid();
    index_legend();
    find_runs();
    find_marker_runs();
    if (failed()) return std::nullopt;
    make_fields();
    find_frames();
    colour_texts();
    make_labels();
    if (failed()) return std::nullopt;
    return finish();
  }

 private:
  bool failed() const { return errors_.size() > start_errors_; }
  void error(int line, std::string message) {
    errors_.push_back({s_.file, line, std::move(message)});
  }
  Cell& cell(int row, int col) { return grid_[row - 1][col - 1]; }
  int source_line(int row) const { return s_.drawing[row - 1].line; }

  void make_grid() {
    grid_.assign(s_.rows, std::vector<Cell>(s_.columns));
    for (int r = 1; r <= static_cast<int>(s_.drawing.size()) && r <= s_.rows;
         ++r) {
      const std::u32string& cells = s_.drawing[r - 1].cells;
      for (int c = 1; c <= static_cast<int>(cells.size()) && c <= s_.columns;
           ++c) {
        char32_t ch = cells[c - 1];
        // Control characters typed as such (not as their glyphs) and
        // characters without a code page 437 form.
        if (unicode_to_cp437(ch) < 0 || ch < 0x20 || ch == 0x7F) {
          error(source_line(r), "column " + std::to_string(c) + ": '" +
                                    to_utf8(std::u32string(1, ch)) +
                                    "' has no code page 437 form");
          ch = U' ';
        }
        cell(r, c).ch = ch;
      }
    }
  }

  // Tags are checked where the drawing uses them: field tags by find_runs,
  // marker tags by find_marker_runs; a button's tag is any first word.
  void index_legend() {
    for (const LegendEntry& e : s_.legend) {
      if (e.is_text) continue;
      if (!legend_.emplace(e.tag, &e).second)
        error(e.line, "tag '" + to_utf8(e.tag) + "' has two legend lines");
    }
  }

  // Above the complexity limit on purpose: one scan of the drawing with a
  // branch per kind of run.
  // NOLINTNEXTLINE(readability-function-cognitive-complexity)
  void find_runs() {
    for (int r = 1; r <= s_.rows; ++r) {
      for (int c = 1; c <= s_.columns; ++c) {
        char32_t ch = cell(r, c).ch;
        if (ch == U']' || ch == U'}') {
          error(source_line(r), "column " + std::to_string(c) + ": '" +
                                    to_utf8(std::u32string(1, ch)) +
                                    "' without its opening bracket");
          continue;
        }
        if (ch != U'[' && ch != U'{') continue;
        bool button = ch == U'{';
        char32_t close = button ? U'}' : U']';
        int end = c + 1;
        while (end <= s_.columns && cell(r, end).ch != close) {
          char32_t inner = cell(r, end).ch;
          if (inner == U'[' || inner == U'{' || inner == U']' || inner == U'}')
            break;
          ++end;
        }
        if (end > s_.columns || cell(r, end).ch != close) {
          error(source_line(r), "column " + std::to_string(c) + ": '" +
                                    to_utf8(std::u32string(1, ch)) +
                                    "' is not closed on its line");
          c = end - 1;
          continue;
        }
        Run run{source_line(r), r, c, end - c + 1, {}, button, {}, nullptr};
        std::u32string inner;
        for (int k = c + 1; k < end; ++k) inner.push_back(cell(r, k).ch);
        if (button) {
          run.caption = inner;
          std::size_t sp = inner.find(U' ');
          run.tag = inner.substr(0, sp);
          if (run.tag.empty())
            error(run.source_line, "column " + std::to_string(c) +
                                       ": button caption must begin with "
                                       "its tag");
        } else {
          std::size_t k = 0;
          while (k < inner.size() && is_tag_char(inner[k])) ++k;
          run.tag = inner.substr(0, k);
          bool dots = std::all_of(inner.begin() + k, inner.end(),
                                  [](char32_t x) { return x == U'.'; });
          if (run.tag.empty() || !dots)
            error(run.source_line,
                  "column " + std::to_string(c) +
                      ": a field is written [tag...] with only dots after "
                      "the tag");
        }
        for (int k = c; k <= end; ++k) cell(r, k).use = CellUse::kField;
        runs_.push_back(std::move(run));
        c = end;
      }
    }
  }

  // Above the complexity limit on purpose: one scan of the drawing with a
  // branch per marker and its diagnostics.
  // NOLINTNEXTLINE(readability-function-cognitive-complexity)
  void find_marker_runs() {
    std::set<std::u32string> run_tags;
    for (const Run& r : runs_) run_tags.insert(r.tag);
    for (auto& [tag, entry] : legend_) {
      if (tag.size() != 1 || !is_marker_char(tag[0]) || run_tags.count(tag))
        continue;
      int found = 0;
      for (int r = 1; r <= s_.rows; ++r) {
        for (int c = 1; c <= s_.columns; ++c) {
          if (cell(r, c).ch != tag[0] || cell(r, c).use != CellUse::kFree)
            continue;
          int end = c;
          while (end + 1 <= s_.columns && cell(r, end + 1).ch == tag[0]) ++end;
          if (++found == 1) {
            Run run{source_line(r), r, c, end - c + 1, tag, false, {}, entry};
            runs_.push_back(std::move(run));
          }
          for (int k = c; k <= end; ++k) cell(r, k).use = CellUse::kField;
          c = end;
        }
      }
      if (found != 1)
        error(entry->line,
              "marker '" + to_utf8(tag) + "' marks " + std::to_string(found) +
                  " runs of the drawing; it must mark exactly one");
      if (entry->name.empty())
        error(entry->line, "a marker needs a field name");
    }
  }

  // Above the complexity limit on purpose: one branch per kind of field and
  // each of its diagnostics.
  // NOLINTNEXTLINE(readability-function-cognitive-complexity)
  void make_fields() {
    std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    std::set<std::string> names;
    std::set<char> hot_letters;
    std::vector<FormField> hot_fields;
    std::set<const LegendEntry*> used;
    for (Run& run : runs_) {
      if (!run.entry) {
        auto it = legend_.find(run.tag);
        if (it != legend_.end()) run.entry = it->second;
      }
      if (run.entry && !used.insert(run.entry).second) {
        error(run.source_line, "tag '" + to_utf8(run.tag) +
                                   "' is used by two fields of the drawing");
        continue;
      }
      if (run.button && !run.entry) {
        error(run.source_line, "button '{" + to_utf8(run.caption) +
                                   "}' has no legend line for its tag '" +
                                   to_utf8(run.tag) + "'");
        continue;
      }
      FieldKind kind = run.button ? FieldKind::kButton : FieldKind::kText;
      if (run.entry && run.entry->kind) kind = *run.entry->kind;
      FormField f;
      f.type = kind == FieldKind::kButton     ? forms::kButton
               : kind == FieldKind::kCheckBox ? forms::kCheckBox
                                              : forms::kTextField;
      f.row = run.row;
      f.column = run.column;
      f.width = run.width;
      if (run.entry && !run.entry->name.empty()) {
        f.name = run.entry->name;
      } else if (!utf8_to_cp437(to_utf8(run.tag), f.name) ||
                 f.name.size() > forms::kMaxNameLength) {
        error(run.source_line, "tag '" + to_utf8(run.tag) +
                                   "' is no field name (1-30 characters)");
        continue;
      }
      if (f.width > static_cast<int>(forms::kMaxFieldWidth)) {
        error(run.source_line, "field '" + f.name + "' is wider than 80");
        continue;
      }
      f.colour =
          kind == FieldKind::kButton ? s_.button_colour : s_.field_colour;
      if (run.entry && run.entry->colour) f.colour = *run.entry->colour;
      f.value.assign(f.width, ' ');
      if (run.button) f.value = " " + to_cp437(run.caption) + " ";
      if (!names.insert(f.name).second)
        error(run.source_line, "field name '" + f.name + "' is used twice");
      if (run.entry && run.entry->hot) {
        if (!run.button) {
          error(run.entry->line, "only buttons and texts carry hot keys");
        } else if (auto hot = hot_field(run, f, hot_letters)) {
          hot_fields.push_back(*hot);
        }
      }
      fields_.push_back(std::move(f));
    }
    for (const LegendEntry& e : s_.legend) {
      if (!e.is_text && !used.count(&e))
        error(e.line, "tag '" + to_utf8(e.tag) +
                          "' marks nothing in the "
                          "drawing");
    }
    hot_letters_ = hot_letters;
    hot_fields_ = std::move(hot_fields);
  }

  std::optional<FormField> hot_field(const Run& run, const FormField& button,
                                     std::set<char>& letters) {
    char letter = *run.entry->hot;
    if (!letters.insert(static_cast<char>(std::toupper(letter))).second) {
      error(run.entry->line,
            std::string("hot key '") + letter + "' is used twice in this mask");
      return std::nullopt;
    }
    std::size_t first_word = run.caption.find(U' ');
    std::size_t at =
        first_word == std::u32string::npos
            ? std::u32string::npos
            : run.caption.find(static_cast<char32_t>(letter), first_word);
    if (at == std::u32string::npos)
      at = run.caption.find(static_cast<char32_t>(letter));
    if (at == std::u32string::npos) {
      error(run.entry->line, std::string("hot key '") + letter +
                                 "' is not a letter of the caption");
      return std::nullopt;
    }
    FormField hot{
        forms::kTextField, run.row, run.column + 1 + static_cast<int>(at),
        button.name,       1,       std::string(1, letter),
        s_.hot_colour};
    return hot;
  }

  // A rectangle of single or double lines whose four corners are drawn
  // becomes a frame; the border cells holding the frame's own line
  // characters are then drawn by the frame.
  // Above the complexity limit on purpose: the corners and sides of a frame
  // checked in the order they are drawn.
  // NOLINTNEXTLINE(readability-function-cognitive-complexity)
  void find_frames() {
    struct Style {
      char32_t tl, tr, bl, br, h, v;
      int style;
    };
    const Style styles[] = {{U'┌', U'┐', U'└', U'┘', U'─', U'│', 1},
                            {U'╔', U'╗', U'╚', U'╝', U'═', U'║', 2}};
    for (int r = 1; r <= s_.rows; ++r) {
      for (int c = 1; c <= s_.columns; ++c) {
        if (cell(r, c).use != CellUse::kFree) continue;
        for (const Style& st : styles) {
          if (cell(r, c).ch != st.tl) continue;
          int c2 = c + 1;
          while (c2 <= s_.columns && cell(r, c2).ch != st.tr) ++c2;
          int r2 = r + 1;
          while (r2 <= s_.rows && cell(r2, c).ch != st.bl) ++r2;
          if (c2 > s_.columns || r2 > s_.rows || cell(r2, c2).ch != st.br)
            continue;
          frames_.push_back(
              {r, c, r2 - r + 1, c2 - c + 1, s_.frame_colour, st.style});
          for (int k = c; k <= c2; ++k) {
            claim(r, k, st.h, st);
            claim(r2, k, st.h, st);
          }
          for (int k = r + 1; k < r2; ++k) {
            claim(k, c, st.v, st);
            claim(k, c2, st.v, st);
          }
        }
      }
    }
  }

  template <typename Style>
  void claim(int r, int c, char32_t line, const Style& st) {
    Cell& x = cell(r, c);
    x.border = true;
    if (x.use != CellUse::kFree) return;
    if (x.ch == line || x.ch == st.tl || x.ch == st.tr || x.ch == st.bl ||
        x.ch == st.br)
      x.use = CellUse::kFrame;
  }

  // Above the complexity limit on purpose: one scan of the drawing with the
  // legend's colours and their diagnostics.
  // NOLINTNEXTLINE(readability-function-cognitive-complexity)
  void colour_texts() {
    for (int r = 1; r <= s_.rows; ++r)
      for (int c = 1; c <= s_.columns; ++c)
        cell(r, c).colour =
            is_box(cell(r, c).ch) ? s_.frame_colour : s_.label_colour;
    for (const LegendEntry& e : s_.legend) {
      if (!e.is_text) continue;
      if (e.tag.find(U"  ") != std::u32string::npos) {
        error(e.line, "a coloured text holds no two spaces in a row");
        continue;
      }
      int found = 0, at_row = 0, at_col = 0;
      for (int r = 1; r <= s_.rows; ++r) {
        std::u32string row;
        for (int c = 1; c <= s_.columns; ++c)
          row.push_back(cell(r, c).use == CellUse::kFree ? cell(r, c).ch
                                                         : U'\0');
        for (std::size_t p = row.find(e.tag); p != std::u32string::npos;
             p = row.find(e.tag, p + 1)) {
          ++found;
          at_row = r;
          at_col = static_cast<int>(p) + 1;
        }
      }
      if (found != 1) {
        error(e.line, "text \"" + to_utf8(e.tag) + "\" occurs " +
                          std::to_string(found) +
                          " times in the drawing; it must occur once");
        continue;
      }
      for (std::size_t k = 0; k < e.tag.size(); ++k)
        if (e.colour)
          cell(at_row, at_col + static_cast<int>(k)).colour = *e.colour;
      if (e.hot) text_hot_key(e, at_row, at_col);
    }
  }

  void text_hot_key(const LegendEntry& e, int row, int col) {
    char letter = *e.hot;
    std::size_t at = e.tag.find(static_cast<char32_t>(letter));
    if (at == std::u32string::npos) {
      error(e.line, std::string("hot key '") + letter +
                        "' is not a letter of the text");
      return;
    }
    if (!hot_letters_.insert(static_cast<char>(std::toupper(letter))).second) {
      error(e.line,
            std::string("hot key '") + letter + "' is used twice in this mask");
      return;
    }
    int c = col + static_cast<int>(at);
    cell(row, c).use = CellUse::kField;
    hot_fields_.push_back({forms::kTextField, row, c, e.name, 1,
                           std::string(1, letter), s_.hot_colour});
  }

  bool label_cell(int r, int c) {
    const Cell& x = cell(r, c);
    return x.use == CellUse::kFree && (x.ch != U' ' || x.border);
  }

  // Labels are runs of free cells of one colour; a single space between two
  // such cells belongs to the label, two or more end it. Spaces on a frame's
  // border are drawn too (they cut the frame line), in the colour of the
  // text beside them.
  // Above the complexity limit on purpose: the label rule (one space joins, two
  // end it, frames cut) in one scan.
  // NOLINTNEXTLINE(readability-function-cognitive-complexity)
  void make_labels() {
    for (int r = 1; r <= s_.rows; ++r) {
      for (int c = 1; c <= s_.columns; ++c) {
        Cell& x = cell(r, c);
        if (!(x.use == CellUse::kFree && x.ch == U' ' && x.border)) continue;
        if (c > 1 && cell(r, c - 1).use == CellUse::kFree &&
            cell(r, c - 1).ch != U' ')
          x.colour = cell(r, c - 1).colour;
        else if (c < s_.columns && cell(r, c + 1).use == CellUse::kFree &&
                 cell(r, c + 1).ch != U' ')
          x.colour = cell(r, c + 1).colour;
      }
      int c = 1;
      while (c <= s_.columns) {
        if (!label_cell(r, c)) {
          ++c;
          continue;
        }
        unsigned char colour = cell(r, c).colour;
        int end = c;
        while (true) {
          if (end + 1 <= s_.columns && label_cell(r, end + 1) &&
              cell(r, end + 1).colour == colour) {
            ++end;
          } else if (end + 2 <= s_.columns &&
                     cell(r, end + 1).use == CellUse::kFree &&
                     cell(r, end + 1).ch == U' ' && label_cell(r, end + 2) &&
                     cell(r, end + 2).colour == colour) {
            end += 2;
          } else {
            break;
          }
        }
        std::u32string text;
        for (int k = c; k <= end; ++k) text.push_back(cell(r, k).ch);
        labels_.push_back({r, c, colour, to_cp437(text)});
        c = end + 1;
      }
    }
  }

  std::optional<CompiledMask> finish() {
    CompiledMask m;
    m.file = s_.file;
    m.line = s_.name_line;
    MaskForm& f = m.form;
    f.name = s_.name;
    f.screen_row = s_.row;
    f.screen_column = s_.column;
    f.rows = s_.rows;
    f.columns = s_.columns;
    f.fill = s_.fill.has_value();
    f.fill_colour = s_.fill.value_or(' ');
    f.shadow = s_.shadow;
    f.label_colour = s_.label_colour;
    f.field_colour = s_.field_colour;
    f.frames = frames_;
    f.fields = fields_;
    f.fields.insert(f.fields.end(), hot_fields_.begin(), hot_fields_.end());
    // The last label must end in a byte that is not a space.
    auto last =
        std::find_if(labels_.rbegin(), labels_.rend(),
                     [](const FormLabel& l) { return l.text.back() != ' '; });
    if (last == labels_.rend()) {
      error(s_.name_line,
            "a mask needs at least one label that does not "
            "end in a space");
      return std::nullopt;
    }
    FormLabel closing = *last;
    labels_.erase(std::next(last).base());
    labels_.push_back(closing);
    f.labels = labels_;
    m.bytes = encode_form(f);
    m.stored = significant_bytes(m.bytes);
    if (m.bytes.size() > forms::kFormBytes)
      error(s_.name_line,
            "mask '" + s_.name + "' is " + std::to_string(m.bytes.size()) +
                " bytes, more than " + std::to_string(forms::kFormBytes));
    if (m.stored.size() + 1 != m.bytes.size())
      error(s_.name_line, "form would lose bytes when trailing spaces are cut");
    if (s_.row + s_.rows - 1 >= kMessageRow ||
        s_.column + s_.columns - 1 > kScreenColumns)
      error(s_.size_line,
            "mask of " + std::to_string(s_.rows) + "x" +
                std::to_string(s_.columns) + " at row " +
                std::to_string(s_.row) + ", column " +
                std::to_string(s_.column) +
                " leaves the screen or covers the message line (row 25)");
    if (failed()) return std::nullopt;
    return m;
  }

  const MaskSource& s_;
  Diagnostics& errors_;
  std::size_t start_errors_;
  std::vector<std::vector<Cell>> grid_;
  std::map<std::u32string, const LegendEntry*> legend_;
  std::vector<Run> runs_;
  std::vector<FormField> fields_;
  std::vector<FormField> hot_fields_;
  std::set<char> hot_letters_;
  std::vector<FormFrame> frames_;
  std::vector<FormLabel> labels_;
};

}  // namespace

std::string CompiledMask::record() const {
  Text<12> name(form.name);
  return name.str() + stored;
}

std::optional<CompiledMask> compile_mask(const MaskSource& source,
                                         Diagnostics& errors) {
  return Layout(source, errors).run();
}

std::optional<CompiledMask> compile_mask_text(std::string_view text,
                                              const std::string& file,
                                              Diagnostics& errors) {
  MaskSource source;
  if (!parse_mask_source(text, file, source, errors)) return std::nullopt;
  return compile_mask(source, errors);
}

}  // namespace blz::maskc
