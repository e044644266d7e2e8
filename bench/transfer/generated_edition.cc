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
    "M\374nchen",
    "K\366ln",
    "Frankfurt am Main",
    "Stuttgart",
    "D\374sseldorf",
    "Leipzig",
    "Dortmund",
    "Essen",
    "Bremen",
    "Dresden",
    "Hannover",
    "N\374rnberg",
    "Duisburg",
    "Bochum",
    "Wuppertal",
    "Bielefeld",
    "Bonn",
    "M\374nster",
    "M\366nchengladbach",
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
    "L\374beck",
    "Erfurt",
    "Oberhausen",
    "Rostock",
    "Kassel",
    "Hagen",
    "Saarbr\374cken",
    "Potsdam",
    "Ludwigshafen am Rhein",
    "Oldenburg (Oldb)",
    "Osnabr\374ck",
    "Leverkusen",
    "Heidelberg",
    "Darmstadt",
    "Solingen",
    "Regensburg",
    "G\366ttingen",
    "W\374rzburg",
    "Gie\337en",
    "F\374rth",
    "T\374bingen",
    "L\366rrach",
    "Br\374hl",
    "Villingen-Schwenningen",
    "Neustadt an der Weinstra\337e",
    "M\374hlheim an der Ruhr",
    "Garmisch-Partenkirchen",
    "Bad Homburg vor der H\366he",
};
constexpr std::size_t kPlaceCount = sizeof kPlaces / sizeof kPlaces[0];

// Towns beside the cities: a first and a second part, some with umlauts.
constexpr std::string_view kTownStarts[] = {
    "Ober",     "Nieder",  "Neu",      "Alt",  "Gro\337", "Klein", "Bad ",
    "Sch\366n", "M\374hl", "Br\374ck", "Wald", "Berg",    "Stein", "Rot",
    "Wei\337",  "Lauter",  "Kirch",    "Hoh",  "Linden",  "Eich"};
constexpr std::string_view kTownEnds[] = {
    "hausen", "heim",   "dorf",     "bach", "feld",       "stadt",   "burg",
    "au",     "ingen",  "hofen",    "rode", "br\374cken", "kirchen", "berg",
    "thal",   "weiler", "m\374hle", "furt", "stein",      "wald"};
constexpr std::size_t kTownCount = sizeof kTownStarts / sizeof kTownStarts[0] *
                                   (sizeof kTownEnds / sizeof kTownEnds[0]);

std::string place_name(std::size_t n) {
  if (n < kPlaceCount) return std::string(kPlaces[n]);
  n -= kPlaceCount;
  constexpr std::size_t kEnds = sizeof kTownEnds / sizeof kTownEnds[0];
  return std::string(kTownStarts[n / kEnds]) +
         std::string(kTownEnds[n % kEnds]);
}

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

// Offices per sort code: about four on average, as in the Bundesbank's
// files, most codes with one, a few with a hundred.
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
  std::string place;
  std::string postcode;
  std::string pan;
};

// The offices of one sort code: the first in its home place, most others
// in towns around it, some in the home place itself, nearly always under
// its postcode (and then told apart by the PAN), as the Bundesbank's files
// have them.
std::vector<Office> offices_of_group(Sequence& s, std::size_t count) {
  std::vector<Office> offices;
  const std::string home = place_name(s.below(kPlaceCount + kTownCount));
  const std::string home_postcode = digits(1000 + s.below(98000), 5);
  for (std::size_t i = 0; i < count; ++i) {
    Office o;
    const bool at_home = i == 0 || s.chance(12);
    o.place = at_home ? home : place_name(s.below(kPlaceCount + kTownCount));
    o.postcode = at_home && s.chance(95) ? home_postcode
                                         : digits(1000 + s.below(98000), 5);
    o.pan = s.chance(3) ? "" : digits(s.below(100000), 5);
    offices.push_back(o);
  }
  return offices;
}

// One line of 168 characters with its CRLF.
std::string edition_line(std::uint64_t sort_code, bool first,
                         std::string_view bank, const std::string& bic,
                         const Office& o, std::size_t record_id, char change) {
  std::string line;
  line += digits(sort_code, 8);
  line += first ? '1' : '2';
  put(line, std::string(bank) + " " + o.place, 58);
  put(line, o.postcode, 5);
  put(line, o.place, 35);
  put(line, std::string(bank.substr(0, 10)) + " " + o.place, 27);
  put(line, o.pan, 5);
  put(line, first ? bic : "", 11);
  line += "09";
  line += digits(record_id, 6);
  line += change;
  line += "000000000\r\n";
  return line;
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
  while (written < lines) {
    sort_code += 1 + s.below(step);
    const std::string_view bank = kBanks[s.below(kBankCount)];
    const std::string bic =
        "GENODE" + digits(s.below(100), 2) + (s.chance(50) ? "XXX" : "ABC");
    const std::vector<Office> offices = offices_of_group(s, group_size(s));
    for (std::size_t i = 0; i < offices.size() && written < lines; ++i) {
      const std::size_t p = s.below(1000);
      const char change = p < 5 ? 'D' : p < 15 ? 'A' : p < 40 ? 'M' : 'U';
      const std::string line = edition_line(sort_code, i == 0, bank, bic,
                                            offices[i], ++written, change);
      std::fwrite(line.data(), 1, line.size(), f);
    }
  }
  if (std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

}  // namespace blz::bench
