#include "app/command_line.h"

#include <gtest/gtest.h>

namespace blz::app {
namespace {

TEST(CommandLineTest, DialogOptions) {
  Command c = parse_command_line({});
  EXPECT_EQ(c.kind, CommandKind::kDialog);
  EXPECT_EQ(c.variant, '1');
  EXPECT_EQ(c.folder, "");
  c = parse_command_line({"--dir", "/x", "--variant", "2"});
  EXPECT_EQ(c.kind, CommandKind::kDialog);
  EXPECT_EQ(c.variant, '2');
  EXPECT_EQ(c.folder, "/x");
}

TEST(CommandLineTest, ImportExportHelpVersion) {
  Command c = parse_command_line({"--dir", "d", "import", "blz.txt"});
  EXPECT_EQ(c.kind, CommandKind::kImport);
  EXPECT_EQ(c.import_file, "blz.txt");
  EXPECT_EQ(c.folder, "d");
  EXPECT_EQ(parse_command_line({"export"}).kind, CommandKind::kExport);
  EXPECT_EQ(parse_command_line({"--help"}).kind, CommandKind::kHelp);
  EXPECT_EQ(parse_command_line({"import", "--version"}).kind,
            CommandKind::kVersion);
}

TEST(CommandLineTest, UsageErrors) {
  const std::vector<std::vector<std::string>> bad = {
      {"--dir"},   {"--variant", "12"},  {"--variant", ""},
      {"import"},  {"import", "a", "b"}, {"export", "x"},
      {"--bogus"}, {"frobnicate"},       {"--variant", "2", "export"},
  };
  for (const auto& args : bad) {
    Command c = parse_command_line(args);
    EXPECT_EQ(c.kind, CommandKind::kUsageError) << args[0];
    EXPECT_FALSE(c.error.empty());
  }
}

}  // namespace
}  // namespace blz::app
