// What the two files of methods 50 to 99 share (methods_50_99.cc holds 50
// to 74 and the table, methods_50_99_part2.cc 75 to 99).
#ifndef BLZ_CHECKDIGIT_METHODS_50_99_PARTS_H_
#define BLZ_CHECKDIGIT_METHODS_50_99_PARTS_H_

#include <span>
#include <string_view>

#include "checkdigit/account.h"
#include "checkdigit/method_table.h"
#include "checkdigit/verdict.h"

namespace blz::checkdigit {

// The ledger accounts ("Sachkonten", a 9 in position 3) of method 51, which
// methods 73, 80, 81, 84, 86 and 87 check the same way: positions 3-9
// weighed 2..8, failing that positions 1-9 weighed 2..10, both modulus 11
// as method 06.
Verdict ledger_account_of_51(const Account& account);

// Methods 75 to 99 (methods_50_99_part2.cc).
std::span<const Method> methods_75_to_99();

}  // namespace blz::checkdigit

#endif  // BLZ_CHECKDIGIT_METHODS_50_99_PARTS_H_
