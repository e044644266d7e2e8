// What a check-digit method says about an account number.
#ifndef BLZ_CHECKDIGIT_VERDICT_H_
#define BLZ_CHECKDIGIT_VERDICT_H_

namespace blz::checkdigit {

enum class Verdict {
  kValid,             // the check digit is right
  kWrongCheckDigit,   // computed and compared: it is not
  kNotAnAccount,      // the method rules such numbers out (a range, a
                      // length or a digit it does not allow, or a rest
                      // that admits no check digit)
  kNotCheckable,      // the bank's method makes no check (09 and the like)
};

}  // namespace blz::checkdigit

#endif  // BLZ_CHECKDIGIT_VERDICT_H_
