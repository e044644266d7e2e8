// How the bank file shows its two messages.
//
// The bank file reports file errors as a prompt on the message line and a
// locked record as a message; both are drawn by the dialog layer. The bank
// file talks to it only through this interface, so that it works (and can
// be tested) without the dialog layer: the program installs an
// implementation that calls the dialog operations; without one the texts go
// to standard error.
#ifndef BLZ_DIRECTORY_BANKFILE_BANK_FILE_MESSAGES_H_
#define BLZ_DIRECTORY_BANKFILE_BANK_FILE_MESSAGES_H_

#include "shared/fixed_text.h"

namespace blz::directory {

class BankFileMessages {
 public:
  virtual ~BankFileMessages() = default;
  // The first 60 characters of `prompt` as the prompt of an entry on the
  // message line, shown in `colour` (field_colour, colour_on ... colour_off);
  // what the user types is ignored; the key that ends the entry stays in
  // action_code.
  virtual void ask_on_message_line(const Text<80>& prompt, char colour) = 0;
  // `text` on the message line until a key is pressed (show_message).
  virtual void show_message(const Text<80>& text) = 0;
  // Draws every zone's mask again (redraw_masks).
  virtual void redraw_masks() = 0;
};

// Installs the implementation the bank file uses; nullptr puts back the
// default, which writes the texts to standard error (as UTF-8).
void set_bank_file_messages(BankFileMessages* messages);
BankFileMessages& bank_file_messages();

// One that shows nothing, for callers that test every status themselves
// and tell the user in their own words.
BankFileMessages& silent_bank_file_messages();

// Installs `messages` for as long as it lives, then puts back the ones
// before.
class ScopedBankFileMessages {
 public:
  explicit ScopedBankFileMessages(BankFileMessages& messages)
      : before_(&bank_file_messages()) {
    set_bank_file_messages(&messages);
  }
  ~ScopedBankFileMessages() { set_bank_file_messages(before_); }
  ScopedBankFileMessages(const ScopedBankFileMessages&) = delete;
  ScopedBankFileMessages& operator=(const ScopedBankFileMessages&) = delete;

 private:
  BankFileMessages* before_;
};

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_BANKFILE_BANK_FILE_MESSAGES_H_
