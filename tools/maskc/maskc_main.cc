// maskc: compiles mask sources into the mask library.
//
//   maskc -o ueber.frm [-q] SOURCE...
//
// Reports every error as file:line: message and then writes nothing.
// Otherwise prints the size of each mask and of each set of masks that
// share the zone pool, and writes the library atomically.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "library_checks.h"
#include "library_file.h"
#include "mask_compiler.h"

namespace {

using namespace blz::maskc;

int usage() {
  std::cerr << "usage: maskc -o LIBRARY [-q] SOURCE...\n";
  return 2;
}

void print_report(const std::vector<CompiledMask>& masks) {
  std::printf("%-12s  %-4s  %-5s  %5s  %s\n", "mask", "at", "size", "bytes",
              "source");
  for (const CompiledMask& m : masks) {
    const MaskForm& f = m.form;
    std::printf("%-12s  %02d%02d  %2dx%-2d  %5zu  %s\n", f.name.c_str(),
                f.screen_row, f.screen_column, f.rows, f.columns,
                m.stored.size(), m.file.c_str());
  }
  std::printf("zone pool of %zu bytes:\n", kZonePoolBytes);
  for (const PoolStack& s : pool_stacks(masks)) {
    std::string names;
    for (const std::string& n : s.masks)
      names += (names.empty() ? "" : " + ") + n;
    std::printf("  %5zu  %-40s  %s\n", s.bytes, s.description.c_str(),
                names.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  bool quiet = false;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc)
      output = argv[++i];
    else if (a == "-q")
      quiet = true;
    else if (!a.empty() && a[0] == '-')
      return usage();
    else
      sources.push_back(a);
  }
  if (output.empty() || sources.empty()) return usage();

  Diagnostics errors;
  std::vector<CompiledMask> masks;
  for (const std::string& path : sources) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      errors.push_back({path, 0, "cannot be read"});
      continue;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (auto m = compile_mask_text(text.str(), path, errors))
      masks.push_back(std::move(*m));
  }
  if (errors.empty()) check_library(masks, errors);
  if (!errors.empty()) {
    for (const Diagnostic& d : errors) std::cerr << d.str() << "\n";
    std::cerr << "maskc: " << errors.size() << " error(s); " << output
              << " not written\n";
    return 1;
  }
  if (!quiet) print_report(masks);
  std::string error;
  if (!write_mask_library(output, masks, error)) {
    std::cerr << "maskc: " << error << "\n";
    return 1;
  }
  return 0;
}
