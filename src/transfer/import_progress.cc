/*
 * Draws a one-line text bar that overwrites itself by carriage return, moves on by counted steps
 * and is blanked out on destruction.
 */
#include "transfer/import_progress.h"

#include <string>

namespace blz::transfer {

constexpr int kBarWidth = 40;

// A total of 0 also turns drawing off, so the divisions by total_ never see zero.
ImportProgress::ImportProgress(std::ostream* out, std::size_t total)
    : out_(total > 0 ? out : nullptr), total_(total) {
  if (out_ != nullptr) draw();
}

ImportProgress::~ImportProgress() {
  if (out_ == nullptr) return;
  *out_ << '\r' << std::string(kBarWidth + 20, ' ') << '\r' << std::flush;
}

void ImportProgress::step() {
  ++done_;
  if (out_ != nullptr && int(done_ * 100 / total_) != shown_percent_) draw();
}

void ImportProgress::draw() {
  shown_percent_ = int(done_ * 100 / total_);
  // With 50 of 200 steps done, 10 of the 40 cells are filled.
  const int filled = int(done_ * kBarWidth / total_);
  *out_ << "\rImport [" << std::string(filled, '#')
        << std::string(kBarWidth - filled, '.') << "] " << shown_percent_
        << " %" << std::flush;
}

}  // namespace blz::transfer
