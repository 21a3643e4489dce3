#pragma once

#include <stdexcept>
#include <string>

namespace ventiq {

// A stored number that does not fit its field after rounding: a reader stops at that key.
class ConversionFailure : public std::runtime_error {
 public:
  explicit ConversionFailure(const std::string& what) : std::runtime_error(what) {}
};

// A typed value whose code falls outside 0..255.
class OverflowError : public std::runtime_error {
 public:
  explicit OverflowError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace ventiq
