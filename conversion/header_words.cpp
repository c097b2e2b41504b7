// Header words and the numbers they hold.
#include "conversion/header_words.h"

#include "record_io/numeric/decimal_text.h"
#include "record_io/numeric/number_from_text.h"

namespace conversion {

namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Past an optional sign.
std::size_t after_sign(std::string_view word) { return !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0; }

}  // namespace

std::vector<std::string_view> header_words(std::string_view record) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < record.size()) {
    while (i < record.size() && is_blank(record[i])) ++i;
    const std::size_t start = i;
    while (i < record.size() && !is_blank(record[i])) ++i;
    if (i > start) words.push_back(record.substr(start, i - start));
  }
  return words;
}

bool integer_word(std::string_view word, std::int64_t& value) {
  std::size_t i = after_sign(word);
  if (i == word.size() || word.size() - i > 18) return false;
  std::int64_t v = 0;
  for (; i < word.size(); ++i) {
    if (!record_io::is_decimal_digit(word[i])) return false;
    v = v * 10 + (word[i] - '0');
  }
  value = word[0] == '-' ? -v : v;
  return true;
}

bool real_word(std::string_view word, double& value) {
  const char* const first = word.data() + after_sign(word);
  const char* const last = word.data() + word.size();
  const record_io::written_digits w = record_io::read_written_digits(first, last);
  if (w.digit_count == 0 || w.end != last) return false;
  value = record_io::double_from_text(word);
  return true;
}

}  // namespace conversion
