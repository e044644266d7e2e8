#include "in_process.h"

#include <filesystem>

#include "app/program.h"
#include "directory/bankfile/bank_file.h"
#include "forms/forms_access.h"
#include "shared/fixed_text.h"

namespace blz::bench {

Clock::time_point run_call(TimedForms& forms, const std::string& folder) {
  const auto old_dir = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  app::reset_program_fields();
  forms::use_forms(&forms);
  Text<8> code;
  Text<27> name;
  char role = '?';
  char variant = '1';
  auto t0 = Clock::now();
  app::main_entry(code.data(), name.data(), &role, &variant);
  directory::close_bank_file_quietly();
  forms::use_forms(nullptr);
  std::filesystem::current_path(old_dir);
  return t0;
}

}  // namespace blz::bench
