#include "library_checks.h"

#include <algorithm>
#include <map>
#include <set>

#include "masks/mask_library_file.h"

namespace blz::maskc {
namespace {

using masks::kSharedMaskNames;
constexpr const char* kNotices[] = {"satz-da!", "auftrag-bez", "satz-loesch?"};

using Sizes = std::map<std::string, std::size_t>;

Sizes sizes_of(const std::vector<CompiledMask>& masks) {
  Sizes sizes;
  for (const CompiledMask& m : masks)
    sizes.emplace(m.form.name, m.stored.size());
  return sizes;
}

// Adds the largest of `choices` that exists to `stack`.
void add_largest(const Sizes& sizes, const std::vector<std::string>& choices,
                 PoolStack& stack) {
  const std::string* best = nullptr;
  for (const std::string& c : choices) {
    auto it = sizes.find(c);
    if (it == sizes.end()) continue;
    if (!best || it->second > sizes.at(*best)) best = &it->first;
  }
  if (!best) return;
  stack.masks.push_back(*best);
  stack.bytes += sizes.at(*best);
}

}  // namespace

std::vector<char> library_variants(const std::vector<CompiledMask>& masks) {
  std::vector<char> variants;
  for (const CompiledMask& m : masks) {
    const std::string& n = m.form.name;
    if (n.size() == 9 && n.compare(0, 8, "blz-wahl") == 0)
      variants.push_back(n[8]);
  }
  std::sort(variants.begin(), variants.end());
  return variants;
}

std::vector<PoolStack> pool_stacks(const std::vector<CompiledMask>& masks) {
  Sizes sizes = sizes_of(masks);
  std::vector<PoolStack> stacks;
  for (char v : library_variants(masks)) {
    const std::string list = std::string("blz-wahl") + v;
    const std::string show = std::string("blz-show") + v;
    const std::string such = std::string("blz-such") + v;
    auto stack = [&](std::string description,
                     const std::vector<std::vector<std::string>>& parts) {
      PoolStack s;
      s.description = std::move(description);
      for (const auto& choices : parts) add_largest(sizes, choices, s);
      stacks.push_back(std::move(s));
    };
    std::vector<std::string> notices(std::begin(kNotices), std::end(kNotices));
    stack("list + record form + notice", {{list}, {show}, notices});
    stack("list + search form", {{list}, {such}});
    stack("list + closing question", {{list}, {"blz-frage"}});
    stack("list + help", {{list}, {"call-hilfe1"}});
    stack("list + released zones 02 and 03 + help",
          {{list},
           {show, such, "blz-frage", "satz-da!", "satz-loesch?"},
           {"auftrag-bez"},
           {"call-hilfe1"}});
  }
  return stacks;
}

bool check_library(const std::vector<CompiledMask>& masks,
                   Diagnostics& errors) {
  std::size_t start = errors.size();
  std::map<std::string, const CompiledMask*> seen;
  for (const CompiledMask& m : masks) {
    auto [it, fresh] = seen.emplace(m.form.name, &m);
    if (!fresh)
      errors.push_back({m.file, m.line,
                        "mask '" + m.form.name + "' is also defined in " +
                            it->second->file});
  }
  std::vector<char> variants = library_variants(masks);
  if (variants.empty())
    errors.push_back({"", 0,
                      "the library has no list mask \"blz-wahl\" + "
                      "variant"});
  for (char v : variants) {
    for (const char* base : {"blz-show", "blz-such"}) {
      std::string name = std::string(base) + v;
      if (!seen.count(name))
        errors.push_back(
            {"", 0,
             "variant " + std::string(1, v) + " has no mask '" + name + "'"});
    }
  }
  for (const char* name : kSharedMaskNames)
    if (!seen.count(name))
      errors.push_back(
          {"", 0, "the library has no mask '" + std::string(name) + "'"});
  for (const PoolStack& s : pool_stacks(masks)) {
    if (s.fits()) continue;
    std::string names;
    for (const std::string& n : s.masks)
      names += (names.empty() ? "" : ", ") + n;
    errors.push_back({"", 0,
                      s.description + " (" + names + ") takes " +
                          std::to_string(s.bytes) +
                          " bytes of the zone pool, more than " +
                          std::to_string(kZonePoolBytes)});
  }
  return errors.size() == start;
}

}  // namespace blz::maskc
