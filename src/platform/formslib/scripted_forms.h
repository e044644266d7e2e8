// The forms library's scripted twin for tests.
//
// The engine of formdlg.so on a scripted terminal and clock: its events come
// from a script written before (or between) the calls, and its screen can be
// read as text. Use it wherever the dialog layer or the program needs a
// forms::FormsLibrary in a test:
//
//   ScriptedForms forms;
//   forms.type("Müller").key("Enter").key("F3").click(5, 22).release(5, 22);
//   forms.set_environment({"FDDISP=BIOS"});
//   ... run the dialog against `forms` ...
//   EXPECT_EQ(forms.line(25).substr(0, 10), "Maske: 'x'");
//
// Events are taken in order by fdgetkey, fduserentry and fdbutdown (a
// release right behind a press makes fdbutdown answer "15").
//
// When the script has run out:
//   - fdgetkey with wait mode "0001" answers "00" with all codes "000" and
//     moves the clock on by one hundredth (so polling loops on it end);
//   - a waiting fdgetkey or fduserentry answers "30" (kScriptExhausted), so
//     a faulty test ends instead of hanging; after 1000 such answers in a
//     row the twin throws ScriptExhausted, for callers that loop on "30".
//
// The clock: clock() is a runtime::Clock the test may install with
// runtime::set_clock(&forms.clock()) (dialog::set_clock is the same). pause(n)
// moves it on by n hundredths when the script reaches it: a polling fdgetkey
// then sees nothing pending for that call; a waiting call goes on to the next
// event.
#ifndef BLZ_PLATFORM_FORMSLIB_SCRIPTED_FORMS_H_
#define BLZ_PLATFORM_FORMSLIB_SCRIPTED_FORMS_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/formslib/engine.h"
#include "platform/runtime/clock.h"

namespace blz::formslib {

struct ScriptState;

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted()
      : std::runtime_error("scripted forms: the script has run out") {}
};

// The fake time of day, in hundredths of a second since midnight. Time
// moves only through the script (pauses, polls) and naps, which move it on
// instead of sleeping; besides, a second reading with no key wait or nap in
// between moves it on by one hundredth: a loop that only reads the clock
// must end, as it does on a real clock.
class ScriptClock : public runtime::Clock {
 public:
  std::int64_t clock_time() override {
    if (read_since_wait_) advance(1);
    read_since_wait_ = true;
    return now_;
  }
  void nap(std::chrono::microseconds duration) override {
    napped_us_ += duration.count();
    advance(napped_us_ / 10'000);
    napped_us_ %= 10'000;
    read_since_wait_ = false;
  }
  void set(std::int64_t hundredths) {
    now_ = hundredths % runtime::kHundredthsPerDay;
  }
  void advance(std::int64_t hundredths) { set(now_ + hundredths); }
  // Called by every key wait of the scripted library.
  void waited() { read_since_wait_ = false; }

 private:
  std::int64_t now_ = std::int64_t{12} * 360000;  // noon
  std::int64_t napped_us_ = 0;      // naps of less than a hundredth so far
  bool read_since_wait_ = false;
};

// Only fdgetkey and fduserentry differ from the engine: they mark the clock
// as waited on and count the answers "30" in a row.
class ScriptedForms : public Engine {
 public:
  ScriptedForms();
  ~ScriptedForms() override;
  ScriptedForms(const ScriptedForms&) = delete;
  ScriptedForms& operator=(const ScriptedForms&) = delete;

  // --- the script (each call appends; all return *this) ---
  // One key by name: "F3", "Esc", "Enter", "Tab", "Shift+Tab", "Alt+X",
  // "Alt+7", "Alt+F4", "PgUp", "PgDn", "Ctrl+PgUp", "Ctrl+PgDn", "Up",
  // "Down", "Left", "Right", "Home", "End", "Ins", "Del", "Backspace".
  // Throws std::invalid_argument for a name it does not know.
  ScriptedForms& key(std::string_view name);
  // Each character of the UTF-8 text typed; characters without a CP437
  // form are typed too, and the library refuses them with a beep.
  ScriptedForms& type(std::string_view utf8);
  // Pointer buttons at a screen row and column (from 1): a press ("11",
  // right "09", middle "13") and the release ("15").
  ScriptedForms& click(int row, int column);
  ScriptedForms& right_click(int row, int column);
  ScriptedForms& middle_click(int row, int column);
  ScriptedForms& release(int row, int column);
  // Nothing happens for n hundredths of a second (see the clock above).
  ScriptedForms& pause(int hundredths);
  // Events not taken yet (pauses included).
  std::size_t pending() const;

  // --- what the tests read (and the engine's screen(), mode(), ...) ---
  // Row 1-25 as 80 characters of UTF-8; the screen as 25 lines.
  std::string line(int row) const;
  std::string screen_text() const;
  unsigned char byte_at(int row, int column) const;
  unsigned char attribute_at(int row, int column) const;
  // Beeps so far (characters refused, no room to insert).
  int beeps() const;
  // How often the screen was put on the (scripted) terminal.
  int presents() const;
  ScriptClock& clock();

  // The entries fdstartenv/fdreadenv walk ("NAME=value"); until this is
  // called, none.
  void set_environment(std::vector<std::string> entries);

  // --- the two waits that differ from the engine's ---
  int fduserentry(char* status, char* wait_mode, char* position, char* form,
                  char* name, char* key_number, char* pointer_position,
                  char* cursor_place, char* type) override;
  int fdgetkey(char* status, char* wait_mode, char* text, char* key_code,
               char* key_number, char* pointer_position) override;

 private:
  explicit ScriptedForms(std::shared_ptr<ScriptState> state);
  // Counts answers "30" in a row and throws after too many.
  int exhausted_check(const char* status);

  std::shared_ptr<ScriptState> state_;
};

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_SCRIPTED_FORMS_H_
