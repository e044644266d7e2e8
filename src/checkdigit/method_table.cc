/*
 * Gathers the three method lists into one table, built on first use and unchanged afterwards.
 * Lookups turn the code into an array index instead of searching, and both checking functions go
 * through find_method, differing only in what they return for an unknown code.
 */
#include "checkdigit/method_table.h"

#include <array>
#include <vector>

namespace blz::checkdigit {
namespace {

// Codes are a digit or A-E, then a digit: 150 slots.
int slot(std::string_view code) {
  if (code.size() != 2 || code[1] < '0' || code[1] > '9') return -1;
  int tens;
  if (code[0] >= '0' && code[0] <= '9') {
    tens = code[0] - '0';
  } else if (code[0] >= 'A' && code[0] <= 'E') {
    // The letters continue the tens after 9: "A0" lands in slot 100 and "E4" in slot 144. Lower
    // case shares these slots.
    tens = 10 + code[0] - 'A';
  } else if (code[0] >= 'a' && code[0] <= 'e') {
    tens = 10 + code[0] - 'a';
  } else {
    return -1;
  }
  return tens * 10 + (code[1] - '0');
}

struct Table {
  std::vector<Method> methods;
  // The braces set every slot to nullptr, so a well-formed code without a method is found as
  // absent.
  std::array<MethodCheck, 150> by_slot{};

  Table() {
    for (auto part : {methods_00_to_49(), methods_50_to_99(),
                      methods_a0_to_e4()}) {
      for (const Method& m : part) {
        methods.push_back(m);
        const int s = slot(m.code);
        // If a code came twice, the later check would win here, while `methods` would list both.
        if (s >= 0) by_slot[s] = m.check;
      }
    }
  }
};

const Table& table() {
  static const Table t;
  return t;
}

}  // namespace

MethodCheck find_method(std::string_view code) {
  const int s = slot(code);
  return s < 0 ? nullptr : table().by_slot[s];
}

Verdict check_as(std::string_view code, const Account& account,
                 std::string_view sort_code) {
  const MethodCheck check = find_method(code);
  return check != nullptr ? check(account, sort_code) : Verdict::kNotCheckable;
}

std::optional<Verdict> check_account(std::string_view code,
                                     std::string_view sort_code,
                                     const Account& account) {
  const MethodCheck check = find_method(code);
  if (check == nullptr) return std::nullopt;
  return check(account, sort_code);
}

std::span<const Method> all_methods() { return table().methods; }

}  // namespace blz::checkdigit
