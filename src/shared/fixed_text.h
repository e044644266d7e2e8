// Fixed-width text fields.
//
// Every text working field of the program has a fixed width and is padded
// with spaces: assigning a shorter value pads it, a longer one is cut at the
// right. Comparisons always take the full width, byte by byte (unsigned), so
// trailing spaces count like any other byte.
#ifndef BLZ_SHARED_FIXED_TEXT_H_
#define BLZ_SHARED_FIXED_TEXT_H_

#include <compare>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace blz {

// Copies `src` into the `width` bytes at `dest`: padded with spaces or cut.
void assign_text(char* dest, std::size_t width, std::string_view src);

// Fills `width` bytes at `dest` with `c`.
inline void fill_text(char* dest, std::size_t width, char c) {
  std::memset(dest, static_cast<unsigned char>(c), width);
}

// True when all `width` bytes are spaces.
bool is_spaces(const char* text, std::size_t width);

// `text` without its trailing spaces (only the space character is cut).
std::string_view trim_right(std::string_view text);

// Compares `a` with `b` after padding the shorter one with spaces to the
// longer one's width; bytes compare as unsigned. Returns <0, 0 or >0.
int compare_text(std::string_view a, std::string_view b);

// A fixed-width, space-padded text of exactly N bytes, without a terminator.
// The bytes are public so that the field can be passed by reference to
// programs that take `char*` arguments.
template <std::size_t N>
struct Text {
  static constexpr std::size_t kWidth = N;
  char bytes[N];

  Text() { fill(' '); }
  Text(std::string_view s) { assign(s); }  // NOLINT: texts convert freely

  void assign(std::string_view s) { assign_text(bytes, N, s); }
  Text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  void fill(char c) { fill_text(bytes, N, c); }

  char* data() { return bytes; }
  const char* data() const { return bytes; }
  static constexpr std::size_t size() { return N; }
  char& operator[](std::size_t i) { return bytes[i]; }
  char operator[](std::size_t i) const { return bytes[i]; }

  std::string_view view() const { return std::string_view(bytes, N); }
  std::string_view trimmed() const { return trim_right(view()); }
  std::string str() const { return std::string(bytes, N); }
  bool is_spaces() const { return blz::is_spaces(bytes, N); }

  // Bytes [pos, pos+len) as a view (no bounds beyond N).
  std::string_view sub(std::size_t pos, std::size_t len) const {
    return view().substr(pos, len);
  }
  // Writes `s` (padded or cut to `len`) into bytes [pos, pos+len).
  void put(std::size_t pos, std::size_t len, std::string_view s) {
    assign_text(bytes + pos, len, s);
  }

  friend bool operator==(const Text& a, const Text& b) {
    return std::memcmp(a.bytes, b.bytes, N) == 0;
  }
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) {
    int c = std::memcmp(a.bytes, b.bytes, N);
    return c < 0 ? std::strong_ordering::less
                 : (c > 0 ? std::strong_ordering::greater
                          : std::strong_ordering::equal);
  }
  // Compares with a literal as if the literal were assigned to a Text<N>.
  bool operator==(std::string_view s) const {
    return compare_text(view(), s.substr(0, std::min(s.size(), N))) == 0;
  }
};

}  // namespace blz

#endif  // BLZ_SHARED_FIXED_TEXT_H_
