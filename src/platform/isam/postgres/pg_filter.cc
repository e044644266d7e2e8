#include "platform/isam/postgres/pg_filter.h"

#include <set>

namespace blz::isam {
namespace {

// Appends a parameter and gives its placeholder.
std::string bind_bytes(PgParams* params, std::string_view b) {
  params->bytes(b);
  return "$" + std::to_string(params->count()) + "::bytea";
}

std::string bind_number(PgParams* params, std::size_t n) {
  params->number(static_cast<std::int64_t>(n));
  return "$" + std::to_string(params->count()) + "::int";
}

std::string bind_text(PgParams* params, std::string t) {
  params->text(std::move(t));
  return "$" + std::to_string(params->count()) + "::text";
}

std::string as_latin1(const std::string& bytea_sql) {
  return "convert_from(" + bytea_sql + ", 'LATIN1')";
}

// True when the server can test `c` exactly.
bool testable(const Contained& c, bool folds_exactly) {
  return c.fold == nullptr || (folds_exactly && fold_is_exact(*c.fold) &&
                               c.text.find('\0') == std::string::npos);
}

// One condition that is testable(), as SQL.
std::string contained_sql(const Contained& c, PgParams* params) {
  // Positions past the record's end give an empty area, as the condition
  // cuts the range at the record's end.
  const std::string area = "substring(data FROM " +
                           bind_number(params, c.offset + 1) + " FOR " +
                           bind_number(params, c.length) + ")";
  if (c.fold == nullptr) {
    return "position(" + bind_bytes(params, c.text) + " IN " + area + ") > 0";
  }
  std::string folded = as_latin1(area);
  for (const auto& [byte, spelled] : c.fold->spelled_out) {
    folded = "replace(" + folded + ", " +
             as_latin1(bind_bytes(params, std::string_view(&byte, 1))) + ", " +
             as_latin1(bind_bytes(params, spelled)) + ")";
  }
  if (c.fold->upper_ascii) {
    folded = "translate(" + folded + ", " +
             bind_text(params, "abcdefghijklmnopqrstuvwxyz") + ", " +
             bind_text(params, "ABCDEFGHIJKLMNOPQRSTUVWXYZ") + ")";
  }
  // A byte 0 cannot become text: such a record is passed on.
  return "(CASE WHEN position(" +
         bind_bytes(params, std::string_view("\0", 1)) + " IN " + area +
         ") > 0 THEN true ELSE position(" +
         as_latin1(bind_bytes(params, c.text)) + " IN " + folded + ") > 0 END)";
}

}  // namespace

bool encoding_folds_exactly(const std::string& server_encoding) {
  return server_encoding == "UTF8" || server_encoding == "LATIN1";
}

bool fold_is_exact(const TextFold& fold) {
  std::set<char> named;
  for (const auto& entry : fold.spelled_out) {
    if (entry.first == '\0' || !named.insert(entry.first).second) return false;
    // Which of the two rules wins for a named small letter is not
    // something to guess.
    if (fold.upper_ascii && entry.first >= 'a' && entry.first <= 'z') {
      return false;
    }
  }
  for (const auto& entry : fold.spelled_out) {
    for (char c : entry.second) {
      if (c == '\0' || named.count(c) != 0) return false;
      if (fold.upper_ascii && c >= 'a' && c <= 'z') return false;
    }
  }
  return true;
}

std::string filter_sql(const std::vector<std::vector<Contained>>& any_of,
                       bool folds_exactly, PgParams* params) {
  // An entry without a condition the server can test passes everything,
  // and so does the filter then. (Asked before anything is bound: the
  // server refuses parameters a statement does not use.)
  for (const std::vector<Contained>& entry : any_of) {
    bool some = false;
    for (const Contained& c : entry) some = some || testable(c, folds_exactly);
    if (!some) return "TRUE";
  }
  std::string any;
  for (const std::vector<Contained>& entry : any_of) {
    std::string all;
    for (const Contained& c : entry) {
      if (!testable(c, folds_exactly)) continue;  // left out: true
      std::string one = contained_sql(c, params);
      all += all.empty() ? one : " AND " + one;
    }
    any += any.empty() ? "(" + all + ")" : " OR (" + all + ")";
  }
  return any.empty() ? "TRUE" : any;
}

}  // namespace blz::isam
