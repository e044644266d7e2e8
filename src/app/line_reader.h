// Lines of a file read in large blocks, for commands that go through long
// input files line by line in bounded memory.
#ifndef BLZ_APP_LINE_READER_H_
#define BLZ_APP_LINE_READER_H_

#include <cstdio>
#include <string_view>
#include <vector>

namespace blz::app {

class LineReader {
 public:
  // Reads from `file`, which stays the caller's.
  explicit LineReader(std::FILE* file) : file_(file), buffer_(kBlock) {}

  // The next line into `line`, without its line end (LF or CR LF), valid
  // until the next call. A line longer than kLongestLine is cut there and
  // the rest of it skipped. False at the end of the file or on a read
  // error (failed() tells which).
  bool next(std::string_view& line);

  bool failed() const { return std::ferror(file_) != 0; }

  static constexpr std::size_t kBlock = std::size_t{64} * 1024;
  static constexpr std::size_t kLongestLine = kBlock / 2;

 private:
  // Moves the unread bytes to the front and reads more behind them; false
  // when nothing more came.
  bool refill();

  std::FILE* file_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool skipping_ = false;  // in the rest of a line that was cut
};

}  // namespace blz::app

#endif  // BLZ_APP_LINE_READER_H_
