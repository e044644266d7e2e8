// What the files of methods A0 to E4 share: the steps by which a method
// checks through other methods, and the part of the table kept apart.
#ifndef BLZ_CHECKDIGIT_METHODS_A0_E4_PARTS_H_
#define BLZ_CHECKDIGIT_METHODS_A0_E4_PARTS_H_

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "checkdigit/account.h"
#include "checkdigit/method_table.h"
#include "checkdigit/verdict.h"

namespace blz::checkdigit::a0_e4 {

// A failure that sends an account on to a method's next variant: a wrong
// check digit, or a sum that gives no usable one (C8 names both; the other
// methods' "check digit error" is read the same way).
inline bool failed(Verdict v) {
  return v == Verdict::kWrongCheckDigit || v == Verdict::kNotAnAccount;
}

// The methods `codes` in turn, as variants: the first that does not fail
// answers, otherwise the last one's failure does.
Verdict in_turn(const Account& a, std::string_view sort_code,
                std::initializer_list<std::string_view> codes);

inline bool between(std::uint64_t value, std::uint64_t low,
                    std::uint64_t high) {
  return value >= low && value <= high;
}

// Methods C0 to E4 (methods_a0_e4_part2.cc).
std::span<const Method> methods_c0_to_e4();

}  // namespace blz::checkdigit::a0_e4

#endif  // BLZ_CHECKDIGIT_METHODS_A0_E4_PARTS_H_
