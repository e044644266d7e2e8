// The run environment: what all programs of one process share.
//
// libblzrt.so lives in the program folder and is loaded once per process,
// so every program of a run (the command, blzwahl.so, VGSTAR.so, formdlg.so,
// the help program, a C or COBOL caller) sees the same program table, the
// same shared file objects and the same exit-routine slot.
//
// Programs are called by name with their parameters by reference and give a
// 16-bit result. A program is either linked into the process and registered
// here, or a shared object on the program path:
//   "VGSTAR"       -> file "VGSTAR.so",    entry symbol "VGSTAR"
//   "formdlg"      -> file "formdlg.so",   entry symbol "formdlg"
//   "formghlp.dle" -> file "formghlp.dle", entry symbol "formghlp"
// A name with a dot is a file name; the symbol is the part before the dot.
// A loaded program stays loaded (its working fields keep their values) until
// cancel_program releases it.
#ifndef BLZ_PLATFORM_RUNTIME_RUNTIME_H_
#define BLZ_PLATFORM_RUNTIME_RUNTIME_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace blz::runtime {

inline constexpr int kMaxParams = 8;

// A program entry; it is called as int(void*, ... ) with as many pointer
// parameters as the caller passes (0..kMaxParams).
using ProgramEntry = int (*)();
using CloseDown = void (*)();

struct CallResult {
  bool loaded;          // false: the program could not be found or loaded
  std::int16_t result;  // the program's result (0 when not loaded)
};

// Makes a program linked into the process callable by name; it is found
// before any shared object of that name. `close_down` (may be null) is run
// by cancel_program.
void register_program(std::string_view name, ProgramEntry entry,
                      int param_count, CloseDown close_down = nullptr);
void unregister_program(std::string_view name);

// Calls the program `name` with `params` (at most kMaxParams; more counts as
// not loaded). Loads it from the program path on its first call.
CallResult call_program(std::string_view name,
                        std::initializer_list<void*> params);

// True when the program is registered or could be loaded (loads it).
bool load_program(std::string_view name);

// Releases a loaded program: runs "<symbol>_close_down" when it exports one,
// then unloads it, so that the next call loads it afresh with new working
// fields. Nothing happens for a program that is not loaded.
void cancel_program(std::string_view name);

// A symbol of the program `name`, loading it first when needed; null when
// the program or the symbol cannot be found, and for a registered program
// (it stands in for the shared object; call it by name).
void* find_symbol(std::string_view name, std::string_view symbol);

// True when the shared object of `name` is loaded in this process already
// (by this runtime or by anybody else, e.g. a C caller with dlopen). Loads
// nothing.
bool program_in_process(std::string_view name);

// The file that `name` would be loaded from ("" when there is none).
std::string program_file(std::string_view name);

// The program folder: the folder of libblzrt.so.
std::string program_folder();
// The installed data folder (<datadir>/blzwahl), found from the program
// folder along the path the installation put between the two.
std::string data_folder();
// The data file `name` (the mask library, a help library): for a name
// with a folder in it (a path the caller or a setting gives), that file;
// for a bare name the file of that name in the program folder, else the
// one in data_folder(). Never a file of the current folder by a bare name:
// someone else may have put it there. "" when there is none.
std::string find_data_file(std::string_view name);
// The places find_data_file tries, in that order (for messages).
std::vector<std::string> data_file_places(std::string_view name);
// The folders searched for programs: BLZ_PROGRAM_PATH (colon-separated),
// else program_folder() alone.
std::string program_path();
// The same as a list, in the order searched: its absolute folders only.
// An empty element names nothing; a relative one (".", "lib") would load
// programs from wherever the process happens to run and is passed over.
std::vector<std::string> program_folders();
// The elements of BLZ_PROGRAM_PATH that program_folders() passes over
// (relative ones), for a command to name them.
std::vector<std::string> passed_over_program_folders();

// One object per name for the whole process. The first attach creates it
// with `factory`; later ones (from any program) get the same object. Objects
// live until the process ends.
using Factory = void* (*)();
void* attach_shared_object(std::string_view name, Factory factory);
// The object if it exists, else null (creates nothing).
void* find_shared_object(std::string_view name);

// The exit-routine slot of the run: the routine runs once at the end of the
// process, at exit and on SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
// SIGABRT, SIGBUS, SIGFPE (then the signal takes its earlier action, by
// default ending the process). Installing succeeds only while the slot is
// free.
using ExitRoutine = void (*)();
bool install_exit_routine(ExitRoutine routine);
void remove_exit_routine();
ExitRoutine installed_exit_routine();

// The console: one line written to the terminal (/dev/tty, or stderr when
// there is none), one line read (/dev/tty, else stdin; end of input reads as
// an empty line). Bytes pass unchanged; no newline in `line`.
void console_write_line(std::string_view line);
std::string console_read_line();

// Replaces the console (tests); nulls put the terminal back.
using ConsoleWriter = void (*)(std::string_view line);
using ConsoleReader = std::string (*)();
void set_console(ConsoleWriter writer, ConsoleReader reader);

}  // namespace blz::runtime

#endif  // BLZ_PLATFORM_RUNTIME_RUNTIME_H_
