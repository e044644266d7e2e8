// A Bundesbank edition of any length for the import figures.
//
// Shaped like the Bundesbank's files: sorted by sort code, about four
// offices per sort code (a few with a hundred), most in towns of their own
// and some sharing a place and postcode, so that the key-text rules are
// needed about as often as there (the place for four offices in five, the
// PAN for most others); umlauts in ISO-8859-1, lines of 168 characters with
// CRLF, Datensatznummer 1, 2, 3, ... in file order.
#ifndef BLZ_BENCH_TRANSFER_GENERATED_EDITION_H_
#define BLZ_BENCH_TRANSFER_GENERATED_EDITION_H_

#include <cstddef>
#include <string>

namespace blz::bench {

// Writes `lines` lines (at most 999,999) to `path`, the same for the same
// count. Ends the process when the file cannot be written.
void write_generated_edition(const std::string& path, std::size_t lines);

}  // namespace blz::bench

#endif  // BLZ_BENCH_TRANSFER_GENERATED_EDITION_H_
