#include "generated_edition.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace blz::bench {
namespace {

// Places in ISO-8859-1; some longer than the 23 or 17 characters the key
// texts cut them to.
constexpr std::string_view kPlaces[] = {
    "Berlin",
    "Hamburg",
    "M\xfcnchen",
    "K\xf6ln",
    "Frankfurt am Main",
    "Stuttgart",
    "D\xfcsseldorf",
    "Leipzig",
    "Dortmund",
    "Essen",
    "Bremen",
    "Dresden",
    "Hannover",
    "N\xfcrnberg",
    "Duisburg",
    "Bochum",
    "Wuppertal",
    "Bielefeld",
    "Bonn",
    "M\xfcnster",
    "M\xf6nchengladbach",
    "Karlsruhe",
    "Augsburg",
    "Wiesbaden",
    "Gelsenkirchen",
    "Braunschweig",
    "Aachen",
    "Kiel",
    "Chemnitz",
    "Halle (Saale)",
    "Magdeburg",
    "Freiburg im Breisgau",
    "Krefeld",
    "Mainz",
    "L\xfc"
    "beck",
    "Erfurt",
    "Oberhausen",
    "Rostock",
    "Kassel",
    "Hagen",
    "Saarbr\xfc"
    "cken",
    "Potsdam",
    "Ludwigshafen am Rhein",
    "Oldenburg (Oldb)",
    "Osnabr\xfc"
    "ck",
    "Leverkusen",
    "Heidelberg",
    "Darmstadt",
    "Solingen",
    "Regensburg",
    "G\xf6ttingen",
    "W\xfcrzburg",
    "Gie\xdf"
    "en",
    "F\xfcrth",
    "T\xfc"
    "bingen",
    "L\xf6rrach",
    "Br\xfchl",
    "Villingen-Schwenningen",
    "Neustadt an der Weinstra\xdf"
    "e",
    "M\xfchlheim an der Ruhr",
    "Garmisch-Partenkirchen",
    "Bad Homburg vor der H\xf6he",
};
constexpr std::size_t kPlaceCount = sizeof kPlaces / sizeof kPlaces[0];

constexpr std::string_view kBanks[] = {
    "Volksbank",     "Sparkasse", "Raiffeisenbank", "Commerzbank",
    "Deutsche Bank", "Postbank",  "Sparda-Bank",    "Hypothekenbank"};
constexpr std::size_t kBankCount = sizeof kBanks / sizeof kBanks[0];

// A fixed sequence (splitmix64), the same on every machine.
class Sequence {
 public:
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return next() % n; }
  bool chance(int percent) { return below(100) < std::size_t(percent); }

 private:
  std::uint64_t state_ = 20221222;
};

std::size_t group_size(Sequence& s) {
  const std::size_t p = s.below(100);
  if (p < 55) return 1;
  if (p < 75) return 2 + s.below(2);
  if (p < 90) return 4 + s.below(7);
  if (p < 98) return 11 + s.below(30);
  return 41 + s.below(70);
}

void put(std::string& line, std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  line += field;
}

std::string digits(std::uint64_t value, int width) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llu", width,
                static_cast<unsigned long long>(value));
  return buf;
}

struct Office {
  std::size_t place;
  std::string postcode;
  std::string pan;
};

// The offices of one sort code: the first in its home place, the others
// there too more often than not, sharing its postcode and PAN at times.
std::vector<Office> offices_of_group(Sequence& s, std::size_t count) {
  std::vector<Office> offices;
  const std::size_t home = s.below(kPlaceCount);
  for (std::size_t i = 0; i < count; ++i) {
    Office o;
    o.place = i == 0 || s.chance(60) ? home : s.below(kPlaceCount);
    o.postcode = digits(1000 + s.below(98000), 5);
    o.pan = s.chance(30) ? "" : digits(s.below(100000), 5);
    if (i > 0 && s.chance(40)) {
      const Office& earlier = offices[s.below(offices.size())];
      if (earlier.place == o.place) {
        o.postcode = earlier.postcode;
        if (s.chance(20)) o.pan = earlier.pan;
      }
    }
    offices.push_back(o);
  }
  return offices;
}

}  // namespace

void write_generated_edition(const std::string& path, std::size_t lines) {
  if (lines > 999999) lines = 999999;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  Sequence s;
  // Sort codes ascending, spread over the eight-digit range.
  const std::uint64_t step = 89000000 / (lines / 2 + 1);
  std::uint64_t sort_code = 10000000;
  std::size_t written = 0;
  std::string line;
  while (written < lines) {
    sort_code += 1 + s.below(step);
    const std::size_t bank = s.below(kBankCount);
    const std::string bic =
        "GENODE" + digits(s.below(100), 2) + (s.chance(50) ? "XXX" : "ABC");
    std::vector<Office> offices = offices_of_group(s, group_size(s));
    for (std::size_t i = 0; i < offices.size() && written < lines; ++i) {
      const Office& o = offices[i];
      const std::string_view place = kPlaces[o.place];
      ++written;
      line.clear();
      line += digits(sort_code, 8);
      line += i == 0 ? '1' : '2';
      put(line, std::string(kBanks[bank]) + " " + std::string(place), 58);
      put(line, o.postcode, 5);
      put(line, place, 35);
      put(line,
          std::string(kBanks[bank]).substr(0, 10) + " " + std::string(place),
          27);
      put(line, o.pan, 5);
      put(line, i == 0 ? bic : "", 11);
      line += "09";
      line += digits(written, 6);
      const std::size_t p = s.below(1000);
      line += p < 5 ? 'D' : p < 15 ? 'A' : p < 40 ? 'M' : 'U';
      line += "000000000\r\n";
      std::fwrite(line.data(), 1, line.size(), f);
    }
  }
  if (std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

}  // namespace blz::bench
