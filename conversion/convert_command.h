// rhogridmapper convert [options] FILE...
//
// Each file, in the order given, becomes <stem>.in and <stem>.data in the working
// directory (or --output-dir DIR, or with --beside the file's own directory:
// run1/CHGCAR -> run1/CHGCAR.in), the stem being its name without its directory,
// without a ".gz", ".xz", ".zst" or ".bz2" ending, and then without a ".xsf", ".cube" or
// ".cub" ending:
//   rhogridmapper convert run/si.xsf h2o.cube CHGCAR CHGCAR_2.gz a.cube.xz
//     -> si.*, h2o.*, CHGCAR.*, CHGCAR_2.*, a.*
// A file compressed with gzip (also several members, as bgzip writes), xz, zstd or
// bzip2 is told by its first bytes, never by its name, and read as its text,
// decompressed on a core of its own while the values are converted
// (record_io/units.h, decompress_unit). Damaged or cut-short compressed data ends the
// run as any failed READ does: "? <file>: compressed data damaged" (or "cut short"),
// exit status 255; the grid file is written only after the whole stream has passed
// its checks, so it never holds values of damaged data.
// Its format is told by its content (input_format.h): a cube (cube_file.h), a VASP
// file (vasp_file.h), or an XSF file, read in the extended reading (structure_file.h).
// Refused before anything is written (the console has its open line): a tar archive,
// plain or compressed ("? si.tar.gz: a tar archive: extract the density file first",
// no statement line, no line of context), a POSCAR, CONTCAR or XSF file with no grid
// ("? POSCAR: a structure with no grid", READ on unit 10, with its line of context),
// anything else ("? Not an XSF, cube or VASP file", the same).
// The console has the lines of a data set of the batch run for each file, then
// " job done"; the environment settings are those of the batch run (program_settings.h).
//
// Options (convert_options.h): --value ID|#K, --repeated-planes auto|keep|drop,
// --elements Si,O, --block N, --values per-volume|as-is, --output-dir DIR; each also as
// --option=VALUE. --keep-going and --beside (no value). "--" ends the options. --help prints the
// command's usage (status 0; an answer that cannot be written is reported, status
// 255: console_answer.h).
//
// Refused before anything is written, with two lines on standard error and status 255
// ("? rhogridmapper: ..." and the usage line): an unknown option or a bad value for
// one, --beside with --output-dir, no file, a path without a file name ("run/"), two
// files whose outputs are the same (one stem in one directory, by name or identity; of
// files in two directories, without --beside, the refusal names --beside), an output
// that is one of the inputs (the same file, by identity), an output name longer than
// 256 characters.
// Then, once the environment settings are read and before any file is opened, the
// output directories: --output-dir DIR is made with its parents when missing, and every
// directory an output goes to must take new files; else the run ends with the report,
// no statement line, and the line naming the part of the path refused and why:
//   "? Output directory cannot be made: out/x"     "  out: Not a directory"
//   "? Output directory cannot be written: run1"   "  run1: Permission denied"
// (With --beside a missing directory is left to its file's turn: the file is missing.)
// A failure while a file is converted ends the run as in the batch (the report, exit
// status 255), followed always by a line naming the place in the file for a READ, or
// the file and the host's reason for an open, write or close the host refused
// ("  run1: is a directory, not a file", failure_context.h); the
// outputs of the files before are complete, those of the file under way hold their
// complete records, and a grid file of an earlier run is removed when the new atoms
// file was written (atoms_step.h). When its turn comes, an output that is by identity
// the element file or an output written before under another name is refused as in the
// batch (run_files.h); a FIFO output is opened for writing. File names, titles and the
// arguments a refusal quotes are shown with their control bytes escaped
// (terminal_text.h).
// With --keep-going a failure while a file is converted is reported the same way, its
// outputs are left the same way, and the next file is converted; " job done" is
// printed only when every file was converted. After a failure the run ends with one
// more line on standard error, naming the files that failed as they were given, and
// status 255:
//   "? rhogridmapper: 1 of 3 files not converted: run/bad.cube"
// Memory refused, a stop signal and a refused console write end the run at once, as
// without the option (run_end.h: run_part_guarded).
#pragma once

#include <span>

namespace conversion {

// `arguments` are those after "convert" -> the exit status: 0 when every file was
// converted (or for --help), 255 after a refusal or a failure.
int run_convert_command(std::span<const char* const> arguments);

}  // namespace conversion
