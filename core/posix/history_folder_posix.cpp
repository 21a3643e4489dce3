#include <string>

#include "core/history_format.h"

namespace ventiq::history {
namespace {

// The native builds stand in for the per-user folder with whatever a test sets.
std::string& Folder() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string HistoryFolder() { return Folder(); }
void SetHistoryFolder(std::string_view folder) { Folder() = std::string(folder); }

}  // namespace ventiq::history
