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
      {"--dir"},
      {"--variant", "12"},
      {"--variant", ""},
      {"import", ""},
      {"import", "a", "b"},
      {"export", "x"},
      {"--bogus"},
      {"frobnicate"},
      {"--variant", "2", "export"},
      {"find"},
      {"find", ""},
      {"find", "   "},
      {"find", " ", "\t"},
      {"--variant", "2", "find", "n26"},
      // GNU forms: an empty value after "=", an unknown option with one,
      // anything after --help or --version.
      {"--dir="},
      {"--variant="},
      {"--variant=12"},
      {"--bogus=1"},
      {"--help", "import"},
      {"--version", "x"},
      {"-h", "--dir", "d"},
      {"--help", "--"},
      {"--database"},
      {"--database="},
  };
  for (const auto& args : bad) {
    Command c = parse_command_line(args);
    EXPECT_EQ(c.kind, CommandKind::kUsageError) << args[0];
    EXPECT_FALSE(c.error.empty());
  }
}

// find takes the words of its entry, an IBAN in groups unquoted as well;
// after "--" an entry may begin with "-".
TEST(CommandLineTest, FindTakesItsEntry) {
  struct Case {
    std::vector<std::string> args;
    std::string text, folder;
  } cases[] = {
      {{"find", "n26"}, "n26", ""},
      {{"--dir", "d", "find", "Sparkasse Köln"}, "Sparkasse Köln", "d"},
      {{"find", "DE89", "3704", "0044", "0532", "0130", "00"},
       "DE89 3704 0044 0532 0130 00",
       ""},
      {{"find", "*KOELN*", "--dir=d"}, "*KOELN*", "d"},
      {{"find", "--", "-x"}, "-x", ""},
  };
  for (const Case& k : cases) {
    const Command c = parse_command_line(k.args);
    EXPECT_EQ(c.kind, CommandKind::kFind) << k.text;
    EXPECT_EQ(c.find_text, k.text);
    EXPECT_EQ(c.folder, k.folder) << k.text;
  }
}

// "--dir=X" as well as "--dir X"; "--" ends the options, so that a file
// whose name begins with "-" can be imported.
TEST(CommandLineTest, GnuArgumentForms) {
  struct Case {
    std::vector<std::string> args;
    CommandKind kind;
    std::string folder, file;
    char variant;
  } cases[] = {
      {{"--dir=/srv/blz"}, CommandKind::kDialog, "/srv/blz", "", '1'},
      {{"--variant=2", "--dir", "d"}, CommandKind::kDialog, "d", "", '2'},
      {{"--dir=a=b", "export"}, CommandKind::kExport, "a=b", "", '1'},
      {{"import", "--", "-blz.txt"}, CommandKind::kImport, "", "-blz.txt", '1'},
      {{"--dir", "d", "--", "import", "--help"},
       CommandKind::kImport,
       "d",
       "--help",
       '1'},
      {{"import", "-"}, CommandKind::kImport, "", "-", '1'},
      // No file: the shipped edition.
      {{"--dir", "d", "import"}, CommandKind::kImport, "d", "", '1'},
      {{"--", "export"}, CommandKind::kExport, "", "", '1'},
  };
  for (const Case& k : cases) {
    Command c = parse_command_line(k.args);
    SCOPED_TRACE(k.args[0] + " " + (k.args.size() > 1 ? k.args[1] : ""));
    EXPECT_EQ(c.kind, k.kind) << c.error;
    EXPECT_EQ(c.folder, k.folder);
    EXPECT_EQ(c.import_file, k.file);
    EXPECT_EQ(c.variant, k.variant);
  }
}

// --raw belongs to export, before or after it; anywhere else it is a slip.
TEST(CommandLineTest, RawIsForTheExportOnly) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"export", "--raw"},
                                             {"--raw", "export"},
                                             {"--dir=d", "export", "--raw"}}) {
    const Command c = parse_command_line(args);
    EXPECT_EQ(c.kind, CommandKind::kExport) << c.error;
    EXPECT_TRUE(c.raw);
  }
  EXPECT_FALSE(parse_command_line({"export"}).raw);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--raw"}, {"import", "x.txt", "--raw"}, {"find", "--raw", "x"}}) {
    const Command c = parse_command_line(args);
    EXPECT_EQ(c.kind, CommandKind::kUsageError);
    EXPECT_EQ(c.error, "--raw gilt nur f\u00fcr export.");
  }
}

// --database takes a connection string, in either form and before any
// command; an error never quotes it (it could hold a secret).
TEST(CommandLineTest, Database) {
  Command c = parse_command_line({"--database", "host=db1 dbname=blz"});
  EXPECT_EQ(c.kind, CommandKind::kDialog);
  EXPECT_EQ(c.database, "host=db1 dbname=blz");
  c = parse_command_line({"--database=postgresql://db1/blz", "export"});
  EXPECT_EQ(c.kind, CommandKind::kExport);
  EXPECT_EQ(c.database, "postgresql://db1/blz");
  c = parse_command_line({"--database", "dbname=x password=geheim", "frob"});
  EXPECT_EQ(c.kind, CommandKind::kUsageError);
  EXPECT_EQ(c.error.find("geheim"), std::string::npos);
  EXPECT_EQ(parse_command_line({}).database, "");
}

}  // namespace
}  // namespace blz::app
