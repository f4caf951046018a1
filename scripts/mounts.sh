# Shared by the scripts that mount into the Debian root (sourced, not run).

# Succeeds when something is mounted at DIR or below it.
has_mounts() {
  local dir
  dir=$(realpath -m "$1")
  awk -v d="$dir" '$2 == d || index($2, d "/") == 1 { found = 1 } END { exit !found }' /proc/self/mounts
}
