#include "directory/bankfile/bank_file_messages.h"

#include <cstdio>
#include <string>

#include "shared/cp437.h"

namespace blz::directory {
namespace {

// Without the dialog layer: the texts on standard error, nothing to redraw.
class ConsoleMessages : public BankFileMessages {
 public:
  void ask_on_message_line(const Text<80>& prompt, char) override {
    print(prompt.view().substr(0, 60));
  }
  void show_message(const Text<80>& text) override { print(text.view()); }
  void redraw_masks() override {}

 private:
  static void print(std::string_view cp437) {
    std::string line = cp437_to_utf8(trim_right(cp437)) + "\n";
    std::fputs(line.c_str(), stderr);
  }
};

class SilentMessages : public BankFileMessages {
 public:
  void ask_on_message_line(const Text<80>&, char) override {}
  void show_message(const Text<80>&) override {}
  void redraw_masks() override {}
};

ConsoleMessages console;
SilentMessages silent;
BankFileMessages* current = &console;

}  // namespace

BankFileMessages& silent_bank_file_messages() { return silent; }

void set_bank_file_messages(BankFileMessages* messages) {
  current = messages != nullptr ? messages : &console;
}

BankFileMessages& bank_file_messages() { return *current; }

}  // namespace blz::directory
