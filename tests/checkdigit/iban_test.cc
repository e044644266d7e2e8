/*
 * Checks that a German IBAN is built from sort code and account, that its rest proves it, and that
 * it prints in groups.
 */
#include "checkdigit/iban.h"

#include <gtest/gtest.h>

namespace blz::checkdigit {
namespace {

// IBANs known from the banks' own papers and from our documentation.
TEST(GermanIban, FormsKnownIbansWhoseRestIsOne) {
  struct Known {
    const char* sort_code;
    const char* account;
    const char* iban;
  };
  for (const Known& k : {
           Known{"37040044", "532013000", "DE89370400440532013000"},
           Known{"12030000", "202051", "DE02120300000000202051"},
           Known{"50010517", "137075030", "DE02500105170137075030"},
           Known{"51210800", "1245126199", "DE75512108001245126199"},
       }) {
    // Parsing pads to ten digits: 202051 becomes 0000202051, the end of its IBAN.
    Account a;
    ASSERT_TRUE(Account::parse(k.account, a));
    const std::string iban = german_iban(k.sort_code, a);
    EXPECT_EQ(iban, k.iban);
    EXPECT_EQ(iban_rest(iban), 1) << iban;
  }
}

TEST(GermanIban, RestRefusesWhatIsNoIban) {
  // -1 can't be a real rest, so it marks refused text.
  EXPECT_EQ(iban_rest("DE89"), -1);
  EXPECT_EQ(iban_rest("DE89 3704"), -1);
  EXPECT_EQ(iban_rest("de89370400440532013000"), -1);
  // Well-formed, but check digits one lower than the valid 89 bring the rest from 1 to 0.
  EXPECT_NE(iban_rest("DE88370400440532013000"), 1);
  // Letters count two digits: GB's example IBAN.
  EXPECT_EQ(iban_rest("GB82WEST12345698765432"), 1);
}

TEST(GermanIban, PrintsInGroupsOfFour) {
  EXPECT_EQ(iban_in_groups("DE89370400440532013000"),
            "DE89 3704 0044 0532 0130 00");
  EXPECT_EQ(iban_in_groups(""), "");
}

}  // namespace
}  // namespace blz::checkdigit
