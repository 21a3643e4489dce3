# Sourced by the scripts that run Windows programs: the project's one Wine
# prefix, its settings, and what this machine's Wine loaders can do.

wine_env_here=$(cd "$(dirname "${BASH_SOURCE:-$0}")" && pwd)
: "${WINEPREFIX:=$wine_env_here/../build/wineprefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# No browser or .NET installers, and no crash debugger: a crash must end the program with a failure.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"

WINE_LOADER32=/usr/lib/wine/wine
WINE_LOADER64=/usr/lib/wine/wine64

# Prints why LOADER cannot start any program on this machine and succeeds, or
# prints nothing and fails when it can. Only a kernel that refuses the loader's
# executables counts: a missing Wine is an installation fault, not a reason to skip.
wine_loader_refusal() {
  local loader=$1 output status
  output=$("$loader" --version 2>&1)
  status=$?
  if [ "$status" = 126 ]; then
    echo "this machine's kernel refuses 32-bit programs, so Wine's 32-bit loader cannot start ($loader: ${output##*: })"
    return 0
  fi
  return 1
}
