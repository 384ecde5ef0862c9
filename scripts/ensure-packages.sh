# Sourced by the set-up scripts: installs the Debian packages the suite needs
# when they are missing. Nothing is fetched from anywhere but Debian's archive.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1; then sudo="sudo"; fi
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! $sudo apt-get install -y -q "${missing[@]}"; then
    $sudo apt-get update -q
    $sudo apt-get install -y -q "${missing[@]}"
  fi
}

# GDAL (libgdal-dev) writes ZONESTATS' GeoTIFF and GeoPackage files; xxHash
# (libxxhash-dev) checksums ENSEMBLE's result files. ENSEMBLE's built-in flow
# solver factorizes with SuiteSparse's CHOLMOD (libsuitesparse-dev; METIS
# orders the matrix), linked statically with the reference BLAS and LAPACK
# (libblas-dev, liblapack-dev: the static libraries), which need the Fortran
# run-time library to link.
BUILD_PACKAGES=(g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev pkg-config libcairo2-dev libfontconfig-dev libgdal-dev libxxhash-dev
  libsuitesparse-dev libmetis-dev libblas-dev liblapack-dev libgfortran-12-dev)
# The fuzz targets (scripts/fuzz.sh) are built by clang with libFuzzer.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# Only CI installs these: it starts a private single-node Slurm cluster
# (scripts/slurm-cluster.sh) so the job-array tests run against the real thing.
SLURM_PACKAGES=(slurm-wlm munge)
