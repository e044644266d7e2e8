#include "directory/activity_indicator.h"

#include "dialog/clock.h"
#include "dialog/forms_calls.h"
#include "dialog/zones.h"
#include "directory/search.h"
#include "shared/working_fields.h"

namespace blz::directory {
namespace {

// Reading the time of day costs about as much as comparing a few keys, so
// on a fast scan the clock is read only every few hundred records; on a
// slow one (a busy disk, a file on the network) as often as every record.
// The reading interval follows the records' pace: it doubles while a
// reading finds less than a hundredth passed and halves once it finds more
// than two.
constexpr int kMostRecordsPerReading = 256;
constexpr std::int64_t kReadingsApart = 2;  // hundredths

}  // namespace

char next_indicator(char c) {
  switch (c) {
    case ' ':
    case '\xb3': return '/';
    case '/': return '\xc4';
    case '\xc4': return '\\';
    case '\\': return '\xb3';
    default: return c;
  }
}

void ActivityIndicator::advance() {
  if (shown_ && ++records_since_reading_ < records_per_reading_) return;
  records_since_reading_ = 0;
  const std::int64_t now = dialog::clock().clock_time();
  if (shown_) {
    const std::int64_t since_reading =
        dialog::clock_difference(last_reading_, now);
    if (since_reading == 0 && records_per_reading_ < kMostRecordsPerReading)
      records_per_reading_ *= 2;
    else if (since_reading > kReadingsApart && records_per_reading_ > 1)
      records_per_reading_ /= 2;
  }
  last_reading_ = now;
  if (shown_ && dialog::clock_difference(last_shown_, now) < kIndicatorInterval)
    return;
  shown_ = true;
  last_shown_ = now;
  show();
}

void ActivityIndicator::show() {
  Text<1>& c = search_fields().activity_indicator;
  c[0] = next_indicator(c[0]);
  SharedFields& s = shared();
  s.field_name = "F300";
  s.field_value = c.view();
  dialog::put_field_value();
  dialog::lib::fdshowscreen();
  dialog::lib::fdhidescreen();
  s.field_name = "F010";
}

}  // namespace blz::directory
