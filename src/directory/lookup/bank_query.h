// A search entry as people type it, and how the bank file is searched for
// it. The entry's shape decides what it asks for:
//
//   pattern    anything with "*", "?" or "@", and a blank entry: VGSTAR
//              compares it with every search key of its key range, exactly
//              as the wild-card search always has (3704*, *KOELN*)
//   sort code  1 to 8 digits, or 8 digits in groups ("370 400 44"): the
//              banks whose sort code begins with them, by a keyed start
//   IBAN       two letters, two digits and the account, in any case, with
//              spaces or without ("de89 3704 0044 0532 0130 00"): checked,
//              then the banks of its sort code (positions 5-12); its
//              account (positions 13-22) is checked by the bank's method
//   account    a sort code (8 digits, in groups or not), a space and an
//              account number of 1 to 10 digits ("37040044 532013000"):
//              the banks of the sort code, and the account checked by the
//              bank's method (account_check.h)
//   sort code and place
//              8 digits, a space and a text that does not begin with a
//              digit ("37040044 KOELN", as the list shows the bank): the
//              offices of that sort code whose key text begins with the
//              text, folded
//   BIC        8 or 11 characters of BIC form: the banks whose BIC field
//              begins with the 8 (MARKDEF1 finds MARKDEF1100 and the rest
//              of the bank's offices) or is the 11 (COBADEFFXXX also finds
//              COBADEFF). Only when no bank has that BIC is the entry a
//              name (POSTBANK and Freiburg have a BIC's form too), so that
//              a BIC is looked for in its field alone
//   name       anything else: the banks whose short text, long text or
//              key text (the place) holds the entry, all folded as the
//              search key is (upper case, umlauts spelled out), so that
//              "n26", "Sparkasse Köln", "SPARKASSE KOELN" and "Lubmin"
//              find what they say; an entry that is a whole search key
//              (sort code and key text) still finds that key
//
// The searches other than a pattern's read the file in key order as well
// and give what they find in the list's order.
#ifndef BLZ_DIRECTORY_LOOKUP_BANK_QUERY_H_
#define BLZ_DIRECTORY_LOOKUP_BANK_QUERY_H_

#include <memory>
#include <string>

#include "directory/lookup/vgstar_call.h"
#include "platform/isam/indexed_file.h"
#include "platform/isam/record_conditions.h"
#include "shared/fixed_text.h"

namespace blz::directory {

enum class EntryKind {
  kPattern,
  kSortCode,
  kSortCodeAndPlace,
  kIban,
  kAccount,
  kBic,
  kName
};

struct BankQuery {
  EntryKind kind = EntryKind::kPattern;
  Text<80> entry;         // as typed, code page 437
  std::string sort_code;  // kSortCode(AndPlace), kIban, kAccount: the digits
  std::string account;    // kIban, kAccount: the account number's digits
  std::string bic;        // kBic: upper case
  // kBic, kName: the name; kSortCodeAndPlace: the place. Folded, spaces
  // single, trimmed.
  std::string name;
  // Why the entry is not searched, in one German sentence (UTF-8): a wrong
  // or a foreign IBAN. Empty when it is searched.
  std::string refusal;
};

// What the entry asks for (see above).
BankQuery read_query(const Text<80>& entry);

// The key range of a wild-card pattern as the search derives it, from an
// 80-character entry: `pattern` its first 20 characters; `low` the first
// word up to its first "*" (at most 20 characters), each "?" as byte 0,
// bytes 0 after it; `high` the same with bytes 255 for bytes 0. `entry` is
// changed as the derivation changes it: the end of its first word marked
// with "*".
struct PatternRange {
  Text<20> pattern, low, high;
};
PatternRange pattern_range(Text<80>& entry);

// The filter of a pattern search, on the search key alone (the key the
// search starts on): VGSTAR answers for each search key (extended with
// spaces to 80) into `answer`, and the filter accepts on anything but "N";
// the search ends after the keys pass `high` extended with spaces (as the
// search has always compared them). The pattern's literal pieces are the
// condition a database server may test first, so as not to send records
// VGSTAR would answer "N" for; a local file asks VGSTAR about every key.
// The fields are used by reference: they and `vgstar` must outlive the
// filter.
isam::RecordFilter pattern_filter(Text<20>& pattern, const Text<20>& high,
                                  VgstarCall& vgstar, Text<1>& answer);

// Where the search for a query starts and what it accepts, for every kind
// (a pattern as pattern_range and pattern_filter make it). A refused query
// is not to be searched: its refusal is what the user gets. The filter has
// no progress call; the caller may add one.
class QuerySearch {
 public:
  QuerySearch(const BankQuery& query, VgstarCall& vgstar);
  ~QuerySearch();
  QuerySearch(const QuerySearch&) = delete;
  QuerySearch& operator=(const QuerySearch&) = delete;

  // The search starts at the first search key equal to or greater than
  // this (37 bytes); no key below it can match.
  const std::string& first_key() const { return first_key_; }
  isam::RecordFilter& filter() { return filter_; }

  // A search that found nothing may have a second stage: a BIC that no
  // bank has is then looked for as a name. True when there is one; filter()
  // is then the second stage's, to be searched from the same start again.
  // False (and nothing changed) otherwise.
  bool next_stage();

 private:
  // filter_ for a name: held in the short, long or key text, or the
  // whole search key as VGSTAR compares it with pattern_.
  void look_for_name(const std::string& name);

  VgstarCall& vgstar_;
  std::string second_stage_name_;  // kBic: the name it may be
  Text<20> pattern_;  // VGSTAR's fields for the pattern and the name kinds
  Text<20> high_;
  Text<1> answer_;
  std::string first_key_;
  std::unique_ptr<isam::RecordConditions> names_;  // the name's conditions
  isam::RecordFilter filter_;
};

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_LOOKUP_BANK_QUERY_H_
