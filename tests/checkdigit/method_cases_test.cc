// Every test account number the Bundesbank gives for a method, right and
// wrong, read from the tables in test_accounts/ (one line a case):
//
//   METHOD SORTCODE ACCOUNT EXPECTED   # remark
//
// SORTCODE is "-" where the method does not read it; EXPECTED is "valid",
// "wrong" (the check digit is not right), "invalid" (the method rules the
// number out) or "unchecked" (the method makes no check).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "checkdigit/method_table.h"

namespace blz::checkdigit {
namespace {

struct Case {
  std::string method;
  std::string sort_code;
  std::string account;
  Verdict expected;
  std::string where;  // file:line
};

bool parse_verdict(const std::string& word, Verdict& v) {
  if (word == "valid") v = Verdict::kValid;
  else if (word == "wrong") v = Verdict::kWrongCheckDigit;
  else if (word == "invalid") v = Verdict::kNotAnAccount;
  else if (word == "unchecked") v = Verdict::kNotCheckable;
  else return false;
  return true;
}

const char* verdict_name(Verdict v) {
  switch (v) {
    case Verdict::kValid: return "valid";
    case Verdict::kWrongCheckDigit: return "wrong";
    case Verdict::kNotAnAccount: return "invalid";
    case Verdict::kNotCheckable: return "unchecked";
  }
  return "?";
}

std::vector<Case> load_cases() {
  std::vector<Case> cases;
  std::vector<std::filesystem::path> files;
  for (const auto& e :
       std::filesystem::directory_iterator(BLZ_TEST_ACCOUNTS_DIR)) {
    if (e.path().extension() == ".txt") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      line = line.substr(0, line.find('#'));
      std::istringstream words(line);
      Case c;
      std::string expected;
      if (!(words >> c.method)) continue;  // blank or remark
      c.where = file.filename().string() + ":" + std::to_string(n);
      if (!(words >> c.sort_code >> c.account >> expected) ||
          !parse_verdict(expected, c.expected)) {
        ADD_FAILURE() << c.where << ": malformed case";
        continue;
      }
      if (c.sort_code == "-") c.sort_code = "00000000";
      cases.push_back(c);
    }
  }
  return cases;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = load_cases();
  return all;
}

class MethodCase : public testing::TestWithParam<Case> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MethodCase);

TEST_P(MethodCase, GivesTheExpectedVerdict) {
  const Case& c = GetParam();
  Account account;
  ASSERT_TRUE(Account::parse(c.account, account)) << c.where;
  const auto verdict = check_account(c.method, c.sort_code, account);
  ASSERT_TRUE(verdict.has_value()) << c.where << ": no method " << c.method;
  EXPECT_EQ(verdict_name(*verdict), std::string(verdict_name(c.expected)))
      << c.where << ": method " << c.method << ", account " << c.account;
}

INSTANTIATE_TEST_SUITE_P(
    TestAccounts, MethodCase, testing::ValuesIn(cases()),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = "m" + info.param.method + "_" + info.param.account +
                         "_" + verdict_name(info.param.expected) + "_" +
                         std::to_string(info.index);
      return name;
    });

// Every code from 00 to 99 and A0 to E4 is a method of the library, and
// every method has cases in the tables.
TEST(MethodTable, HasEveryMethodWithCases) {
  std::set<std::string> with_cases;
  for (const Case& c : cases()) with_cases.insert(c.method);
  for (char tens : std::string("0123456789ABCDE")) {
    for (char ones = '0'; ones <= '9'; ++ones) {
      const std::string code{tens, ones};
      if (code > "E4") continue;
      EXPECT_NE(find_method(code), nullptr) << "method " << code;
      EXPECT_EQ(with_cases.count(code), 1u) << "no cases for method " << code;
    }
  }
}

// Every method a bank of the Bundesbank's editions uses is in the library
// (positions 151-152 of each line): the shipped edition and the tests'
// earlier one.
TEST(MethodTable, HasEveryMethodOfTheEditions) {
  std::istringstream editions(BLZ_EDITIONS);
  int read = 0;
  for (std::string path; std::getline(editions, path, '|');) {
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::string line;
    std::set<std::string> missing;
    while (std::getline(in, line)) {
      if (line.size() < 152) continue;
      const std::string code = line.substr(150, 2);
      if (find_method(code) == nullptr) missing.insert(code);
    }
    ++read;
    std::string list;
    for (const std::string& m : missing) list += " " + m;
    EXPECT_TRUE(missing.empty()) << path << " uses methods" << list;
  }
  EXPECT_EQ(read, 2);
}

}  // namespace
}  // namespace blz::checkdigit
