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

// Runs `operation` in batches of `batch` calls until `duration` has passed and
// gives the cost of one call in nanoseconds: one round.
template <typename Operation>
double NanosecondsPerCallOnce(Operation&& operation, std::chrono::milliseconds duration, long batch = 1000) {
  using Clock = std::chrono::steady_clock;
  long calls = 0;
  const auto start = Clock::now();
  auto elapsed = Clock::duration::zero();
  do {
    for (long i = 0; i < batch; ++i) operation();
    calls += batch;
    elapsed = Clock::now() - start;
  } while (elapsed < duration);
  return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(calls);
}

// Rounds of about 100 ms each, and the cost of one call in nanoseconds. Figures
// are for reading, never for asserting.
template <typename Operation>
Figures NanosecondsPerCall(Operation&& operation, long batch = 1000) {
  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    rounds.push_back(NanosecondsPerCallOnce(operation, std::chrono::milliseconds(100), batch));
  }
  return Spread(std::move(rounds));
}

inline void Print(const char* what, const Figures& figures) {
  std::printf("%-52s %10.1f ns  (%.1f .. %.1f)\n", what, figures.median, figures.min, figures.max);
}

}  // namespace ventiq::bench
