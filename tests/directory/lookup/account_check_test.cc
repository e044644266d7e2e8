/*
 * Takes typed account numbers through the whole check, with no bank file behind it.
 * read_account_input fills an AccountAnswer with the sort code and a ten-digit account,
 * decide_account adds the result for a hand-made BankStanding, and account_sentence words it. Both
 * steps write to the same answer, so reading has to come first.
 */
#include "directory/lookup/account_check.h"

#include <gtest/gtest.h>

#include "directory/lookup/iban.h"

namespace blz::directory {
namespace {

// A listed bank with its facts known, so that only the method and the IBAN rule decide; the cases
// below change single fields to reach the other results.
BankStanding bank(const char* method, const char* rule = "") {
  BankStanding b;
  b.listed = true;
  b.facts_known = true;
  b.method = method;
  b.iban_rule = rule;
  return b;
}

TEST(AccountCheck, ReadsSortCodeAndAccountOrSaysWhy) {
  AccountAnswer a;
  EXPECT_TRUE(read_account_input("370 400 44", "532013000", a));
  EXPECT_EQ(a.sort_code, "37040044");
  EXPECT_EQ(a.account, "0532013000");
  // Seven digits, a letter, no account, eleven digits and a hyphen. The answer is reused from the
  // good input above, so each refusal must set its result anew.
  for (auto [code, account] :
       {std::pair{"3704004", "1"}, {"3704004x", "1"}, {"37040044", ""},
        {"37040044", "12345678901"}, {"37040044", "12-3"}}) {
    EXPECT_FALSE(read_account_input(code, account, a)) << code << account;
    EXPECT_EQ(a.result, AccountResult::kBadInput);
    EXPECT_FALSE(a.reason.empty());
  }
}

// Method 00 with its test accounts 9290701 (right) and one digit off.
TEST(AccountCheck, DecidesByTheBanksMethodAndFormsTheIban) {
  struct Case {
    BankStanding bank;
    const char* account;
    AccountResult result;
    const char* code;
    bool iban;
    const char* sentence_begins;
  };
  // Account 9290701 fits method 00, yet the deletion outweighs that: the code is 21, not 00.
  BankStanding deleted = bank("00");
  deleted.listed = false;
  deleted.deleted = true;
  deleted.successor = "10020030";
  BankStanding old_layout = bank("");
  old_layout.facts_known = false;
  const Case cases[] = {
      {bank("00"), "9290701", AccountResult::kValid, "00", true, "gültig"},
      {bank("09"), "12345", AccountResult::kNotChecked, "01", true,
       "ungeprüft (Methode 09), IBAN DE"},
      {bank("00"), "9290702", AccountResult::kWrongCheckDigit, "10", false,
       "ungültig: Prüfziffer falsch (Methode 00)"},
      {BankStanding{}, "9290701", AccountResult::kUnknownSortCode, "20", false,
       "Bankleitzahl unbekannt"},
      {deleted, "9290701", AccountResult::kDeletedSortCode, "21", false,
       "Bankleitzahl gelöscht, Nachfolger 10020030"},
      {old_layout, "9290701", AccountResult::kMethodNotKnown, "22", false,
       "nicht prüfbar: Methoden erst nach neuem Import"},
      {bank("00", "000503"), "9290701", AccountResult::kValid, "00", false,
       "gültig (Methode 00); die IBAN bildet die Bank (Regel 000503)"},
  };
  for (const Case& c : cases) {
    AccountAnswer a;
    ASSERT_TRUE(read_account_input("37040044", c.account, a));
    decide_account(c.bank, a);
    EXPECT_EQ(a.result, c.result) << c.account << " " << c.bank.method;
    EXPECT_STREQ(result_code(a.result), c.code);
    EXPECT_EQ(!a.iban.empty(), c.iban) << c.code;
    if (!a.iban.empty()) {
      // Behind DE and the two check digits stand the sort code and the padded account: 9290701
      // gives 370400440009290701.
      EXPECT_EQ(a.iban.substr(4), "37040044" + a.account);
      EXPECT_TRUE(iban_check_digits_fit(a.iban)) << a.iban;
    }
    EXPECT_EQ(account_sentence(a).rfind(c.sentence_begins, 0), 0u)
        << account_sentence(a);
    // "Konto 0532013000: " and the sentence fit the message line.
    std::size_t chars = 0;
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so the two bytes of an ü count as one
    // character.
    for (unsigned char ch : account_sentence(a)) chars += (ch & 0xC0) != 0x80;
    EXPECT_LE(18 + chars, 80u) << account_sentence(a);
  }
}

}  // namespace
}  // namespace blz::directory
