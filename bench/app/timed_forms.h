// The scripted forms library with a stopwatch on every wait for the user.
//
// A wait begins when the program asks for a key or an entry (the screen is
// then complete) and ends when the scripted event is taken. The time from
// the end of wait i to the begin of wait i+1 is what the program spends
// between one key and the screen that answers it.
#ifndef BLZ_BENCH_APP_TIMED_FORMS_H_
#define BLZ_BENCH_APP_TIMED_FORMS_H_

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/formslib/scripted_forms.h"

namespace blz::bench {

using Clock = std::chrono::steady_clock;

class TimedForms : public formslib::ScriptedForms {
 public:
  struct Wait {
    Clock::time_point begin, end;
  };
  std::vector<Wait> waits;
  // Run at the begin of every wait with its number (from 0), outside the
  // timed intervals: what the benchmark looks at or measures meanwhile.
  std::function<void(std::size_t)> on_wait;

  // Per wait: microseconds spent from a hiding of the screen to the next
  // form shown, within the interval that follows it: the pause with
  // which the masks are redrawn (the rest of the interval is work).
  std::vector<double> redraw_pause_us;

  // Microseconds from the end of wait i to the begin of wait i+1.
  double answer_micros(std::size_t i) const {
    return std::chrono::duration<double, std::micro>(waits.at(i + 1).begin -
                                                     waits.at(i).end)
        .count();
  }

  // Screens the program asked to be shown (the search's indicator).
  int screen_shows = 0;
  int fdshowscreen(char* status) override {
    ++screen_shows;
    return ScriptedForms::fdshowscreen(status);
  }

  int fdhidescreen(char* status) override {
    hidden_at_ = Clock::now();
    return ScriptedForms::fdhidescreen(status);
  }
  int fdshowform(char* status, char* position, char* form) override {
    if (hidden_at_ && !redraw_pause_us.empty())
      redraw_pause_us.back() +=
          std::chrono::duration<double, std::micro>(Clock::now() - *hidden_at_)
              .count();
    hidden_at_.reset();
    return ScriptedForms::fdshowform(status, position, form);
  }
  int fdgetkey(char* status, char* wait_mode, char* text, char* key_code,
               char* key_number, char* pointer_position) override {
    // Polls (wait mode ending in "1") do not wait for the user.
    if (wait_mode[3] == '1')
      return ScriptedForms::fdgetkey(status, wait_mode, text, key_code,
                                     key_number, pointer_position);
    Wait w{Clock::now(), {}};
    if (on_wait) on_wait(waits.size());
    int rc = ScriptedForms::fdgetkey(status, wait_mode, text, key_code,
                                     key_number, pointer_position);
    w.end = Clock::now();
    waits.push_back(w);
    redraw_pause_us.push_back(0);
    hidden_at_.reset();
    return rc;
  }
  int fduserentry(char* status, char* wait_mode, char* position, char* form,
                  char* name, char* key_number, char* pointer_position,
                  char* cursor_place, char* type) override {
    Wait w{Clock::now(), {}};
    if (on_wait) on_wait(waits.size());
    int rc = ScriptedForms::fduserentry(status, wait_mode, position, form, name,
                                        key_number, pointer_position,
                                        cursor_place, type);
    w.end = Clock::now();
    waits.push_back(w);
    redraw_pause_us.push_back(0);
    hidden_at_.reset();
    return rc;
  }

 private:
  std::optional<Clock::time_point> hidden_at_;
};

}  // namespace blz::bench

#endif  // BLZ_BENCH_APP_TIMED_FORMS_H_
