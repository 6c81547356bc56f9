# shellcheck shell=bash disable=SC2034,SC2154 # names set for the sourcing script, or by it
# What bench/run.sh and bench/fragments.sh share: the tools they need, the release build, the
# csplit command that makes the same cut, and the median of a list of times. Sourced, never
# run; the sourcing script sets `script` (its name in messages) and `here` (the source tree).

usage_error() {
  echo "$script: $1" >&2
  echo "Try '$script --help' for more information." >&2
  exit 2
}

# Another docsplitter-cli to time beside this build's, given to --compare as NAME=CLI: added
# to `compared` and `compare_cli`, which the sourcing script declares, or a usage error.
add_compared() {
  local name=${1%%=*} path=${1#*=}
  if [ "$name" = "$1" ] || [ -z "$name" ] || [ ! -x "$path" ] || [ -n "${compare_cli[$name]:-}" ]; then
    usage_error "invalid argument '$1' for '--compare': NAME=CLI, an executable under a new name"
  fi
  compared+=("$name")
  # shellcheck disable=SC2004 # an associative array, declared by the sourcing script
  compare_cli[$name]=$(realpath "$path")
}

# The positive whole number that option $1 was given as $2, or a usage error.
check_count() {
  [[ $2 =~ ^[1-9][0-9]*$ ]] || usage_error "invalid argument '$2' for '$1'"
}

install_missing_tools() {
  "$here/scripts/setup.sh" run
  local missing=()
  command -v hyperfine >/dev/null || missing+=(hyperfine)
  [ -x /usr/bin/time ] || missing+=(time)
  command -v csplit >/dev/null || missing+=(coreutils)
  if [ ${#missing[@]} -gt 0 ]; then
    local as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
      --no-install-recommends "${missing[@]}"
  fi
}

# Sets `cli` and `generate` to the release build's programs.
build_release() {
  local build="$here/build/bench"
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDOCSPLITTER_WINDOW=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target docsplitter-cli generate-export >/dev/null
  cli="$build/bin/docsplitter-cli"
  generate="$build/bin/generate-export"
}

# csplit gets the date marker ("Дата в Ми" in Windows-1251) as raw bytes; a script holds them
# so that no tool in between has to pass non-UTF-8 arguments. Writes the script as $1.
write_csplit_at_date() {
  {
    printf '#!/bin/sh\n'
    printf 'export LC_ALL=C\n'
    printf "exec csplit -s -f output -b '%%d.txt' \"\$1\" '/"
    printf '\304\340\362\340\040\342\040\314\350'
    printf "/' '{*}'\n"
  } >"$1"
  chmod +x "$1"
}

median_min_max() { # one time a line
  sort -g "$1" | awk '{ t[NR] = $1 } END {
    m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%.3f %.3f %.3f", m, t[1], t[NR]
  }'
}

# Times command $2 once in a fresh, empty directory $1 and appends its seconds to file $3. The
# removal of what the run before left (a million files take seconds to remove) and the sync of
# the data written before, so that no run pays for another's writeback, stay untimed.
# Waits until the disk that holds directory $1 has written and discarded nothing for 0.3 s, for
# at most 20 s. What the run before left goes on after sync returns: on a file system mounted
# with `discard` the blocks of the removed files are discarded then, which the next run, timed,
# would pay for (cat right after the removal of 20,000 fragments took 0.42 s instead of 0.05).
# Nothing to wait for where the directory is on no block device (tmpfs).
settle_disk() {
  local stat_file sample last='' still=0 tries=0
  stat_file=/sys/dev/block/$(stat -c '%Hd:%Ld' "$1")/stat
  [ -r "$stat_file" ] || return 0
  while ((still < 3 && tries < 200)); do
    # Sectors written (field 7) and discarded (field 14).
    sample=$(awk '{ print $7, $14 }' "$stat_file")
    if [ "$sample" = "$last" ]; then still=$((still + 1)); else still=0; fi
    last=$sample
    tries=$((tries + 1))
    sleep 0.1
  done
}

time_one_run() {
  rm -rf "$1"
  mkdir "$1"
  sync
  settle_disk "$1"
  hyperfine --style none --runs 1 \
    --export-csv "$1.csv" \
    "cd '$1' && $2" >&2
  awk -F, 'NR == 2 { print $2 }' "$1.csv" >>"$3"
  rm -f "$1.csv"
}

# The order of N commands in round ROUND (from 1), as their indices: the rows of a balanced
# Latin square (a Williams design) in turn, so that over its rows every command runs first once
# and right after every other command equally often. A run pays for what the one before it left
# to the kernel (a run right after cat's copy of the 5 GB export took 1.8 to 9 s here, after
# any other command 1.0 s), and a plain rotation keeps each command right after the same one.
turn_order() {
  local round=$1 n=$2 i lo=1 hi=$(($2 - 1)) rows row
  local first=(0) order=()
  for ((i = 1; i < n; i++)); do
    if ((i % 2 == 1)); then
      first+=("$lo")
      lo=$((lo + 1))
    else
      first+=("$hi")
      hi=$((hi - 1))
    fi
  done
  # With an odd number of commands the square's mirror image is needed as well.
  rows=$n
  ((n % 2 == 0)) || rows=$((2 * n))
  row=$(((round - 1) % rows))
  for ((i = 0; i < n; i++)); do
    order+=($(((first[i] + row) % n)))
  done
  if ((row >= n)); then
    for ((i = n - 1; i >= 0; i--)); do echo -n "${order[i]} "; done
    echo
  else
    echo "${order[*]}"
  fi
}
