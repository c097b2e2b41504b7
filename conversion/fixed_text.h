// A character value of fixed length: assignment pads with blanks on the right or cuts
// on the right; trimmed() drops the trailing blanks and keeps the leading ones.
//   fixed_text<4>("ab").all()       -> "ab  "
//   fixed_text<4>("abcdef").all()   -> "abcd"
//   fixed_text<6>(" ab ").trimmed() -> " ab"
// Never fails.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace conversion {

template <std::size_t length>
struct fixed_text {
  char chars[length];

  fixed_text() { std::memset(chars, ' ', length); }
  explicit fixed_text(std::string_view text) { assign(text); }
  void assign(std::string_view text) {
    std::size_t n = std::min(text.size(), length);
    std::memcpy(chars, text.data(), n);
    std::memset(chars + n, ' ', length - n);
  }
  std::string_view all() const { return {chars, length}; }
  std::string_view trimmed() const {
    std::size_t n = length;
    while (n > 0 && chars[n - 1] == ' ') --n;
    return {chars, n};
  }
};

using entry_text = fixed_text<100>;      // a control-file entry
using file_name_text = fixed_text<256>;  // a composed file name, a scanned word

}  // namespace conversion
