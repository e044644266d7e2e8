// One pass per user event: refresh the page, release every lock, wait for
// a key or click, dispatch it.
#include "app/list_dialog.h"

#include "dialog/dialog_fields.h"
#include "dialog/forms_calls.h"
#include "dialog/keys.h"
#include "directory/bankfile/bank_file.h"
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
// in it (Tab, F2, F4, ...) only redraw the highlight.
void dispatch() {
  SharedFields& s = shared();
  if (s.action_code == "08") {
    show_list_help();
  } else if (s.action_code == "10") {
    change_bank();
  } else if (s.action_code == "13") {
    copy_bank();
  } else if (s.action_code == "16") {
    search_directory();
  } else if (s.action_code == "99") {
    line_from_click();
  } else if (s.edit_key == "002") {
    add_bank();
  } else if (s.edit_key == "005") {
    delete_bank();
  } else if (s.action_code == "02") {
    line_up();
  } else if (s.action_code == "03") {
    line_down();
  } else if (s.action_code == "04") {
    page_up();
  } else if (s.action_code == "05") {
    page_down();
  } else if (s.edit_key == "003") {
    first_page();
  } else if (s.edit_key == "004") {
    last_page();
  }
}

}  // namespace

bool leaves_list(const Digits<2>& action_code) {
  return action_code == "01" || action_code == "43" || action_code == "49";
}

void run_list_dialog() {
  SharedFields& s = shared();
  s.action_code = "00";
  s.event_kind = "00";
  fill_page();
  list().current_line = "01";
  bool empty_notice = false;
  for (;;) {
    if (leaves_list(s.action_code)) return;
    refresh_list();
    show_empty_directory_notice(empty_notice);
    commit_bank_file();
    if (s.event_kind == "04") {
      // A double click on a line chooses it; one whose second click hit a
      // Tab button, or whose record has gone meanwhile, lets the list go on.
      choose_line();
      if (s.action_code != "06" && s.action_code != "07") return;
      s.event_kind = "00";
    }
    dialog::dialog().wait_mode = "0000";
    do {
      dialog::lib::fdclearkey();
      dialog::read_key();
    } while (s.action_code == "98");  // a release: wait again, no redraw
    dialog::lib::fdhidescreen();
    dialog::dialog().wait_mode = "0000";
    unmark_line();
    if (s.event_kind == "02") {
      // The forms library's status 09, taken as Esc: the page once more,
      // then the dialog ends at the top of the next pass.
      fill_page();
    } else if (s.edit_key == "200") {
      choose_line();
      if (s.action_code != "07") return;
    } else {
      dispatch();
    }
    refresh_list();
  }
}

}  // namespace blz::app
