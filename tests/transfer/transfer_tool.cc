// A small stand-in for `blzwahl import` and `blzwahl export`, for trying
// the transfer by hand: transfer_tool import FOLDER FILE | export FOLDER
#include <cstring>
#include <iostream>

#include "directory/export_csv.h"
#include "directory/import_run.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "import") == 0) {
    return blz::directory::run_import(argv[2], argv[3], std::cout, std::cerr);
  }
  if (argc == 3 && std::strcmp(argv[1], "export") == 0) {
    return blz::directory::run_export(argv[2], std::cout);
  }
  std::cerr << "Aufruf: transfer_tool import ORDNER DATEI | export ORDNER\n";
  return 2;
}
