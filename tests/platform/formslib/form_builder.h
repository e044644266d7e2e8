// Builds form bytes for the tests (layout in platform/formslib/form_format.h).
#ifndef BLZ_TESTS_FORMSLIB_FORM_BUILDER_H_
#define BLZ_TESTS_FORMSLIB_FORM_BUILDER_H_

#include <string>
#include <string_view>

#include "platform/formslib/form_format.h"

namespace blz::formslib::testing {

class FormBuilder {
 public:
  FormBuilder(int rows, int columns, unsigned char flags = 0,
              unsigned char fill = 'M', unsigned char label = 'M',
              unsigned char field = 'F') {
    bytes_ += static_cast<char>(rows);
    bytes_ += static_cast<char>(columns);
    bytes_ += static_cast<char>(flags);
    bytes_ += static_cast<char>(fill);
    bytes_ += std::string(8, ' ');
    bytes_ += static_cast<char>(label);
    bytes_ += static_cast<char>(field);
  }
  FormBuilder& field(char type, int row, int column, std::string_view name,
                     std::string_view value, int width = 0) {
    if (width == 0) width = static_cast<int>(value.size());
    bytes_ += type;
    bytes_ += static_cast<char>(row);
    bytes_ += static_cast<char>(column);
    bytes_ += static_cast<char>(name.size() - 1);
    bytes_ += name;
    bytes_ += static_cast<char>(width);
    std::string v(value.substr(0, width));
    v.resize(width, ' ');
    bytes_ += v;
    return *this;
  }
  FormBuilder& text(int row, int column, std::string_view name,
                    std::string_view value, int width = 0) {
    return field(forms::kTextField, row, column, name, value, width);
  }
  FormBuilder& button(int row, int column, std::string_view name,
                      std::string_view value) {
    return field(forms::kButton, row, column, name, value);
  }
  FormBuilder& check(int row, int column, std::string_view name,
                     std::string_view value) {
    return field(forms::kCheckBox, row, column, name, value);
  }
  FormBuilder& colour(unsigned char c) {
    bytes_ += forms::kColourElement;
    bytes_ += static_cast<char>(c);
    return *this;
  }
  FormBuilder& label(int row, int column, std::string_view text,
                     unsigned char colour = 0) {
    bytes_ += forms::kLabel;
    bytes_ += static_cast<char>(row);
    bytes_ += static_cast<char>(column);
    bytes_ += static_cast<char>(colour);
    bytes_ += static_cast<char>(text.size());
    bytes_ += text;
    return *this;
  }
  FormBuilder& frame(int row, int column, int height, int width, int style,
                     unsigned char colour = 0) {
    bytes_ += forms::kFrame;
    for (int b : {row, column, height, width, int{colour}, style})
      bytes_ += static_cast<char>(b);
    return *this;
  }
  FormBuilder& rectangle(int row, int column, int height, int width,
                         unsigned char colour = 0) {
    bytes_ += forms::kRectangle;
    for (int b : {row, column, height, width, int{colour}})
      bytes_ += static_cast<char>(b);
    return *this;
  }
  // The form padded with spaces to the 4096 bytes of a form buffer.
  std::string buffer() const {
    std::string b = bytes_;
    b.resize(forms::kFormBytes, ' ');
    return b;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The 207-byte message line form of the dialog layer.
inline std::string message_form() {
  std::string f;
  for (int b : {1, 80, 0, 120}) f += static_cast<char>(b);
  f += std::string(8, ' ');
  f += static_cast<char>(70);
  f += static_cast<char>(120);
  auto add = [&](int col, const char* name, int width) {
    f += '1';
    f += static_cast<char>(1);
    f += static_cast<char>(col);
    f += static_cast<char>(5);
    f += name;
    f += static_cast<char>(width);
    f += std::string(width, ' ');
  };
  add(1, "tmline", 80);
  add(1, "tmsend", 60);
  add(61, "tmdata", 20);
  return f;
}

}  // namespace blz::formslib::testing

#endif  // BLZ_TESTS_FORMSLIB_FORM_BUILDER_H_
