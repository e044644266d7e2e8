#include "platform/isam/postgres/pg_library.h"

#include <dlfcn.h>

#include <mutex>

namespace blz::isam {
namespace {

// The library of the libpq5 package; its major version is the one of the
// header this is built with.
constexpr const char* kLibraryName = "libpq.so.5";

std::string load(void** handle) {
  // Lazy: libpq itself is linked to bind at once (its own references are
  // resolved here all the same, and the functions below are looked up one
  // by one); the libraries it brings bind a function when it is first
  // called, so that the many a run never calls cost nothing.
  *handle = dlopen(kLibraryName, RTLD_LAZY | RTLD_LOCAL);
  if (*handle == nullptr) {
    const char* e = dlerror();
    return std::string("Die PostgreSQL-Bibliothek ") + kLibraryName +
           " ist nicht ladbar (Paket libpq5): " + (e ? e : "");
  }
  std::string missing;
// `name` is a function's name, used as a name and as a string.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define BLZ_PQ_RESOLVE(name)                                      \
  name = reinterpret_cast<decltype(name)>(dlsym(*handle, #name)); \
  if (name == nullptr) missing += missing.empty() ? #name : ", " #name;
  BLZ_PQ_FUNCTIONS(BLZ_PQ_RESOLVE)
#undef BLZ_PQ_RESOLVE
// NOLINTEND(bugprone-macro-parentheses)
  if (missing.empty()) return "";
  return std::string("Die PostgreSQL-Bibliothek ") + kLibraryName +
         " ist zu alt, ihr fehlt: " + missing;
}

}  // namespace

bool pg_library_ready(std::string* why) {
  // Loaded once for the process and never unloaded: connections of every
  // open point into it.
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    void* handle = nullptr;
    failure = load(&handle);
  });
  if (!failure.empty()) *why = failure;
  return failure.empty();
}

}  // namespace blz::isam
