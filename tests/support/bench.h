#pragma once

#include <algorithm>
#include <utility>
#include <chrono>
#include <cstdio>
#include <vector>

namespace ventiq::bench {

// The cost of one call over several rounds: the median is the figure, the
// minimum and maximum show how far a busy machine moved it.
struct Figures {
  double min = 0;
  double median = 0;
  double max = 0;
};

inline constexpr int kRounds = 5;

// Sorts the rounds' figures and takes their minimum, median and maximum.
inline Figures Spread(std::vector<double> rounds) {
  std::sort(rounds.begin(), rounds.end());
  return {rounds.front(), rounds[rounds.size() / 2], rounds.back()};
}

// Runs `operation` in batches of `batch` calls until about 100 ms have passed,
// once per round, and gives the cost of one call in nanoseconds. Figures are
// for reading, never for asserting.
template <typename Operation>
Figures NanosecondsPerCall(Operation&& operation, long batch = 1000) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    long calls = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    do {
      for (long i = 0; i < batch; ++i) operation();
      calls += batch;
      elapsed = Clock::now() - start;
    } while (elapsed < std::chrono::milliseconds(100));
    rounds.push_back(std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(calls));
  }
  return Spread(std::move(rounds));
}

inline void Print(const char* what, const Figures& figures) {
  std::printf("%-52s %10.1f ns  (%.1f .. %.1f)\n", what, figures.median, figures.min, figures.max);
}

}  // namespace ventiq::bench
