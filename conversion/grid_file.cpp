// The grid-file step: six unformatted records and the grid summary on the console.
#include "conversion/grid_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "conversion/phase_times.h"
#include "conversion/run_files.h"
#include "conversion/units_of_the_run.h"
#include "record_io/record_io.h"
#include "record_io/host/workers.h"

namespace conversion {

using namespace record_io;

namespace {

constexpr edit_format mesh_format{"(a,3i4)"};
constexpr edit_format vector_format{"(a,3f10.4)"};
constexpr edit_format lengths_format{"(a,f8.4,3x,a,f8.4,3x,a,f8.4)"};

static_assert(std::endian::native == std::endian::little, "the grid record is copied from memory as it is");

std::span<const double> components(const vec3& v) { return {&v.x, 3}; }

// Records 1 to 5 (three int32, four times three float64) and record 6's length field.
constexpr std::uint64_t record_six_payload_at =
    unformatted_record_bytes(12) + 4 * unformatted_record_bytes(24) + length_field_bytes;
static_assert(record_six_payload_at == 152);

// The fewest values of an array made in the grid file's pages: 4 MiB.
constexpr std::size_t in_file_values = (std::size_t{4} << 20) / sizeof(double);

// The written points in record order from an array that holds them so already (third
// index fastest, or the kept points only in record order): a band of whole first-index
// planes at a time, straight from the array when no point of a plane is left out, else
// gathered row by row.
class ordered_values {
 public:
  explicit ordered_values(const density_grid& grid) : density_(grid.density.data()) {
    for (int d = 0; d < 3; ++d) {
      m_[d] = kept_points(grid, d);
      n_[d] = grid.order == value_order::record ? m_[d] : grid.extents[d];
    }
    whole_planes_ = m_[1] == n_[1] && m_[2] == n_[2];
    const std::size_t plane = m_[1] * m_[2];
    band_planes_ = std::max<std::size_t>(1, plane == 0 ? 1 : band_budget / (plane * 8));
  }

  // The payload is the array's first payload_bytes() as they lie.
  bool straight_from_array() const { return whole_planes_; }
  ordered_values(const ordered_values&) = delete;
  ordered_values& operator=(const ordered_values&) = delete;
  ~ordered_values() { platform::release(band_); }

  std::uint64_t payload_bytes() const { return 8ull * m_[0] * m_[1] * m_[2]; }

  std::span<const char> next_piece() {
    const std::size_t planes = std::min(band_planes_, m_[0] - next_plane_);
    const std::size_t plane = m_[1] * m_[2];
    const double* first = density_ + next_plane_ * n_[1] * n_[2];
    if (!whole_planes_) {
      if (band_ == nullptr) {
        band_ = static_cast<double*>(platform::allocate(band_planes_ * plane * 8));
        if (band_ == nullptr) fail_run(code::buffer_allocation_failed);
      }
      for (std::size_t p = 0; p < planes; ++p) {
        for (std::size_t j = 0; j < m_[1]; ++j) {
          std::memcpy(band_ + p * plane + j * m_[2], first + (p * n_[1] + j) * n_[2], m_[2] * 8);
        }
      }
      first = band_;
    }
    next_plane_ += planes;
    return {reinterpret_cast<const char*>(first), planes * plane * 8};
  }

 private:
  static constexpr std::size_t band_budget = 16u << 20;

  const double* density_;
  std::size_t m_[3], n_[3];
  bool whole_planes_;
  std::size_t band_planes_;
  std::size_t next_plane_ = 0;
  double* band_ = nullptr;
};

// The distinct points in record order (third index fastest) from an array read whole
// (planes too large for record_order_slabs.h), handed over a band of first-index
// planes at a time. The array holds the first index fastest, so one cache
// line read gives up to eight planes; a band stays within a fixed memory budget, and a
// plane larger than the budget is handed over a band of its rows at a time. While one
// band is being written, the next is gathered on the other cores.
class transposed_values {
 public:
  transposed_values(const density_grid& grid, int workers)
      : density_(grid.density.data()), n1_(grid.extents[0]), n2_(grid.extents[1]), workers_(workers) {
    for (int d = 0; d < 3; ++d) m_[d] = kept_points(grid, d);
    plane_ = m_[1] * m_[2];
    const std::size_t fit = plane_ == 0 ? 1 : band_budget / (plane_ * 8);
    band_planes_ = std::clamp<std::size_t>(fit, 1, max_band_planes);
    band_rows_ = m_[1];
    // Rows of a plane: half the budget a band, as whole planes of 2 MiB and more take.
    if (fit == 0) band_rows_ = std::clamp<std::size_t>(band_budget / 2 / (m_[2] * 8), 1, m_[1]);
  }
  transposed_values(const transposed_values&) = delete;
  transposed_values& operator=(const transposed_values&) = delete;
  ~transposed_values() {
    ahead_.wait();
    for (band& b : bands_) platform::release(b.values);
  }

  std::uint64_t payload_bytes() const { return 8ull * m_[0] * plane_; }

  // The next band, gathered; the band after it starts being gathered meanwhile.
  std::span<const char> next_piece() {
    if (ahead_.running()) {
      ahead_.wait();
    } else {
      gather(bands_[current_], workers_);
    }
    band& ready = bands_[current_];
    next_row_ = ready.first_row + ready.rows;
    next_plane_ = ready.first_plane + (next_row_ == m_[1] ? ready.planes : 0);
    if (next_row_ == m_[1]) next_row_ = 0;
    current_ ^= 1;
    if (next_plane_ < m_[0]) gather_ahead(bands_[current_]);
    return {reinterpret_cast<const char*>(ready.values), ready.planes * ready.rows * m_[2] * 8};
  }

 private:
  static constexpr std::size_t band_budget = 16u << 20;
  static constexpr std::size_t max_band_planes = 8;
  static constexpr std::size_t tile = 16;

  // planes [first_plane, + planes) of rows [first_row, + rows): whole planes, or rows
  // of one plane.
  struct band {
    double* values = nullptr;
    std::size_t first_plane = 0, planes = 0, first_row = 0, rows = 0;
  };

  void gather_ahead(band& b) {
    const int workers = workers_;
    if (workers < 2) return;  // gathered when it is asked for
    if (b.values == nullptr) allocate(b);
    // No thread to be had: the band is gathered when it is asked for.
    (void)ahead_.start([this, &b, workers] { gather(b, workers - 1); });
  }

  void allocate(band& b) {
    b.values = static_cast<double*>(platform::allocate(band_planes_ * band_rows_ * m_[2] * 8));
    if (b.values == nullptr) fail_run(code::buffer_allocation_failed);
  }

  void gather(band& b, int workers) {
    if (b.values == nullptr) allocate(b);
    b.first_plane = next_plane_;
    b.planes = std::min(band_planes_, m_[0] - next_plane_);
    b.first_row = next_row_;
    b.rows = std::min(band_rows_, m_[1] - next_row_);
    workers = static_cast<int>(std::clamp<std::size_t>(b.rows, 1, static_cast<std::size_t>(workers)));
    run_workers(workers, [&](int w) {
      gather_rows(b, b.first_row + b.rows * w / workers, b.first_row + b.rows * (w + 1) / workers);
    });
  }

  // band[p][j - first_row][k] = density(first_plane + p, j, k) for j in [j_begin, j_end).
  void gather_rows(const band& b, std::size_t j_begin, std::size_t j_end) const {
    const std::size_t n12 = n1_ * n2_, m3 = m_[2], stride = b.rows * m3;
    for (std::size_t k0 = 0; k0 < m3; k0 += tile) {
      const std::size_t k1 = std::min(k0 + tile, m3);
      for (std::size_t j = j_begin; j < j_end; ++j) {
        const double* column = density_ + b.first_plane + n1_ * j;
        double* row = b.values + (j - b.first_row) * m3;
        for (std::size_t k = k0; k < k1; ++k) {
          const double* values = column + n12 * k;
          for (std::size_t p = 0; p < b.planes; ++p) row[p * stride + k] = values[p];
        }
      }
    }
  }

  const double* density_;
  std::size_t n1_, n2_;
  std::size_t m_[3];
  std::size_t plane_;
  std::size_t band_planes_;
  std::size_t band_rows_;  // m_[1], or fewer when a plane is larger than the budget
  int workers_;  // the data set's
  band bands_[2];
  int current_ = 0;
  std::size_t next_plane_ = 0, next_row_ = 0;
  background_task ahead_;
};

}  // namespace

void refuse_grid_too_long_to_frame(const std::int32_t counts[3], bool every_plane) {
  std::uint64_t points[3];
  for (int d = 0; d < 3; ++d) {
    const std::uint64_t extent = counts[d] > 0 ? static_cast<std::uint64_t>(counts[d]) : 0;
    points[d] = every_plane || extent == 0 ? extent : extent - 1;
  }
  refuse_points_too_many_to_frame(points);
}

void refuse_points_too_many_to_frame(const std::uint64_t points[3]) {
  std::uint64_t bytes = sizeof(double);
  bool too_long = false;
  for (int d = 0; d < 3; ++d) too_long |= __builtin_mul_overflow(bytes, points[d], &bytes);
  if (too_long || bytes > std::uint64_t{std::numeric_limits<std::int32_t>::max()}) {
    fail_run(code::record_too_long, statement_keyword::write, output_unit);
  }
}

density_array density_in_grid_file(const data_set& set, const density_grid& grid, std::size_t values) {
  // A small array is not worth the file's host calls (some 0.5 ms): memory of its own,
  // which the host hands out warm below this size (platform.h: allocate_large).
  std::size_t grid_points = 1;
  for (int d = 0; d < 3; ++d) grid_points *= grid.extents[d];  // cannot overflow: checked with the extents
  if (grid_points < in_file_values) return density_array(values);
  const std::string name = host_path(compose_file_name(set, ".data"));
  // A name the host would cut short, or one that leads elsewhere (a symbolic link, a
  // FIFO): the file could never take the name's place.
  if (name.find('\0') != std::string::npos || !platform::plain_or_missing(name.c_str())) return density_array(values);
  const std::size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : slash == 0 ? "/" : name.substr(0, slash);
  std::uint64_t points = 1;
  for (int d = 0; d < 3; ++d) points *= kept_points(grid, d);  // framed: checked when the counts were read
  const std::uint64_t record_end = record_six_payload_at + unformatted_record_bytes(8 * points) - length_field_bytes;
  const std::uint64_t array_end = record_six_payload_at + std::uint64_t{8} * values;
  return density_array::in_file(values, directory, record_six_payload_at, std::max(record_end, array_end));
}

void hold_grid_file(const data_set& set) {
  const file_name_text file_name = compose_file_name(set, ".data");
  const std::string name = host_path(file_name);
  if (name.find('\0') != std::string::npos || !output_refusal(set, file_name).empty()) return;
  // A file behind the name, or nothing with the name: not a link that leads nowhere,
  // through which the open would make a file that a failure could not take back.
  platform::file_identity id;
  const bool existed = platform::identify_file(name.c_str(), id);
  if (!existed && !platform::plain_or_missing(name.c_str())) return;
  // A failure before the grid-file step leaves no file of this run's making (named
  // before the file is made: memory refused here makes none).
  if (!existed) remove_at_failure(name, {});
  if (!hold_unit_file(output_unit, file_name.all(), set.settings->record_layer, unit_form::unformatted)) return;
  if (set.files != nullptr) set.files->note_output(name);
}

void write_grid_file(const data_set& set, density_grid& grid) {
  remove_at_failure({}, {});  // the grid file is this run's from here on
  // Held since the atoms file was written (hold_grid_file), or opened now.
  if (!unit_connected(output_unit)) (void)open_output_file(set, ".data", unit_form::unformatted);
  phase_clock clock(set.settings->phase_times);
  // The mesh written: the interval counts, or the point counts when every plane is kept.
  const std::int32_t m1 = mesh_number(grid, 0), m2 = mesh_number(grid, 1), m3 = mesh_number(grid, 2);
  const auto records_before_the_values = [&](const auto& record) {
    record({m1, m2, m3});
    record({components(grid.origin)});
    for (const vec3& step : grid.steps) record({components(step)});
  };
  // An array that lies in the grid file's own pages (density_in_grid_file): the file is
  // completed there and takes the name's place, unless the name is no plain file of
  // this user or the host refuses; then its records go through the unit as ever.
  bool replaced = false;
  grid.density.finish_pages();  // nothing is made present in the file once it is cut
  if (platform::mapped_file* file = grid.density.file();
      file != nullptr && grid.order != value_order::first_index_fastest) {
    const ordered_values values(grid);
    if (values.straight_from_array()) {
      std::string head;
      records_before_the_values([&](std::initializer_list<unformatted_item> items) { append_unformatted_record(head, items); });
      replaced = replace_unit_file(output_unit, *file, head, values.payload_bytes());
      // The name leads to another file now, which later outputs must not replace either.
      if (replaced && set.files != nullptr) set.files->note_output(host_path(compose_file_name(set, ".data")));
    }
  }
  if (!replaced) {
    records_before_the_values(
        [&](std::initializer_list<unformatted_item> items) { write_unformatted_record(output_unit, items); });
  }

  // Console texts fixed, blanks included.
  write_formatted(default_unit, mesh_format, " Nb mesh : ", m1, m2, m3);
  write_formatted(default_unit, vector_format, " Origin  : ", grid.origin.x, grid.origin.y, grid.origin.z);
  const char* step_names[3] = {" del1    = ", " del2    = ", " del3    = "};
  for (int d = 0; d < 3; ++d) {
    write_formatted(default_unit, vector_format, step_names[d], grid.steps[d].x, grid.steps[d].y, grid.steps[d].z);
  }
  write_formatted(default_unit, lengths_format,
                  "a=", grid.span_lengths[0], "b=", grid.span_lengths[1], "c=", grid.span_lengths[2]);
  if (!grid.summary_note.empty()) write_formatted(default_unit, text_line_format, std::string_view(grid.summary_note));
  write_formatted(default_unit, blank_lines_then_text, "write rho");

  if (replaced) {
    // Record 6 is in the file already.
  } else if (grid.order != value_order::first_index_fastest) {
    ordered_values values(grid);
    write_unformatted_record_streamed(output_unit, values.payload_bytes(), [&] { return values.next_piece(); });
  } else {
    transposed_values values(grid, set.settings->record_layer.workers);
    write_unformatted_record_streamed(output_unit, values.payload_bytes(), [&] { return values.next_piece(); });
  }
  close_unit(output_unit);
  clock.report("write");
}

}  // namespace conversion
