#include "platform/formslib/scripted_forms.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "platform/formslib/statuses.h"
#include "shared/cp437.h"

namespace blz::formslib {

struct ScriptState {
  struct Item {
    InputEvent event;
    int pause = 0;  // > 0: a pause of that many hundredths
  };
  std::deque<Item> items;
  ScriptClock clock;
  std::vector<std::string> environment;
  int beeps = 0;
  int presents = 0;
  int exhausted_in_row = 0;
};

namespace {

class ScriptedTerminal : public Terminal {
 public:
  explicit ScriptedTerminal(std::shared_ptr<ScriptState> s)
      : s_(std::move(s)) {}

  void present(const Screen&, const Cursor&) override { ++s_->presents; }

  WaitResult next_event(InputEvent& e, int timeout_ms) override {
    for (;;) {
      if (s_->items.empty()) {
        if (timeout_ms == 0) {
          s_->clock.advance(1);
          return WaitResult::kTimeout;
        }
        return WaitResult::kClosed;
      }
      ScriptState::Item item = s_->items.front();
      s_->items.pop_front();
      if (item.pause > 0) {
        s_->clock.advance(item.pause);
        if (timeout_ms == 0) return WaitResult::kTimeout;
        continue;
      }
      e = item.event;
      return WaitResult::kEvent;
    }
  }

  void beep() override { ++s_->beeps; }
  void set_line_style(LineStyle) override {}
  void discard_input() override {}
  void close() override {}
  void restore_now() noexcept override {}
  const char* closed_status() const override { return kScriptExhausted; }
  std::int64_t now_us() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

 private:
  std::shared_ptr<ScriptState> s_;
};

}  // namespace

ScriptedForms::ScriptedForms()
    : ScriptedForms(std::make_shared<ScriptState>()) {}

ScriptedForms::ScriptedForms(std::shared_ptr<ScriptState> state)
    : Engine(
          [state]() -> std::unique_ptr<Terminal> {
            return std::make_unique<ScriptedTerminal>(state);
          },
          [state] { return state->environment; }),
      state_(std::move(state)) {}

ScriptedForms::~ScriptedForms() = default;

// --- the script ------------------------------------------------------------

ScriptedForms& ScriptedForms::key(std::string_view name) {
  auto k = key_by_name(name);
  if (!k)
    throw std::invalid_argument("scripted forms: no key named " +
                                std::string(name));
  state_->items.push_back({InputEvent::of_key(k->id, k->number, k->modifiers)});
  return *this;
}

ScriptedForms& ScriptedForms::type(std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp;
    InputEvent e;
    // A character outside code page 437 is refused like a byte that is no
    // UTF-8; the two stay apart for the reader.
    // NOLINTNEXTLINE(bugprone-branch-clone)
    if (!decode_utf8(utf8, pos, cp)) {
      e = InputEvent::refused();
    } else if (cp == U'\n' || cp == U'\r') {
      e = InputEvent::of_key(KeyId::kEnter);
    } else if (int b = unicode_to_cp437(cp); b < 0) {
      e = InputEvent::refused();
    } else {
      e = InputEvent::character(static_cast<unsigned char>(b));
    }
    state_->items.push_back({e});
  }
  return *this;
}

ScriptedForms& ScriptedForms::click(int row, int column) {
  state_->items.push_back({InputEvent::pointer(InputEvent::Kind::kPress,
                                               Button::kLeft, row, column)});
  return *this;
}

ScriptedForms& ScriptedForms::right_click(int row, int column) {
  state_->items.push_back({InputEvent::pointer(InputEvent::Kind::kPress,
                                               Button::kRight, row, column)});
  return *this;
}

ScriptedForms& ScriptedForms::middle_click(int row, int column) {
  state_->items.push_back({InputEvent::pointer(InputEvent::Kind::kPress,
                                               Button::kMiddle, row, column)});
  return *this;
}

ScriptedForms& ScriptedForms::release(int row, int column) {
  state_->items.push_back({InputEvent::pointer(InputEvent::Kind::kRelease,
                                               Button::kLeft, row, column)});
  return *this;
}

ScriptedForms& ScriptedForms::pause(int hundredths) {
  if (hundredths > 0) state_->items.push_back({InputEvent{}, hundredths});
  return *this;
}

std::size_t ScriptedForms::pending() const { return state_->items.size(); }

// --- reading ---------------------------------------------------------------

std::string ScriptedForms::line(int row) const {
  return screen().line_utf8(row);
}
std::string ScriptedForms::screen_text() const { return screen().text_utf8(); }
unsigned char ScriptedForms::byte_at(int row, int column) const {
  return screen().at(row, column).byte;
}
unsigned char ScriptedForms::attribute_at(int row, int column) const {
  return screen().at(row, column).attribute;
}
int ScriptedForms::beeps() const { return state_->beeps; }
int ScriptedForms::presents() const { return state_->presents; }
ScriptClock& ScriptedForms::clock() { return state_->clock; }
void ScriptedForms::set_environment(std::vector<std::string> entries) {
  state_->environment = std::move(entries);
}

int ScriptedForms::exhausted_check(const char* status) {
  if (std::memcmp(status, kScriptExhausted, 2) != 0) {
    state_->exhausted_in_row = 0;
    return 0;
  }
  if (++state_->exhausted_in_row > 1000) throw ScriptExhausted();
  return 0;
}

// --- the waits -------------------------------------------------------------

int ScriptedForms::fduserentry(char* s, char* w, char* p, char* f, char* n,
                               char* k, char* pp, char* c, char* t) {
  state_->clock.waited();
  Engine::fduserentry(s, w, p, f, n, k, pp, c, t);
  return exhausted_check(s);
}

int ScriptedForms::fdgetkey(char* s, char* w, char* t, char* c, char* k,
                            char* p) {
  state_->clock.waited();
  Engine::fdgetkey(s, w, t, c, k, p);
  return exhausted_check(s);
}

}  // namespace blz::formslib
