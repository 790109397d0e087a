# Sourced by the benchmark scripts. The benchmarks' tools and file sets are
# not installed by default: each check stops the benchmark, naming what is
# missing and the command that installs it.
#
#   bench_need_tools WHO TOOL...     commands on PATH (or full paths)
#   bench_need_dir WHO DIR PACKAGE   a folder a Debian package installs
bench_install_hint='run `bash scripts/install-deps.sh --bench` first'

bench_need_tools() {
  local who=$1 tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$who: $tool is missing; $bench_install_hint" >&2
      exit 1
    fi
  done
}

bench_need_dir() {
  local who=$1 dir=$2 package=$3
  if [ ! -d "$dir" ]; then
    echo "$who: $dir is missing (package $package); $bench_install_hint" >&2
    exit 1
  fi
}
