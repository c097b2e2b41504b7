// Whole runs as a user starts them: the program in a directory holding a control file
// and structure files. Each case lists what the directory holds before, and what the
// run must print, return and leave behind, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <regex>

#include "conversion/grid_file.h"
#include "conversion/run_driver.h"
#include "record_io/host/fault_plan.h"
#include "record_io/host/platform.h"
#include "test_support.h"

using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

namespace {

// Every record the program prints or writes ends in CR LF, so each expected line is built by
// appending "\r\n" to it, including lines whose input used bare LF.
std::string crlf(const std::string& record) { return record + "\r\n"; }
// Pads with spaces to exactly width columns; the text passed must be no longer than width, since
// the difference is unsigned.
std::string pad(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

// i2 is the count already right-justified in two columns as the program prints it, e.g. " 1", " 0"
// or "-3".
std::string count_line(const std::string& i2) { return crlf("Number of data files: " + i2); }
// Each name is echoed padded to 100 columns, so the line has the same length whatever the name's
// length; i2 is the index in two columns.
std::string echo_line(const std::string& i2, const std::string& name) { return crlf("file #" + i2 + " : " + pad(name, 100)); }
// Two empty records, then the structure file's path (prefix joined to name plus ".xsf") padded to
// 256 columns.
std::string open_lines(const std::string& file) { return "\r\n\r\n" + crlf("open  " + pad(file, 256)); }
// i4 is the atom count in four columns, e.g. "   1" or "  11"; in_file is the path of the atoms
// file about to be written, shown after the fixed second line.
std::string atoms_header(const std::string& i4, const std::string& in_file) {
  return crlf(" nb of atoms :" + i4) + crlf(" Write TopoSieve like atoms' input file") + crlf("          " + in_file);
}
// i3 is the atomic number in three columns, e.g. " 26" or " -3"; these two records come before the
// console line of each atom whose number has no element, as in the case of unknown elements.
std::string warning_lines(const std::string& i3) {
  return crlf(" Atom with " + i3 + "electrons is unknown. Modify subroutineroutine") +
         crlf(" Please modify subroutine \"label_atom\" in \"rhogridmapper\" !!!");
}
// Each notice is preceded by two empty records, like the open lines.
const std::string read_notice = "\r\n\r\n" + crlf(" Read rho, be patient ...");
const std::string write_notice = "\r\n\r\n" + crlf("write rho");
const std::string job_done = crlf(" job done");

using test_support::report;
// report(banner, message, statement) builds the whole stderr text of a run that ends on an error;
// eof_report and illegal_report take the unit number: 20 for the control file and 10 for the
// structure file, as the cases pass them.
const std::string& eof_banner = test_support::runtime_banner;
using test_support::eof_report;
const auto illegal_report = test_support::illegal_number_report;

// Bytes of a grid file from its values.
std::string le32(std::int32_t v) {
  // The int's four bytes are copied in host order, so 3 becomes 03 00 00 00 on a little-endian
  // host.
  std::string b(4, '\0');
  std::memcpy(b.data(), &v, 4);
  return b;
}
std::string record(const std::string& payload) {
  // The framing of one sequential unformatted record: the payload's byte count before and after
  // it; three counts give 12 payload bytes and a 20-byte record.
  return le32(static_cast<std::int32_t>(payload.size())) + payload + le32(static_cast<std::int32_t>(payload.size()));
}
// Raw 8-byte doubles in host order, concatenated with no separator.
std::string doubles(std::initializer_list<double> values) {
  std::string b;
  for (double v : values) {
    char bytes[8];
    std::memcpy(bytes, &v, 8);
    b.append(bytes, 8);
  }
  return b;
}

// A structure file: the atoms block, then a grid block whose header uses the spelling
// the keyword scan passes over.
std::string structure(const std::string& atoms, const std::string& grid_header, const std::string& values) {
  // atoms goes straight after the PRIMCOORD line, so it must begin with its own count line such as
  // " 1 1"; grid_header is the counts line, the origin and three spanning vectors, and values
  // follow with no separator.
  return "CRYSTAL\nPRIMVEC\n 5.43 0 0\n 0 5.43 0\n 0 0 5.43\nPRIMCOORD\n" + atoms +
         "BEGIN_BLOCK_DATAGRID3D\n comment\n DATAGRID_3D_DENSITY\n" + grid_header + values +
         " END_DATAGRID_3D\nEND_BLOCK_DATAGRID3D\n";
}
// Four points in each direction over a cube of edge 5.43 from the origin; the last point repeats
// the first, so the grid file holds 3 x 3 x 3 values.
const std::string cubic_header = " 4 4 4\n 0.0 0.0 0.0\n 5.43 0.0 0.0\n 0.0 5.43 0.0\n 0.0 0.0 5.43\n";
// count copies of value, per_line to a line: the first on a line has one leading space, the others
// two, and a newline follows each full line and the last value; a count of 8 with 6 per line gives
// a line of six and a line of two, a count of 0 gives "".
std::string values_of(int count, const std::string& value, int per_line = 6) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i % per_line == 0 ? " " : "  ") + value + ((i + 1) % per_line == 0 || i + 1 == count ? "\n" : "");
  return text;
}
// The count line " 1 1" and one atom of atomic number 14 at (1, 2, 3) angstrom.
const std::string si_atom = " 1 1\n14 1.0 2.0 3.0\n";
// The coordinates 1, 2, 3 become 1.88973, 3.77945, 5.66918: each divided by 0.529177, the same
// factor that turns the edge 5.43 into 10.2612.
const std::string si_atom_record =
    crlf("!ATOM   NAME='Si1'  R=      1.88973     3.77945     5.66918   RMIN=1.20  MOL=1   !END");
// The console echo of the same atom: its index, its label and the converted coordinates.
const std::string si_atom_console = crlf(" 1   Si1 :     1.88973     3.77945     5.66918");

// The cubic cell of edge 5.43 angstrom with 4 points a direction and every value 0.5:
// steps of 3.420405583751599 bohr, voxel 40.01592129719465, cell 1080.4298750242556,
// 27 distinct values summing to 13.5.
const std::string cubic_console = crlf(" Cell Volume :  1080.42988") + read_notice + crlf(" Sum rho     :   540.21494") +
                                  crlf(" Nb mesh :    3   3   3") + crlf(" Origin  :     0.0000    0.0000    0.0000") +
                                  crlf(" del1    =     3.4204    0.0000    0.0000") +
                                  crlf(" del2    =     0.0000    3.4204    0.0000") +
                                  crlf(" del3    =     0.0000    0.0000    3.4204") +
                                  crlf("a= 10.2612   b= 10.2612   c= 10.2612") + write_notice;
// The grid file of the cubic case: record 1 holds the distinct counts 3, 3, 3 (20 bytes), records
// 2 to 5 the origin and the three steps (32 bytes each), 148 bytes in all, and record 6 the 27
// values; 148 is the offset of record 6 in every test below.
std::string cubic_grid_file() {
  // 10.2612 bohr over 3 intervals; the exact double must match the program's bytes, so it is
  // written out in full.
  const double s = 3.420405583751599;
  std::string values;
  for (int i = 0; i < 27; ++i) values += doubles({0.5});
  return record(le32(3) + le32(3) + le32(3)) + record(doubles({0, 0, 0})) + record(doubles({s, 0, 0})) +
         record(doubles({0, s, 0})) + record(doubles({0, 0, s})) + record(values);
}
// An atoms file: the name record, the fixed record "   1.00000000000000", the atom records and the
// closing " !EOB" record.
std::string atoms_file(const std::string& name, const std::string& records) {
  return crlf(name) + crlf("   1.00000000000000") + records + crlf(" !EOB");
}

// A run's directory before, its exit status, stdout and stderr, and the files that must hold
// exactly the given bytes after; files not listed in after are not checked.
struct run_case {
  std::string name;
  std::map<std::string, std::string> before;      // files in the directory
  int status;
  std::string out, err;
  std::map<std::string, std::string> after;       // files that must hold exactly these bytes
  // Extra environment entries such as "TABSIZE=0" for the run.
  std::vector<std::string> environment = {};
};

std::vector<run_case> cases() {
  // 64 values for the 4 x 4 x 4 grid of cubic_header.
  const std::string cubic = structure(si_atom, cubic_header, values_of(64, "0.5"));
  std::vector<run_case> c;
  // The control file's first record is the prefix (empty here), the second the count, then one
  // name per data set; the name "si" gives si.xsf as input and si.in and si.data as outputs.
  c.push_back({"worked example",
               {{"rhogridmapper.in", "\n   1\nsi\n"}, {"si.xsf", cubic}},
               0,
               count_line(" 1") + echo_line(" 1", "si") + open_lines("si.xsf") + atoms_header("   1", "si.in") +
                   si_atom_console + cubic_console + job_done,
               "",
               {{"si.in", atoms_file("si", si_atom_record)}, {"si.data", cubic_grid_file()}}});
  // The prefix is joined to each name with nothing added between; CR before LF is dropped from
  // every record, and the 5000-byte files left there must be replaced entirely, not overwritten in
  // part.
  c.push_back({"CR LF records, a prefix directory, outputs replacing longer files",
               {{"rhogridmapper.in", "run1/\r\n 1\r\nsi\r\n"},
                {"run1/si.xsf", std::regex_replace(cubic, std::regex("\n"), "\r\n")},
                {"run1/si.in", std::string(5000, 'x')},
                {"run1/si.data", std::string(5000, 'x')}},
               0,
               count_line(" 1") + echo_line(" 1", "si") + open_lines("run1/si.xsf") +
                   atoms_header("   1", "run1/si.in") + si_atom_console + cubic_console + job_done,
               "",
               {{"run1/si.in", atoms_file("si", si_atom_record)}, {"run1/si.data", cubic_grid_file()}}});
  // Status 255 and an end-of-file report on unit 20; opening the absent control file leaves an
  // empty one behind.
  c.push_back({"missing control file", {}, 255, "", eof_report(20), {{"rhogridmapper.in", ""}}});
  // A blank count record reads as 0: the count is printed and the run ends with no data set
  // opened.
  c.push_back({"count of zero and a blank count line",
               {{"rhogridmapper.in", "\n\n"}}, 0, count_line(" 0") + job_done, "", {}});
  // A negative count converts nothing, and the name "si" after it is never echoed.
  c.push_back({"negative count", {{"rhogridmapper.in", "x\n  -3\nsi\n"}}, 0, count_line("-3") + job_done, "", {}});
  // Only "a" is echoed before the end-of-file report: "b", with no line end, is not taken as a
  // name record.
  c.push_back({"too few name lines",
               {{"rhogridmapper.in", "\n   3\na\nb"}},
               255,
               count_line(" 3") + echo_line(" 1", "a"),
               eof_report(20),
               {}});
  // "2.0" is no integer: the run stops with an illegal-number report on unit 20 before it prints
  // even the count line.
  c.push_back({"count that is not a number",
               {{"rhogridmapper.in", "\n 2.0\na\n"}}, 255, "", illegal_report(20), {}});
  // Opening the absent structure file creates it empty, and reading it ends on unit 10.
  c.push_back({"missing structure file",
               {{"rhogridmapper.in", "\n   1\nnothing\n"}},
               255,
               count_line(" 1") + echo_line(" 1", "nothing") + open_lines("nothing.xsf"),
               eof_report(10),
               {{"nothing.xsf", ""}}});
  // Neither "# PRIMCOORD" nor lowercase "primcoord" stops the keyword scan, so it runs to the end
  // of the file.
  c.push_back({"no PRIMCOORD",
               {{"rhogridmapper.in", "\n   1\nm\n"}, {"m.xsf", "ATOMS\n 14 0 0 0\n# PRIMCOORD\nprimcoord\n"}},
               255,
               count_line(" 1") + echo_line(" 1", "m") + open_lines("m.xsf"),
               eof_report(10),
               {}});
  // Words after PRIMCOORD on its line are passed over: the count comes from the next record; the
  // atoms file is complete before the scan for the grid fails, and no grid file is expected.
  c.push_back({"no DATAGRID_3D: the atoms file is complete",
               {{"rhogridmapper.in", "\n   1\nsi\n"}, {"si.xsf", "PRIMCOORD 2 1\n" + si_atom + "BEGIN_BLOCK_DATAGRID3D\n"}},
               255,
               count_line(" 1") + echo_line(" 1", "si") + open_lines("si.xsf") + atoms_header("   1", "si.in") +
                   si_atom_console,
               eof_report(10),
               {{"si.in", atoms_file("si", si_atom_record)}}});
  // The scan stops at BEGIN_BLOCK_DATAGRID_3D, so " my_grid" is read as the counts record and
  // fails as an illegal number on unit 10; structure() spells its block header
  // BEGIN_BLOCK_DATAGRID3D for this reason.
  c.push_back({"block header BEGIN_BLOCK_DATAGRID_3D followed by a comment",
               {{"rhogridmapper.in", "\n   1\nsi\n"},
                {"si.xsf", "PRIMCOORD\n" + si_atom + "BEGIN_BLOCK_DATAGRID_3D\n my_grid\n DATAGRID_3D_A\n" +
                               cubic_header + values_of(64, "0.5")}},
               255,
               count_line(" 1") + echo_line(" 1", "si") + open_lines("si.xsf") + atoms_header("   1", "si.in") +
                   si_atom_console,
               illegal_report(10),
               {{"si.in", atoms_file("si", si_atom_record)}}});
  // The cell volume comes from the header alone and is printed before the values are read; 63 of
  // 64 values ends in end of file with no grid file written.
  c.push_back({"too few density values",
               {{"rhogridmapper.in", "\n   1\nsi\n"}, {"si.xsf", "PRIMCOORD\n" + si_atom + "DATAGRID_3D\n" + cubic_header + values_of(63, "0.5")}},
               255,
               count_line(" 1") + echo_line(" 1", "si") + open_lines("si.xsf") + atoms_header("   1", "si.in") +
                   si_atom_console + crlf(" Cell Volume :  1080.42988") + read_notice,
               eof_report(10),
               {{"si.in", atoms_file("si", si_atom_record)}}});
  // Atomic numbers 26 and -3 get the two warning records and are labelled C with RMIN 0.50; each
  // label is the symbol, "_" and the atom's index, so from 10 on it is one character wider and its
  // console line loses a space; -0.000001 prints as 0.00000.
  c.push_back({"unknown elements, labels past 9",
               {{"rhogridmapper.in", "\n   1\nfe\n"},
                {"fe.xsf", structure(" 11\n26 0 0 0\n-3 0 0 0\n"
                                         "1 0 0 0\n1 0 0 0\n1 0 0 0\n1 0 0 0\n1 0 0 0\n1 0 0 0\n1 0 0 0\n8 0 0 -0.000001\n39 0 0 0\n",
                                     cubic_header, values_of(64, "0.5"))}},
               0,
               count_line(" 1") + echo_line(" 1", "fe") + open_lines("fe.xsf") + atoms_header("  11", "fe.in") +
                   warning_lines(" 26") + crlf(" 1   C_1 :     0.00000     0.00000     0.00000") +
                   warning_lines(" -3") + crlf(" 2   C_2 :     0.00000     0.00000     0.00000") +
                   crlf(" 3   H_3 :     0.00000     0.00000     0.00000") +
                   crlf(" 4   H_4 :     0.00000     0.00000     0.00000") +
                   crlf(" 5   H_5 :     0.00000     0.00000     0.00000") +
                   crlf(" 6   H_6 :     0.00000     0.00000     0.00000") +
                   crlf(" 7   H_7 :     0.00000     0.00000     0.00000") +
                   crlf(" 8   H_8 :     0.00000     0.00000     0.00000") +
                   crlf(" 9   H_9 :     0.00000     0.00000     0.00000") +
                   crlf("10  O_10 :     0.00000     0.00000     0.00000") +
                   crlf("11  Y_11 :     0.00000     0.00000     0.00000") + cubic_console + job_done,
               "",
               {{"fe.in",
                 atoms_file("fe",
                            crlf("!ATOM   NAME='C_1'  R=      0.00000     0.00000     0.00000   RMIN=0.50  MOL=1   !END") +
                                crlf("!ATOM   NAME='C_2'  R=      0.00000     0.00000     0.00000   RMIN=0.50  MOL=1   !END") +
                                crlf("!ATOM   NAME='H_3'  R=      0.00000     0.00000     0.00000   RMIN=0.45  MOL=1   !END") +
                                crlf("!ATOM   NAME='H_4'  R=      0.00000     0.00000     0.00000   RMIN=0.45  MOL=1   !END") +
                                crlf("!ATOM   NAME='H_5'  R=      0.00000     0.00000     0.00000   RMIN=0.45  MOL=1   !END") +
                                crlf("!ATOM   NAME='H_6'  R=      0.00000     0.00000     0.00000   RMIN=0.45  MOL=1   !END") +
                                crlf("!ATOM   NAME='H_7'  R=      0.00000     0.00000     0.00000   RMIN=0.45  MOL=1   !END") +
                                crlf("!ATOM   NAME='H_8'  R=      0.00000     0.00000     0.00000   RMIN=0.45  MOL=1   !END") +
                                crlf("!ATOM   NAME='H_9'  R=      0.00000     0.00000     0.00000   RMIN=0.45  MOL=1   !END") +
                                crlf("!ATOM   NAME='O_10'  R=      0.00000     0.00000     0.00000   RMIN=0.80  MOL=1   !END") +
                                crlf("!ATOM   NAME='Y_11'  R=      0.00000     0.00000     0.00000   RMIN=1.20  MOL=1   !END"))}}});
  // Swapping the first two vectors makes the cell left-handed: the volume and the sum of rho come
  // out negative with the same magnitudes, and del1 and del2 swap.
  c.push_back({"left-handed cell",
               {{"rhogridmapper.in", "\n   1\nsi\n"},
                {"si.xsf", structure(si_atom, " 4 4 4\n 0 0 0\n 0.0 5.43 0.0\n 5.43 0.0 0.0\n 0.0 0.0 5.43\n", values_of(64, "0.5"))}},
               0,
               count_line(" 1") + echo_line(" 1", "si") + open_lines("si.xsf") + atoms_header("   1", "si.in") +
                   si_atom_console + crlf(" Cell Volume : -1080.42988") + read_notice + crlf(" Sum rho     :  -540.21494") +
                   crlf(" Nb mesh :    3   3   3") + crlf(" Origin  :     0.0000    0.0000    0.0000") +
                   crlf(" del1    =     0.0000    3.4204    0.0000") + crlf(" del2    =     3.4204    0.0000    0.0000") +
                   crlf(" del3    =     0.0000    0.0000    3.4204") + crlf("a= 10.2612   b= 10.2612   c= 10.2612") +
                   write_notice + job_done,
               "",
               {}});
  // Every name is echoed before any structure file is opened; the first data set's outputs stay,
  // and bad.in keeps the two records written before " Si" failed as a number.
  c.push_back({"several data sets, the last one failing",
               {{"rhogridmapper.in", "\n   2\nsi\nbad\n"}, {"si.xsf", cubic}, {"bad.xsf", "PRIMCOORD\n 1\n Si 0 0 0\n"}},
               255,
               count_line(" 2") + echo_line(" 1", "si") + echo_line(" 2", "bad") + open_lines("si.xsf") +
                   atoms_header("   1", "si.in") + si_atom_console + cubic_console + open_lines("bad.xsf") +
                   atoms_header("   1", "bad.in"),
               illegal_report(10),
               {{"si.in", atoms_file("si", si_atom_record)}, {"si.data", cubic_grid_file()},
                {"bad.in", crlf("bad") + crlf("   1.00000000000000")}}});
  // "./" and "rhogridmapper" give "./rhogridmapper.in", the control file itself: the run stops
  // after printing the atom count and before the atoms file is opened, and the control file keeps
  // its bytes.
  c.push_back({"an output that would replace the control file",
               {{"rhogridmapper.in", "./\n   1\nrhogridmapper\n"}, {"rhogridmapper.xsf", cubic}},
               255,
               count_line(" 1") + echo_line(" 1", "rhogridmapper") + open_lines("./rhogridmapper.xsf") +
                   crlf(" nb of atoms :   1"),
               report(eof_banner, "Output file would replace the control file", "OPEN(UNIT=11"),
               {{"rhogridmapper.in", "./\n   1\nrhogridmapper\n"}}});
  // A grid whose record 6 could never be framed ends the run as soon as its counts are
  // read: no array is taken, no value read, no grid file opened.
  const std::string too_long = report(eof_banner, "Record too long for its 32-bit length field", "WRITE(UNIT=11");
  // 99999 distinct points a direction times 8 bytes cannot be framed; the values are "", so
  // nothing past the header is read.
  c.push_back({"a grid too large to hold",
               {{"rhogridmapper.in", "\n   1\nsi\n"},
                {"si.xsf", structure(si_atom, " 100000 100000 100000\n 0 0 0\n 1 0 0\n 0 1 0\n 0 0 1\n", "")}},
               255,
               count_line(" 1") + echo_line(" 1", "si") + open_lines("si.xsf") + atoms_header("   1", "si.in") + si_atom_console,
               too_long,
               {{"si.in", atoms_file("si", si_atom_record)}}});
  // (2^31 - 2)^3 overflows 64 bits, yet the run gives the same report as for a grid merely too
  // long.
  c.push_back({"counts whose product does not fit 64 bits",
               {{"rhogridmapper.in", "\n   1\nsi\n"},
                {"si.xsf", structure(si_atom, " 2147483647 2147483647 2147483647\n 0 0 0\n 1 0 0\n 0 1 0\n 0 0 1\n", "")}},
               255,
               count_line(" 1") + echo_line(" 1", "si") + open_lines("si.xsf") + atoms_header("   1", "si.in") + si_atom_console,
               too_long,
               {}});
  // " x" would fail as an illegal number if it were read; the report comes first, then the note
  // that big.data left by an earlier run was removed after big.in was rewritten.
  c.push_back({"a grid too long to frame after a converted data set, its values never read",
               {{"rhogridmapper.in", "\n   2\nsi\nbig\n"},
                {"si.xsf", cubic},
                {"big.xsf", structure(si_atom, " 1101 1101 1101\n 0 0 0\n 1 0 0\n 0 1 0\n 0 0 1\n", " x\n")},
                {"big.data", "earlier grid file"}},
               255,
               count_line(" 2") + echo_line(" 1", "si") + echo_line(" 2", "big") + open_lines("si.xsf") +
                   atoms_header("   1", "si.in") + si_atom_console + cubic_console + open_lines("big.xsf") +
                   atoms_header("   1", "big.in") + si_atom_console,
               // The earlier grid file would not match the new atoms file: it goes.
               too_long + "  big.data of an earlier run was removed: it would not match the new big.in\n",
               {{"si.in", atoms_file("si", si_atom_record)}, {"si.data", cubic_grid_file()},
                {"big.in", atoms_file("big", si_atom_record)}}});
  // 268435456 x 1 x 1 distinct points of 8 bytes is 2^31 bytes, one more than the largest positive
  // 32-bit length; the header ends after its counts, which shows the run stops before reading the
  // origin.
  c.push_back({"the smallest count too long to frame: 2^28 distinct points of 8 bytes",
               {{"rhogridmapper.in", "\n   1\nsi\n"},
                {"si.xsf", structure(si_atom, " 268435457 2 2\n", "")}},
               255,
               count_line(" 1") + echo_line(" 1", "si") + open_lines("si.xsf") + atoms_header("   1", "si.in") + si_atom_console,
               too_long,
               {}});
  // With no TABSIZE set, a leading tab becomes eight spaces, and the padded name is used in every
  // path.
  c.push_back({"a tab in a name line with the default width and with TABSIZE=0",
               {{"rhogridmapper.in", "\n   1\n\tsi\n"}, {"si.xsf", cubic}},
               0,
               count_line(" 1") + echo_line(" 1", "        si") + open_lines("        si.xsf") +
                   atoms_header("   1", "        si.in") + si_atom_console + cubic_console + job_done,
               "",
               {{"si.in", atoms_file("        si", si_atom_record)}, {"si.data", cubic_grid_file()}}});
  // With TABSIZE=0 the tab stays in the name; no such structure file exists, so opening it creates
  // it empty and reading ends on unit 10.
  c.push_back({"TABSIZE=0 keeps the tab in the name",
               {{"rhogridmapper.in", "\n   1\n\tsi\n"}},
               255,
               count_line(" 1") + echo_line(" 1", "\tsi") + open_lines("\tsi.xsf"),
               eof_report(10),
               {{"\tsi.xsf", ""}},
               {"TABSIZE=0"}});
  // The CR is dropped from the prefix record "x\t" while the tab before it stays; the echo shows
  // the name alone, the open line prefix and name.
  c.push_back({"TABSIZE=0 keeps the tab in a CR LF prefix line",
               {{"rhogridmapper.in", "x\t\r\n   1\r\nsi\r\n"}},
               255,
               count_line(" 1") + echo_line(" 1", "si") + open_lines("x\tsi.xsf"),
               eof_report(10),
               {{"x\tsi.xsf", ""}},
               {"TABSIZE=0"}});
  return c;
}

}  // namespace

// Each case with the program's windows and with windows of a few bytes, whose edges
// fall inside records, values and the grid record: the same bytes.
TEST(WholeRun, Cases) {
  // The default windows and two sets of tiny ones, passed to the run in place of the program's own
  // sizes; every case must give the same bytes with each.
  const std::pair<const char*, record_io::window_sizes> window_choices[] = {
      {"default windows", {}}, {"1-byte windows", {1, 1, 1}}, {"small windows", {7, 5, 3}}};
  for (const auto& [windows_name, windows] : window_choices) {
    // cases() is called again for each window choice, and every case runs in a fresh temporary
    // directory.
    for (const run_case& c : cases()) {
      const std::string name = c.name + ", " + windows_name;
      temp_dir dir;
      for (const auto& [file, bytes] : c.before) {
        // Parent directories are made first for names such as "run1/si.xsf".
        std::filesystem::create_directories(std::filesystem::path(dir.file(file)).parent_path());
        write_file(dir.file(file), bytes);
      }
      auto r = test_support::run_conversion(dir.path().string(), c.environment, windows);
      EXPECT_EQ(r.exit_code, c.status) << name;
      EXPECT_EQ(r.out, c.out) << name;
      EXPECT_EQ(r.err, c.err) << name;
      for (const auto& [file, bytes] : c.after) {
        // A listed file must exist and hold exactly its bytes; on a mismatch the bytes actually
        // found are printed.
        EXPECT_TRUE(std::filesystem::exists(dir.file(file))) << name << ": " << file;
        EXPECT_TRUE(read_file(dir.file(file)) == bytes) << name << ": " << file << " differs:\n" << read_file(dir.file(file));
      }
    }
  }
}

// A count of 1 divides by zero: the run goes on, the non-finite values are printed,
// record 6 is empty. Counts of 0 and less give empty records and negative intervals.
TEST(WholeRun, DegenerateCounts) {
  // m1, m2, m3 are the distinct counts the grid file must hold, one less than each given count.
  struct row {
    std::string counts;
    std::int32_t m1, m2, m3;
    std::string values;
    std::string mesh_line;
  } rows[] = {
      {" 1 4 4", 0, 3, 3, values_of(16, "0.5"), " Nb mesh :    0   3   3"},
      {" 0 4 4", -1, 3, 3, " 1.0\n", " Nb mesh :   -1   3   3"},
      {" -2 -2 4", -3, -3, 3, " 1.0\n", " Nb mesh :   -3  -3   3"},
  };
  for (const row& r : rows) {
    temp_dir dir;
    write_file(dir.file("rhogridmapper.in"), "\n   1\nsi\n");
    write_file(dir.file("si.xsf"), structure(si_atom, r.counts + "\n 0 0 0\n 5.43 0 0\n 0 5.43 0\n 0 0 5.43\n", r.values));
    auto result = test_support::run_conversion(dir.path().string());
    // Each of these runs ends with status 0.
    EXPECT_EQ(result.exit_code, 0) << r.counts << result.err;
    EXPECT_NE(result.out.find(crlf(r.mesh_line)), std::string::npos) << r.counts << result.out;
    std::string grid = read_file(dir.file("si.data"));
    EXPECT_EQ(grid.substr(0, 20), record(le32(r.m1) + le32(r.m2) + le32(r.m3))) << r.counts;
    // 148 bytes of records 1 to 5 and the 8 bytes of an empty record 6.
    EXPECT_EQ(grid.size(), 156u) << r.counts;  // record 6 empty: its two length fields
    EXPECT_EQ(grid.substr(148), record("")) << r.counts;
  }
  // A count of 1: 0 x infinity in the volume.
  temp_dir dir;
  write_file(dir.file("rhogridmapper.in"), "\n   1\nsi\n");
  write_file(dir.file("si.xsf"), structure(si_atom, " 1 4 4\n 0 0 0\n 5.43 0 0\n 0 5.43 0\n 0 0 5.43\n", values_of(16, "0.5")));
  // The same grid of count 1 again, its stdout checked for the non-finite values.
  auto result = test_support::run_conversion(dir.path().string());
  EXPECT_NE(result.out.find(crlf(" Cell Volume :        -NaN")), std::string::npos) << result.out;
  // The first step divides 5.43 by 0 distinct points, giving INF, and its zero components become
  // 0/0, printed as -NaN.
  EXPECT_NE(result.out.find(crlf(" del1    =        INF      -NaN      -NaN")), std::string::npos) << result.out;
}

// The grid file read back by a Fortran program with sequential unformatted READs: a
// grid of 4 x 3 x 5 points whose value at (i, j, k) is i + 10 j + 100 k, so that any
// mix-up of the record order shows.
TEST(WholeRun, GridFileReadByAFortranConsumer) {
#ifndef RGM_GRID_READER
  // RGM_GRID_READER names a built Fortran reader; without it there is nothing to read the file
  // with.
  GTEST_SKIP() << "no Fortran compiler";
#else
  std::string values;
  // The values are given with the first index fastest, four to a line: (1, 1, 1) is 111 and (4, 3,
  // 5) is 534.
  for (int k = 1; k <= 5; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 4; ++i) values += " " + std::to_string(i + 10 * j + 100 * k) + (i == 4 ? "\n" : "");
  temp_dir dir;
  write_file(dir.file("rhogridmapper.in"), "\n   1\ng\n");
  // The origin and spanning vectors are chosen unequal and not axis-aligned, so a swapped record
  // or component changes the numbers.
  write_file(dir.file("g.xsf"), structure(si_atom, " 4 3 5\n 1.0 -2.0 0.5\n 3.0 0.0 0.0\n 0.0 2.0 0.0\n 0.0 1.0 4.0\n", values));
  auto run = test_support::run_conversion(dir.path().string());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The reader runs in a child process; _exit(122) is reached only when execl fails.
  auto read = test_support::run_in_child([&] {
    ::execl(RGM_GRID_READER, RGM_GRID_READER, dir.file("g.data").c_str(), static_cast<char*>(nullptr));
    ::_exit(122);
  });
  ASSERT_EQ(read.exit_code, 0) << read.err;
  std::istringstream in(read.out);
  int m1, m2, m3;
  in >> m1 >> m2 >> m3;
  // The distinct counts: 4, 3, 5 each less one.
  EXPECT_EQ(m1, 3);
  EXPECT_EQ(m2, 2);
  EXPECT_EQ(m3, 4);
  // The float constant widened to double: the expected values are computed with the same rounded
  // divisor and compared exactly.
  const double b = static_cast<double>(0.529177f);
  // The origin divided by b, then each vector divided by b and by its own distinct count: 3/b/3,
  // 2/b/2, and (0, 1, 4)/b/4.
  std::vector<double> expected = {1.0 / b, -2.0 / b, 0.5 / b, 3.0 / b / 3, 0.0, 0.0, 0.0, 2.0 / b / 2, 0.0,
                                  0.0, 1.0 / b / 4, 4.0 / b / 4};
  for (double e : expected) {
    std::string field;
    in >> field;
    EXPECT_EQ(std::strtod(field.c_str(), nullptr), e) << field;
  }
  // The reader prints the values with the first index fastest; the last point in each direction is
  // absent, so 3 x 2 x 4 = 24 values follow, e.g. (3, 2, 4) is 423.
  for (int k = 1; k <= 4; ++k)
    for (int j = 1; j <= 2; ++j)
      for (int i = 1; i <= 3; ++i) {
        std::string field;
        in >> field;
        EXPECT_EQ(std::strtod(field.c_str(), nullptr), i + 10 * j + 100 * k) << i << j << k;
      }
#endif
}

// Record 6 gathered in bands of planes by one or several workers: the same bytes, in
// the order the rule gives, for a grid of several bands with a short last one.
TEST(WholeRun, GridRecordIsTheSameForAnyNumberOfWorkers) {
  const int n1 = 21, n2 = 5, n3 = 7;  // 20 distinct planes: bands of 8, 8 and 4
  std::string values;
  // The input gives the first index fastest, five values to a line.
  for (int k = 0; k < n3; ++k)
    for (int j = 0; j < n2; ++j)
      for (int i = 0; i < n1; ++i) values += " " + std::to_string(i + 100 * j + 10000 * k) + (i % 5 == 4 ? "\n" : "");
  // A final newline after the last value line.
  values += "\n";
  std::string payload;
  // Record 6 holds the third index fastest, the reverse of the input: the first doubles are 0,
  // 10000, ..., 50000 for k from 0 to 5; 20 x 4 x 6 points make 3840 bytes.
  for (int i = 0; i < n1 - 1; ++i)
    for (int j = 0; j < n2 - 1; ++j)
      for (int k = 0; k < n3 - 1; ++k) payload += doubles({static_cast<double>(i + 100 * j + 10000 * k)});
  // The worker count comes from the environment; 1, 2 and 3 must give one and the same record.
  for (const char* threads : {"RHOGRIDMAPPER_THREADS=1", "RHOGRIDMAPPER_THREADS=2", "RHOGRIDMAPPER_THREADS=3"}) {
    temp_dir dir;
    write_file(dir.file("rhogridmapper.in"), "\n   1\ng\n");
    write_file(dir.file("g.xsf"), structure(si_atom, " 21 5 7\n 0 0 0\n 1 0 0\n 0 1 0\n 0 0 1\n", values));
    auto run = test_support::run_conversion(dir.path().string(), {threads});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string grid = read_file(dir.file("g.data"));
    // Records 1 to 5, then the payload framed by its two 4-byte lengths.
    ASSERT_EQ(grid.size(), 148 + payload.size() + 8) << threads;
    EXPECT_TRUE(grid.substr(148) == record(payload)) << threads;
  }
}

// A grid large enough to be read in chunks on several cores, with the rare forms of
// list-directed input scattered through it (repeat counts, null values, a comma, CR LF
// and stray CR, a TAB): every worker count gives the bytes of the one-worker run, and
// the same values written on a single line of about 5 MB, longer than the input
// window, read the same.
TEST(WholeRun, GridReadIsTheSameForAnyNumberOfWorkers) {
  // 81 points a direction: 80^3 values in record 6.
  const int n = 81;
  std::string lines, one_line;
  // A fixed seed, so every run of the test builds the same input.
  std::mt19937 rng(11);
  // Repeat counts, nulls, a bare comma, a trailing comma, a tab, a stray CR and a D exponent.
  const char* rare[] = {"3*0.25", "2*", ",", "1.5,", "\t7.0", "1.0\r", "4*1D-2"};
  int written = 0;
  std::string line;
  while (written < n * n * n) {
    std::string v;
    // About one value in 500 is one of the rare forms.
    if (rng() % 500 == 0) {
      v = rare[rng() % std::size(rare)];
      // The tally counts the values a token stands for by its first character: 3, 2 and 4 are
      // repeat counts, a bare comma adds none, the rest one each.
      written += v[0] == '3' ? 3 : v[0] == '2' ? 2 : v[0] == '4' ? 4 : v[0] == ',' ? 0 : 1;
    } else {
      // Plain values such as "12345E-5", between 0 and 0.99999.
      v = std::to_string(rng() % 100000) + "E-5";
      ++written;
    }
    line += " " + v;
    one_line += " " + v;
    // About one token in six ends a line, and one such line end in four is CR LF.
    if (rng() % 6 == 0) {
      lines += line + (rng() % 4 == 0 ? "\r\n" : "\n");
      line.clear();
    }
  }
  const std::string surplus = values_of(100, "9.0");  // the count above may run short by a null or two
  // The last partial line is closed before the surplus values.
  lines += line + "\n" + surplus;
  one_line += "\n" + surplus;
  std::string reference_out, reference_grid;
  // Both layouts share the same tokens; the first run, line by line with one worker, becomes the
  // reference for the five runs after it.
  for (const std::string* values : {&lines, &one_line}) {
    for (const char* threads : {"RHOGRIDMAPPER_THREADS=1", "RHOGRIDMAPPER_THREADS=2", "RHOGRIDMAPPER_THREADS=5"}) {
      const std::string layout = std::string(values == &lines ? "lines, " : "one line, ") + threads;
      temp_dir dir;
      write_file(dir.file("rhogridmapper.in"), "\n   1\ng\n");
      write_file(dir.file("g.xsf"), structure(si_atom, " 81 81 81\n 0 0 0\n 5 0 0\n 0 5 0\n 0 0 5\n", *values));
      auto run = test_support::run_conversion(dir.path().string(), {threads});
      ASSERT_EQ(run.exit_code, 0) << layout << run.err;
      if (reference_out.empty()) {
        reference_out = run.out;
        reference_grid = read_file(dir.file("g.data"));
        // 148 bytes of records 1 to 5 plus record 6 framed: 8 + 8 x 80^3.
        EXPECT_EQ(reference_grid.size(), 156u + 8u * 80 * 80 * 80);
        continue;
      }
      EXPECT_EQ(run.out, reference_out) << layout;
      // Every later run must match the reference in stdout and in every grid byte.
      EXPECT_TRUE(read_file(dir.file("g.data")) == reference_grid) << layout;
    }
  }
}

// A full disk while the grid record is written: the run ends with the host's report for
// the WRITE on unit 11, and the grid file holds exactly records 1 to 5.
TEST(WholeRun, FullDiskDuringTheGridRecord) {
  temp_dir dir;
  write_file(dir.file("rhogridmapper.in"), "\n   1\nsi\n");
  write_file(dir.file("si.xsf"), structure(si_atom, cubic_header, values_of(64, "0.5")));
  // A longer grid file from before, which the run must cut to its new contents.
  write_file(dir.file("si.data"), std::string(100000, 'o'));
  const std::string atoms = atoms_file("si", si_atom_record);
  // The limit is the atoms file's size plus the 148 bytes of records 1 to 5 plus 100, so it is
  // reached inside record 6.
  record_io::platform::faults().disk_full_after_bytes = static_cast<std::int64_t>(atoms.size() + 148 + 100);
  auto r = test_support::run_conversion(dir.path().string());
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, report("System Error:", "There is not enough space on the disk.", "WRITE(UNIT=11"));
  // "write rho" and its CR LF are 11 bytes: the notice is printed before the failing write.
  EXPECT_EQ(r.out.substr(r.out.size() - 11), crlf("write rho"));
  EXPECT_TRUE(read_file(dir.file("si.in")) == atoms);
  // None of the 100000 older bytes and no part of record 6 is left.
  EXPECT_TRUE(read_file(dir.file("si.data")) == cubic_grid_file().substr(0, 148));
}

// A grid whose record 6 would exceed what a 32-bit length field frames (1290^3
// distinct points): records 1 to 5 are written, the summary printed, and the run ends
// before any byte of record 6. The values themselves are never touched.
TEST(WholeRun, GridRecordTooLongForItsLengthField) {
  temp_dir dir;
  // write_grid_file is called directly here, without a structure file, so no values are ever
  // given.
  auto r = test_support::run_guarded(
      [&] {
        const std::string prefix = dir.path().string() + "/";
        conversion::density_grid grid;
        for (int d = 0; d < 3; ++d) {
          // 1290^3 is 2146689000 distinct points, under 2^31, but at 8 bytes each about 17.2e9
          // bytes, far over what the length field frames.
          grid.counts[d] = 1291;
          grid.extents[d] = 1291;
        }
        // Default settings; the prefix ends with "/", so the file is made inside the temporary
        // directory.
        const conversion::program_settings settings;
        conversion::write_grid_file({prefix, "huge", &settings}, grid);
      });
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, report(eof_banner, "Record too long for its 32-bit length field", "WRITE(UNIT=11"));
  // Each count fills its four columns, so the three run together.
  EXPECT_NE(r.out.find(crlf(" Nb mesh : 129012901290")), std::string::npos) << r.out;
  // Only records 1 to 5.
  EXPECT_EQ(read_file(dir.file("huge.data")).size(), 148u);
}

// Values the grid does not give (a null value ",,", a repeat of nulls "3*", and every
// value after a slash) are 0.0: the grid file carries the bytes of the same grid with
// the zeros written out, also in a data set after one whose values were all 7.5, for
// one worker and for several, for a small grid and for one of fresh pages.
TEST(WholeRun, ValuesNotGivenAreZero) {
  // Value i of the grid: given, or not given (-1).
  const auto given = [](int i) { return (i >= 10 && i <= 12) || i == 14 || i > 40 ? -1.0 : 1.5 + i; };
  // with_nulls gives the values through nulls, repeat counts and a slash; with_zeros gives every
  // point with its zeros written out.
  std::string with_nulls, with_zeros;
  for (int i = 0; i <= 40; ++i) {
    // " 3*" stands for three nulls: points 10, 11 and 12.
    if (i == 10) with_nulls += " 3*";
    // Point 13 is 14.5, ",," leaves point 14 empty and 16.5 is point 15, so the next line skips 13
    // and 15.
    if (i == 13) with_nulls += " 14.5,,16.5";
    if (given(i) >= 0 && i != 13 && i != 15) with_nulls += " " + std::to_string(given(i));
    if (i % 8 == 7) with_nulls += "\n";
  }
  // The slash ends the input: every point after 40 is not given.
  with_nulls += " /\n";
  // 4 points a direction gives 64 values, 81 gives 531441.
  for (int n : {4, 81}) {
    const std::string header =
        " " + std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n) + "\n 0 0 0\n 1 0 0\n 0 1 0\n 0 0 1\n";
    with_zeros.clear();
    // Each point is written as given or as 0.0, eight to a line.
    for (int i = 0; i < n * n * n; ++i) {
      with_zeros += given(i) >= 0 ? " " + std::to_string(given(i)) : " 0.0";
      if (i % 8 == 7) with_zeros += "\n";
    }
    with_zeros += "\n";
    for (const char* threads : {"RHOGRIDMAPPER_THREADS=1", "RHOGRIDMAPPER_THREADS=3"}) {
      const std::string label = std::to_string(n) + " points a direction, " + threads;
      temp_dir dir;
      // The data set full, with every value 7.5, is converted first, so no 7.5 from it may show in
      // sparse's zeros.
      write_file(dir.file("rhogridmapper.in"), "\n   2\nfull\nsparse\n");
      write_file(dir.file("full.xsf"), structure(si_atom, header, values_of(n * n * n, "7.5", 8)));
      write_file(dir.file("sparse.xsf"), structure(si_atom, header, with_nulls));
      auto run = test_support::run_conversion(dir.path().string(), {threads});
      ASSERT_EQ(run.exit_code, 0) << label << run.err;
      // The reference converts the explicit zeros alone in its own directory.
      temp_dir reference;
      write_file(reference.file("rhogridmapper.in"), "\n   1\nsparse\n");
      write_file(reference.file("sparse.xsf"), structure(si_atom, header, with_zeros));
      auto reference_run = test_support::run_conversion(reference.path().string(), {threads});
      ASSERT_EQ(reference_run.exit_code, 0) << label << reference_run.err;
      EXPECT_TRUE(read_file(dir.file("sparse.data")) == read_file(reference.file("sparse.data"))) << label;
      // rfind takes the last summary, which is sparse's in the two-set run, and compares it with
      // everything after it.
      EXPECT_EQ(run.out.substr(run.out.rfind(" Sum rho")), reference_run.out.substr(reference_run.out.rfind(" Sum rho")))
          << label;
    }
  }
}

// An output that is the structure file, however it is reached (a symbolic or a hard
// link, a name cut short by a NUL byte), is refused before it is opened: the structure
// file keeps every byte, the run ends with status 255 and the report for the OPEN.
TEST(WholeRun, AnOutputThatIsTheStructureFileIsRefused) {
  namespace fs = std::filesystem;
  const std::string cubic = structure(si_atom, cubic_header, values_of(64, "0.5"));
  // When the atoms file is refused, stdout stops at the atom count.
  const std::string through_atoms = count_line(" 1") + echo_line(" 1", "si") + open_lines("si.xsf") +
                                    crlf(" nb of atoms :   1");
  // When the grid file is refused, the values have already been read and summed: stdout stops
  // before " Nb mesh".
  const std::string through_grid = count_line(" 1") + echo_line(" 1", "si") + open_lines("si.xsf") +
                                   atoms_header("   1", "si.in") + si_atom_console +
                                   cubic_console.substr(0, cubic_console.find(" Nb mesh"));
  const std::string replace_report =
      report(eof_banner, "Output file would replace the structure file", "OPEN(UNIT=11");
  // Seven characters: "si.xsf" and a NUL.
  const std::string nul_name = std::string("si.xsf\0", 7);
  struct row {
    std::string name;
    std::string control;
    std::function<void(const temp_dir&)> link;
    std::string out, err;
    // An empty string means si.in must be absent or still the link made before the run.
    std::string atoms_file;  // "" when there must be no si.in
  } rows[] = {
      {"atoms file a symbolic link to it", "\n   1\nsi\n",
       [](const temp_dir& d) { fs::create_symlink("si.xsf", d.file("si.in")); }, through_atoms, replace_report, ""},
      {"atoms file a hard link to it", "\n   1\nsi\n",
       [](const temp_dir& d) { fs::create_hard_link(d.file("si.xsf"), d.file("si.in")); }, through_atoms,
       replace_report, ""},
      {"grid file a symbolic link to it", "\n   1\nsi\n",
       [](const temp_dir& d) { fs::create_symlink(d.file("si.xsf"), d.file("si.data")); }, through_grid,
       replace_report, atoms_file("si", si_atom_record)},
      {"grid file a hard link to it", "\n   1\nsi\n",
       [](const temp_dir& d) { fs::create_hard_link(d.file("si.xsf"), d.file("si.data")); }, through_grid,
       replace_report, atoms_file("si", si_atom_record)},
      {"a NUL in the name line", "\n   1\n" + nul_name + "\n", [](const temp_dir&) {},
       count_line(" 1") + echo_line(" 1", nul_name), report(eof_banner, "Bad file specification", "OPEN(UNIT=10"), ""},
      {"a NUL in the prefix line", std::string("si.xsf\0/", 8) + "\n   1\nx\n", [](const temp_dir&) {},
       count_line(" 1") + echo_line(" 1", "x"), report(eof_banner, "Bad file specification", "OPEN(UNIT=10"), ""},
  };
  // Each row gets a fresh directory, the same control file for the links, and the structure file
  // before its link is made.
  for (const row& r : rows) {
    temp_dir dir;
    write_file(dir.file("rhogridmapper.in"), r.control);
    write_file(dir.file("si.xsf"), cubic);
    // The symbolic links to "si.xsf" are relative and resolve inside the directory.
    r.link(dir);
    auto run = test_support::run_conversion(dir.path().string());
    EXPECT_EQ(run.exit_code, 255) << r.name;
    EXPECT_EQ(run.out, r.out) << r.name;
    EXPECT_EQ(run.err, r.err) << r.name;
    EXPECT_TRUE(read_file(dir.file("si.xsf")) == cubic) << r.name;
    if (r.atoms_file.empty()) {
      // si.in may still exist as the link itself, the same file as si.xsf, but holds no atoms
      // written through it.
      EXPECT_TRUE(!fs::exists(dir.file("si.in")) || fs::equivalent(dir.file("si.in"), dir.file("si.xsf"))) << r.name;
    } else {
      EXPECT_EQ(read_file(dir.file("si.in")), r.atoms_file) << r.name;
    }
  }
}

// An output that is any other file the run reads or has written (the element file,
// another data set's structure file, an output written before under another name) is
// refused the same way, by identity: the file keeps every byte. A data set named twice
// is converted twice: its outputs are rewritten under the names they had.
TEST(WholeRun, AnOutputThatIsAnyFileOfTheRunIsRefused) {
  namespace fs = std::filesystem;
  const std::string cubic = structure(si_atom, cubic_header, values_of(64, "0.5"));
  // The element file named by RHOGRIDMAPPER_ELEMENTS in every run, which makes it one of the files
  // the run reads.
  const std::string elements = "26 Fe 1.20\n";
  const std::string atoms = atoms_file("si", si_atom_record);
  // The bytes of an earlier si.in, which the run replaces before refusing the grid file.
  const std::string before = "bytes of an earlier run\r\n";
  // Each refusal is reported for the OPEN on unit 11, naming the kind of file the output would
  // replace.
  auto refused = [](const std::string& what) {
    return report(eof_banner, "Output file would replace " + what, "OPEN(UNIT=11");
  };
  struct row {
    std::string name;
    std::string control;
    std::function<void(const temp_dir&)> link;
    std::string err;
    std::map<std::string, std::string> kept;  // files and the bytes they must hold after
  } rows[] = {
      {"grid file a symbolic link to the atoms file", "\n   1\nsi\n",
       [](const temp_dir& d) { fs::create_symlink("si.in", d.file("si.data")); }, refused("the atoms file"),
       {{"si.in", atoms}}},
      {"grid file a hard link to the atoms file", "\n   1\nsi\n",
       [&](const temp_dir& d) {
         // si.in and si.data are the same file: the run writes si.in, then refuses si.data by
         // identity.
         write_file(d.file("si.in"), before);
         fs::create_hard_link(d.file("si.in"), d.file("si.data"));
       },
       refused("the atoms file"), {{"si.in", atoms}}},
      {"atoms file a link to a later data set's structure file", "\n   2\nsi\nb\n",
       [](const temp_dir& d) { fs::create_symlink("b.xsf", d.file("si.in")); },
       refused("the structure file of another data set"), {{"b.xsf", cubic}}},
      {"atoms file a hard link to an earlier data set's structure file", "\n   2\nsi\nb\n",
       [](const temp_dir& d) { fs::create_hard_link(d.file("si.xsf"), d.file("b.in")); },
       refused("the structure file of another data set"),
       {{"si.xsf", cubic}, {"si.in", atoms}, {"si.data", cubic_grid_file()}}},
      {"atoms file a link to the element file", "\n   1\nsi\n",
       [](const temp_dir& d) { fs::create_symlink("my.elements", d.file("si.in")); }, refused("the element file"),
       {{"my.elements", elements}}},
      {"grid file a link to another data set's atoms file", "\n   2\nsi\nb\n",
       [](const temp_dir& d) { fs::create_symlink("si.in", d.file("b.data")); },
       refused("an output file of another data set"), {{"si.in", atoms}, {"si.data", cubic_grid_file()}}},
      {"a data set named twice", "\n   2\nsi\nsi\n", [](const temp_dir&) {}, "",
       {{"si.in", atoms}, {"si.data", cubic_grid_file()}}},
  };
  for (const row& r : rows) {
    temp_dir dir;
    write_file(dir.file("rhogridmapper.in"), r.control);
    // Both structure files exist in every row, even where the control file names only one data
    // set.
    for (const char* name : {"si.xsf", "b.xsf"}) write_file(dir.file(name), cubic);
    write_file(dir.file("my.elements"), elements);
    r.link(dir);
    // run_program, given the element file in its environment.
    auto run = test_support::run_program(dir.path().string(), {"RHOGRIDMAPPER_ELEMENTS=my.elements"});
    // Status 0 for the rows with no report, 255 for all others.
    EXPECT_EQ(run.exit_code, r.err.empty() ? 0 : 255) << r.name;
    EXPECT_EQ(run.err, r.err) << r.name;
    // Only the files listed are checked.
    for (const auto& [file, bytes] : r.kept) EXPECT_TRUE(read_file(dir.file(file)) == bytes) << r.name << ": " << file;
  }
}

// No stale pair: a data set that fails after its atoms file was rewritten and before its
// grid file was opened removes the grid file an earlier run left, and says so after the
// report; one the run made itself when it took the grid file (there was none) goes
// without a word. A grid file held by another run (which refuses the run before its
// grid is read), or a failure before the atoms file was complete, leaves it.
TEST(WholeRun, AFailureAfterTheAtomsFileRemovesAnEarlierGridFile) {
  // What si.data holds before the run in the rows with an earlier grid file.
  const std::string earlier = "grid file of an earlier run";
  // The note that follows the report on stderr when an earlier grid file is removed.
  const std::string removed = "  si.data of an earlier run was removed: it would not match the new si.in\n";
  struct row {
    std::string name;
    std::string structure;
    // held: another handle opens si.data and holds it exclusively during the run.
    bool earlier_grid, held;
    std::string err;
    // Whether si.data must still exist after the run, holding the earlier bytes.
    bool grid_left;
  } rows[] = {
      {"grid values cut short", structure(si_atom, cubic_header, values_of(60, "0.5")), true, false,
       illegal_report(10) + removed, false},
      {"a grid too large to frame", structure(si_atom, " 100000 100000 100000\n 0 0 0\n 1 0 0\n 0 1 0\n 0 0 1\n", ""),
       true, false, report(eof_banner, "Record too long for its 32-bit length field", "WRITE(UNIT=11") + removed,
       false},
      {"no earlier grid file", structure(si_atom, cubic_header, values_of(60, "0.5")), false, false, illegal_report(10),
       false},
      {"the grid file held by another run", structure(si_atom, cubic_header, values_of(60, "0.5")), true, true,
       report(test_support::system_banner, "The process cannot access the file because it is being used by another process.",
              "WRITE(UNIT=11"),
       true},
      {"a failure in the atoms block", "PRIMCOORD\n 2 1\n14 0 0 0\n", true, false, eof_report(10), true},
  };
  // Each row converts si alone in a fresh directory.
  for (const row& r : rows) {
    temp_dir dir;
    write_file(dir.file("rhogridmapper.in"), "\n   1\nsi\n");
    write_file(dir.file("si.xsf"), r.structure);
    if (r.earlier_grid) write_file(dir.file("si.data"), earlier);
    record_io::platform::open_result other{};
    if (r.held) {
      // The other handle is taken before the run starts and closed only after it has ended.
      other = record_io::platform::open_read_write(dir.file("si.data").c_str(), true);
      ASSERT_EQ(record_io::platform::hold_exclusive(other.handle), 0) << r.name;
    }
    auto run = test_support::run_program(dir.path().string());
    // The close status is not checked; the handle is released before the files are inspected.
    if (r.held) (void)record_io::platform::close_file(other.handle);
    EXPECT_EQ(run.exit_code, 255) << r.name;
    EXPECT_EQ(run.err, r.err) << r.name;
    // si.data must exist exactly in the rows that leave it.
    EXPECT_EQ(std::filesystem::exists(dir.file("si.data")), r.grid_left) << r.name;
    if (r.grid_left) {
      // What is left must be the earlier run's bytes, not a grid file this run began.
      EXPECT_EQ(read_file(dir.file("si.data")), earlier) << r.name;
    }
  }
}
