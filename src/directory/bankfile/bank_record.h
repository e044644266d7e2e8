// The bank record: one entry of the bank directory "blz.idd".
//
// 155 characters, code page 437, every text field left-aligned and padded
// with spaces. The record number (bytes 1-8, eight digits) is the prime key;
// the search key (bytes 9-45: sort code followed by key text, stored folded)
// is the unique alternate key.
#ifndef BLZ_DIRECTORY_BANKFILE_BANK_RECORD_H_
#define BLZ_DIRECTORY_BANKFILE_BANK_RECORD_H_

#include <cstddef>
#include <string_view>

#include "shared/fixed_text.h"

namespace blz::directory {

inline constexpr std::size_t kBankRecordLength = 155;
inline constexpr std::size_t kRecordNumberOffset = 0;
inline constexpr std::size_t kRecordNumberLength = 8;
inline constexpr std::size_t kSearchKeyOffset = 8;
inline constexpr std::size_t kSearchKeyLength = 37;

struct BankRecord {
  Text<8> record_number;  // 1-8: prime key, assigned once (next_record_number)
  Text<8> sort_code;      // 9-16: first part of the search key
  Text<29> key_text;      // 17-45: second part of the search key
  Text<27> short_text;    // 46-72
  Text<58> long_text;     // 73-130
  Text<20> extra_text;    // 131-150
  Text<5> short_code;     // 151-155

  // The whole record as 155 bytes.
  char* bytes() { return record_number.data(); }
  const char* bytes() const { return record_number.data(); }
  std::string_view view() const {
    return std::string_view(bytes(), kBankRecordLength);
  }

  // The search key: sort code and key text as one 37-character text.
  char* search_key_data() { return sort_code.data(); }
  std::string_view search_key() const {
    return std::string_view(sort_code.data(), kSearchKeyLength);
  }
  // Puts `key` (padded with spaces or cut to 37) into bytes 9-45.
  void set_search_key(std::string_view key) {
    assign_text(search_key_data(), kSearchKeyLength, key);
  }
};

static_assert(sizeof(BankRecord) == kBankRecordLength,
              "the bank record must be its 155 bytes without padding");

}  // namespace blz::directory

#endif  // BLZ_DIRECTORY_BANKFILE_BANK_RECORD_H_
