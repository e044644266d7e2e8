// Calling programs by name: the program table, the program path, loading
// and releasing shared objects.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/runtime.h"

namespace blz::runtime {
namespace {

struct Registered {
  ProgramEntry entry;
  int param_count;
  CloseDown close_down;
};

struct Loaded {
  void* handle;
  ProgramEntry entry;
  std::string symbol;
};

struct ProgramTable {
  std::mutex mutex;
  std::map<std::string, Registered, std::less<>> registered;
  std::map<std::string, Loaded, std::less<>> loaded;  // by file name
};

ProgramTable& table() {
  static ProgramTable* t = new ProgramTable;  // never destroyed: exit order
  return *t;
}

// "VGSTAR" -> "VGSTAR.so"; a name with a dot is a file name already.
std::string file_name_of(std::string_view name) {
  std::string file(name);
  if (file.find('.') == std::string::npos) file += ".so";
  return file;
}

// The entry symbol: the name up to its first dot.
std::string symbol_of(std::string_view name) {
  return std::string(name.substr(0, name.find('.')));
}

}  // namespace

namespace {

// The non-empty elements of the program path whose being absolute is
// `absolute`. An empty element names nothing (it is not the current
// folder).
std::vector<std::string> program_path_elements(bool absolute) {
  std::vector<std::string> folders;
  std::string path = program_path();
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = path.find(':', begin);
    if (end == std::string::npos) end = path.size();
    if (end > begin && (path[begin] == '/') == absolute)
      folders.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return folders;
}

}  // namespace

std::vector<std::string> program_folders() {
  return program_path_elements(true);
}

std::vector<std::string> passed_over_program_folders() {
  return program_path_elements(false);
}

namespace {

std::string join(const std::string& folder, const std::string& file) {
  return folder.back() == '/' ? folder + file : folder + "/" + file;
}

// Loads `name` into the table (lock held). Null when it cannot be loaded.
Loaded* load_locked(std::string_view name) {
  ProgramTable& t = table();
  std::string file = file_name_of(name);
  if (auto it = t.loaded.find(file); it != t.loaded.end()) return &it->second;
  for (const std::string& folder : program_folders()) {
    std::string path = join(folder, file);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) continue;
    std::string symbol = symbol_of(file);
    auto entry = reinterpret_cast<ProgramEntry>(dlsym(handle, symbol.c_str()));
    if (entry == nullptr) {
      dlclose(handle);
      continue;
    }
    return &t.loaded.emplace(file, Loaded{handle, entry, symbol}).first->second;
  }
  return nullptr;
}

// The entry as a function of the given type (through void (*)(), the
// generic function pointer type).
template <typename F>
F as(ProgramEntry entry) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(entry));
}

int invoke(ProgramEntry entry, const std::vector<void*>& p) {
  using P = void*;
  switch (p.size()) {
    case 0: return as<int (*)()>(entry)();
    case 1: return as<int (*)(P)>(entry)(p[0]);
    case 2: return as<int (*)(P, P)>(entry)(p[0], p[1]);
    case 3: return as<int (*)(P, P, P)>(entry)(p[0], p[1], p[2]);
    case 4: return as<int (*)(P, P, P, P)>(entry)(p[0], p[1], p[2], p[3]);
    case 5:
      return as<int (*)(P, P, P, P, P)>(entry)(p[0], p[1], p[2], p[3], p[4]);
    case 6:
      return as<int (*)(P, P, P, P, P, P)>(entry)(p[0], p[1], p[2], p[3], p[4],
                                                  p[5]);
    case 7:
      return as<int (*)(P, P, P, P, P, P, P)>(entry)(p[0], p[1], p[2], p[3],
                                                     p[4], p[5], p[6]);
    default:
      return as<int (*)(P, P, P, P, P, P, P, P)>(entry)(p[0], p[1], p[2], p[3],
                                                        p[4], p[5], p[6], p[7]);
  }
}

}  // namespace

void register_program(std::string_view name, ProgramEntry entry,
                      int param_count, CloseDown close_down) {
  std::lock_guard lock(table().mutex);
  table().registered.insert_or_assign(
      std::string(name), Registered{entry, param_count, close_down});
}

void unregister_program(std::string_view name) {
  std::lock_guard lock(table().mutex);
  if (auto it = table().registered.find(name); it != table().registered.end())
    table().registered.erase(it);
}

CallResult call_program(std::string_view name,
                        std::initializer_list<void*> params) {
  if (params.size() > static_cast<std::size_t>(kMaxParams)) return {false, 0};
  std::vector<void*> p(params);
  ProgramEntry entry = nullptr;
  {
    // The lock covers only the look-up: a program may call others.
    std::lock_guard lock(table().mutex);
    if (auto it = table().registered.find(name);
        it != table().registered.end()) {
      entry = it->second.entry;
      // Parameters the caller leaves out arrive as null pointers.
      p.resize(std::max<std::size_t>(p.size(), it->second.param_count),
               nullptr);
    } else if (Loaded* loaded = load_locked(name)) {
      entry = loaded->entry;
    }
  }
  if (entry == nullptr) return {false, 0};
  return {true, static_cast<std::int16_t>(invoke(entry, p))};
}

bool load_program(std::string_view name) {
  std::lock_guard lock(table().mutex);
  return table().registered.count(name) != 0 || load_locked(name) != nullptr;
}

void cancel_program(std::string_view name) {
  CloseDown close_down = nullptr;
  void* handle = nullptr;
  {
    std::lock_guard lock(table().mutex);
    ProgramTable& t = table();
    if (auto it = t.registered.find(name); it != t.registered.end()) {
      close_down = it->second.close_down;
    } else if (auto l = t.loaded.find(file_name_of(name));
               l != t.loaded.end()) {
      handle = l->second.handle;
      std::string close_symbol = l->second.symbol + "_close_down";
      close_down =
          reinterpret_cast<CloseDown>(dlsym(handle, close_symbol.c_str()));
      t.loaded.erase(l);
    }
  }
  if (close_down != nullptr) close_down();
  if (handle != nullptr) dlclose(handle);
}

void* find_symbol(std::string_view name, std::string_view symbol) {
  std::lock_guard lock(table().mutex);
  // A registered program stands in for the shared object of its name and
  // has no symbols: its callers call it by name.
  if (table().registered.count(name) != 0) return nullptr;
  Loaded* loaded = load_locked(name);
  if (loaded == nullptr) return nullptr;
  return dlsym(loaded->handle, std::string(symbol).c_str());
}

bool program_in_process(std::string_view name) {
  std::string file = file_name_of(name);
  {
    std::lock_guard lock(table().mutex);
    if (table().loaded.count(file) != 0) return true;
  }
  std::vector<std::string> candidates;
  for (const std::string& folder : program_folders())
    candidates.push_back(join(folder, file));
  candidates.push_back(file);  // matches a loaded object's own name (soname)
  for (const std::string& c : candidates) {
    if (void* h = dlopen(c.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
      dlclose(h);  // RTLD_NOLOAD still counts a reference
      return true;
    }
  }
  return false;
}

std::string program_file(std::string_view name) {
  std::string file = file_name_of(name);
  for (const std::string& folder : program_folders()) {
    std::string path = join(folder, file);
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fclose(f);
      return path;
    }
  }
  return "";
}

std::string program_folder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&program_folder), &info) == 0 ||
      info.dli_fname == nullptr)
    return ".";
  std::string self = info.dli_fname;
  std::size_t slash = self.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : self.substr(0, slash);
}

std::string program_path() {
  const char* setting = std::getenv("BLZ_PROGRAM_PATH");
  if (setting != nullptr && *setting != '\0') return setting;
  return program_folder();
}

}  // namespace blz::runtime
