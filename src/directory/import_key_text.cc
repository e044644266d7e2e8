#include "directory/import_key_text.h"

#include <map>
#include <unordered_map>

#include "directory/bank_record.h"
#include "directory/fold_search_key.h"
#include "shared/cp437.h"

namespace blz::directory {
namespace {

std::string folded_place(const EditionRecord& r) {
  Text<80> work(r.place.view());
  fold_search_key(work);
  return std::string(work.trimmed());
}

std::string cut(const std::string& s, std::size_t width) {
  return std::string(trim_right(std::string_view(s).substr(0, width)));
}

Text<29> candidate(const EditionRecord& r, const std::string& place,
                   int rule) {
  const std::string postcode(r.postcode.trimmed());
  switch (rule) {
    case 1: return Text<29>(place);
    case 2: return Text<29>(cut(place, 23) + " " + postcode);
    case 3:
      return Text<29>(cut(place, 17) + " " + postcode + " " +
                      std::string(r.pan.trimmed()));
    default: return Text<29>(cut(place, 22) + " " + r.record_id.str());
  }
}

}  // namespace

std::string folded_search_key(const Text<8>& sort_code,
                              const Text<29>& key_text) {
  Text<80> work;
  work.put(0, 8, sort_code.view());
  work.put(8, 29, key_text.view());
  fold_search_key(work);
  return std::string(work.sub(0, kSearchKeyLength));
}

bool assign_key_texts(const std::vector<const EditionRecord*>& offices,
                      const std::unordered_set<std::string>& taken,
                      std::vector<Text<29>>& key_texts, KeyRuleCounts& counts,
                      std::string& error) {
  key_texts.assign(offices.size(), Text<29>());
  counts.fill(0);
  std::map<std::string, std::vector<std::size_t>> by_sort_code;
  for (std::size_t n = 0; n < offices.size(); ++n) {
    by_sort_code[offices[n]->sort_code.str()].push_back(n);
  }

  std::vector<std::string> places(offices.size());
  std::unordered_map<std::string, int> uses;
  std::unordered_set<std::string> given;
  for (auto& [sort_code, group] : by_sort_code) {
    for (std::size_t n : group) places[n] = folded_place(*offices[n]);
    given.clear();
    std::vector<std::size_t> open = group;
    for (int rule = 1; rule <= kKeyTextRules && !open.empty(); ++rule) {
      std::vector<std::string> keys(open.size());
      uses.clear();
      for (std::size_t m = 0; m < open.size(); ++m) {
        std::size_t n = open[m];
        key_texts[n] = candidate(*offices[n], places[n], rule);
        keys[m] = folded_search_key(offices[n]->sort_code, key_texts[n]);
        ++uses[keys[m]];
      }
      std::vector<std::size_t> still_open;
      for (std::size_t m = 0; m < open.size(); ++m) {
        if (uses[keys[m]] == 1 && !taken.contains(keys[m]) &&
            !given.contains(keys[m])) {
          given.insert(keys[m]);
          ++counts[rule];
        } else {
          still_open.push_back(open[m]);
        }
      }
      open.swap(still_open);
    }
    if (!open.empty()) {
      const EditionRecord& r = *offices[open.front()];
      error = "Zeile " + std::to_string(r.line) + ": F\xc3\xbcr " +
              r.sort_code.str() + " " + cp437_to_utf8(r.place.trimmed()) +
              " ist kein eindeutiger Suchbegriff frei.";
      return false;
    }
  }
  return true;
}

}  // namespace blz::directory
