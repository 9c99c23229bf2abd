# Debian 12 packages of the project, sourced by the setup scripts.
#
# build_packages: what configuring and building the programs needs
# (cmake -DCG_BUILD_TESTS=OFF, Python module off).
# test_packages: what the test suite, the Python module, the workflow, the
# rendering check and the benchmarks add to that.
build_packages=(g++ cmake make libcli11-dev gemmi-dev tao-pegtl-dev zlib1g-dev)
test_packages=(libgtest-dev xz-utils dssp gemmi snakemake
               pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-dev
               chromium fonts-dejavu-core)

# install_missing PACKAGE...: installs those of the packages that are not
# installed yet (apt-get, through sudo unless run as root); nothing when all are.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}
