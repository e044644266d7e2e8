#include "platform/formslib/form_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/platform/formslib/form_builder.h"

namespace blz::formslib {
namespace {

using testing::FormBuilder;

std::vector<FormElement> elements(const std::string& form,
                                  std::size_t limit = forms::kFormBytes) {
  std::vector<FormElement> out;
  FormHeader h;
  FormReader r(form.data(), limit);
  EXPECT_TRUE(r.for_each(h, [&](const FormElement& e) { out.push_back(e); }));
  return out;
}

TEST(FormReader, MessageFormOf207BytesIsReadWithinItsBytes) {
  // The message line form has no end byte: it must read as three fields
  // from exactly its own 207 bytes (on the heap, so a read beyond shows).
  std::string bytes = testing::message_form();
  ASSERT_EQ(bytes.size(), 207u);
  auto heap = std::make_unique<char[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), heap.get());
  FormReader r(heap.get(), bytes.size());
  FormHeader h;
  std::vector<FormElement> fields;
  ASSERT_TRUE(
      r.for_each(h, [&](const FormElement& e) { fields.push_back(e); }));
  EXPECT_EQ(h.rows, 1);
  EXPECT_EQ(h.columns, 80);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].name, "tmline");
  EXPECT_EQ(fields[0].width, 80);
  EXPECT_EQ(fields[1].name, "tmsend");
  EXPECT_EQ(fields[1].text_offset, 116u);
  EXPECT_EQ(fields[2].name, "tmdata");
  EXPECT_EQ(fields[2].column, 61);
  EXPECT_EQ(fields[2].next, 207u);
  EXPECT_EQ(fields[2].colour, 120);
}

TEST(FormReader, StandByFormIsAnEmptyForm) {
  std::string form = "\x01\x01";
  form.resize(forms::kFormBytes, ' ');
  FormHeader h;
  EXPECT_TRUE(FormReader(form.data()).read_header(h));
  EXPECT_EQ(h.rows, 1);
  EXPECT_TRUE(elements(form).empty());
}

TEST(FormReader, FieldColourFollowsColourElements) {
  auto form = FormBuilder(5, 40, 0, 'M', 'M', 'F')
                  .text(1, 1, "F010", "abc")
                  .colour('B')
                  .button(2, 1, "#F3", " F3 ")
                  .label(3, 1, "Text")
                  .label(4, 1, "Gelb", 0x1E)
                  .buffer();
  auto e = elements(form);
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].colour, 'F');
  EXPECT_EQ(e[2].colour, 'B');
  EXPECT_EQ(e[3].colour, 'M');  // 0 means the label colour of the header
  EXPECT_EQ(e[4].colour, 0x1E);
}

struct DamageCase {
  const char* what;
  std::string form;
};

std::string damaged(std::size_t at, char byte, std::string form) {
  form[at] = byte;
  return form;
}

TEST(FormReader, DamagedFormsAreRefused) {
  const std::string good =
      FormBuilder(3, 20).text(1, 1, "F010", "abc").buffer();
  const DamageCase cases[] = {
      {"no rows", damaged(0, 0, good)},
      {"26 rows", damaged(0, 26, good)},
      {"81 columns", damaged(1, 81, good)},
      {"unknown element", damaged(14, 'X', good)},
      {"field row beyond the form", damaged(15, 4, good)},
      {"field column 0", damaged(16, 0, good)},
      {"name of 31 bytes", damaged(17, 30, good)},
      {"width 0", damaged(22, 0, good)},
      {"width 81", damaged(22, 81, good)},
      {"frame of height 0", FormBuilder(3, 20).frame(1, 1, 0, 5, 1).buffer()},
      {"label of length 0", FormBuilder(3, 20).label(1, 1, "").buffer()},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(FormReader(c.form.data()).valid()) << c.what;
  }
  EXPECT_TRUE(FormReader(good.data()).valid());
}

TEST(FormReader, ElementRunningPastTheBufferIsDamaged) {
  // A field whose value would run past the end of the bytes given.
  std::string form = FormBuilder(1, 80).text(1, 1, "F010", "", 80).bytes();
  form.resize(form.size() - 1);
  EXPECT_FALSE(FormReader(form.data(), form.size()).valid());
  // A 4096-byte buffer of labels, the last one cut by the end.
  std::string full = FormBuilder(25, 80).buffer();
  for (std::size_t at = 14; at + 85 <= full.size(); at += 85) {
    full.replace(at, 5, std::string{'L', 1, 1, 0, 80});
  }
  std::size_t last = 14 + ((full.size() - 14) / 85) * 85;
  full.replace(last, 5,
               std::string{'L', 1, 1, 0, 80}.substr(0, full.size() - last));
  EXPECT_FALSE(FormReader(full.data()).valid());
}

}  // namespace
}  // namespace blz::formslib
