// An edit format: the descriptor sequence of a format literal, parsed once; the one
// format language of formatted READ and WRITE.
//
//   static constexpr edit_format f{"(5a,3f12.5,a,f4.2,a)"};
//     -> a a a a a f12.5 f12.5 f12.5 a f4.2 a        (repeat counts expanded)
//   edit_format{"(//,a)"}        -> / / a
//   edit_format{"(10x,a)"}       -> 10x a
//   edit_format{"(i2,a6,a2,3f12.5)"} -> i2 a6 a2 f12.5 f12.5 f12.5
//
// Descriptors: a, aw, iw, fw.d (w >= d + 2), nx, and / (which needs no comma before
// or after it); a repeat count r >= 1 may stand before any of them (r copies; before
// x it is the n of nx). Letters may be upper or lower case; blanks are ignored.
// Widths, counts and d are at most 9999; at most max_descriptors after expansion.
//
// Anything else - another descriptor, a missing width, w < d + 2, a count of zero,
// no parentheses, text after the closing one - is a programming error (misuse.h). A
// string literal converts to an edit_format implicitly and only at compile time, as
// does a constexpr object, so there a wrong format is a compile error and a format
// literal of the program can only be wrong at build time:
//   read_formatted(unit, "(i4)", {&n});     // parsed by the compiler
//   edit_format{text}                      // a run-time text: explicit
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "record_io/misuse.h"

namespace record_io {

enum class descriptor_kind {
  a,       // the whole character value
  a_w,     // a character field of w columns
  i,       // an integer field of w columns
  f,       // a real field of w columns, d digits after the point
  x,       // move w columns right
  slash,   // end the record, start a new one
};

struct edit_descriptor {
  descriptor_kind kind = descriptor_kind::a;
  int w = 0;
  int d = 0;

  constexpr bool takes_item() const {
    return kind != descriptor_kind::x && kind != descriptor_kind::slash;
  }
  friend constexpr bool operator==(const edit_descriptor&, const edit_descriptor&) = default;
};

class edit_format {
 public:
  static constexpr std::size_t max_descriptors = 32;

  constexpr explicit edit_format(std::string_view text) { parse(text); }
  template <std::size_t N>
  consteval edit_format(const char (&literal)[N]) : edit_format(std::string_view(literal, N - 1)) {}

  constexpr const edit_descriptor* begin() const { return list_.data(); }
  constexpr const edit_descriptor* end() const { return list_.data() + size_; }
  constexpr std::size_t size() const { return size_; }
  constexpr const edit_descriptor& operator[](std::size_t i) const { return list_[i]; }

 private:
  static constexpr int max_number = 9999;

  struct cursor {
    std::string_view text;
    std::size_t at = 0;

    constexpr void skip_blanks() {
      while (at < text.size() && text[at] == ' ') ++at;
    }
    constexpr char peek() {
      skip_blanks();
      return at < text.size() ? text[at] : '\0';
    }
    constexpr char take() {
      const char c = peek();
      if (c != '\0') ++at;
      return c;
    }
    constexpr bool next_is_digit() {
      const char c = peek();
      return c >= '0' && c <= '9';
    }
    // An unsigned decimal number, 0 .. max_number; -1 when there is none.
    constexpr int number() {
      if (!next_is_digit()) return -1;
      int value = 0;
      while (next_is_digit()) {
        value = value * 10 + (take() - '0');
        if (value > max_number) programming_error("edit format: number too large");
      }
      return value;
    }
  };

  static constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

  constexpr void add(edit_descriptor item, int copies) {
    for (int i = 0; i < copies; ++i) {
      if (size_ == max_descriptors) programming_error("edit format: too many descriptors");
      list_[size_++] = item;
    }
  }

  constexpr void parse(std::string_view text) {
    cursor in{text};
    if (in.take() != '(') programming_error("edit format: '(' expected");
    bool separated = true;  // at the start, after ',' and after '/'
    bool comma = false;     // the last thing read was ','
    for (;;) {
      const char c = in.peek();
      if (c == ')') {
        if (comma) programming_error("edit format: descriptor expected before ')'");
        in.take();
        break;
      }
      if (c == '\0') programming_error("edit format: ')' expected");
      if (c == ',') {
        if (comma || size_ == 0) programming_error("edit format: descriptor expected before ','");
        in.take();
        separated = comma = true;
        continue;
      }
      comma = false;
      const int count = in.number();
      if (count == 0) programming_error("edit format: count of zero");
      const char letter = lower(in.take());
      if (letter != '/' && !separated) programming_error("edit format: ',' expected");
      const int copies = count < 0 ? 1 : count;
      edit_descriptor item;
      switch (letter) {
        case '/':
          item.kind = descriptor_kind::slash;
          add(item, copies);
          break;
        case 'x':
          if (count < 0) programming_error("edit format: x needs a count");
          item.kind = descriptor_kind::x;
          item.w = count;
          add(item, 1);
          break;
        case 'a':
          item.w = in.number();
          if (item.w == 0) programming_error("edit format: a width of zero");
          item.kind = item.w < 0 ? descriptor_kind::a : descriptor_kind::a_w;
          add(item, copies);
          break;
        case 'i':
          item.kind = descriptor_kind::i;
          item.w = in.number();
          if (item.w < 1) programming_error("edit format: i needs a width");
          add(item, copies);
          break;
        case 'f':
          item.kind = descriptor_kind::f;
          item.w = in.number();
          if (in.take() != '.') programming_error("edit format: f needs w.d");
          item.d = in.number();
          if (item.w < 0 || item.d < 0 || item.w < item.d + 2)
            programming_error("edit format: f needs w >= d + 2");
          add(item, copies);
          break;
        default:
          programming_error("edit format: unsupported descriptor");
      }
      separated = letter == '/';
    }
    if (in.peek() != '\0') programming_error("edit format: text after ')'");
  }

  std::array<edit_descriptor, max_descriptors> list_{};
  std::size_t size_ = 0;
};

}  // namespace record_io
