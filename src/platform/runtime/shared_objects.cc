// Objects shared by name among all programs of the process (FLIB, ...).
#include <map>
#include <mutex>
#include <string>

#include "platform/runtime/runtime.h"

namespace blz::runtime {
namespace {

struct Objects {
  std::mutex mutex;
  std::map<std::string, void*, std::less<>> by_name;
};

Objects& objects() {
  static Objects* o = new Objects;  // lives to the very end of the process
  return *o;
}

}  // namespace

void* attach_shared_object(std::string_view name, Factory factory) {
  std::lock_guard lock(objects().mutex);
  auto& by_name = objects().by_name;
  if (auto it = by_name.find(name); it != by_name.end()) return it->second;
  void* object = factory != nullptr ? factory() : nullptr;
  if (object != nullptr) by_name.emplace(std::string(name), object);
  return object;
}

void* find_shared_object(std::string_view name) {
  std::lock_guard lock(objects().mutex);
  auto& by_name = objects().by_name;
  auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : it->second;
}

}  // namespace blz::runtime
