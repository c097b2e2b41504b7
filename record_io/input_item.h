// One item of a READ statement: where a value read from text goes.
//
//   input_item(std::span<char>(name, 100))   a character value of fixed length 100:
//                                            assignment cuts on the right or pads
//                                            with blanks to 100
//   input_item(&count)                       one 32-bit integer
//   input_item(&x)                           one double
//   input_item(std::span<std::int32_t>(n, 3))
//   input_item(std::span<double>(pos, 3))    an array: its elements in order, each an
//                                            item of its own
//   input_item(&number, from_word)           one 32-bit integer; an unquoted value that
//                                            is no integer goes to from_word(value,
//                                            number) first, and only when that returns
//                                            false is it the usual illegal character
//   input_item(std::span<double>(piece, 4), pieces)
//                                            a double array filled a piece at a time:
//                                            its elements are those of `piece`, then
//                                            of each span pieces.next_piece() returns
//                                            when the piece before is full, up to the
//                                            first empty one. The statement reads
//                                            exactly as for one array of all those
//                                            elements; it asks for no piece past a
//                                            slash, a failure or the array's end, so
//                                            the caller takes what the last piece
//                                            handed out holds
// The item refers to the caller's storage, which must outlive the statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace record_io {

// Where the pieces of a double array read a piece at a time come from (see above).
class real_pieces {
 public:
  // The piece handed out last is full and done with: the next one, or an empty span
  // when the array has no more elements.
  virtual std::span<double> next_piece() = 0;

 protected:
  ~real_pieces() = default;
};

struct input_item {
  enum class kind_type { character, integer, real };
  using integer_word_reader = bool (*)(std::string_view word, std::int32_t& value);

  kind_type kind;
  std::span<char> characters{};   // character
  std::int32_t* integers = nullptr;  // integer: count elements
  double* reals = nullptr;           // real: count elements
  std::size_t count = 1;
  integer_word_reader integer_from_word = nullptr;  // integer: words it may hold
  real_pieces* pieces = nullptr;  // real: where the elements after these count go

  input_item(std::span<char> value) : kind(kind_type::character), characters(value) {}
  input_item(std::int32_t* value) : kind(kind_type::integer), integers(value) {}
  input_item(std::int32_t* value, integer_word_reader from_word)
      : kind(kind_type::integer), integers(value), integer_from_word(from_word) {}
  input_item(double* value) : kind(kind_type::real), reals(value) {}
  input_item(std::span<std::int32_t> values)
      : kind(kind_type::integer), integers(values.data()), count(values.size()) {}
  input_item(std::span<double> values)
      : kind(kind_type::real), reals(values.data()), count(values.size()) {}
  input_item(std::span<double> first_piece, real_pieces& more)
      : kind(kind_type::real), reals(first_piece.data()), count(first_piece.size()), pieces(&more) {}
};

}  // namespace record_io
