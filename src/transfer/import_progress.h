// A progress bar on standard error while an import writes, drawn only when
// standard error is a terminal.
#ifndef BLZ_TRANSFER_IMPORT_PROGRESS_H_
#define BLZ_TRANSFER_IMPORT_PROGRESS_H_

#include <cstddef>
#include <ostream>

namespace blz::transfer {

class ImportProgress {
 public:
  // `out` null: nothing is drawn.
  ImportProgress(std::ostream* out, std::size_t total);
  ~ImportProgress();  // clears the bar
  // One more step done; redraws when the percentage changes.
  void step();

 private:
  void draw();

  std::ostream* out_;
  std::size_t total_;
  std::size_t done_ = 0;
  int shown_percent_ = -1;
};

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_IMPORT_PROGRESS_H_
