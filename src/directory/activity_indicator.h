// The search's activity indicator: one character in field F300 of the
// search mask that turns while a long search reads the file.
//
// It turns by time, not by records: each showing moves it one state on
// (" " or "│" -> "/" -> "─" -> "\" -> "│"), and it is shown when at least
// kIndicatorInterval has passed since the last showing, however many
// records were read meanwhile. So a search that lasts a second shows about
// ten different states, and a short one costs next to nothing.
#ifndef BLZ_DIRECTORY_ACTIVITY_INDICATOR_H_
#define BLZ_DIRECTORY_ACTIVITY_INDICATOR_H_

#include <cstdint>

namespace blz::directory {

// Hundredths of a second between two showings.
inline constexpr std::int64_t kIndicatorInterval = 10;

// The next character of the turning indicator: " " or "│" -> "/" -> "─" ->
// "\" -> "│"; any other character stays.
char next_indicator(char c);

// One indicator per search. Expects the search mask (with F300) in the
// current zone; leaves field_name "F010", the pattern's field.
class ActivityIndicator {
 public:
  // Called once for every record read (or by a scan's progress report):
  // the first call shows the next state at once, later ones when the
  // interval has passed.
  void advance();

 private:
  void show();

  bool shown_ = false;
  int records_per_reading_ = 1;
  int records_since_reading_ = 0;
  std::int64_t last_reading_ = 0;
  std::int64_t last_shown_ = 0;
};

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_ACTIVITY_INDICATOR_H_
