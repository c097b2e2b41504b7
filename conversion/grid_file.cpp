// The grid-file step: six unformatted records and the grid summary on the console.
//
//   record 1   N1-1, N2-1, N3-1                  three int32
//   record 2   origin                            three float64, bohr
//   record 3-5 del1, del2, del3                  three float64 each
//   record 6   density(i,j,k) of the distinct points, i = 1..N1-1 slowest,
//              then j, k = 1..N3-1 fastest       float64 each
#include <bit>

#include "conversion/conversion.h"
#include "record_io/record_io.h"

namespace conversion {

using namespace record_io;

namespace {

constexpr std::int32_t output_unit = 11;

constexpr edit_format mesh_format{"(a,3i4)"};
constexpr edit_format vector_format{"(a,3f10.4)"};
constexpr edit_format lengths_format{"(a,f8.4,3x,a,f8.4,3x,a,f8.4)"};
constexpr edit_format notice_format{"(//,a)"};

static_assert(std::endian::native == std::endian::little, "the grid record is copied from memory as it is");

std::int32_t intervals(std::int32_t count) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) - 1u);
}

std::span<const double> components(const vec3& v) { return {&v.x, 3}; }

// Walks the distinct points in record order (third index fastest) and hands their
// values over block by block.
class transposed_values {
 public:
  explicit transposed_values(const density_grid& grid)
      : density_(grid.density), n1_(grid.extents[0]), n2_(grid.extents[1]) {
    for (int d = 0; d < 3; ++d) m_[d] = grid.extents[d] > 0 ? grid.extents[d] - 1 : 0;
  }
  std::uint64_t payload_bytes() const { return 8ull * m_[0] * m_[1] * m_[2]; }

  std::size_t fill(char* block, std::size_t capacity) {
    std::size_t made = 0;
    while (made + 8 <= capacity && i_ < m_[0]) {
      const double v = density_[i_ + n1_ * (j_ + n2_ * k_)];
      std::memcpy(block + made, &v, 8);
      made += 8;
      if (++k_ == m_[2]) {
        k_ = 0;
        if (++j_ == m_[1]) {
          j_ = 0;
          ++i_;
        }
      }
    }
    return made;
  }

 private:
  const double* density_;
  std::size_t n1_, n2_;
  std::size_t m_[3];
  std::size_t i_ = 0, j_ = 0, k_ = 0;
};

}  // namespace

void write_grid_file(const data_set& set, density_grid& grid) {
  file_name_text file_name = compose_file_name(set, ".data");
  refuse_control_file(file_name, output_unit);
  open_unit(output_unit, file_name.all(), unit_form::unformatted);
  const std::int32_t m1 = intervals(grid.counts[0]), m2 = intervals(grid.counts[1]),
                     m3 = intervals(grid.counts[2]);
  write_unformatted_record(output_unit, {m1, m2, m3});
  write_unformatted_record(output_unit, {components(grid.origin)});
  for (const vec3& step : grid.steps) write_unformatted_record(output_unit, {components(step)});

  write_formatted(default_unit, mesh_format, {" Nb mesh : ", m1, m2, m3});
  write_formatted(default_unit, vector_format, {" Origin  : ", grid.origin.x, grid.origin.y, grid.origin.z});
  const char* step_names[3] = {" del1    = ", " del2    = ", " del3    = "};
  for (int d = 0; d < 3; ++d) {
    write_formatted(default_unit, vector_format, {step_names[d], grid.steps[d].x, grid.steps[d].y, grid.steps[d].z});
  }
  write_formatted(default_unit, lengths_format,
                  {"a=", grid.span_lengths[0], "b=", grid.span_lengths[1], "c=", grid.span_lengths[2]});
  write_formatted(default_unit, notice_format, {"write rho"});

  transposed_values values(grid);
  write_unformatted_record_streamed(output_unit, values.payload_bytes(),
                                    [&](char* block, std::size_t capacity) { return values.fill(block, capacity); });
  close_unit(output_unit);
  platform::release(grid.density);
  grid.density = nullptr;
}

}  // namespace conversion
