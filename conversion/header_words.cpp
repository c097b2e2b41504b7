// Header words and the numbers they hold.
#include "conversion/header_words.h"

#include "record_io/numeric/decimal_text.h"
#include "record_io/numeric/number_from_text.h"
#include "record_io/numeric/value_characters.h"

namespace conversion {

namespace {

// A CR left before the LF parts words as a blank does.
constexpr bool parts_words(char c) { return record_io::is_blank(c) || c == '\r'; }

// Past an optional sign.
std::size_t after_sign(std::string_view word) { return !word.empty() && record_io::is_sign(word[0]) ? 1 : 0; }

}  // namespace

std::vector<std::string_view> header_words(std::string_view record) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < record.size()) {
    while (i < record.size() && parts_words(record[i])) ++i;
    const std::size_t start = i;
    while (i < record.size() && !parts_words(record[i])) ++i;
    if (i > start) words.push_back(record.substr(start, i - start));
  }
  return words;
}

bool integer_word(std::string_view word, std::int64_t& value) {
  const std::size_t digits = word.size() - after_sign(word);
  if (!record_io::is_integer_text(word) || digits == 0 || digits > 18) return false;
  std::int64_t v = 0;
  for (char c : word.substr(word.size() - digits)) v = v * 10 + (c - '0');
  value = word[0] == '-' ? -v : v;
  return true;
}

bool real_word(std::string_view word, double& value) {
  // The characters of a real, and all of them one number with digits: no NaN or
  // infinity, no "1.5.3".
  if (!record_io::is_real_text(word)) return false;
  const char* const first = word.data() + after_sign(word);
  const char* const last = word.data() + word.size();
  const record_io::written_digits w = record_io::read_written_digits(first, last);
  if (w.digit_count == 0 || w.end != last) return false;
  value = record_io::double_from_text(word);
  return true;
}

}  // namespace conversion
