// One value of a write statement, as handed to write_formatted and write_list_directed.
//
//   format_item{"Number of data files: "}   character, 22 bytes
//   format_item{std::string_view(name, 100)} character, trailing blanks included
//   format_item{std::int32_t{3}}             integer
//   format_item{-2.5}                        real
//   format_item{std::span<const double>(p)}  an array item: its elements in order, each
//                                            taking one descriptor (3f12.5 for a position)
//
// A const char* is taken up to its NUL; a fixed-length character buffer goes in as a
// std::string_view of its whole length (or a std::string), so its blanks are kept.
// An item only refers to its value: it must not outlive the statement's expression,
// which is how it is used ({...} lists in a call).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace record_io {

struct format_item {
  enum class item_kind { character, integer, real, integers, reals };

  item_kind kind;
  std::int32_t integer = 0;
  double real = 0.0;
  const void* data = nullptr;  // characters or array elements
  std::size_t size = 0;

  format_item(std::string_view v) : kind(item_kind::character), data(v.data()), size(v.size()) {}
  format_item(const char* v) : format_item(std::string_view(v)) {}
  format_item(const std::string& v) : format_item(std::string_view(v)) {}
  format_item(std::int32_t v) : kind(item_kind::integer), integer(v) {}
  format_item(double v) : kind(item_kind::real), real(v) {}
  format_item(std::span<const std::int32_t> v) : kind(item_kind::integers), data(v.data()), size(v.size()) {}
  format_item(std::span<const double> v) : kind(item_kind::reals), data(v.data()), size(v.size()) {}

  std::string_view text() const { return {static_cast<const char*>(data), size}; }
  std::span<const std::int32_t> integers() const { return {static_cast<const std::int32_t*>(data), size}; }
  std::span<const double> reals() const { return {static_cast<const double*>(data), size}; }
};

}  // namespace record_io
