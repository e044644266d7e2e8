// One pass per user event: refresh the page, release every lock, wait for
// a key or click, dispatch it.
#include "app/list_dialog.h"

#include "dialog/dialog_fields.h"
#include "dialog/forms_calls.h"
#include "dialog/key_codes.h"
#include "dialog/keys.h"
#include "directory/bankfile/bank_file.h"
#include "directory/connection_notice.h"
#include "directory/list_fields.h"
#include "directory/list_page.h"
#include "directory/maintenance.h"
#include "directory/search.h"
#include "directory/selection.h"
#include "shared/working_fields.h"

namespace blz::app {
namespace {

using namespace blz::directory;

// The dispatch table, tested in this order; the first match runs. Keys not
// in it (Tab, F2, F4, ...) only redraw the highlight. Shift+F9, the search
// on, is a key the forms library does not define: a key wait reports it by
// its key code.
void dispatch() {
  SharedFields& s = shared();
  if (s.action_code == dialog::kF1) {
    show_list_help();
  } else if (s.action_code == dialog::kF3) {
    change_bank();
  } else if (s.action_code == dialog::kF6) {
    copy_bank();
  } else if (s.action_code == dialog::kF9) {
    search_directory();
  } else if (s.edit_key == dialog::kKeyShiftF9) {
    search_on();
  } else if (s.action_code == dialog::kFieldClicked) {
    line_from_click();
  } else if (s.edit_key == dialog::kEditIns) {
    add_bank();
  } else if (s.edit_key == dialog::kEditDel) {
    delete_bank();
  } else if (s.action_code == dialog::kUp) {
    line_up();
  } else if (s.action_code == dialog::kDown) {
    line_down();
  } else if (s.action_code == dialog::kPageUp) {
    page_up();
  } else if (s.action_code == dialog::kPageDown) {
    page_down();
  } else if (s.edit_key == dialog::kEditHome) {
    first_page();
  } else if (s.edit_key == dialog::kEditEnd) {
    last_page();
  }
}

}  // namespace

bool leaves_list(const Digits<2>& action_code) {
  return action_code == dialog::kEsc || action_code == dialog::kAltX ||
         action_code == dialog::kAltF4;
}

void run_list_dialog() {
  SharedFields& s = shared();
  s.action_code = dialog::kNoAction;
  s.event_kind = dialog::kEventKey;
  fill_page();
  list().current_line = "01";
  bool empty_notice = false;
  bool connection_notice = false;
  for (;;) {
    if (leaves_list(s.action_code)) return;
    refresh_list();
    show_connection_notice(connection_notice);
    show_empty_directory_notice(empty_notice);
    commit_bank_file();
    if (s.event_kind == dialog::kEventDoubleClick) {
      // A double click on a line chooses it; one whose second click hit a
      // Tab button, or whose record has gone meanwhile, lets the list go on.
      choose_line();
      if (s.action_code != dialog::kTab && s.action_code != dialog::kGoOn)
        return;
      s.event_kind = dialog::kEventKey;
    }
    dialog::dialog().wait_mode = "0000";
    do {
      dialog::lib::fdclearkey();
      dialog::read_key();
    } while (s.action_code ==
             dialog::kPointerReleased);  // a release: wait again, no redraw
    new_list_key();
    dialog::lib::fdhidescreen();
    dialog::dialog().wait_mode = "0000";
    unmark_line();
    if (s.event_kind == dialog::kEventCancel) {
      // The forms library's status 09, taken as Esc: the page once more,
      // then the dialog ends at the top of the next pass.
      fill_page();
    } else if (s.edit_key == dialog::kEditEnter) {
      choose_line();
      if (s.action_code != dialog::kGoOn) return;
    } else {
      dispatch();
    }
    refresh_list();
  }
}

}  // namespace blz::app
