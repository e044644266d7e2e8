// The check-digit methods by their two-character code ("00" .. "99",
// "A0" .. "E4"), as the Bundesbank's file names one for every sort code.
#ifndef BLZ_CHECKDIGIT_METHOD_TABLE_H_
#define BLZ_CHECKDIGIT_METHOD_TABLE_H_

#include <optional>
#include <span>
#include <string_view>

#include "checkdigit/account.h"
#include "checkdigit/verdict.h"

namespace blz::checkdigit {

// A method's check of `account` at the bank with `sort_code` (8 digits;
// the few methods that depend on the sort code read it, the others ignore
// it).
using MethodCheck = Verdict (*)(const Account& account,
                                std::string_view sort_code);

struct Method {
  std::string_view code;  // two characters
  MethodCheck check;
};

// The check of the method `code`, or nullptr when the library has none.
MethodCheck find_method(std::string_view code);

// The verdict of the method `code`, for a method whose text says that it
// checks as that one: kNotCheckable, not a verdict it did not compute, when
// the library lacks it (the table is whole: a test sees to it).
Verdict check_as(std::string_view code, const Account& account,
                 std::string_view sort_code);

// Checks `account` of the bank `sort_code` by the method `code`; nothing
// when the library has no such method.
std::optional<Verdict> check_account(std::string_view code,
                                     std::string_view sort_code,
                                     const Account& account);

// Every method the library has, in no particular order.
std::span<const Method> all_methods();

// The parts of the table, each defined beside its methods.
std::span<const Method> methods_00_to_49();
std::span<const Method> methods_50_to_99();
std::span<const Method> methods_a0_to_e4();

}  // namespace blz::checkdigit

#endif  // BLZ_CHECKDIGIT_METHOD_TABLE_H_
