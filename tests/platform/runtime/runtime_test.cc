// The run environment: programs by name, shared objects, the exit routine,
// the console.
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace blz::runtime {
namespace {

// Runs only when "test.close-downs" has no object yet. TESTPROG_close_down attaches under the same
// name with a factory of its own, so whichever side comes first makes the zero counter and the
// other finds it; the name must stay the same on both sides.
void* new_counter() { return new int(0); }
int close_downs() {
  return *static_cast<int*>(
      attach_shared_object("test.close-downs", new_counter));
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("BLZ_PROGRAM_PATH", BLZ_TEST_PROGS, 1); }
  // Cancels before the path goes, so that the next test finds TESTPROG unloaded and its call count
  // back at the start.
  void TearDown() override {
    cancel_program("TESTPROG");
    unsetenv("BLZ_PROGRAM_PATH");
  }
  // `out` needs room for two bytes: the program writes its call count as a digit and then the 'x'
  // from `in`.
  CallResult call(char* out) {
    char in[1] = {'x'};
    return call_program("TESTPROG", {out, in});
  }
};

TEST_F(ProgramTest, LoadedProgramKeepsItsFieldsUntilCancelled) {
  char out[2];
  CallResult r = call(out);
  ASSERT_TRUE(r.loaded);
  EXPECT_EQ(r.result, 41);
  EXPECT_EQ(std::string(out, 2), "1x");
  EXPECT_EQ(call(out).result, 42);
  EXPECT_TRUE(program_in_process("TESTPROG"));
  // The symbol comes back untyped, so the cast must match the signature of TESTPROG_calls. Its
  // count of 2 shows that both calls and this lookup reached the same loaded copy.
  auto counted =
      reinterpret_cast<int (*)()>(find_symbol("TESTPROG", "TESTPROG_calls"));
  ASSERT_NE(counted, nullptr);
  EXPECT_EQ(counted(), 2);

  // The counter outlives the program and also grows when TearDown cancels it after other tests, so
  // only the difference is checked.
  const int before = close_downs();
  cancel_program("TESTPROG");
  EXPECT_EQ(close_downs(), before + 1);
  EXPECT_FALSE(program_in_process("TESTPROG"));
  EXPECT_EQ(call(out).result, 41);  // loaded afresh
  cancel_program("NOT-LOADED");     // nothing happens
}

TEST_F(ProgramTest, UnknownProgramIsNotLoaded) {
  EXPECT_FALSE(call_program("NOSUCH", {}).loaded);
  EXPECT_EQ(program_file("NOSUCH"), "");
  EXPECT_EQ(find_symbol("NOSUCH", "NOSUCH"), nullptr);
  EXPECT_EQ(find_symbol("TESTPROG", "no_such_symbol"), nullptr);
}

TEST_F(ProgramTest, NeverFromTheCurrentFolderNorARelativeFolder) {
  const auto here = std::filesystem::current_path();
  const std::filesystem::path progs = BLZ_TEST_PROGS;
  // From the parent folder the relative name really leads to TESTPROG.so, so an empty result means
  // the element was refused and not merely that no file was there.
  std::filesystem::current_path(progs.parent_path());
  const std::string relative = progs.filename().string();
  unsetenv("BLZ_PROGRAM_PATH");
  EXPECT_EQ(program_file("TESTPROG"), "");
  EXPECT_TRUE(passed_over_program_folders().empty());
  // Each relative element is passed over and named; the absolute ones are
  // searched in their order.
  setenv("BLZ_PROGRAM_PATH",
         ("/nonexistent::.:" + relative + ":./" + relative).c_str(), 1);
  EXPECT_EQ(program_file("TESTPROG"), "");
  EXPECT_EQ(program_folders(), std::vector<std::string>{"/nonexistent"});
  // The empty element between the two colons shows up in neither list.
  EXPECT_EQ(passed_over_program_folders(),
            (std::vector<std::string>{".", relative, "./" + relative}));
  setenv("BLZ_PROGRAM_PATH", (".:" + progs.string()).c_str(), 1);
  EXPECT_EQ(program_file("TESTPROG"), progs.string() + "/TESTPROG.so");
  // The current folder belongs to the whole process, so later tests would inherit the change.
  std::filesystem::current_path(here);
}

int registered_calls = 0;
// Starts as a non-null value, so that finding null later proves the call stored it.
void* seen_third = reinterpret_cast<void*>(1);
int registered(void* a, void* /*b*/, void* c) {
  ++registered_calls;
  seen_third = c;
  return *static_cast<int*>(a);
}
int registered_close_downs = 0;
void registered_close_down() { ++registered_close_downs; }

TEST_F(ProgramTest, RegisteredProgramComesFirst) {
  // The 3 is the number of parameters the entry takes; the call below gives one, and the other two
  // are filled with null.
  register_program(
      "TESTPROG",
      reinterpret_cast<ProgramEntry>(reinterpret_cast<void (*)()>(registered)),
      3, registered_close_down);
  int value = -7;
  CallResult r = call_program("TESTPROG", {&value});
  EXPECT_TRUE(r.loaded);
  EXPECT_EQ(r.result, -7);
  EXPECT_EQ(registered_calls, 1);
  EXPECT_EQ(seen_third, nullptr);  // parameters left out arrive as null
  EXPECT_FALSE(program_in_process("TESTPROG"));
  // Its symbols are not looked for in the shared object it stands in for.
  EXPECT_EQ(find_symbol("TESTPROG", "TESTPROG_calls"), nullptr);
  cancel_program("TESTPROG");
  EXPECT_EQ(registered_close_downs, 1);
  // With the registration gone, the name leads to the shared object again, whose first call gives
  // 40 + 1.
  unregister_program("TESTPROG");
  char out[2];
  EXPECT_EQ(call(out).result, 41);
}

TEST(ProgramPath, DefaultsToTheFolderOfTheRuntime) {
  unsetenv("BLZ_PROGRAM_PATH");
  const std::string folder = program_folder();
  EXPECT_TRUE(std::filesystem::exists(folder + "/libblzrt.so")) << folder;
  EXPECT_EQ(program_path(), folder);
  // "formghlp.dle" is a file name; "formdlg" gets ".so".
  EXPECT_EQ(program_file("formghlp.dle"), folder + "/formghlp.dle");
  if (std::filesystem::exists(folder + "/formdlg.so")) {
    EXPECT_EQ(program_file("formdlg"), folder + "/formdlg.so");
  }
}

int factory_runs = 0;
void* make_object() {
  ++factory_runs;
  return new int(5);
}

// Needs a process in which "test.flib" was never attached, since nothing here detaches it. The
// factory count is checked before "test.other" raises it to 2.
TEST(SharedObject, FirstAttachCreatesLaterOnesFind) {
  EXPECT_EQ(find_shared_object("test.flib"), nullptr);
  void* a = attach_shared_object("test.flib", make_object);
  void* b = attach_shared_object("test.flib", make_object);
  EXPECT_EQ(a, b);
  EXPECT_EQ(factory_runs, 1);
  EXPECT_EQ(find_shared_object("test.flib"), a);
  EXPECT_NE(attach_shared_object("test.other", make_object), a);
}

// Runs `body` in a child process whose exit routine writes one byte to a
// pipe; returns the wait status and what the routine wrote.
int exit_routine_fd = -1;
// Writes straight to the pipe, with no buffer that would be lost when a signal ends the process.
void write_mark() {
  if (write(exit_routine_fd, "x", 1) != 1) _exit(3);
}

std::pair<int, std::string> run_child(void (*body)()) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    exit_routine_fd = fds[1];
    body();
    // Reached only when the body returns; it keeps the child from going on with the parent's
    // tests.
    _exit(4);
  }
  // The parent's copy of the write end must be closed, or the read loop would never see the end of
  // the pipe.
  close(fds[1]);
  std::string marks;
  char c;
  while (read(fds[0], &c, 1) == 1) marks += c;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {status, marks};
}

TEST(ExitRoutine, RunsOnceAtExit) {
  auto [status, marks] = run_child([] {
    if (!install_exit_routine(write_mark)) _exit(5);
    if (install_exit_routine(write_mark)) _exit(6);  // the slot is taken
    // Unlike _exit, this runs the exit handling under test.
    std::exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(marks, "x");
}

TEST(ExitRoutine, RunsOnSigtermThenTheSignalEndsTheProcess) {
  auto [status, marks] = run_child([] {
    install_exit_routine(write_mark);
    // Should the signal not end the child, the body returns and status 4 fails the WIFSIGNALED
    // check.
    raise(SIGTERM);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(marks, "x");
}

TEST(ExitRoutine, RemovedRoutineDoesNotRun) {
  auto [status, marks] = run_child([] {
    install_exit_routine(write_mark);
    remove_exit_routine();
    if (installed_exit_routine() != nullptr) _exit(5);
    std::exit(0);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(marks, "");
}

TEST(Console, ReadsALineFromStandardInputWithoutATerminal) {
  auto [status, marks] = run_child([] {
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    int p[2];
    if (pipe(p) != 0) _exit(5);
    if (write(p[1], "ja\r\nrest", 8) != 8) _exit(5);
    // With no writer left, "rest" ends at the end of input without a line end, and the third read
    // gets an empty line.
    close(p[1]);
    dup2(p[0], STDIN_FILENO);
    std::string first = console_read_line();
    std::string second = console_read_line();
    std::string at_end = console_read_line();
    std::string seen = first + "|" + second + "|" + at_end;
    // No exit routine is installed here; the pipe just carries the three lines back, joined by
    // bars.
    if (write(exit_routine_fd, seen.data(), seen.size()) < 0) _exit(5);
    _exit(0);
  });
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(marks, "ja|rest|");
}

}  // namespace
}  // namespace blz::runtime
