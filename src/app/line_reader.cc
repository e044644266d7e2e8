#include "app/line_reader.h"

#include <cstring>

namespace blz::app {

bool LineReader::refill() {
  std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  const std::size_t got =
      std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
  end_ += got;
  return got > 0;
}

bool LineReader::next(std::string_view& line) {
  for (;;) {
    const char* from = buffer_.data() + begin_;
    const char* nl =
        static_cast<const char*>(std::memchr(from, '\n', end_ - begin_));
    std::size_t length;
    if (nl != nullptr) {
      length = static_cast<std::size_t>(nl - from);
    } else if (end_ - begin_ >= kLongestLine) {
      length = kLongestLine;  // cut; the rest up to its line end is skipped
    } else if (refill()) {
      continue;
    } else if (end_ > begin_) {
      length = end_ - begin_;  // the last line, without a line end
    } else {
      return false;
    }
    const bool was_skipping = skipping_;
    skipping_ = nl == nullptr && length == kLongestLine;
    begin_ += length + (nl != nullptr ? 1 : 0);
    if (was_skipping) continue;
    line = std::string_view(from, length);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }
}

}  // namespace blz::app
