// Decimal-digit text fields.
//
// Counters of the dialog (action codes, zones, field numbers, list lines, key
// codes, screen positions, record numbers) are fixed-width decimal-digit text.
// Arithmetic on such a field is decimal and stores the absolute value of the
// result cut to the field's width: 1 added to "99" gives "00", 1 subtracted
// from "00" gives "01", 255 added to "067" gives "322".
#ifndef BLZ_SHARED_DIGITS_H_
#define BLZ_SHARED_DIGITS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/fixed_text.h"

namespace blz {

// True when all `width` bytes are the characters '0'-'9'.
bool all_digits(const char* text, std::size_t width);

// The value of the digits at `text`; a byte that is not a digit counts as 0,
// so a field holding spaces reads as 0.
std::int64_t digits_value(const char* text, std::size_t width);

// Stores |value| cut to `width` decimal digits, with leading zeros.
void store_digits(char* text, std::size_t width, std::int64_t value);

// Adds `delta` to the digits at `text` with the rule above.
void add_digits(char* text, std::size_t width, std::int64_t delta);

// A fixed-width decimal-digit field of N characters.
template <std::size_t N>
struct Digits : Text<N> {
  Digits() { this->fill('0'); }
  Digits(std::string_view s) : Text<N>(s) {}  // NOLINT: "01" literals

  std::int64_t value() const { return digits_value(this->bytes, N); }
  void set(std::int64_t v) { store_digits(this->bytes, N, v); }
  void add(std::int64_t delta) { add_digits(this->bytes, N, delta); }
  bool numeric() const { return all_digits(this->bytes, N); }
  using Text<N>::operator=;
  using Text<N>::operator==;
};

// A view on N digits inside another field (for example the field number in
// characters 2-3 of a field name).
template <std::size_t N>
struct DigitsRef {
  char* p;
  std::int64_t value() const { return digits_value(p, N); }
  void set(std::int64_t v) { store_digits(p, N, v); }
  void add(std::int64_t delta) { add_digits(p, N, delta); }
  std::string_view view() const { return std::string_view(p, N); }
  void assign(std::string_view s) { assign_text(p, N, s); }
};

}  // namespace blz

#endif  // BLZ_SHARED_DIGITS_H_
