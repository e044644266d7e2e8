// IBAN check digits and the sort code in them; the BIC's form and how a
// stored BIC field matches one.
#include <gtest/gtest.h>

#include "directory/lookup/bic.h"
#include "directory/lookup/iban.h"

namespace blz::directory {
namespace {

TEST(IbanTest, CheckDigitsOfSeveralCountries) {
  for (const char* valid : {"DE89370400440532013000", "GB82WEST12345698765432",
                            "FR1420041010050500013M02606", "NL91ABNA0417164300",
                            "AT611904300234573201", "DE02120300000000202051"}) {
    EXPECT_TRUE(iban_check_digits_fit(valid)) << valid;
  }
  for (const char* wrong : {"DE88370400440532013000", "DE89370400440532013001",
                            "DE89370400440532031000", "GB82WEST12345698765433",
                            "DE8", "DE89-370400440532013000"}) {
    EXPECT_FALSE(iban_check_digits_fit(wrong)) << wrong;
  }
}

TEST(IbanTest, ChecksAsTypedAndGivesTheSortCode) {
  struct Case {
    const char* typed;
    IbanVerdict verdict;
    const char* sort_code;
    const char* message_part;  // of iban_message
  } cases[] = {
      {"DE89 3704 0044 0532 0130 00", IbanVerdict::kGerman, "37040044", ""},
      {"de89370400440532013000", IbanVerdict::kGerman, "37040044", ""},
      {" De89 37040044 0532013000 ", IbanVerdict::kGerman, "37040044", ""},
      {"DE88 3704 0044 0532 0130 00", IbanVerdict::kWrongCheckDigits, "",
       "Prüfziffern"},
      {"DE89 3704 0044 0532 0130 0", IbanVerdict::kWrongLength, "",
       "diese hat 21"},
      {"DE89 3704 0044 0532 0130 000", IbanVerdict::kWrongLength, "",
       "diese hat 23"},
      {"DE89 3704 0044 0532 0130 0A", IbanVerdict::kNotDigits, "",
       "nur Ziffern"},
      {"GB82 WEST 1234 5698 7654 32", IbanVerdict::kForeign, "",
       "nur deutsche Banken"},
      {"at61 1904 3002 3457 3201", IbanVerdict::kForeign, "", "IBAN aus AT"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(looks_like_iban(c.typed)) << c.typed;
    const IbanCheck check = check_iban(c.typed);
    EXPECT_EQ(check.verdict, c.verdict) << c.typed;
    EXPECT_EQ(check.sort_code, c.sort_code) << c.typed;
    const std::string message = iban_message(check);
    EXPECT_NE(message.find(c.message_part), std::string::npos)
        << c.typed << ": " << message;
    EXPECT_EQ(message.empty(), c.verdict == IbanVerdict::kGerman) << c.typed;
  }
  for (const char* not_iban :
       {"n26", "DE12BANK", "DE89 3704", "37040044",
        "DE89 3704 0044 0532 0130 00!", "D189370400440"}) {
    EXPECT_FALSE(looks_like_iban(not_iban)) << not_iban;
  }
}

TEST(BicTest, FormAndMatching) {
  for (const char* bic : {"COBADEFF", "COBADEFFXXX", "cobadeff", "MARKDEF1100",
                          "NTSBDEB1XXX", "POSTBANK"}) {
    EXPECT_TRUE(has_bic_form(bic)) << bic;
  }
  for (const char* no : {"COBADEF", "COBADEFFXX", "COBA1EFF", "COBADEFF XX",
                         "COBADEFF-XX", "", "SPARKASSE"}) {
    EXPECT_FALSE(has_bic_form(no)) << no;
  }
  struct Case {
    const char* wanted;
    const char* stored;
    bool match;
  } cases[] = {
      {"COBADEFF", "COBADEFFXXX         ", true},
      {"COBADEFF", "COBADEFF            ", true},
      {"COBADEFFXXX", "COBADEFF", true},
      {"COBADEFFXXX", "cobadeffxxx", true},
      // 8 characters: every office of the bank in that place; 11 exactly.
      {"COBADEFF", "COBADEFF370", true},
      {"MARKDEF1", "MARKDEF1100", true},
      {"MARKDEF1", "markdef1200", true},
      {"MARKDEF1", "MARKDEF2100", false},
      {"COBADEFF370", "COBADEFF370", true},
      {"COBADEFF370", "COBADEFFXXX", false},
      {"COBADEFF", "", false},
      {"COBADEFF", "COBADEFFX", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bic_matches(c.wanted, c.stored), c.match)
        << c.wanted << " / " << c.stored;
  }
}

}  // namespace
}  // namespace blz::directory
