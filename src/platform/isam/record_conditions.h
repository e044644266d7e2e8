// A search's cheap condition (RecordFilter::any_of) made ready for testing
// many records: each text fold turned into a table by byte, each contained
// text searched for with its rarest byte first.
//
// An engine that tests the condition on its own side uses this, so that
// every engine tests it the same way and a record that may pass is never
// passed over.
#ifndef BLZ_PLATFORM_ISAM_RECORD_CONDITIONS_H_
#define BLZ_PLATFORM_ISAM_RECORD_CONDITIONS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/isam/indexed_file.h"

namespace blz::isam {

class RecordConditions {
 public:
  explicit RecordConditions(const std::vector<std::vector<Contained>>& any_of);
  ~RecordConditions();
  RecordConditions(const RecordConditions&) = delete;
  RecordConditions& operator=(const RecordConditions&) = delete;

  // No condition at all: every record may pass.
  bool empty() const { return entries_.empty(); }
  // True when the record satisfies every condition of at least one entry
  // (always true without conditions). A lone condition that fills its
  // range (a BIC's) is tested here, inline: an engine asks about every
  // record of a scan.
  bool may_pass(std::string_view record) const {
    if (only_ != nullptr && only_->whole_range) return fills(*only_, record);
    return may_pass_any(record);
  }

 private:
  struct Fold;  // a TextFold as a table by byte
  struct Condition {
    std::size_t offset, length;
    std::string text;   // as given: compared with the folded bytes
    const Fold* fold;   // null: the bytes as they are
    std::size_t probe;  // the index in `text` looked for first
    // The range holds `text` only as a whole: as long as the text, under a
    // fold of each byte into one byte. Compared byte by byte, which
    // ends at the first that differs (a BIC's 8 characters, say).
    bool whole_range = false;
    const char* folded = nullptr;  // whole_range: each byte's fold, or null
    // With a fold: for each byte, the characters of `text` (one bit each,
    // the first 64 different ones) that its folded form holds; a range
    // whose bytes together do not give all of `all_chars` cannot contain
    // `text`, and is passed over without being folded.
    std::array<std::uint64_t, 256> chars{};
    std::uint64_t all_chars = 0;
    // With a fold: for the two rarest characters of `text` that at most
    // four bytes give, those bytes; a range without any of one character's
    // bytes is passed over after a memchr for each.
    std::vector<std::string> probes;
  };
  // A whole_range condition on the record.
  static bool fills(const Condition& c, std::string_view record) {
    if (c.offset > record.size() || record.size() - c.offset < c.text.size())
      return false;  // the record is short
    const char* range = record.data() + c.offset;
    for (std::size_t i = 0; i < c.text.size(); ++i) {
      const char b = c.folded == nullptr
                         ? range[i]
                         : c.folded[static_cast<unsigned char>(range[i])];
      if (b != c.text[i]) return false;
    }
    return true;
  }
  bool may_pass_any(std::string_view record) const;
  bool holds(const Condition& c, std::string_view record) const;
  // A folded condition on its range's bytes.
  static bool holds_folded(const Condition& c, std::string_view bytes);
  void note_characters(Condition& c);
  static void note_whole_range(Condition& c);

  std::vector<std::vector<Condition>> entries_;
  const Condition* only_ = nullptr;  // the one condition, when there is one
  std::vector<std::unique_ptr<Fold>> folds_;
};

}  // namespace blz::isam

#endif  // BLZ_PLATFORM_ISAM_RECORD_CONDITIONS_H_
