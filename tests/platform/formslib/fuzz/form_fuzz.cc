// libFuzzer target: forms of any bytes must give a status, never a crash
// or a read outside the form. The input is read twice: as a form of exactly
// its own length (so AddressSanitizer sees any read past it), and padded to
// a 4096-byte form buffer driven through the library's entries.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/formslib/form_painter.h"
#include "platform/formslib/form_reader.h"
#include "platform/formslib/scripted_forms.h"
#include "shared/fixed_text.h"

using namespace blz::formslib;

namespace {

void read_exact(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::make_unique<char[]>(size ? size : 1);
  if (size) std::memcpy(bytes.get(), data, size);
  FormReader reader(bytes.get(), size);
  FormHeader h;
  reader.for_each(h, [](const FormElement&) {});
  Screen screen;
  paint_form(screen, reader, 1, 1);
}

void drive(const std::uint8_t* data, std::size_t size) {
  std::string form(reinterpret_cast<const char*>(data),
                   std::min<std::size_t>(size, 4096));
  form.resize(4096, ' ');
  ScriptedForms forms;
  char st[3], mode[] = "1111";
  forms.formdlg(st, mode);
  char pos[] = "0101";
  forms.fdshowform(st, pos, form.data());
  forms.fdshowform(st, pos, form.data());  // the corrected position
  char name[257], type[9], value[81], colour[2] = {'L', 0};
  std::string first_name;
  forms.fdfindstart(st);
  char at[] = "0303";
  for (int i = 0; i < 300; ++i) {
    forms.fdfindnext(st, at, form.data(), name, type);
    if (std::memcmp(st, "00", 2) != 0) break;
    if (first_name.empty()) first_name.assign(name, 256);
    forms.fdgetvalue(st, form.data(), value);
    forms.fdsetcolor(st, colour);
    blz::assign_text(value, 80, "fuzz");
    forms.fdputvalue(st, form.data(), value);
    forms.fdshowfield(st, form.data());
    forms.fdgetcolor(st, colour);
  }
  char pointer[5], place[3] = "99";
  for (const char* p : {"0303", "0410", "2580", "0101"}) {
    std::memcpy(pointer, p, 4);
    forms.fdtestposition(st, at, form.data(), pointer, name, place, type);
  }
  if (!first_name.empty()) {
    std::memcpy(name, first_name.data(), 256);
    forms.fdbutdown(st, at, form.data(), name);
    forms.type("ab\xC3\xBC")
        .key("Ins")
        .type("x")
        .key("End")
        .key("Backspace")
        .key("Home")
        .key("Del")
        .click(3, 3);
    char wait[] = "0000", key[4];
    forms.fduserentry(st, wait, at, form.data(), name, key, pointer, place,
                      type);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  read_exact(data, size);
  drive(data, size);
  return 0;
}
