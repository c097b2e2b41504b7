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
//
// item_kind_of<T> is the kind a value of type T becomes, known when the program is
// built: item_kind_of<char[3]> -> character, item_kind_of<std::int32_t> -> integer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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

  // The kind each constructor gives, for item_kind_of: the same overloads, so a type
  // chooses here what it chooses above.
  template <item_kind K>
  using kind_tag = std::integral_constant<item_kind, K>;
  static kind_tag<item_kind::character> kind_of(std::string_view);
  static kind_tag<item_kind::character> kind_of(const char*);
  static kind_tag<item_kind::character> kind_of(const std::string&);
  static kind_tag<item_kind::integer> kind_of(std::int32_t);
  static kind_tag<item_kind::real> kind_of(double);
  static kind_tag<item_kind::integers> kind_of(std::span<const std::int32_t>);
  static kind_tag<item_kind::reals> kind_of(std::span<const double>);

  std::string_view text() const { return {static_cast<const char*>(data), size}; }
  std::span<const std::int32_t> integers() const { return {static_cast<const std::int32_t*>(data), size}; }
  std::span<const double> reals() const { return {static_cast<const double*>(data), size}; }
};

template <typename T>
inline constexpr format_item::item_kind item_kind_of =
    decltype(format_item::kind_of(std::declval<const T&>()))::value;

}  // namespace record_io
