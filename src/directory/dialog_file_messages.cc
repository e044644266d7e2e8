#include "directory/dialog_file_messages.h"

#include "dialog/dialog_fields.h"
#include "dialog/messages.h"
#include "dialog/zones.h"
#include "directory/bankfile/bank_file_messages.h"
#include "shared/working_fields.h"

namespace blz::directory {
namespace {

class DialogFileMessages : public BankFileMessages {
 public:
  void ask_on_message_line(const Text<80>& prompt, char colour) override {
    dialog::dialog().field_colour[0] = colour;
    dialog::colour_on();
    shared().field_value = prompt;
    dialog::ask_on_message_line();
    dialog::colour_off();
  }
  void show_message(const Text<80>& text) override {
    dialog::dialog().value_buffer = text;
    dialog::show_message();
  }
  void redraw_masks() override { dialog::redraw_masks(); }
};

}  // namespace

void use_dialog_file_messages() {
  static DialogFileMessages messages;
  set_bank_file_messages(&messages);
}

}  // namespace blz::directory
