// The forms library: one engine behind every entry of platform/formslib/formdlg.h.
//
// It keeps the virtual 80 x 25 screen, draws forms into it, runs field entry
// and key waits on the events of a Terminal, and puts the screen on that
// terminal: immediately while the screen is not hidden, but at most once per
// throttle interval (so a burst of hide/show pairs costs nothing), and
// always before it waits for input. The terminal is made by a factory at the
// first formdlg call and closed by fdend.
//
// Statuses beyond those of formdlg.h are in statuses.h.
#ifndef BLZ_PLATFORM_FORMSLIB_ENGINE_H_
#define BLZ_PLATFORM_FORMSLIB_ENGINE_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/formslib/forms_library.h"
#include "platform/formslib/form_reader.h"
#include "platform/formslib/screen.h"
#include "platform/formslib/terminal.h"

namespace blz::formslib {

struct EntryField;

class Engine : public forms::FormsLibrary {
 public:
  // Makes the terminal when the library starts; nullptr when it cannot.
  using TerminalFactory = std::function<std::unique_ptr<Terminal>()>;
  // The environment entries ("NAME=value") fdstartenv walks.
  using EnvironmentSource = std::function<std::vector<std::string>()>;

  explicit Engine(TerminalFactory factory,
                  EnvironmentSource environment = process_environment);
  ~Engine() override;

  static std::vector<std::string> process_environment();

  // The operations of platform/formslib/forms_operations.h; contracts in formdlg.h.
#define BLZ_ENGINE_OPERATION(name, params, args) \
  int name(BLZ_FORMS_PARAMETERS params) override;
  BLZ_FORMS_OPERATIONS(BLZ_ENGINE_OPERATION)
#undef BLZ_ENGINE_OPERATION
  void fdexp() override;

  // For tests and the scripted twin.
  bool started() const { return terminal_ != nullptr; }
  const Screen& screen() const { return screen_; }
  bool hidden() const { return hidden_; }
  bool insert_mode() const { return insert_mode_; }
  std::string mode() const { return mode_; }
  Terminal* terminal() { return terminal_.get(); }
  // The key number defined for a PC code, 0 when none.
  int defined_number(int code, bool extended) const;
  // Shortest time between two showings, in microseconds (30 ms).
  void set_throttle_us(std::int64_t us) { throttle_us_ = us; }

 private:
  struct CurrentField {
    bool valid = false;
    std::size_t offset = 0;
    int row = 1, column = 1;  // the form's position on the screen
    unsigned char mask_colour = 0;
    bool has_override = false;
    unsigned char override_colour = 0;
  };

  // The field element of `current_` in `form`; false when there is no
  // current field or the form no longer has a field there.
  bool current_element(const char* form, FormElement& e) const;
  // Finds a field by its (space-padded) name; a button wins over another
  // field of the same name when `prefer_button`.
  const char* find_named(const char* form, const char* name, bool prefer_button,
                         FormElement& e) const;
  void touched();
  void present(bool force);
  // One event: the queue first, then the terminal (showing the screen
  // before it waits). `wait` false: only what is pending.
  WaitResult take_event(InputEvent& e, bool wait);
  int key_number_of(const InputEvent& e) const;
  // The event loop of an fduserentry in `field` until a defined key, Enter
  // or a pointer event ends it: the status it ends with (key_number and
  // pointer_position filled as fduserentry reports them).
  const char* run_entry(EntryField& field, char* key_number,
                        char* pointer_position);
  // One event of an entry other than a pointer event: the status that ends
  // the entry, or null while it goes on.
  const char* entry_event(EntryField& field, const InputEvent& event,
                          char* key_number);
  // Puts the field's value on the screen with the cursor at its place.
  void show_entry(const EntryField& field);
  const char* wait_failure() const;

  TerminalFactory factory_;
  EnvironmentSource environment_;
  std::unique_ptr<Terminal> terminal_;
  Screen screen_;
  Cursor cursor_;
  bool hidden_ = false;
  bool dirty_ = false;
  std::int64_t last_present_us_ = INT64_MIN / 2;
  std::int64_t throttle_us_ = 30'000;
  std::string mode_ = "1111";

  std::size_t walk_offset_ = 0;  // 0: the walk starts at the first field
  unsigned char walk_colour_ = 0;
  CurrentField current_;

  std::unordered_map<int, int> keys_;  // code * 2 + extended -> number
  bool insert_mode_ = false;
  std::deque<InputEvent> pending_;

  std::vector<std::string> environment_entries_;
  std::size_t environment_next_ = 0;
};

}  // namespace blz::formslib

#endif  // BLZ_PLATFORM_FORMSLIB_ENGINE_H_
