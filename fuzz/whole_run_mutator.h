// A mutation of a whole-run input that keeps the structure file's keywords: most
// structure files libFuzzer's own mutations make no longer convert, and then the two
// readings are never compared. One time in three the input goes to libFuzzer's
// mutations (`mutate_bytes`); otherwise the byte that chooses the run
// (whole_run_input.h) is drawn anew (one time in eight), or one number word of the
// structure file (a word starting with a digit, a sign or a point) is changed and
// everything else is kept:
//   replaced by a number as such files write them ("-0.125", "3.5E+02"), mostly;
//   replaced by a number text from a small list ("0", "-1", "1.5E+300", "3*0.5", ...);
//   mutated in place by `mutate_bytes` (as a word of at most 32 bytes);
//   seldom written twice or left out (a value or an atom field more or less).
//   "\x00...PRIMCOORD\n 1 1\n14 0 0 0\n..."  -> e.g. "\x00...PRIMCOORD\n 1 1\n14 0 -3.25 0\n..."
// The result is at most max_size bytes; a change that would not fit leaves the input
// to `mutate_bytes`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fuzz/whole_run_input.h"

namespace fuzz {

using byte_mutation = std::size_t (*)(std::uint8_t* data, std::size_t size, std::size_t max_size);

// A number as a grid value or a coordinate is written: "-0.125", "3.5E+02", "7", "0.25d-1".
inline std::string random_number_text(std::minstd_rand& draw) {
  std::string text;
  if (draw() % 3 == 0) text += '-';
  text += std::to_string(draw() % 100);
  if (draw() % 4 != 0) text += "." + std::to_string(draw() % 100000);
  if (draw() % 3 == 0) {
    text += "EEEd"[draw() % 4];
    text += draw() % 2 == 0 ? '+' : '-';
    text += std::to_string(draw() % 40);
  }
  return text;
}

inline std::size_t mutate_keeping_keywords(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                           unsigned seed, byte_mutation mutate_bytes) {
  std::minstd_rand draw(seed);
  if (size < 2 || draw() % 3 == 0) return mutate_bytes(data, size, max_size);
  if (draw() % 8 == 0) {
    data[0] = static_cast<std::uint8_t>(draw());
    return size;
  }
  const whole_run_input in = decode_whole_run_input(data, size);
  const std::size_t start = static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(in.structure.data()) - data);
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; };
  const auto number_start = [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; };
  struct word {
    std::size_t begin, end;
  };
  std::vector<word> words;
  const std::string_view s = in.structure;
  for (std::size_t i = 0; i < s.size();) {
    if (blank(s[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && !blank(s[j])) ++j;
    if (number_start(s[i])) words.push_back({start + i, start + j});
    i = j;
  }
  if (words.empty()) return mutate_bytes(data, size, max_size);
  const word w = words[draw() % words.size()];
  std::string text(reinterpret_cast<const char*>(data + w.begin), w.end - w.begin);
  static constexpr const char* numbers[] = {"0",     "1",      "-1",       "2",      "14",   "0.5",     "-0.0",
                                            "1.5E+300", "1E-320", "3*0.5", "2*",  "1d3",  "NaN",     "7.25e-2",
                                            "2147483647", "-2147483648", "4294967297", "12345678901234567890.5"};
  const unsigned action = draw() % 16;
  if (action < 8) {
    text = random_number_text(draw);
  } else if (action < 10) {
    text = numbers[draw() % std::size(numbers)];
  } else if (action < 14) {
    const std::size_t kept = std::min<std::size_t>(text.size(), 32);
    text.resize(32);
    const std::size_t n = mutate_bytes(reinterpret_cast<std::uint8_t*>(text.data()), kept, 32);
    text.resize(n);
  } else if (action == 14) {
    text += " " + text;
  } else {
    text.clear();
  }
  const std::size_t new_size = size - (w.end - w.begin) + text.size();
  if (new_size > max_size) return mutate_bytes(data, size, max_size);
  std::memmove(data + w.begin + text.size(), data + w.end, size - w.end);
  std::memcpy(data + w.begin, text.data(), text.size());
  return new_size;
}

}  // namespace fuzz
