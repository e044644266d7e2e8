/*
 * Collects dividing keys by walking the records table's b-tree from the root downwards, without
 * stepping through the records themselves. key_dividers gets the root page's number through SQL,
 * PageReader then fetches raw pages through the connection's own file handle, and parse_interior
 * turns each into keys and child page numbers. The children form the next level, read only while
 * there are fewer keys than wanted. A failure at any step means fewer keys or none, and is not
 * reported.
 */
#include "platform/isam/sqlite_key_dividers.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <deque>

namespace blz::isam {
namespace {

// A WITHOUT ROWID table is stored as an index b-tree, so its interior pages carry this type and
// their cells hold whole records.
constexpr unsigned char kInteriorIndexPage = 2;
// Upper pages read at most: the root and, for a deep tree, the level below.
constexpr std::size_t kMostPages = 64;

class PageReader {
 public:
  explicit PageReader(sqlite3* db) {
    // The handle belongs to the connection: it is not closed here, and the reader must not outlive
    // `db`.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file_) !=
            SQLITE_OK ||
        file_ == nullptr || file_->pMethods == nullptr) {
      file_ = nullptr;
      return;
    }
    unsigned char header[100];
    if (!read(header, sizeof header, 0)) return;
    // Big-endian, so bytes 0x10 0x00 give 4096. The size 65536 does not fit in two bytes and is
    // stored as 1.
    page_size_ = (header[16] << 8) | header[17];
    if (page_size_ == 1) page_size_ = 65536;
    if (page_size_ < 512 || page_size_ > 65536) page_size_ = 0;
    // Byte 20 counts the bytes reserved at the end of every page. With a rejected page size of 0
    // the test fails and usable() stays false.
    if (header[20] < page_size_) usable_ = page_size_ - header[20];
  }
  // 480 is the smallest usable size that the file format allows.
  bool usable() const { return usable_ >= 480; }
  std::size_t page_size() const { return page_size_; }
  std::size_t usable_size() const { return usable_; }
  bool page(std::uint32_t number, std::vector<unsigned char>* out) {
    out->resize(page_size_);
    // Pages count from 1: page 3 of 4096 bytes starts at 8192. Page 1 is refused because the
    // database header comes before its b-tree header.
    return number >= 2 &&
           read(out->data(), page_size_,
                static_cast<sqlite3_int64>(number - 1) * page_size_);
  }

 private:
  bool read(void* into, std::size_t n, sqlite3_int64 offset) {
    return file_ != nullptr &&
           file_->pMethods->xRead(file_, into, static_cast<int>(n), offset) ==
               SQLITE_OK;
  }

  sqlite3_file* file_ = nullptr;
  std::size_t page_size_ = 0;
  std::size_t usable_ = 0;
};

// An SQLite varint at p (at most `end`); false when it does not fit.
bool varint(const unsigned char*& p, const unsigned char* end,
            std::uint64_t* value) {
  std::uint64_t v = 0;
  for (int i = 0; i < 9; ++i) {
    if (p >= end) return false;
    const unsigned char b = *p++;
    // Eight bytes give seven bits each and the ninth all eight, 64 in total. Bytes 0x81 0x00 end
    // at the second and give 128.
    if (i == 8) {
      *value = (v << 8) | b;
      return true;
    }
    v = (v << 7) | (b & 0x7f);
    if ((b & 0x80) == 0) {
      *value = v;
      return true;
    }
  }
  return false;
}

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
         (std::uint32_t(p[2]) << 8) | p[3];
}

// The cells of an interior index page: their keys (the first column of
// each cell's record, a BLOB of `key_length`) and every child page.
bool parse_interior(const std::vector<unsigned char>& page, std::size_t usable,
                    std::size_t key_length, std::vector<std::string>* keys,
                    std::vector<std::uint32_t>* children) {
  if (page.size() < 12 || page[0] != kInteriorIndexPage) return false;
  const unsigned char* base = page.data();
  const unsigned char* end = base + usable;
  const std::size_t cells = (page[3] << 8) | page[4];
  // The cell pointers, two bytes each, follow the 12-byte page header and must fit before any is
  // read.
  if (12 + 2 * cells > usable) return false;
  for (std::size_t i = 0; i < cells; ++i) {
    const std::size_t at = (page[12 + 2 * i] << 8) | page[13 + 2 * i];
    if (at < 12 || at + 4 > usable) return false;
    const unsigned char* p = base + at;
    children->push_back(be32(p));
    p += 4;
    std::uint64_t payload = 0, header = 0, type = 0;
    if (!varint(p, end, &payload)) return false;
    // The record's header size counts from here, its own varint included, so record + header is
    // where the first column's bytes begin.
    const unsigned char* record = p;
    if (!varint(p, end, &header) || !varint(p, end, &type)) return false;
    // A BLOB of n bytes has serial type 12 + 2n: a key of 10 bytes shows as 32. On a mismatch the
    // lists may be partly filled, and the caller drops them.
    if (type < 12 || type % 2 != 0 || (type - 12) / 2 != key_length ||
        header > payload || record + header + key_length > end)
      return false;
    keys->emplace_back(reinterpret_cast<const char*>(record + header),
                       key_length);
  }
  // The rightmost child stands in the page header, so n cells give n + 1 children.
  children->push_back(be32(base + 8));
  return true;
}

}  // namespace

std::vector<std::string> key_dividers(sqlite3* db, std::size_t key_length,
                                      std::size_t wanted) {
  std::vector<std::string> keys;
  sqlite3_stmt* st = nullptr;
  std::uint32_t root = 0;
  if (sqlite3_prepare_v2(db,
                         "SELECT rootpage FROM sqlite_schema WHERE "
                         "type='table' AND name='records'",
                         -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    root = static_cast<std::uint32_t>(sqlite3_column_int64(st, 0));
  }
  sqlite3_finalize(st);
  PageReader reader(db);
  if (root < 2 || !reader.usable()) return keys;

  // Level by level: a level's keys, with those of the levels above, divide
  // the table into its pages' subtrees.
  std::vector<std::uint32_t> level = {root};
  std::size_t pages_read = 0;
  std::vector<unsigned char> page;
  // The count is tested between levels only, so a level is not cut short once enough keys are
  // found, and the result may exceed `wanted`.
  while (!level.empty() && keys.size() < wanted) {
    std::vector<std::uint32_t> below;
    for (std::uint32_t number : level) {
      if (pages_read++ >= kMostPages) break;
      if (!reader.page(number, &page)) break;
      std::vector<std::string> found;
      std::vector<std::uint32_t> children;
      if (!parse_interior(page, reader.usable_size(), key_length, &found,
                          &children))
        continue;  // a leaf, or not what it was: no keys from it
      keys.insert(keys.end(), found.begin(), found.end());
      below.insert(below.end(), children.begin(), children.end());
    }
    if (pages_read >= kMostPages) break;
    level = std::move(below);
  }
  // Keys of upper levels were added before those below them, so they are not yet in order. A
  // repeated key would make an empty part.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace blz::isam
