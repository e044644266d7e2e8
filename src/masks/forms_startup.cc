// Starting and ending the forms library: the probe for a caller's running
// library, the display mode, the 69 keys, the mask library.
#include "masks/forms_startup.h"

#include <cstdlib>

#include "dialog/dialog_fields.h"
#include "dialog/forms_calls.h"
#include "dialog/key_codes.h"
#include "dialog/keys.h"
#include "dialog/messages.h"
#include "dialog/zones.h"
#include "forms/forms_access.h"
#include "masks/mask_fields.h"
#include "masks/mask_library.h"
#include "platform/runtime/runtime.h"
#include "shared/working_fields.h"

namespace blz::masks {
namespace {

constexpr std::string_view kFormsNotLoadable = "FORMDLG nicht ladbar!";
constexpr std::string_view kLibraryMissing = "Maskenbibliothek nicht gefunden!";

// True when a forms library answers: one that this program uses already, or
// formdlg.so loaded in the process by a calling program.
void probe_forms() {
  if (forms::current_forms() == nullptr && forms::forms_in_process())
    forms::load_forms();
  dialog::lib::fdfindstart();  // "99" when no library is there to call
}

// The first formdlg call loads the library. When it cannot be loaded the
// run ends here, with the return code as it stands.
void first_formdlg() {
  if (forms::current_forms() == nullptr && !forms::load_forms()) {
    runtime::console_write_line(kFormsNotLoadable);
    std::exit(shared().return_code);
  }
  dialog::lib::formdlg(forms_mode().data());
}

// One key of the table: action_code, key_code, extended_flag.
void key(std::string_view action, std::string_view code, char extended) {
  dialog::DialogFields& d = dialog::dialog();
  shared().action_code = action;
  d.key_code = code;
  d.extended_flag[0] = extended;
  define_key();
}

// A key and the nine that follow it, action and code counting up together.
void run_of_ten(std::string_view action, std::string_view code) {
  dialog::DialogFields& d = dialog::dialog();
  key(action, code, 'j');
  for (int i = 0; i < 9; ++i) {
    shared().action_code.add(1);
    d.key_code.add(1);
    define_key();
  }
}

void apply_setting() {
  const MaskFields& m = mask_fields();
  struct Row {
    std::string_view name, value;
    std::size_t place;
    char mode;
  };
  static constexpr Row kRows[] = {
      {"FDDISP", "BIOS", 0, '0'},        {"FDDISP", "COMPATIBLE", 0, '1'},
      {"FDDISP", "COMPNOGRAPH", 0, '2'}, {"FDGRAPH", "FALSE", 3, '0'},
      {"FDGRAPH", "TRUE", 3, '1'},
  };
  for (const Row& r : kRows)
    if (m.setting_name == r.name && m.setting_value == r.value)
      forms_mode()[r.place] = r.mode;
}

// setting_name := before the first "=", setting_value := after it up to
// the next "=" (cut to 20, upper-cased).
void split_entry() {
  MaskFields& m = mask_fields();
  std::string_view entry = m.environment_entry.view();
  m.setting_name.fill(' ');
  m.setting_value.fill(' ');
  std::size_t eq = entry.find('=');
  if (eq == std::string_view::npos) {
    m.setting_name = entry;
    return;
  }
  m.setting_name = entry.substr(0, eq);
  std::string_view rest = entry.substr(eq + 1);
  m.setting_value = rest.substr(0, rest.find('='));
  for (std::size_t i = 0; i < m.setting_value.size(); ++i) {
    char& c = m.setting_value[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

}  // namespace

Text<1>& forms_started_here() { return mask_fields().forms_started_here; }
Text<4>& forms_mode() { return mask_fields().forms_mode; }
bool start_failed() { return mask_fields().start_failed; }

void start_forms() {
  SharedFields& s = shared();
  mask_fields().start_failed = false;
  dialog::reset_zone_table();
  s.current_zone = "01";
  probe_forms();
  if (!forms_failed(s.forms_status)) return;  // the caller's library runs
  forms_started_here() = "J";
  forms_mode()[0] = '0';
  first_formdlg();
  if (forms_failed(s.forms_status)) {
    // Loaded, but it cannot start (no usable terminal; the library has said
    // why on standard error). No mask could be shown and no key read, so
    // the call ends here: the error on the console, without waiting.
    runtime::console_write_line(trim_right(dialog::forms_error_text()));
    mask_fields().start_failed = true;
    return;
  }
  forms_mode()[0] = '1';
  read_display_settings();
  dialog::lib::formdlg(forms_mode().data());
  // From here an end that bypasses end_forms still gives the terminal back.
  runtime::install_exit_routine(forms::forms_exit_routine());
  dialog::dialog().wait_mode = "0000";
  define_keys();
  open_mask_library();
  if (compare_text(library_status().view(), "02") > 0) {
    s.field_value = kLibraryMissing;
    dialog::show_startup_message();
    dialog::read_key();
    end_forms();
    mask_fields().start_failed = true;
  }
}

void end_forms() {
  if (!(forms_started_here() == "J")) return;
  forms_started_here() = " ";
  // Only ours: a start that failed early installed none, and the slot may
  // hold a caller's.
  if (runtime::installed_exit_routine() == forms::forms_exit_routine())
    runtime::remove_exit_routine();
  dialog::lib::fdend();
  close_mask_library();
}

void read_display_settings() {
  SharedFields& s = shared();
  MaskFields& m = mask_fields();
  dialog::lib::fdstartenv();
  while (!forms_failed(s.forms_status)) {
    // read-environment-entry: a blank entry at the end; 80 characters of it
    // in field_value.
    dialog::lib::fdreadenv(m.environment_entry.data());
    if (forms_failed(s.forms_status)) m.environment_entry.fill(' ');
    s.field_value = m.environment_entry.sub(0, 80);
    split_entry();
    apply_setting();
  }
}

void define_keys() {
  key(dialog::kEsc, "027", 'n');       // Esc
  key(dialog::kUp, "072", 'j');        // Up
  key(dialog::kDown, "080", 'j');      // Down
  key(dialog::kPageUp, "073", 'j');    // Page Up
  key(dialog::kPageUp, "132", 'j');    // Ctrl+Page Up
  key(dialog::kPageDown, "081", 'j');  // Page Down
  key(dialog::kPageDown, "118", 'j');  // Ctrl+Page Down
  key(dialog::kTab, "009", 'n');       // Tab
  key(dialog::kShiftTab, "015", 'j');  // Shift+Tab
  run_of_ten(dialog::kF1, "059");      // F1-F10
  key(dialog::kF11, "133", 'j');       // F11
  key(dialog::kF12, "134", 'j');       // F12
  // Alt+A to Alt+Z, their scan codes in alphabetical order of the letters.
  static constexpr std::string_view kAltLetters[] = {
      "030", "048", "046", "032", "018", "033", "034", "035", "023",
      "036", "037", "038", "050", "049", "024", "025", "016", "019",
      "031", "020", "022", "047", "017", "045", "021", "044"};
  Digits<2> action{dialog::kAltA};
  for (std::string_view code : kAltLetters) {
    key(action.view(), code, 'j');
    action.add(1);
  }
  run_of_ten(dialog::kAlt1, "120");   // Alt+1 to Alt+9, Alt+0
  run_of_ten(dialog::kAltF1, "104");  // Alt+F1-Alt+F10
  key(dialog::kAltF11, "139", 'j');   // Alt+F11
  key(dialog::kAltF12, "140", 'j');   // Alt+F12
}

void define_key() {
  dialog::DialogFields& d = dialog::dialog();
  d.key_number = "0";
  d.key_number.put(1, 2, shared().action_code.view());
  d.key_number.add(255);
  dialog::lib::fdsetkey(d.key_code.data(), d.extended_flag.data(),
                        d.key_number.data());
}

}  // namespace blz::masks
