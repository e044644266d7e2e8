// Start-up, hand-over, closing question and shut-down of one call.
#include "app/program.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/handed_on_directory.h"
#include "app/list_dialog.h"
#include "blzwahl.h"
#include "dialog/dialog_fields.h"
#include "dialog/forms_calls.h"
#include "dialog/help.h"
#include "dialog/key_codes.h"
#include "dialog/keys.h"
#include "dialog/zones.h"
#include "directory/bankfile/bank_file.h"
#include "directory/dialog_file_messages.h"
#include "directory/list_fields.h"
#include "directory/program_end.h"
#include "directory/search.h"
#include "masks/forms_startup.h"
#include "masks/mask_fields.h"
#include "masks/mask_library.h"
#include "shared/working_fields.h"

namespace blz::app {
namespace {

using namespace blz::directory;

// True from the saving of the caller's screen to its putting back, within
// one call.
bool screen_saved = false;
// False until the first entry of the run has attached to FLIB.
bool attached = false;

// "blz-wahl" + variant + 3 spaces, and so on.
Text<12> variant_mask_name(std::string_view stem, char variant) {
  std::string name(stem);
  name += variant;
  return Text<12>(name);
}

// Steps 3 to 11 of the start-up; any fatal failure jumps out of here.
// `*directory_failed`: the call ended because the directory could not be
// opened or the list could not go on.
void run_call(char* chosen_code, char* chosen_name, char* chosen_role,
              char variant, bool* directory_failed) {
  SharedFields& s = shared();
  use_dialog_file_messages();
  if (!attached) {
    masks::attach_mask_library();
    attached = true;
  }
  masks::start_forms();
  if (masks::start_failed()) return;
  // F1 reaches the list as an ordinary key: the help call is not taken.
  dialog::help_block().put(0, 64, "");
  dialog::lib::fdgetscreen(shared().saved_screen.data());
  screen_saved = true;
  // The blzwahl command's start checks may have opened it already.
  if (!take_handed_on_bank_file()) open_bank_file();
  if (!bank_file_open()) {
    *directory_failed = true;
    return;
  }
  // The list mask and its first page reach the terminal as one screen,
  // when the list first waits for a key (or a message for one), instead of
  // the empty mask first.
  dialog::lib::fdhidescreen();
  s.mask_position = "0301";
  s.list_mask_name = variant_mask_name("blz-wahl", variant);
  s.show_mask_name = variant_mask_name("blz-show", variant);
  s.search_mask_name = variant_mask_name("blz-such", variant);
  s.mask_name = s.list_mask_name;
  masks::load_mask();
  // Without its list mask (not in the library, or not shown) the dialog
  // would run blind on a stand-in form, and Enter would hand over a bank
  // the user never saw: the call ends after the mask library's message.
  if (forms_failed(s.forms_status)) return;
  masks::show_mask();
  if (forms_failed(s.forms_status)) return;
  run_list_dialog();
  if (leaves_list(s.action_code)) return;
  // The hand-over: the chosen record is in the record area.
  const BankRecord& r = bank_record();
  std::memcpy(chosen_code, r.sort_code.data(), 8);
  std::memcpy(chosen_name, r.short_text.data(), 27);
  ask_closing_question(chosen_role);
}

}  // namespace

std::int16_t main_entry(char* chosen_code, char* chosen_name, char* chosen_role,
                        const char* mask_variant) {
  const char variant = mask_variant[0];
  screen_saved = false;
  bool directory_failed = false;
  try {
    run_call(chosen_code, chosen_name, chosen_role, variant, &directory_failed);
  } catch (const CallEnded&) {
    // A fatal failure: its message has been shown; the common end follows.
    directory_failed = true;
  }
  // Taken before the file is closed: the server's reason is its open's.
  const std::string why = directory_failed ? bank_file_error_text() : "";
  shut_down();
  if (directory_failed) {
    // The caller learns that the call failed, and why, once the terminal
    // is its own again; nothing was handed over.
    std::fprintf(stderr, "blzwahl: %s\n", why.c_str());
    return BLZWAHL_FAILED;
  }
  return shared().return_code;
}

void close_down_entry() { close_bank_file_quietly(); }

void ask_closing_question(char* chosen_role) {
  SharedFields& s = shared();
  *chosen_role = ' ';
  masks::show_mask_in_next_zone("blz-frage", "0612");
  for (;;) {
    dialog::lib::fdclearkey();
    s.field_value = "";
    dialog::read_key();
    // A letter typed wins over the action of the same key.
    if (s.field_value == "e" || s.field_value == "E") {
      *chosen_role = 'E';
      break;
    }
    if (s.field_value == "a" || s.field_value == "A") {
      *chosen_role = 'A';
      break;
    }
    if (s.action_code == dialog::kAltA) {
      *chosen_role = 'A';
      break;
    }
    if (s.action_code == dialog::kAltE) {
      *chosen_role = 'E';
      break;
    }
    if (s.action_code == dialog::kEsc) {
      *chosen_role = ' ';
      break;
    }
  }
  masks::release_mask_of_sub_dialog();
}

void shut_down() {
  if (bank_file_open()) close_bank_file();
  if (screen_saved) {
    dialog::lib::fdputscreen(shared().saved_screen.data());
    screen_saved = false;
  }
  masks::end_forms();
}

void reset_program_fields() {
  reset_shared_fields();
  dialog::reset_dialog_fields();
  reset_list_fields();
  reset_search_fields();
  reset_bank_file();
  masks::reset_mask_fields();
  screen_saved = false;
  attached = false;
}

}  // namespace blz::app
