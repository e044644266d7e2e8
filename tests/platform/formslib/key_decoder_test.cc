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
        {"\033[Z", "Shift+Tab"},
        {"\033[25~", "Shift+F3"}}},
      // rxvt numbers its function keys F1-F44 (kf13 is Shift+F3, kf23
      // Ctrl+F1); the keys must come out as the keys pressed.
      {"rxvt",
       {{"\033[11~", "F1"},
        {"\033[24~", "F12"},
        {"\033[25~", "Shift+F3"},
        {"\033[23$", "Shift+F11"},
        {"\033[11^", "Ctrl+F1"},
        {"\033[24^", "Ctrl+F12"},
        {"\033[23@", "Ctrl+Shift+F11"},
        {"\033[7~", "Home"},
        {"\033[8~", "End"},
        {"\033[2$", "Shift+Ins"},
        {"\033[5^", "Ctrl+PgUp"},
        {"\033Oa", "Ctrl+Up"},
        {"\033[d", "Shift+Left"}}},
  };
  for (const TermCase& c : cases) {
    KeyDecoder d = for_term(c.term);
    for (const Sequence& s : c.sequences)
      EXPECT_EQ(decode(d, s.bytes), std::vector<std::string>{s.key})
          << c.term << " " << s.key;
  }
}

struct Decoding {
  std::string bytes;
  std::vector<std::string> events;
};

// The built-in parser alone (no terminal description), one family of
// sequences per table.
void expect_decodings(const std::vector<Decoding>& cases) {
  for (const Decoding& c : cases) {
    KeyDecoder d;
    EXPECT_EQ(decode(d, c.bytes), c.events) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, RxvtShiftCtrlForms) {
  expect_decodings({
      // Editing keys with Shift ($), Ctrl (^) and both (@); the key after
      // one stays a key of its own.
      {"\033[2$x", {"Shift+Ins", "char:x"}},
      {"\033[3$\033[3~", {"Shift+Del", "Del"}},
      {"\033[7$", {"Shift+Home"}},
      {"\033[8$", {"Shift+End"}},
      {"\033[5$", {"Shift+PgUp"}},
      {"\033[6$", {"Shift+PgDn"}},
      {"\033[5^", {"Ctrl+PgUp"}},
      {"\033[6^", {"Ctrl+PgDn"}},
      {"\033[7^", {"Ctrl+Home"}},
      {"\033[2@", {"Ctrl+Shift+Ins"}},
      // Function keys: F11-F20 are Shift+F1-F10, and the same with ^ / @.
      {"\033[25~\033[34~", {"Shift+F3", "Shift+F10"}},
      {"\033[23$\033[24$", {"Shift+F11", "Shift+F12"}},
      {"\033[11^\033[21^", {"Ctrl+F1", "Ctrl+F10"}},
      {"\033[28@", {"Ctrl+Shift+F5"}},
      // Cursor keys: Shift as ESC [ a-d, Ctrl as ESC O a-d.
      {"\033[a\033[b\033[c\033[d",
       {"Shift+Up", "Shift+Down", "Shift+Right", "Shift+Left"}},
      {"\033Oa\033Od", {"Ctrl+Up", "Ctrl+Left"}},
  });
}

TEST(KeyDecoder, KeypadInApplicationMode) {
  expect_decodings({
      {"\033Op\033Ou\033Oy", {"char:0", "char:5", "char:9"}},
      {"\033Oj\033Ok\033Om\033On\033Oo\033OX",
       {"char:*", "char:+", "char:-", "char:.", "char:/", "char:="}},
      {"\033OM", {"Enter"}},
  });
}

TEST(KeyDecoder, SequencesOfNoKeyKeepTheKeyAfterThem) {
  expect_decodings({
      {"\033[?1;2$yx", {"char:x"}},  // a mode report ('$' intermediate)
      {"\033[1;2$yx", {"char:x"}},
      {"\033[97:65;2ux", {"char:x"}},  // sub-parameters
      {"\033[1;2;3;4Ax", {"char:x"}},
      {"\033[2 qx", {"char:x"}},
      {"\033[>0;1c\033[A", {"Up"}},
      // Cut short by the next sequence: that one is still read.
      {"\033[<0;1;1\033[A", {"Up"}},
      {"\033[1;5\033[B", {"Down"}},
      {"\033[[\033OP", {"F1"}},
      {"\033O5\033[C", {"Right"}},
      // ... or by a control character, which then counts for itself.
      {"\033[12\r", {"Enter"}},
      {"\033[<0;1;2;3Mx", {"char:x"}},  // a report with too many values
  });
}

TEST(KeyDecoder, AltIsEscapeBeforeAKey) {
  KeyDecoder d;
  EXPECT_EQ(decode(d, "\033x\033X\0337"),
            (std::vector<std::string>{"Alt+X", "Alt+X", "Alt+7"}));
  EXPECT_EQ(decode(d, "\033\033OP"), (std::vector<std::string>{"Alt+F1"}));
  EXPECT_EQ(decode(d, "\033\033"), (std::vector<std::string>{"Esc", "Esc"}));
  EXPECT_EQ(decode(d, "\033\033[A\033\033[5$"),
            (std::vector<std::string>{"Alt+Up", "Alt+Shift+PgUp"}));
  // Esc, then Alt+X: the first ESC is not lost.
  EXPECT_EQ(decode(d, "\033\033x"), (std::vector<std::string>{"Esc", "Alt+X"}));
  EXPECT_EQ(decode(d, "\033\r"), (std::vector<std::string>{"Alt+Enter"}));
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
  d.feed("\033[2");
  EXPECT_EQ(d.next(e, false), KeyDecoder::Result::kNeedMore);
  d.feed("$");
  EXPECT_EQ(d.next(e, false), KeyDecoder::Result::kEvent);
  EXPECT_EQ(describe(e), "Shift+Ins");
  // An X10 report waits for its three bytes.
  d.feed("\033[M ");
  EXPECT_EQ(d.next(e, false), KeyDecoder::Result::kNeedMore);
  d.feed("!!");
  EXPECT_EQ(d.next(e, false), KeyDecoder::Result::kEvent);
  EXPECT_EQ(describe(e), "press:left@1,1");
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
