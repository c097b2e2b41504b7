// The run: reads "rhogridmapper.in" in the working directory and converts each data
// set it names, one after the other:
//   <prefix><name>.xsf  ->  <prefix><name>.in    atoms file (atoms_step.h)
//                           <prefix><name>.data  grid file (grid_file.h)
// with a summary of every data set on the console.
//
// Control file (unit 20):
//   line 1        path prefix, its first 100 characters ("run1/")
//   line 2        number of data sets, columns 1-4 ("   2"); 0 or less: none
//   line 3 ...    one base name per data set, its first 100 characters
// Console: "Number of data files:  2", "file # 1 : <name, 100 characters>" a name, the
// data sets, " job done". Any failure ends the run with a report on standard error and
// exit status 255 (the guard, run_end.h); the data sets before it stay complete.
// A missing control file is created empty, as every open does, and its first READ fails
// ("Attempt to read past end of file"). On a terminal, or with RHOGRIDMAPPER_NOTES=always
// (record_io/failure_context.h), the line of context after the report ("  rhogridmapper.in
// did not exist and was created empty", or for an empty one, as such a run leaves it,
// "  in rhogridmapper.in: the file is empty") is followed by one more:
//   "  no control file here; to convert files directly: rhogridmapper convert FILE..."
#pragma once

#include "conversion/data_set.h"
#include "conversion/structure_file.h"
#include "record_io/run_settings.h"

namespace conversion {

// One data set: structure file, atoms step, density step, grid file.
void convert_data_set(const data_set& set);
// The same on a structure file already connected.
void convert_structure_file(const data_set& set, structure_file& structure);

// The whole run, settings read first -> its exit status: 0, or 255 after a failure
// report. `windows`: the sizes of the units' windows (run_settings.h); the program
// keeps the defaults, a caller running many small runs in one process may give small
// ones. Every byte written is the same for any sizes (the notes after a failure on a
// pipe aside). `stop_signals`: whether the run takes the signals that ask the process
// to stop (run_settings.h); false for a caller that handles them itself.
int run_converter(const record_io::window_sizes& windows = {}, bool stop_signals = true);

}  // namespace conversion
