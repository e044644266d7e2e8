#include "platform/formslib/engine.h"

#include <algorithm>
#include <cstring>

#include "platform/formslib/form_format.h"
#include "platform/formslib/entry_field.h"
#include "platform/formslib/form_painter.h"
#include "platform/formslib/statuses.h"
#include "shared/digits.h"
#include "shared/fixed_text.h"

extern char** environ;

namespace blz::formslib {

namespace {

using forms::colour_attribute;

// Writes exactly two characters and no terminator. Callers join it to the return value with the
// comma operator: "return set_status(status, x), 0" stores the status, then returns 0.
void set_status(char* status, const char* value) {
  status[0] = value[0];
  status[1] = value[1];
}

// "rrcc" into row and column; false unless all four are digits.
bool read_position(const char* p, int& row, int& column) {
  // Digits are checked but not the range, so "0000" passes and callers must cope with it. "0512"
  // gives row 5, column 12.
  if (!all_digits(p, 4)) return false;
  row = static_cast<int>(digits_value(p, 2));
  column = static_cast<int>(digits_value(p + 2, 2));
  return true;
}

void write_position(char* p, int row, int column) {
  store_digits(p, 2, row);
  store_digits(p + 2, 2, column);
}

std::string_view trimmed(const char* text, std::size_t width) {
  return trim_right(std::string_view(text, width));
}

void write_type(char* type, const FormElement& e) {
  assign_text(type, 8, std::string_view(&e.type, 1));
}

bool is_button(const FormElement& e) { return e.type == forms::kButton; }

}  // namespace

// The factory is kept and called by formdlg, so building an Engine opens no terminal. An empty
// environment source makes fdstartenv read the process environment.
Engine::Engine(TerminalFactory factory, EnvironmentSource environment)
    : factory_(std::move(factory)), environment_(std::move(environment)) {}

Engine::~Engine() {
  if (terminal_) terminal_->close();
}

std::vector<std::string> Engine::process_environment() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

// Code and extended flag share one map key: code 59 is stored under 118 when plain and 119 when
// extended. fdsetkey must pack them the same way. 0 means "not defined", which is why it can't
// serve as a key number.
int Engine::defined_number(int code, bool extended) const {
  auto it = keys_.find(code * 2 + (extended ? 1 : 0));
  return it == keys_.end() ? 0 : it->second;
}

// --- start and end -------------------------------------------------------

int Engine::formdlg(char* status, char* mode) {
  // Four characters are taken whatever follows them, so the caller's text needs no terminator. A
  // repeated formdlg on an open terminal changes the mode and line style but keeps the screen, the
  // current field and the pending events.
  mode_.assign(mode, 4);
  if (!terminal_) {
    terminal_ = factory_ ? factory_() : nullptr;
    if (!terminal_) {
      set_status(status, kNoTerminal);
      return 0;
    }
    // A fresh terminal starts from a blank screen marked dirty, so the first showing draws it.
    // keys_ is left alone here: keys defined before formdlg stay valid.
    screen_.clear();
    hidden_ = false;
    dirty_ = true;
    walk_offset_ = 0;
    current_ = CurrentField{};
    pending_.clear();
  }
  // COMPNOGRAPH, and the graphics switch off, draw lines in ASCII.
  const bool ascii = mode_[0] == '2' || mode_[3] == '0';
  terminal_->set_line_style(ascii ? LineStyle::kAscii : LineStyle::kGraphic);
  set_status(status, kOk);
  return 0;
}

// Works without a terminal too and then still reports kOk. Key definitions go as well, so a later
// formdlg needs its fdsetkey calls again.
int Engine::fdend(char* status) {
  if (terminal_) {
    terminal_->close();
    terminal_.reset();
  }
  keys_.clear();
  pending_.clear();
  current_ = CurrentField{};
  walk_offset_ = 0;
  hidden_ = false;
  set_status(status, kOk);
  return 0;
}

void Engine::fdexp() {
  // The terminal gets its state back but the object stays, so a later fdend or the destructor
  // still closes it.
  if (terminal_) terminal_->restore_now();
}

// --- showing -------------------------------------------------------------

void Engine::touched() {
  // The showing may be put off by the throttle or by hiding. dirty_ then stays set, and a later
  // present() catches up with all changes at once.
  dirty_ = true;
  if (!hidden_) present(false);
}

// Force overrides the throttle but not hiding. If throttle_us_ were 20000, an unforced call 5000
// microseconds after the last showing would return with dirty_ still true, and the forced call
// before the next wait would draw the change. This spares the terminal a showing for each field of
// a form.
void Engine::present(bool force) {
  if (!terminal_ || !dirty_ || hidden_) return;
  const std::int64_t now = terminal_->now_us();
  if (!force && now - last_present_us_ < throttle_us_) return;
  terminal_->present(screen_, cursor_);
  last_present_us_ = now;
  dirty_ = false;
}

int Engine::fdhidescreen(char* status) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  hidden_ = true;
  set_status(status, kOk);
  return 0;
}

int Engine::fdshowscreen(char* status) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  hidden_ = false;
  // This showing is unforced, so changes made while hidden may still wait for the next present()
  // after the throttle time.
  present(false);
  set_status(status, kOk);
  return 0;
}

int Engine::fdgetscreen(char* status, char* screen) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  screen_.save(screen);
  set_status(status, kOk);
  return 0;
}

int Engine::fdputscreen(char* status, char* screen) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  screen_.load(screen);
  touched();
  set_status(status, kOk);
  return 0;
}

int Engine::fdshowform(char* status, char* position, char* form) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  int row, column;
  if (!read_position(position, row, column))
    return set_status(status, kBadArgument), 0;
  FormReader reader(form);
  FormHeader h;
  if (!reader.valid() || !reader.read_header(h))
    return set_status(status, kDamagedForm), 0;
  // A form that doesn't fit is not painted. The nearest fitting position goes back into the
  // caller's buffer with kNoMore, and the caller can try again with it. On 25 rows, a form of 10
  // rows asked for at row 20 gets row 16 (25 - 10 + 1).
  int fit_row = std::clamp(row, 1, kRows - h.rows + 1);
  int fit_column = std::clamp(column, 1, kColumns - h.columns + 1);
  if (fit_row != row || fit_column != column) {
    write_position(position, fit_row, fit_column);
    return set_status(status, kNoMore), 0;
  }
  paint_form(screen_, reader, row, column);
  touched();
  set_status(status, kOk);
  return 0;
}

int Engine::fdshowrest(char* status, char* position, char* form) {
  return fdshowform(status, position, form);
}

// --- the field walk and the current field -------------------------------

int Engine::fdfindstart(char* status) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  // Offset 0 marks a walk that has not begun; fdfindnext replaces it with the first element's
  // offset. The current field stays as it was until fdfindnext finds another.
  walk_offset_ = 0;
  set_status(status, kOk);
  return 0;
}

// Between calls the engine remembers an offset and a colour but not the form, so the caller must
// pass the same form throughout a walk. After the end the offset stays where it is, and further
// calls report kNoMore until fdfindstart.
int Engine::fdfindnext(char* status, char* position, char* form, char* name,
                       char* type) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  int row, column;
  if (!read_position(position, row, column))
    return set_status(status, kBadArgument), 0;
  FormReader reader(form);
  FormHeader h;
  if (!reader.read_header(h)) return set_status(status, kDamagedForm), 0;
  // The walk starts behind the header with the form's own field colour. Later calls go on with the
  // colour the previous read left in walk_colour_.
  if (walk_offset_ == 0) {
    walk_offset_ = forms::kHeaderBytes;
    walk_colour_ = h.field_colour;
  }
  for (;;) {
    FormElement e;
    switch (reader.read_element(h, walk_offset_, walk_colour_, e)) {
      case ReadResult::kEnd:
        // At the end the name is emptied, but type and the current field keep their last contents.
        assign_text(name, 256, "");
        return set_status(status, kNoMore), 0;
      case ReadResult::kDamaged: return set_status(status, kDamagedForm), 0;
      case ReadResult::kElement: break;
    }
    // Moves on before the field test, as otherwise an element that is no field would be read again
    // without end.
    walk_offset_ = e.next;
    if (!e.is_field()) continue;
    assign_text(name, 256, e.name);
    write_type(type, e);
    // A new CurrentField also drops a colour that fdsetcolor set for the field before but that was
    // not yet used.
    current_ = CurrentField{true, e.offset, row, column, e.colour};
    set_status(status, kOk);
    return 0;
  }
}

// Reads the element again from the caller's form at the remembered offset, so the form must be the
// one fdfindnext walked. False when there is no current field, the form can't be read or no field
// lies at that offset.
bool Engine::current_element(const char* form, FormElement& e) const {
  if (!current_.valid) return false;
  FormReader reader(form);
  FormHeader h;
  if (!reader.read_header(h)) return false;
  // A copy is passed on, so the read can't alter the colour remembered for the field.
  unsigned char colour = current_.mask_colour;
  return reader.read_element(h, current_.offset, colour, e) ==
             ReadResult::kElement &&
         e.is_field();
}

int Engine::fdputvalue(char* status, char* form, char* value) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  FormElement e;
  if (!current_element(form, e)) return set_status(status, kNoCurrentField), 0;
  // Takes the field's full width from value, which must be at least that long. This changes the
  // form's text; the screen follows with fdshowfield.
  std::memcpy(form + e.text_offset, value, static_cast<std::size_t>(e.width));
  set_status(status, kOk);
  return 0;
}

int Engine::fdgetvalue(char* status, char* form, char* value) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  FormElement e;
  if (!current_element(form, e)) return set_status(status, kNoCurrentField), 0;
  // The caller's buffer must have room for kMaxFieldWidth characters even when the field is
  // narrower, because that is the size assign_text gets.
  assign_text(value, forms::kMaxFieldWidth,
              std::string_view(form + e.text_offset,
                               static_cast<std::size_t>(e.width)));
  set_status(status, kOk);
  return 0;
}

int Engine::fdshowfield(char* status, char* form) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  FormElement e;
  if (!current_element(form, e)) return set_status(status, kNoCurrentField), 0;
  // The colour set for this showing is used once, never kept.
  unsigned char colour =
      current_.has_override ? current_.override_colour : current_.mask_colour;
  current_.has_override = false;
  // Painted at the form position given to fdfindnext, which is why this call takes none.
  paint_field(screen_, FormReader(form), e, current_.row, current_.column,
              colour_attribute(colour));
  touched();
  set_status(status, kOk);
  return 0;
}

int Engine::fdsetcolor(char* status, char* colour) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  if (!current_.valid) return set_status(status, kNoCurrentField), 0;
  // Just noted here; the next fdshowfield paints with it. Moving on to another field first
  // discards it.
  current_.has_override = true;
  current_.override_colour = static_cast<unsigned char>(colour[0]);
  set_status(status, kOk);
  return 0;
}

int Engine::fdgetcolor(char* status, char* colour) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  if (!current_.valid) return set_status(status, kNoCurrentField), 0;
  // A colour still waiting for its showing is reported first. After fdshowfield the answer is the
  // mask's colour again.
  colour[0] = static_cast<char>(current_.has_override ? current_.override_colour
                                                      : current_.mask_colour);
  set_status(status, kOk);
  return 0;
}

// Returns a status value instead of a flag, so callers compare it with kOk. Names are compared
// without trailing blanks. If a text field "OK" comes before a button "OK", prefer_button finds
// the button; without it the text field is the answer.
const char* Engine::find_named(const char* form, const char* name,
                               bool prefer_button, FormElement& found) const {
  const std::string_view wanted = trimmed(name, 256);
  FormReader reader(form);
  FormHeader h;
  if (!reader.read_header(h)) return kDamagedForm;
  unsigned char colour = h.field_colour;
  std::size_t offset = forms::kHeaderBytes;
  bool have = false;
  for (;;) {
    FormElement e;
    ReadResult r = reader.read_element(h, offset, colour, e);
    // Damage behind a match doesn't undo the match; it counts as an error when nothing was found
    // before it.
    if (r == ReadResult::kDamaged) return have ? kOk : kDamagedForm;
    if (r == ReadResult::kEnd) return have ? kOk : kNoSuchField;
    offset = e.next;
    if (!e.is_field() || trim_right(e.name) != wanted) continue;
    // Keeps the first match to fall back on when no button of that name follows.
    if (!have) found = e;
    have = true;
    // Stop at the first match unless a button of that name may follow.
    if (!prefer_button || is_button(e)) {
      found = e;
      return kOk;
    }
  }
}

// --- pointer -------------------------------------------------------------

int Engine::fdtestposition(char* status, char* position, char* form,
                           char* pointer_position, char* name,
                           char* cursor_place, char* type) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  int row, column, prow, pcol;
  if (!read_position(position, row, column) ||
      !read_position(pointer_position, prow, pcol))
    return set_status(status, kBadArgument), 0;
  FormReader reader(form);
  FormHeader h;
  // A button or check box wins over a text field lying on it (such as its
  // hot-key letter); otherwise the first field in form order.
  FormElement best;
  int best_rank = 0;
  bool sound = reader.for_each(h, [&](const FormElement& e) {
    if (!e.is_field()) return;
    // Form position and element position both count from 1, hence the -1: an element in row 3 of a
    // form at row 5 lies on screen row 7.
    const int r = row + e.row - 1, c = column + e.column - 1;
    if (prow != r || pcol < c || pcol >= c + e.width) return;
    int rank = e.type == forms::kTextField ? 1 : 2;
    // The strict comparison keeps the earlier of two fields with equal rank.
    if (rank > best_rank) {
      best = e;
      best_rank = rank;
    }
  });
  if (!sound) return set_status(status, kDamagedForm), 0;
  if (best_rank == 0) {
    assign_text(name, 256, "");
    store_digits(cursor_place, 2, 0);
    assign_text(type, 8, "");
    return set_status(status, kNoMore), 0;
  }
  assign_text(name, 256, best.name);
  // The place counts from 1 within the field: with the form at column 10 and the field in its
  // column 4, the field starts at 13, and a pointer at 15 gives place 03.
  store_digits(cursor_place, 2, pcol - (column + best.column - 1) + 1);
  write_type(type, best);
  set_status(status, kOk);
  return 0;
}

int Engine::fdbutdown(char* status, char* position, char* form, char* name) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  int row, column;
  if (!read_position(position, row, column))
    return set_status(status, kBadArgument), 0;
  FormElement e;
  const char* found = find_named(form, name, true, e);
  if (std::strcmp(found, kOk) != 0) return set_status(status, found), 0;
  const int r = row + e.row - 1, c = column + e.column - 1;
  for (int i = 0; i < e.width; ++i)
    screen_.set_attribute(r, c + i,
                          pressed_attribute(screen_.at(r, c + i).attribute));
  dirty_ = true;
  // Forced, so that a short press is seen despite the throttle. A hidden screen stays hidden.
  present(true);
  // A release that has already arrived ends the press here.
  InputEvent next;
  // Looks without waiting. Any event other than a release goes back to the front of the queue, so
  // the next read gets it in its old order.
  if (take_event(next, false) == WaitResult::kEvent) {
    if (next.kind == InputEvent::Kind::kRelease)
      return set_status(status, kRelease), 0;
    pending_.push_front(next);
  }
  set_status(status, kOk);
  return 0;
}

// --- keys and input ------------------------------------------------------

int Engine::fdsetkey(char* status, char* key_code, char* extended_flag,
                     char* key_number) {
  // Needs no terminal. Code "059" with flag "j" and number "300" is stored as 119 -> 300 and later
  // reported as 045 (300 - 255). Number "000" removes the definition.
  const char flag = extended_flag[0];
  if (!all_digits(key_code, 3) || !all_digits(key_number, 3) ||
      (flag != 'j' && flag != 'J' && flag != 'n' && flag != 'N'))
    return set_status(status, kBadArgument), 0;
  const int code = static_cast<int>(digits_value(key_code, 3));
  const bool extended = flag == 'j' || flag == 'J';
  const int number = static_cast<int>(digits_value(key_number, 3));
  if (number == 0)
    keys_.erase(code * 2 + extended);
  else
    keys_[code * 2 + extended] = number;
  set_status(status, kOk);
  return 0;
}

int Engine::fdclearkey(char* status) {
  // Unread input can sit in two places, the engine's own queue and the terminal, and both must be
  // emptied.
  pending_.clear();
  if (terminal_) terminal_->discard_input();
  set_status(status, kOk);
  return 0;
}

WaitResult Engine::take_event(InputEvent& e, bool wait) {
  // Events put back come out before newer input, and without a showing first.
  if (!pending_.empty()) {
    e = pending_.front();
    pending_.pop_front();
    return WaitResult::kEvent;
  }
  if (!terminal_) return WaitResult::kClosed;
  if (wait) {
    // Waiting for the user ends a hidden batch: what was drawn while hidden
    // must be on the terminal before the user is asked for anything.
    hidden_ = false;
    present(true);
  }
  // -1 waits without a limit, 0 just looks.
  return terminal_->next_event(e, wait ? -1 : 0);
}

const char* Engine::wait_failure() const {
  return terminal_ ? terminal_->closed_status() : kNotStarted;
}

// A character is looked up by its byte as a plain code, so a definition for code 065 without the
// extended flag answers to "A". Keys without a PC code, refused input and pointer events give 0.
int Engine::key_number_of(const InputEvent& e) const {
  if (e.kind == InputEvent::Kind::kCharacter)
    return defined_number(e.byte, false);
  if (e.kind != InputEvent::Kind::kKey) return 0;
  auto pc = pc_code(e.key);
  return pc ? defined_number(pc->code, pc->extended) : 0;
}

namespace {

const char* pointer_status(const InputEvent& e) {
  if (e.kind == InputEvent::Kind::kRelease) return kRelease;
  switch (e.button) {
    case Button::kLeft: return kLeftPress;
    case Button::kRight: return kRightPress;
    case Button::kMiddle: return kMiddlePress;
  }
  return kLeftPress;
}

// Key numbers go back less 255; an undefined key reports 0.
int reported_number(int defined) { return defined ? defined - 255 : 0; }

bool is_pointer(const InputEvent& e) {
  return e.kind == InputEvent::Kind::kPress ||
         e.kind == InputEvent::Kind::kRelease;
}

// The key code fdgetkey reports: the edit keys and Enter have codes of
// their own; the rest report their PC code. -1 for a key without one.
int reported_code(const Key& k) {
  // With a modifier these keys skip the table and report their PC code.
  if (k.modifiers == 0) {
    switch (k.id) {
      case KeyId::kEnter: return 200;
      case KeyId::kInsert: return 2;
      case KeyId::kHome: return 3;
      case KeyId::kEnd: return 4;
      case KeyId::kDelete: return 5;
      default: break;
    }
  }
  auto pc = pc_code(k);
  // The extended flag is lost here, so two keys may report the same code; the key number can tell
  // them apart.
  return pc ? pc->code : -1;
}

}  // namespace

int Engine::fdgetkey(char* status, char* wait_mode, char* text, char* key_code,
                     char* key_number, char* pointer_position) {
  if (!terminal_) return set_status(status, kNotStarted), 0;
  // Exactly "0001" asks for a look without waiting; any other text waits.
  const bool wait = std::string_view(wait_mode, 4) != "0001";
  // All results are cleared first, because a look that finds nothing also ends with kOk. The
  // caller recognises it by the empty text and the zeros.
  assign_text(text, 80, "");
  store_digits(key_code, 3, 0);
  store_digits(key_number, 3, 0);
  store_digits(pointer_position, 4, 0);
  for (;;) {
    InputEvent e;
    WaitResult r = take_event(e, wait);
    if (r == WaitResult::kTimeout && !wait) return set_status(status, kOk), 0;
    if (r == WaitResult::kTimeout) continue;
    if (r == WaitResult::kClosed) return set_status(status, wait_failure()), 0;
    switch (e.kind) {
      case InputEvent::Kind::kCharacter:
        text[0] = static_cast<char>(e.byte);
        store_digits(key_number, 3, reported_number(key_number_of(e)));
        return set_status(status, kOk), 0;
      case InputEvent::Kind::kRefused:
        // Input that was refused only beeps. A waiting call goes on to the next event, while a
        // look ends as if nothing had arrived.
        terminal_->beep();
        if (!wait) return set_status(status, kOk), 0;
        continue;
      case InputEvent::Kind::kKey: {
        int code = reported_code(e.key);
        if (code < 0) {
          if (!wait) return set_status(status, kOk), 0;
          continue;  // a key the PC keyboard has no code for
        }
        store_digits(key_code, 3, code);
        store_digits(key_number, 3, reported_number(key_number_of(e)));
        return set_status(status, kOk), 0;
      }
      case InputEvent::Kind::kPress:
      case InputEvent::Kind::kRelease:
        write_position(pointer_position, e.row, e.column);
        return set_status(status, pointer_status(e)), 0;
      case InputEvent::Kind::kNone:
        if (!wait) return set_status(status, kOk), 0;
        continue;
    }
  }
}

// --- field entry ---------------------------------------------------------

int Engine::fduserentry(char* status, char* wait_mode, char* position,
                        char* form, char* name, char* key_number,
                        char* pointer_position, char* cursor_place,
                        char* type) {
  (void)wait_mode;  // entries always wait
  if (!terminal_) return set_status(status, kNotStarted), 0;
  int row, column;
  if (!read_position(position, row, column))
    return set_status(status, kBadArgument), 0;
  FormElement e;
  const char* found = find_named(form, name, false, e);
  if (std::strcmp(found, kOk) != 0) return set_status(status, found), 0;
  write_type(type, e);
  store_digits(key_number, 3, 0);
  store_digits(pointer_position, 4, 0);

  EntryField field;
  // Typing changes the caller's form directly. Whatever ends the entry, what was typed up to then
  // stays in the form.
  field.value = form + e.text_offset;
  field.width = e.width;
  field.row = row + e.row - 1;
  field.column = column + e.column - 1;
  const int place = all_digits(cursor_place, 2)
                        ? static_cast<int>(digits_value(cursor_place, 2))
                        : 1;
  // The place must lie within the field: "00" becomes 1, and "99" in a field of 20 becomes 20.
  // Text that is not two digits counts as 1.
  field.place = std::clamp(place, 1, field.width);

  const char* result = run_entry(field, key_number, pointer_position);
  // The cursor goes off in the image, but nothing is shown yet; the next present() takes it off
  // the terminal.
  cursor_.visible = false;
  dirty_ = true;
  // Hands back where the cursor stood, so the caller can resume the entry at that place.
  store_digits(cursor_place, 2, field.place);
  set_status(status, result);
  return 0;
}

const char* Engine::run_entry(EntryField& field, char* key_number,
                              char* pointer_position) {
  // Puts the text and cursor into the image before the first wait, which then shows them.
  show_entry(field);
  for (;;) {
    InputEvent ev;
    WaitResult w = take_event(ev, true);
    if (w == WaitResult::kClosed) return wait_failure();
    if (w != WaitResult::kEvent) continue;
    // A press or release ends the entry even inside the field itself. Its screen position goes
    // back to the caller, who decides what it hit.
    if (is_pointer(ev)) {
      write_position(pointer_position, ev.row, ev.column);
      return pointer_status(ev);
    }
    if (const char* end = entry_event(field, ev, key_number)) return end;
  }
}

// Handles one event and returns nullptr while the entry goes on, or the status that ends it.
// Characters are not looked up among the defined keys here, so a definition for a character code
// doesn't end an entry.
const char* Engine::entry_event(EntryField& field, const InputEvent& ev,
                                char* key_number) {
  switch (ev.kind) {
    case InputEvent::Kind::kRefused: terminal_->beep(); return nullptr;
    case InputEvent::Kind::kCharacter:
      if (!field.type(ev.byte, insert_mode_)) {
        terminal_->beep();
        return nullptr;
      }
      break;
    case InputEvent::Kind::kKey:
      // Defined keys come before editing, so a definition for Enter or an edit key replaces its
      // usual effect and ends the entry with its number.
      if (int number = key_number_of(ev)) {
        store_digits(key_number, 3, reported_number(number));
        return kOk;
      }
      if (ev.key.modifiers != 0) return nullptr;  // undefined keys: ignored
      // An undefined Enter also ends with kOk; the key number stays 000, as fduserentry set it.
      if (ev.key.id == KeyId::kEnter) return kOk;
      // The mode belongs to the engine and not to the field, so it carries over into the next
      // entry.
      if (ev.key.id == KeyId::kInsert)
        insert_mode_ = !insert_mode_;
      else if (!field.edit(ev.key.id))
        return nullptr;
      break;
    default: return nullptr;
  }
  show_entry(field);
  return nullptr;
}

// Redraws the whole field with the attributes already on the screen, so the text keeps the colour
// the form was painted with. The cursor of a field at column 10 with place 3 stands in column 12.
void Engine::show_entry(const EntryField& field) {
  for (int i = 0; i < field.width; ++i) {
    const int c = field.column + i;
    screen_.put(field.row, c, static_cast<unsigned char>(field.value[i]),
                screen_.at(field.row, c).attribute);
  }
  cursor_ = Cursor{true, field.row, field.column + field.place - 1};
  dirty_ = true;
}

// --- environment ---------------------------------------------------------

int Engine::fdstartenv(char* status) {
  // Takes a copy of the list, so later changes to the environment show up after another
  // fdstartenv. No terminal is needed.
  environment_entries_ = environment_ ? environment_() : process_environment();
  environment_next_ = 0;
  set_status(status, environment_entries_.empty() ? kNoMore : kOk);
  return 0;
}

int Engine::fdreadenv(char* status, char* entry) {
  // Past the last entry the index stays put, so repeated calls keep giving an empty entry and
  // kNoMore. The same happens when fdstartenv found nothing.
  if (environment_next_ >= environment_entries_.size()) {
    assign_text(entry, 128, "");
    return set_status(status, kNoMore), 0;
  }
  assign_text(entry, 128, environment_entries_[environment_next_++]);
  set_status(status, kOk);
  return 0;
}

}  // namespace blz::formslib
