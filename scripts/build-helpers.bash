# Shared by scripts/run and scripts/test (sourced): who builds, one build at a time, and a
# configure step only when the build folder needs one. Expects $root, the repository.

# Packages may need root, the build never does: files made by root in the user's tree would
# break the user's next build. owner_prefix is the command prefix that runs a command as the
# tree's owner when root runs in a tree that belongs to someone else (su, sudo); else empty.
find_tree_owner() {
  owner_prefix=()
  [ "$(id -u)" -eq 0 ] || return 0
  local uid gid home
  uid=$(stat -c %u "$root")
  gid=$(stat -c %g "$root")
  [ "$uid" -ne 0 ] || return 0
  home=$(getent passwd "$uid" | cut -d: -f6 || true)
  owner_prefix=(setpriv --reuid="$uid" --regid="$gid" --clear-groups
    env HOME="${home:-$HOME}" USER="$(id -nu "$uid" 2>/dev/null || echo "$uid")")
}

# Started as root in a tree that belongs to someone else, the whole script goes on as the owner.
continue_as_tree_owner() {
  find_tree_owner
  [ ${#owner_prefix[@]} -gt 0 ] || return 0
  echo "$(basename "$0"): going on as the owner of $root (uid $(stat -c %u "$root")), so that no file in it belongs to root" >&2
  exec "${owner_prefix[@]}" "$0" "$@"
}

# For a script whose other steps need root: one command as the tree's owner.
as_tree_owner() {
  find_tree_owner
  "${owner_prefix[@]}" "$@"
}

# Holds an exclusive lock on the build folder until release_build_lock (or the script's end), so
# that two scripts never build in it at once; the second waits.
take_build_lock() {
  mkdir -p "$root/build"
  if [ ! -O "$root/build" ] && [ "$(id -u)" -ne 0 ]; then
    echo "$(basename "$0"): $root/build belongs to $(stat -c %U "$root/build"); remove it (as root: rm -rf $root/build) and run again" >&2
    exit 1
  fi
  exec 9>"$root/build/.lock"
  if ! flock -n 9; then
    echo "$(basename "$0"): another build is running in $root/build; waiting for it" >&2
    flock 9
  fi
}

release_build_lock() { exec 9>&-; }

# Configures with the given preset unless the build folder is configured already and its cache
# holds every given "NAME:TYPE=VALUE" line. Once configured, the build itself re-runs CMake when
# a CMakeLists.txt changes. The output goes to build/configure.log (it reports optional packages
# that are absent, which is expected) and is shown only when configuring fails.
configure_if_needed() {
  local preset=$1 line
  shift
  if [ -f "$root/build/build.ninja" ]; then
    local current=1
    for line in "$@"; do
      grep -qxF "$line" "$root/build/CMakeCache.txt" || current=0
    done
    [ $current -eq 1 ] && return 0
  fi
  echo "$(basename "$0"): configuring the build (preset $preset)" >&2
  if ! (cd "$root" && cmake --preset "$preset") >"$root/build/configure.log" 2>&1; then
    cat "$root/build/configure.log" >&2
    return 1
  fi
}

# Waits up to 10 s for the reference server (pid $1) to write its "ready" line into $2; when it
# does not (it failed, or it hangs), says so with the last lines of its log $3 and exits 1.
wait_for_reference_server() {
  local pid=$1 ready=$2 log=$3
  for _ in $(seq 100); do
    grep -q '^ready ' "$ready" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^ready ' "$ready" && return 0
  {
    if kill -0 "$pid" 2>/dev/null; then
      echo "$(basename "$0"): the reference server printed no ready line within 10 s."
    else
      echo "$(basename "$0"): the reference server ended before it was ready."
    fi
    echo "The last lines of its log ($log):"
    tail -n 20 "$log" | sed 's/^/  /'
  } >&2
  exit 1
}
