// The program's entry: no arguments for the run, the control file does the rest;
// --help and --version answer (command_line.h).
#include "conversion/command_line.h"

int main(int argc, char** argv) {
  return conversion::run_command_line({argv, argc > 0 ? static_cast<std::size_t>(argc) : 0u});
}
