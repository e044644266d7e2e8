// A small program on formdlg.so for the end-to-end test in a real terminal.
//
// Shows a form with a text field "F010", a button "#F3" and the message
// line; runs entries in F010 and reports on the message line how each one
// ended ("Ende: <status> Taste <key number> Zeiger <position> Wert <value>",
// plus "Feld <name>" after a click). Esc ends it; the value of F010 then
// goes to stdout as UTF-8. With an argument, writes its process id into
// that file first.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/formslib/formdlg.h"
#include "shared/cp437.h"

namespace {

char st[3] = "00";

void define(const char* code, char flag, int number) {
  char c[4], f[2] = {flag, 0}, n[4];
  std::memcpy(c, code, 3);
  std::snprintf(n, sizeof n, "%03u", static_cast<unsigned>(number) % 1000u);
  fdsetkey(st, c, f, n);
}

std::string message_form() {
  std::string f = {1, 80, 0, 120};
  f += std::string(8, ' ');
  f += {70, 120};
  auto add = [&](char col, const char* name, char width) {
    f += {'1', 1, col, 5};
    f += name;
    f += width;
    f += std::string(static_cast<std::size_t>(width), ' ');
  };
  add(1, "tmline", 80);
  add(1, "tmsend", 60);
  add(61, "tmdata", 20);
  return f;
}

std::string demo_form() {
  std::string f = {10, 50, 3, 'M'};
  f += std::string(8, ' ');
  f += {'M', 'F'};
  f += {'B', 1, 1, 10, 50, 'R', 2};
  std::string title = "Demo-Maske f\x81r Tests";
  f += {'L', 1, 3, 'T', static_cast<char>(title.size())};
  f += title;
  f += {'L', 3, 3, 0, 5};
  f += "Name:";
  f += {'1', 3, 10, 3};
  f += "F010";
  f += static_cast<char>(20);
  f += std::string(20, ' ');
  f += {'C', 'B'};
  std::string button = " F3 \x8Endern ";
  f += {'T', 6, 5, 2};
  f += "#F3";
  f += static_cast<char>(button.size());
  f += button;
  f.resize(4096, ' ');
  return f;
}

// Walks `form` to the field `name`, which becomes the current field.
bool find(std::string& form, const char* position, const char* name) {
  char pos[5], nm[257], type[9];
  std::memcpy(pos, position, 4);
  fdfindstart(st);
  for (;;) {
    fdfindnext(st, pos, form.data(), nm, type);
    if (std::memcmp(st, "00", 2) != 0) return false;
    if (std::strncmp(nm, name, std::strlen(name)) == 0 &&
        nm[std::strlen(name)] == ' ')
      return true;
  }
}

void show_message(std::string& message, const std::string& text) {
  if (!find(message, "2501", "tmline")) return;
  char value[81];
  std::memset(value, ' ', 80);
  std::memcpy(value, text.data(), std::min<std::size_t>(80, text.size()));
  fdputvalue(st, message.data(), value);
  fdshowfield(st, message.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (FILE* f = std::fopen(argv[1], "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  char mode0[] = "0111", mode1[] = "1111";
  formdlg(st, mode0);
  if (std::memcmp(st, "00", 2) != 0) {
    std::fprintf(stderr, "formdlg: %.2s\n", st);
    return 1;
  }
  formdlg(st, mode1);
  define("027", 'n', 256);
  for (int i = 0; i < 10; ++i) {
    char code[4];
    std::snprintf(code, sizeof code, "%03d", 59 + i);
    define(code, 'j', 263 + i);  // F1-F10: actions 08-17
  }
  define("045", 'j', 298);  // Alt+X: 43
  define("031", 'j', 293);  // Alt+S: 38

  std::string form = demo_form(), message = message_form();
  char position[] = "0305";
  fdshowform(st, position, form.data());
  show_message(message, "Bereit.");
  std::string value;
  for (;;) {
    char wait[] = "0000", pos[] = "0305", name[257], key[4], pointer[5],
         place[3] = "00", type[9];
    std::memset(name, ' ', 256);
    std::memcpy(name, "F010", 4);
    fduserentry(st, wait, pos, form.data(), name, key, pointer, place, type);
    std::string status(st, 2);
    char line[120];
    find(form, "0305", "F010");
    char v[81];
    fdgetvalue(st, form.data(), v);
    value.assign(v, 20);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    std::snprintf(line, sizeof line, "Ende: %s Taste %.3s Zeiger %.4s Wert %s",
                  status.c_str(), key, pointer, value.c_str());
    std::string text = line;
    if (status == "11") {
      char at[] = "0305", field[257], cursor[3], field_type[9];
      fdtestposition(st, at, form.data(), pointer, field, cursor, field_type);
      std::string fname(field, 30);
      fname.erase(fname.find_last_not_of(' ') + 1);
      text += " Feld " + fname;
      if (field_type[0] == 'T') {
        fdbutdown(st, at, form.data(), field);
        if (std::memcmp(st, "15", 2) != 0) {
          char text_buf[81], code[4], number[4], ptr[5], wait_mode[] = "0000";
          do {
            fdgetkey(st, wait_mode, text_buf, code, number, ptr);
          } while (std::memcmp(st, "15", 2) != 0 &&
                   std::memcmp(st, "3", 1) != 0);
        }
        fdshowrest(st, at, form.data());
        text += " losgelassen";
      }
    }
    show_message(message, text);
    if (status == "00" && std::memcmp(key, "001", 3) == 0) break;
    if (status == "31") break;
  }
  fdend(st);
  std::printf("%s\n", blz::cp437_to_utf8(value).c_str());
  return 0;
}
