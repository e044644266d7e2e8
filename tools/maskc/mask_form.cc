#include "mask_form.h"

#include "platform/formslib/form_format.h"
#include "shared/fixed_text.h"

namespace blz::maskc {
namespace {

void put(std::string& out, int byte) {
  out.push_back(static_cast<char>(static_cast<unsigned char>(byte)));
}

}  // namespace

std::string encode_form(const MaskForm& form) {
  std::string out;
  put(out, form.rows);
  put(out, form.columns);
  put(out, (form.fill ? forms::kFillFlag : 0) |
               (form.shadow ? forms::kShadowFlag : 0));
  put(out, form.fill ? form.fill_colour : ' ');
  out.append(8, ' ');
  put(out, form.label_colour);
  put(out, form.field_colour);

  for (const FormFrame& f : form.frames) {
    out.push_back(forms::kFrame);
    put(out, f.row);
    put(out, f.column);
    put(out, f.height);
    put(out, f.width);
    put(out, f.colour == form.label_colour ? 0 : f.colour);
    put(out, f.style);
  }
  unsigned char current = form.field_colour;
  for (const FormField& f : form.fields) {
    if (f.colour != current) {
      out.push_back(forms::kColourElement);
      put(out, f.colour);
      current = f.colour;
    }
    out.push_back(f.type);
    put(out, f.row);
    put(out, f.column);
    put(out, static_cast<int>(f.name.size()) - 1);
    out += f.name;
    put(out, f.width);
    out += f.value;
  }
  for (const FormLabel& l : form.labels) {
    out.push_back(forms::kLabel);
    put(out, l.row);
    put(out, l.column);
    put(out, l.colour == form.label_colour ? 0 : l.colour);
    put(out, static_cast<int>(l.text.size()));
    out += l.text;
  }
  out.push_back(forms::kEnd);
  return out;
}

std::string significant_bytes(const std::string& bytes) {
  return std::string(trim_right(bytes));
}

}  // namespace blz::maskc
