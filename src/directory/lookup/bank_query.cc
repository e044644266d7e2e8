#include "directory/lookup/bank_query.h"

#include <cstddef>
#include <cstring>

#include "directory/bankfile/bank_record.h"
#include "directory/bankfile/fold_search_key.h"
#include "directory/lookup/bic.h"
#include "directory/lookup/iban.h"
#include "vgstar/vgstar_compare.h"

namespace blz::directory {
namespace {

constexpr std::size_t kPatternWidth = 20;

// Where the texts lie in a record.
constexpr std::size_t kShortTextOffset = offsetof(BankRecord, short_text);
constexpr std::size_t kLongTextOffset = offsetof(BankRecord, long_text);
constexpr std::size_t kExtraTextOffset = offsetof(BankRecord, extra_text);
constexpr std::size_t kKeyTextOffset = offsetof(BankRecord, key_text);
constexpr std::size_t kBicPrefix = 8;  // bank, country and place

// Upper case for the letters a-z alone: a BIC field as bic_matches reads it.
const isam::TextFold& ascii_upper() {
  static const isam::TextFold fold = [] {
    isam::TextFold f;
    f.upper_ascii = true;
    return f;
  }();
  return fold;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool has_wild_card(std::string_view s) {
  for (char c : s)
    if (c == '*' || c == '?' || c == '@' || c == '\0' || c == '\1') return true;
  return false;
}

// The text between the first and the last non-space, spaces single.
std::string squeezed(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The digits of a sort code as typed: 1 to 8 digits, or 8 in groups.
bool sort_code_of(const std::string& t, std::string* digits) {
  std::string d;
  bool spaced = false;
  for (char c : t) {
    if (c == ' ') {
      spaced = true;
    } else if (is_digit(c)) {
      d += c;
    } else {
      return false;
    }
  }
  if (d.empty() || d.size() > 8 || (spaced && d.size() != 8)) return false;
  *digits = d;
  return true;
}

// A sort code and an account as typed: the last word 1 to 10 digits, the
// words before it a sort code of 8 digits (in groups or not).
bool account_entry_of(const std::string& t, std::string* sort_code,
                      std::string* account) {
  const std::size_t last = t.rfind(' ');
  if (last == std::string::npos) return false;
  const std::string tail = t.substr(last + 1);
  if (tail.empty() || tail.size() > 10 ||
      tail.find_first_not_of("0123456789") != std::string::npos)
    return false;
  std::string digits;
  if (!sort_code_of(t.substr(0, last), &digits) || digits.size() != 8)
    return false;
  *sort_code = digits;
  *account = tail;
  return true;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string_view search_key_of(std::string_view record) {
  return record.substr(kSearchKeyOffset, kSearchKeyLength);
}

// The conditions of a name: contained in the short, the long or the key
// text (the place the list shows), all folded.
std::vector<std::vector<isam::Contained>> name_conditions(
    const std::string& name) {
  return {
      {isam::Contained{kShortTextOffset, Text<27>::kWidth, name, &text_fold()}},
      {isam::Contained{kLongTextOffset, Text<58>::kWidth, name, &text_fold()}},
      {isam::Contained{kKeyTextOffset, Text<29>::kWidth, name, &text_fold()}}};
}

// "37040044 KOELN": eight digits, a space, then no digit (eight digits and
// an account number are another entry). `digits` and `place` (the rest)
// are set when it is.
bool sort_code_and_place_of(const std::string& t, std::string* digits,
                            std::string* place) {
  if (t.size() < 10 || t[8] != ' ' || is_digit(t[9])) return false;
  for (std::size_t i = 0; i < 8; ++i)
    if (!is_digit(t[i])) return false;
  *digits = t.substr(0, 8);
  *place = t.substr(9);
  return true;
}

// VGSTAR's literal pieces of `pattern` as conditions on the search key.
std::vector<isam::Contained> key_pieces(const Text<20>& pattern) {
  std::vector<isam::Contained> conditions;
  for (std::string& piece : vgstar::literal_pieces(pattern.data()))
    conditions.push_back(
        isam::Contained{kSearchKeyOffset, kSearchKeyLength, std::move(piece)});
  return conditions;
}

std::string padded_key(std::string_view start, char fill) {
  std::string key(start.substr(0, kSearchKeyLength));
  key.resize(kSearchKeyLength, fill);
  return key;
}

}  // namespace

BankQuery read_query(const Text<80>& entry) {
  BankQuery q;
  q.entry = entry;
  const std::string_view typed = entry.view();
  const std::string t = squeezed(typed);
  if (t.empty() || has_wild_card(typed)) return q;  // a pattern
  std::string place;
  if (sort_code_of(t, &q.sort_code)) {
    q.kind = EntryKind::kSortCode;
  } else if (account_entry_of(t, &q.sort_code, &q.account)) {
    q.kind = EntryKind::kAccount;
  } else if (sort_code_and_place_of(t, &q.sort_code, &place)) {
    q.kind = EntryKind::kSortCodeAndPlace;
    q.name = fold_text(place);
  } else if (looks_like_iban(t)) {
    q.kind = EntryKind::kIban;
    const IbanCheck check = check_iban(t);
    q.sort_code = check.sort_code;
    if (check.verdict == IbanVerdict::kGerman)
      q.account = check.compact.substr(12);
    q.refusal = iban_message(check);
  } else if (has_bic_form(t)) {
    q.kind = EntryKind::kBic;
    q.bic = upper(t);
    q.name = fold_text(t);
  } else {
    q.kind = EntryKind::kName;
    q.name = fold_text(t);
  }
  return q;
}

PatternRange pattern_range(Text<80>& entry) {
  PatternRange r;
  r.pattern = entry.sub(0, kPatternWidth);
  // The key range comes from the first word only: its end is marked as if
  // a "*" followed it.
  const std::size_t word = entry.view().find(' ');
  if (word != std::string_view::npos) entry[word] = '*';
  const std::size_t fixed =
      std::min<std::size_t>(entry.view().find('*'), kPatternWidth);
  r.low.fill('\0');
  std::memcpy(r.low.data(), entry.data(), fixed);
  for (std::size_t i = 0; i < kPatternWidth; ++i)
    if (r.low[i] == '?') r.low[i] = '\0';
  r.high = r.low;
  for (std::size_t i = 0; i < kPatternWidth; ++i)
    if (r.high[i] == '\0') r.high[i] = '\xff';
  return r;
}

isam::RecordFilter pattern_filter(Text<20>& pattern, const Text<20>& high,
                                  VgstarCall& vgstar, Text<1>& answer) {
  isam::RecordFilter f;
  f.accept_key = [&pattern, &vgstar, &answer](std::string_view key) {
    Text<80> text(key);
    vgstar.compare(pattern, text, answer);
    return !(answer == "N");
  };
  f.last_key = padded_key(high.view(), ' ');
  const std::vector<isam::Contained> pieces = key_pieces(pattern);
  if (!pieces.empty()) f.any_of = {pieces};
  return f;
}

QuerySearch::QuerySearch(const BankQuery& q, VgstarCall& vgstar)
    : vgstar_(vgstar) {
  switch (q.kind) {
    case EntryKind::kPattern: {
      Text<80> entry = q.entry;
      const PatternRange r = pattern_range(entry);
      pattern_ = r.pattern;
      high_ = r.high;
      first_key_ = padded_key(r.low.view(), ' ');
      filter_ = pattern_filter(pattern_, high_, vgstar, answer_);
      return;
    }
    case EntryKind::kSortCode:
    case EntryKind::kIban:
    case EntryKind::kAccount:
      // The sort code's keys, from the first: a keyed start.
      first_key_ = padded_key(q.sort_code, '\0');
      filter_.accept = [](std::string_view) { return true; };
      filter_.last_key = q.sort_code;
      return;
    case EntryKind::kSortCodeAndPlace:
      // The sort code's keys whose key text begins with the place (stored
      // folded, as the place is).
      first_key_ = padded_key(q.sort_code, '\0');
      filter_.accept = [place = q.name](std::string_view record) {
        return record.substr(kKeyTextOffset, Text<29>::kWidth)
                   .substr(0, place.size()) == place;
      };
      filter_.last_key = q.sort_code;
      return;
    case EntryKind::kBic: {
      // The BIC field alone: its first 8 characters hold the 8 an entry
      // gives, whatever the case; bic_matches decides.
      first_key_ = padded_key("", '\0');
      filter_.accept = [bic = q.bic](std::string_view record) {
        return bic_matches(bic,
                           record.substr(kExtraTextOffset, Text<20>::kWidth));
      };
      filter_.any_of = {
          {isam::Contained{kExtraTextOffset, kBicPrefix,
                           q.bic.substr(0, kBicPrefix), &ascii_upper()}}};
      second_stage_name_ = q.name;
      pattern_ = q.entry.sub(0, kPatternWidth);
      return;
    }
    case EntryKind::kName:
      first_key_ = padded_key("", '\0');
      // An entry that is a whole search key finds it, as a pattern without
      // wild cards always did.
      pattern_ = q.entry.sub(0, kPatternWidth);
      look_for_name(q.name);
      return;
  }
}

void QuerySearch::look_for_name(const std::string& name) {
  names_ = std::make_unique<isam::RecordConditions>(name_conditions(name));
  filter_ = isam::RecordFilter{};
  filter_.accept = [this](std::string_view record) {
    if (names_->may_pass(record)) return true;
    Text<80> text(search_key_of(record));
    vgstar_.compare(pattern_, text, answer_);
    return answer_ == "J";
  };
  filter_.any_of = name_conditions(name);
  filter_.any_of.push_back(key_pieces(pattern_));
}

bool QuerySearch::next_stage() {
  if (second_stage_name_.empty()) return false;
  look_for_name(second_stage_name_);
  second_stage_name_.clear();
  return true;
}

QuerySearch::~QuerySearch() = default;

}  // namespace blz::directory
