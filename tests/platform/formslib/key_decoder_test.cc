#include "platform/formslib/key_decoder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

// From term.h (its capability macros would clash with ordinary names).
extern "C" int setupterm(const char* term, int fd, int* err);

namespace blz::formslib {
namespace {

// One event described as text, for readable expectations.
std::string describe(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::kNone: return "none";
    case InputEvent::Kind::kCharacter:
      return std::string("char:") + static_cast<char>(e.byte);
    case InputEvent::Kind::kRefused: return "refused";
    case InputEvent::Kind::kKey: return key_name(e.key);
    case InputEvent::Kind::kPress:
    case InputEvent::Kind::kRelease: {
      const char* b = e.button == Button::kLeft    ? "left"
                      : e.button == Button::kRight ? "right"
                                                   : "middle";
      return std::string(e.kind == InputEvent::Kind::kPress ? "press:"
                                                            : "release:") +
             b + "@" + std::to_string(e.row) + "," + std::to_string(e.column);
    }
  }
  return "?";
}

std::vector<std::string> decode(KeyDecoder& d, const std::string& bytes) {
  std::vector<std::string> out;
  for (const InputEvent& e : d.decode_all(bytes)) out.push_back(describe(e));
  return out;
}

KeyDecoder for_term(const char* term) {
  int err = 0;
  int fd = open("/dev/null", O_RDWR);
  EXPECT_EQ(setupterm(term, fd, &err), 0) << term;
  close(fd);
  KeyDecoder d;
  d.add_terminfo_keys();
  EXPECT_GT(d.known_sequences(), 10u) << term;
  return d;
}

struct Sequence {
  const char* bytes;
  const char* key;
};

struct TermCase {
  const char* term;
  std::vector<Sequence> sequences;
};

TEST(KeyDecoder, KeysOfEachTerminalType) {
  const std::vector<Sequence> xterm_like = {
      {"\033OP", "F1"},           {"\033[15~", "F5"},
      {"\033[24~", "F12"},        {"\033[1;3P", "Alt+F1"},
      {"\033[15;3~", "Alt+F5"},   {"\033[24;3~", "Alt+F12"},
      {"\033[5;5~", "Ctrl+PgUp"}, {"\033[6;5~", "Ctrl+PgDn"},
      {"\033[Z", "Shift+Tab"},    {"\033[2~", "Ins"},
      {"\033[3~", "Del"},         {"\033[H", "Home"},
      {"\033[F", "End"},          {"\033OH", "Home"},
      {"\033[1~", "Home"},        {"\033[4~", "End"},
      {"\033[A", "Up"},           {"\033OB", "Down"},
      {"\033[5~", "PgUp"},        {"\033[6~", "PgDn"},
  };
  const TermCase cases[] = {
      {"xterm-256color", xterm_like},
      {"tmux-256color", xterm_like},
      {"screen-256color", xterm_like},
      {"linux",
       {{"\033[[A", "F1"},
        {"\033[[E", "F5"},
        {"\033[17~", "F6"},
        {"\033[1~", "Home"},
        {"\033[4~", "End"},
        {"\033[2~", "Ins"},
        {"\033[3~", "Del"},
        {"\033[5~", "PgUp"},
        {"\033[A", "Up"},
        {"\033[Z", "Shift+Tab"}}},
  };
  for (const TermCase& c : cases) {
    KeyDecoder d = for_term(c.term);
    for (const Sequence& s : c.sequences)
      EXPECT_EQ(decode(d, s.bytes), std::vector<std::string>{s.key})
          << c.term << " " << s.key;
  }
}

TEST(KeyDecoder, AltIsEscapeBeforeAKey) {
  KeyDecoder d;
  EXPECT_EQ(decode(d, "\033x\033X\0337"),
            (std::vector<std::string>{"Alt+X", "Alt+X", "Alt+7"}));
  EXPECT_EQ(decode(d, "\033\033OP"), (std::vector<std::string>{"Alt+F1"}));
  EXPECT_EQ(decode(d, "\033\033"), (std::vector<std::string>{"Esc", "Esc"}));
}

TEST(KeyDecoder, LoneEscapeWaitsForTheDelay) {
  KeyDecoder d;
  InputEvent e;
  d.feed("\033");
  EXPECT_EQ(d.next(e, false), KeyDecoder::Result::kNeedMore);
  EXPECT_EQ(d.next(e, true), KeyDecoder::Result::kEvent);
  EXPECT_EQ(describe(e), "Esc");
  // The rest of a sequence arriving later still makes one key.
  d.feed("\033[1");
  EXPECT_EQ(d.next(e, false), KeyDecoder::Result::kNeedMore);
  d.feed("5;5~");
  EXPECT_EQ(d.next(e, false), KeyDecoder::Result::kEvent);
  EXPECT_EQ(describe(e), "Ctrl+F5");
  EXPECT_EQ(d.next(e, false), KeyDecoder::Result::kEmpty);
}

TEST(KeyDecoder, CharactersAndControlKeys) {
  KeyDecoder d;
  EXPECT_EQ(decode(d, "a\xC3\xBC\xC3\x9F\r\t\x7f"),
            (std::vector<std::string>{"char:a", "char:\x81", "char:\xE1",
                                      "Enter", "Tab", "Backspace"}));
  // The euro sign has no CP437 form; a broken sequence is refused too.
  EXPECT_EQ(decode(d, "\xE2\x82\xAC\xFFz"),
            (std::vector<std::string>{"refused", "refused", "char:z"}));
  // A UTF-8 character split across reads waits for its rest.
  InputEvent e;
  d.feed("\xC3");
  EXPECT_EQ(d.next(e, false), KeyDecoder::Result::kNeedMore);
  d.feed("\xA4");
  ASSERT_EQ(d.next(e, false), KeyDecoder::Result::kEvent);
  EXPECT_EQ(e.byte, 0x84);
  KeyDecoder latin1(false);
  EXPECT_EQ(decode(latin1, "\xFC"), (std::vector<std::string>{"char:\x81"}));
}

TEST(KeyDecoder, PointerReports) {
  KeyDecoder d;
  EXPECT_EQ(
      decode(d, "\033[<0;12;8M\033[<0;12;8m\033[<2;1;25M\033[<1;80;1M"),
      (std::vector<std::string>{"press:left@8,12", "release:left@8,12",
                                "press:right@25,1", "press:middle@1,80"}));
  // Wheel turns are Up and Down; motion is nothing.
  EXPECT_EQ(decode(d, "\033[<64;5;5M\033[<65;5;5M\033[<32;5;5M"),
            (std::vector<std::string>{"Up", "Down"}));
  // The X10 form: button byte, column, row, each + 32.
  EXPECT_EQ(
      decode(d, std::string("\033[M") + char(32) + char(33 + 9) + char(33 + 4) +
                    "\033[M" + char(35) + char(42) + char(37)),
      (std::vector<std::string>{"press:left@5,10", "release:left@5,10"}));
}

TEST(KeyDecoder, UnknownSequencesAreSkippedWhole) {
  KeyDecoder d;
  EXPECT_EQ(decode(d, "\033[?1;2c\033[99~x\033[200~"),
            (std::vector<std::string>{"char:x"}));
}

}  // namespace
}  // namespace blz::formslib
