// The Bundesbank's Datensatznummer as a number, and tables indexed by it.
//
// A Datensatznummer has six digits, so an edition holds at most a million
// of them. The import keeps what it needs to know of each in tables of a
// fixed million slots rather than in maps of strings: memory pages of a
// table are only taken where a slot is used, so a table costs what the
// numbers in use need (an edition numbered 1 .. 60,000 touches 6 % of it)
// and never more than its fixed size, however large the edition.
#ifndef BLZ_TRANSFER_RECORD_IDS_H_
#define BLZ_TRANSFER_RECORD_IDS_H_

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "shared/digits.h"
#include "shared/fixed_text.h"

namespace blz::transfer {

inline constexpr std::uint32_t kRecordIds = 1000000;

// The value of a six-digit Datensatznummer (0 .. 999,999).
inline std::uint32_t record_id_number(const Text<6>& id) {
  return static_cast<std::uint32_t>(digits_value(id.data(), 6));
}

// The Datensatznummer text of a value below kRecordIds.
inline Text<6> record_id_text(std::uint32_t number) {
  Text<6> id;
  store_digits(id.data(), 6, number);
  return id;
}

// kRecordIds slots of T, all zero to begin with. The memory is mapped
// anonymously (zero pages that the system supplies only when written), not
// allocated and cleared, which would touch all of it.
template <typename T>
class IdTable {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  IdTable() { map(); }
  ~IdTable() { unmap(); }
  IdTable(const IdTable&) = delete;
  IdTable& operator=(const IdTable&) = delete;

  T& operator[](std::uint32_t id) { return slots_[id]; }
  const T& operator[](std::uint32_t id) const { return slots_[id]; }

  // Every slot zero again, the pages given back.
  void clear() {
    unmap();
    map();
  }

 private:
  static constexpr std::size_t kBytes = sizeof(T) * kRecordIds;

  void map() {
    void* p = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    slots_ = static_cast<T*>(p);
  }
  void unmap() { ::munmap(slots_, kBytes); }

  T* slots_ = nullptr;
};

}  // namespace blz::transfer

#endif  // BLZ_TRANSFER_RECORD_IDS_H_
