// Converting a range on several cores gives exactly what one scan gives: the values,
// the stop, the reason and the last record start, for every place the array may fill
// and every place an irregular value may stand, with chunks as small as one line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "record_io/parallel_values_scan.h"

using namespace record_io;

namespace {

void expect_same_as_one_scan(const std::string& text, std::size_t capacity, int workers, std::size_t min_chunk,
                             std::size_t split = SIZE_MAX) {
  std::vector<double> one(capacity, -1.0), many(capacity, -1.0);
  const char* first = text.data();
  const char* last = first + text.size();
  const values_scan_result a = scan_plain_values(first, last, one);
  std::vector<double> scratch(scratch_needed(text.size(), workers) + 1);
  const values_scan_result b = scan_plain_values_parallel(first, last, many, scratch, workers, min_chunk, split);
  const std::string where = "capacity " + std::to_string(capacity) + ", workers " + std::to_string(workers) +
                            ", chunk " + std::to_string(min_chunk) + ", split " + std::to_string(split) +
                            ", text:\n" + text;
  ASSERT_EQ(a.converted, b.converted) << where;
  ASSERT_EQ(a.stop - first, b.stop - first) << where;
  ASSERT_EQ(a.reason, b.reason) << where;
  ASSERT_EQ(a.record_start == nullptr ? -1 : a.record_start - first,
            b.record_start == nullptr ? -1 : b.record_start - first)
      << where;
  if (capacity > 0) {
    ASSERT_EQ(0, std::memcmp(one.data(), many.data(), capacity * sizeof(double))) << where;
  }
}

}  // namespace

TEST(ParallelValuesScan, EveryFillPointAndChunkSize) {
  std::string text;
  for (int line = 0; line < 12; ++line) {
    for (int v = 0; v <= line % 4; ++v) text += " " + std::to_string(line) + "." + std::to_string(v) + "E-1";
    text += line % 3 == 0 ? "\r\n" : "\n";
  }
  text += "\n  \n 7.5 8";  // blank records and a last line without LF
  // The chunks limited to a part of the range too: its rest is converted after them.
  for (std::size_t capacity = 0; capacity <= 34; ++capacity)
    for (int workers : {2, 3, 5})
      for (std::size_t chunk : {1, 7, 40})
        for (std::size_t split : {SIZE_MAX, std::size_t{0}, std::size_t{9}, std::size_t{60}, text.size()})
          expect_same_as_one_scan(text, capacity, workers, chunk, split);
}

TEST(ParallelValuesScan, IrregularValueAnywhere) {
  const char* irregular[] = {"2*0.5", "1.0,", "x", "1/", "'a'", "Inf", "1\r2", "\t3"};
  std::mt19937 rng(7);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<std::string> values;
    for (int i = 0; i < 40; ++i) values.push_back(std::to_string(rng() % 1000) + ".25");
    values[rng() % values.size()] = irregular[rng() % std::size(irregular)];
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) text += " " + values[i] + (rng() % 3 == 0 ? "\n" : "");
    text += "\n";
    for (std::size_t capacity : {std::size_t{10}, std::size_t{39}, std::size_t{40}, std::size_t{60}})
      for (int workers : {2, 4}) expect_same_as_one_scan(text, capacity, workers, 1 + rng() % 30);
  }
}

// A chunk boundary forced after every line of small texts, each holding one rare form
// of list-directed input: on either side of every boundary, the one-scan result.
TEST(ParallelValuesScan, BoundaryAfterEveryLineWithRareForms) {
  const char* texts[] = {
      " 1.0 2.0\n 3.0 4.0\n 5.0 6.0\n 7.0 8.0\n",
      " 1.0 2.0\n 3*0.5\n 5.0 6.0\n 7.0 8.0\n",
      " 1.0 2.0\n 3.0 4.0\n ,\n 7.0 8.0\n",
      " 1.0 2.0\n 3.0 4.0/\n 5.0 6.0\n",
      " 1.0 2.0\r\n 3.0\r4.0\r\n 5.0 6.0\r\n",
      " 1.0 2.0\n\n  \n 3.0 'q'\n 5.0\n",
      " 1.0 2.0\n 3.0 4.0\n 5.0\t6.0\n 7.0",
      " 1.0 2.0\n 3.0 4.0\n 5.0 6.0\n 7.0 x\n",
      " 1.0 2.0\n 3.0 4.0\n 5.0 6.0\n 7.0 8.0\r",
  };
  for (const std::string text : texts) {
    for (std::size_t capacity : {3, 5, 8, 12}) {
      std::vector<double> one(capacity, -1.0);
      const values_scan_result a = scan_plain_values(text.data(), text.data() + text.size(), one);
      for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        std::vector<double> many(capacity, -1.0), scratch(scratch_needed(text.size(), 2));
        const values_scan_result b =
            scan_plain_values_cut(text.data(), text.data() + text.size(), many, scratch, text.data() + cut);
        ASSERT_EQ(a.converted, b.converted) << text << " cut " << cut;
        ASSERT_EQ(a.stop, b.stop) << text << " cut " << cut;
        ASSERT_EQ(a.reason, b.reason) << text << " cut " << cut;
        ASSERT_EQ(a.record_start, b.record_start) << text << " cut " << cut;
        ASSERT_EQ(one, many) << text << " cut " << cut;
      }
    }
  }
}
