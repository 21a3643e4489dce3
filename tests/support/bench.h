#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace ventiq::bench {

// Runs `operation` in batches of `batch` calls until about 100 ms have passed,
// five times, and returns the median cost of one call in nanoseconds. Figures
// are for reading, never for asserting.
template <typename Operation>
double NanosecondsPerCall(Operation&& operation, long batch = 1000) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> rounds;
  for (int round = 0; round < 5; ++round) {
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
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

inline void Print(const char* what, double nanoseconds) { std::printf("%-58s %12.1f ns\n", what, nanoseconds); }

}  // namespace ventiq::bench
