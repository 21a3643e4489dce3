// Writes the settings file that the setup program installs when a folder has
// none (tools/make-dist.sh runs it at build time).
#include <cstdio>

#include "installer/default_settings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  if (!ventiq::WriteDefaultSettings(argv[1])) {
    std::fprintf(stderr, "%s: could not write every key\n", argv[1]);
    return 1;
  }
  return 0;
}
