#include "platform/formslib/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/formslib/glyphs.h"

namespace blz::formslib {
namespace {

TEST(Screen, SaveAndLoadAreThe4000BytesOfTheScreen) {
  Screen s;
  s.put(1, 1, 'A', 0x17);
  s.put(25, 80, 0x81, 0x4E);
  std::string bytes(kScreenBytes, '\0');
  s.save(bytes.data());
  EXPECT_EQ(bytes.substr(0, 2), "A\x17");
  EXPECT_EQ(bytes.substr(3998, 2), "\x81\x4E");
  EXPECT_EQ(bytes.substr(2, 2), " \x07");
  Screen t;
  t.load(bytes.data());
  EXPECT_EQ(s, t);
}

TEST(Screen, DrawingIsClippedAtTheEdges) {
  Screen s;
  s.write(3, 78, "abcdef", 0x70);
  EXPECT_EQ(s.at(3, 80).byte, 'c');
  EXPECT_EQ(s.at(4, 1).byte, ' ');  // nothing wraps
  s.fill(24, 79, 5, 5, '#', 0x1F);
  EXPECT_EQ(s.at(25, 80).byte, '#');
  EXPECT_EQ(s.at(23, 80).byte, ' ');
  s.put(0, 1, 'x', 0);
  s.put(26, 1, 'x', 0);
  s.write(-1, -5, "zz", 0);
  EXPECT_EQ(s.at(0, 0).byte, ' ');  // reads outside give a blank cell
}

TEST(Screen, LinesReadAsUtf8) {
  Screen s;
  s.write(2, 1, "\xC9\xCD\xBB M\x81ller \x01", 0x17);
  s.put(2, 14, 0, 0x17);
  std::string line = s.line_utf8(2);
  EXPECT_EQ(line.substr(0, line.find("  ")),
            "\u2554\u2550\u2557 M\u00fcller \u263a");
  EXPECT_EQ(s.text_utf8().size(), 25 * 80 + 24 + line.size() - 80);
}

TEST(Glyphs, EveryFrameCharacterHasAnAsciiStandIn) {
  // The corners, edges, tees and crossings of single and double frames.
  const std::string lines =
      "\xDA\xBF\xC0\xD9\xC4\xB3\xC9\xBB\xC8\xBC\xCD\xBA\xC3\xB4\xC2\xC1\xC5"
      "\xCE";
  const std::string ascii = "++++-|++++-|++++++";
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(ascii_glyph(line_glyph(static_cast<unsigned char>(lines[i]))),
              ascii[i])
        << i;
  EXPECT_EQ(line_glyph(0xDB), LineGlyph::kBlock);
  EXPECT_EQ(line_glyph(0xB1), LineGlyph::kShade);
  EXPECT_EQ(line_glyph('A'), LineGlyph::kNone);
  EXPECT_EQ(line_glyph(0x81), LineGlyph::kNone);  // umlauts stay as they are
}

}  // namespace
}  // namespace blz::formslib
