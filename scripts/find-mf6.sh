# Sourced by the scripts that run MODFLOW 6: where to find it, in one place.
#
#   mf6_path ROOT   prints the full path of MODFLOW 6: `mf6` on PATH first,
#                   then the shared build beside the project at
#                   ROOT/../shared/tools/mf6/mf6; prints nothing when neither
#                   exists.
mf6_path() {
  if command -v mf6 >/dev/null 2>&1; then
    command -v mf6
  elif [ -x "$1/../shared/tools/mf6/mf6" ]; then
    echo "$(cd "$1/../shared/tools/mf6" && pwd)/mf6"
  fi
}
