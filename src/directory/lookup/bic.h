// The BIC (ISO 9362): four letters for the bank, two for the country, two
// letters or digits for the place, and optionally three for the branch. The
// bank's main office has the branch "XXX", which the short form without a
// branch stands for: COBADEFF and COBADEFFXXX are the same BIC.
#ifndef BLZ_DIRECTORY_LOOKUP_BIC_H_
#define BLZ_DIRECTORY_LOOKUP_BIC_H_

#include <string>
#include <string_view>

namespace blz::directory {

// True when `text` (no spaces) has the form of a BIC of 8 or 11
// characters, in upper or lower case.
bool has_bic_form(std::string_view text);

// True when the stored BIC field `stored` (trailing spaces and case do not
// count) is what the BIC `wanted` (upper case, 8 or 11 characters) asks
// for: 8 characters ask for every office of the bank in that place, so any
// BIC that begins with them (MARKDEF1 finds MARKDEF1100 and MARKDEF1200);
// 11 for that one, where the main office's "XXX" and its short form are the
// same (COBADEFFXXX finds COBADEFF).
bool bic_matches(std::string_view wanted, std::string_view stored);

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_LOOKUP_BIC_H_
