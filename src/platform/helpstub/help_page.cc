#include "platform/helpstub/help_page.h"

#include <cstdlib>
#include <cstring>

#include "platform/isam/indexed_file.h"
#include "platform/runtime/runtime.h"

namespace blz::helpstub {
namespace {

// The help library is a file of form records like the mask library: the
// 12-character mask name, then the form; 12 to 5008 bytes.
constexpr std::size_t kNameLength = 12;
constexpr std::size_t kMaxRecord = 5008;
const isam::FileDescription kHelpLibrary{
    kNameLength, kMaxRecord, isam::KeySpec{0, kNameLength}, std::nullopt};

constexpr int kRows = 9;
constexpr int kColumns = 60;

// Appends a label element: 'L', row, column, colour (0: the form's),
// length, text.
void label(std::string& f, int row, int column, std::string_view text) {
  text = text.substr(0, kColumns - column - 1);
  f += forms::kLabel;
  f += static_cast<char>(row);
  f += static_cast<char>(column);
  f += '\0';
  f += static_cast<char>(text.size());
  f += text;
}

}  // namespace

HelpRequest parse_help_block(const char* block) {
  HelpRequest r;
  r.library = std::string(trim_right(std::string_view(block, 64)));
  r.mask = std::string(trim_right(std::string_view(block + 136, 12)));
  r.field = std::string(trim_right(std::string_view(block + 148, 22)));
  return r;
}

std::string locate_help_library(const std::string& name) {
  if (const char* set = std::getenv("BLZ_HELP_LIBRARY"); set && *set)
    return set;
  return runtime::find_data_file(name);
}

bool read_help_form(const std::string& path, const std::string& mask,
                    Text<forms::kFormBytes>& form) {
  if (path.empty()) return false;
  isam::IndexedFile file(path, kHelpLibrary);
  if (file.open(isam::OpenMode::kInput, isam::Sharing::kWithoutLocks)[0] != '0')
    return false;
  char record[kMaxRecord];
  std::memset(record, ' ', sizeof record);
  assign_text(record, kNameLength, mask);
  bool found = file.read(isam::KeyRef::kPrime, record)[0] == '0';
  file.close();
  if (!found) return false;
  form.assign(std::string_view(record + kNameLength, forms::kFormBytes));
  return !form.is_spaces();
}

Text<forms::kFormBytes> builtin_help_form(const HelpRequest& request) {
  std::string f;
  f += static_cast<char>(kRows);
  f += static_cast<char>(kColumns);
  f += static_cast<char>(forms::kFillFlag | forms::kShadowFlag);
  f += 'Q';                  // fill colour
  f += std::string(8, ' ');  // reserved
  f += 'Q';                  // labels and frames
  f += 'F';                  // fields (none)
  f += forms::kFrame;
  f += '\1';
  f += '\1';
  f += static_cast<char>(kRows);
  f += static_cast<char>(kColumns);
  f += '\0';
  f += '\2';
  label(f, 2, 3, "Hilfe");
  label(f, 4, 3, "Maske: " + (request.mask.empty() ? "-" : request.mask));
  label(f, 5, 3, "Feld:  " + (request.field.empty() ? "-" : request.field));
  label(f, 6, 3, "F\x81r diese Stelle ist kein Hilfetext hinterlegt.");
  label(f, 8, 3, "Weiter mit einer beliebigen Taste.");
  f += forms::kEnd;
  return Text<forms::kFormBytes>(f);
}

}  // namespace blz::helpstub
