# shellcheck shell=bash
# Waiting for the package manager: while another program (an automatic update, a second
# installation) holds one of apt's or dpkg's locks, apt-get gives up at once. This waits until the
# locks are free, saying who holds them. Sourced by install-deps.sh.
#
# The locks are fcntl locks; /proc/locks lists them by device and inode, so the holder is found
# without trying to take the lock. QUORVEL_PACKAGE_LOCKS (files separated by spaces) replaces the
# usual lock files, so the wait can be tried on a lock of one's own.

PACKAGE_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
# Long enough for an automatic update to finish, short enough that a hung one is reported.
PACKAGE_LOCK_PATIENCE_S=${QUORVEL_PACKAGE_LOCK_PATIENCE_S:-1800}

# The process id holding a lock on the file, printed; nothing when it is free or missing.
package_lock_holder() {
  local id dev
  [ -e "$1" ] || return 0
  dev=$(stat -c %d "$1") || return 0
  # /proc/locks names the file as major:minor:inode, the device numbers in hex.
  printf -v id '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$(stat -c %i "$1")"
  awk -v id="$id" '$6 == id { print $5; exit }' /proc/locks
}

# Returns once no package lock is held, after at most PACKAGE_LOCK_PATIENCE_S seconds (then fails).
wait_for_package_manager() {
  local locks=("${PACKAGE_LOCKS[@]}") waited=0 holder lock said=""
  [ -z "${QUORVEL_PACKAGE_LOCKS:-}" ] || read -r -a locks <<<"$QUORVEL_PACKAGE_LOCKS"
  while :; do
    holder=""
    for lock in "${locks[@]}"; do
      holder=$(package_lock_holder "$lock")
      [ -z "$holder" ] || break
    done
    if [ -z "$holder" ]; then
      [ -z "$said" ] || echo "The package manager is free again; installing." >&2
      return 0
    fi
    local name
    name=$(cat "/proc/$holder/comm" 2>/dev/null || echo "unknown program")
    if ((waited >= PACKAGE_LOCK_PATIENCE_S)); then
      echo "The package manager is still busy after ${waited} s ($name, process $holder holds $lock)." >&2
      echo "Let it finish (or stop it), then run this command again." >&2
      return 1
    fi
    if [ -z "$said" ]; then
      echo "Another program is using the package manager ($name, process $holder holds $lock)." >&2
      echo "Waiting for it to finish before installing; this often takes a few minutes after a machine starts." >&2
      said=yes
    elif ((waited % 30 == 0)); then
      echo "Still waiting for $name (process $holder), ${waited} s so far..." >&2
    fi
    sleep 1
    waited=$((waited + 1))
  done
}
