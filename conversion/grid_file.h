// The grid-file step: the grid becomes <prefix><name>.data (unit 11), six sequential
// unformatted records, each framed by its 32-bit little-endian byte count:
//
//   record 1   N1-1, N2-1, N3-1                  three int32 (N1, N2, N3 for a
//                                                molecule's box, density_grid.h)
//   record 2   origin                            three float64, bohr
//   record 3-5 del1, del2, del3                  three float64 each
//   record 6   density(i,j,k) of the distinct points, i = 1..N1-1 slowest,
//              then j, k = 1..N3-1 fastest       float64 each (of every point, up to
//                                                N1, N2, N3, for a molecule's box or a
//                                                grid read whole, density_grid.h)
// Example: counts 2 2 3 with values v(i,j,k) -> record 1 = 0C000000 01000000 01000000
// 02000000 0C000000, record 6 = 10000000 v(1,1,1) v(1,1,2) 10000000.
// Console: " Nb mesh :", the origin, del1-3, the lengths a, b, c, the grid's summary
// note when it has one (density_grid.h; never in the batch run), then "write rho".
// A grid whose array lies in the grid file's pages (density_in_grid_file) is written by
// completing that file and renaming it over the name, when the name is a plain file of
// this user (record_io/unit_file_replacement.h); the bytes are the same either way.
// The file is the one hold_grid_file holds on unit 11 when it could, else opened here.
// Fails when the file would replace the control file or the structure file (OPEN on
// unit 11, data_set.h), when record 6 exceeds 2147483647 bytes ("Record too long for
// its 32-bit length field", WRITE on unit 11, records 1-5 written; the density step
// refuses such a grid before it is read), or when a write is refused.
//
// hold_grid_file(set), once the data set's atoms file is written and before anything of
// its grid is read: the grid file is connected on unit 11 and held for this run alone
// (record_io/units.h: hold_unit_file) until write_grid_file closes it, whatever the
// grid's size, so that a second run on the data set meanwhile is refused at the same
// point: 32 "The process cannot access the file because it is being used by another
// process." for WRITE on unit 11, with its atoms file written and the grid file left
// as the first run has it. A missing name is created empty; a failure of the run
// before write_grid_file removes it again, without a note. Left to write_grid_file,
// which then opens and holds the file as ever: a name that open_output_file would
// refuse, a link that leads nowhere, a FIFO, a device, a file that may not be written,
// an open the host refuses.
#pragma once

#include <cstdint>

#include "conversion/data_set.h"
#include "conversion/density_grid.h"

namespace conversion {

void hold_grid_file(const data_set& set);
void write_grid_file(const data_set& set, density_grid& grid);

// The array for `values` points of a grid whose kept points will lie as record 6 reads
// (third index fastest, first M1 x M2 x M3 values; density_grid.h): where the host
// allows, the pages of the grid file itself, made unnamed beside <prefix><name>.data
// with record 6's payload at byte 152 (density_array::in_file), so that the grid-file
// step only completes and names it; else memory of its own, as allocate_density's.
// The file is as long as the larger of the array and the grid file's records. A grid
// under 4 MiB of values (fewer than 524288 points: 80 x 80 x 80 points take memory of
// their own, 81 x 81 x 81 the file), a name that holds a NUL byte or leads to anything
// but a plain file of this user (a symbolic link, a second link, a FIFO, a device)
// take memory of their own.
// Fails as density_array does.
density_array density_in_grid_file(const data_set& set, const density_grid& grid, std::size_t values);

// Returns when record 6 of a grid of these counts can be framed; when it would exceed
// 2147483647 bytes (8 bytes a distinct point: 646 x 646 x 646 points, or counts of
// 268435457 2 2) the run can never succeed and ends at once with "Record too long for
// its 32-bit length field" for WRITE on unit 11. Called as soon as the counts are
// read, before the array is taken or a value read. 645 x 645 x 645 points pass; with
// every plane kept (a molecule's box) the counts themselves are the points.
void refuse_grid_too_long_to_frame(const std::int32_t counts[3], bool every_plane = false);
// The same for a grid of these numbers of written points (any that overflow: refused).
void refuse_points_too_many_to_frame(const std::uint64_t points[3]);

}  // namespace conversion
