# shellcheck shell=bash
# A fresh Debian root, made from Debian's archive with debootstrap, with the project's current
# commit cloned into it, in which a command runs as a newcomer's first commands would: as root,
# on a system that has nothing but the minimal base. Sourced, not run; needs CLMB_ROOT
# (scripts/lib/setup.sh).
#
# The command runs in mount and PID namespaces of its own: the bind mounts of /proc, /sys and
# /dev exist only there, and every process started in the root ends when the command does, or
# when this shell kills it. So no mount is ever left behind under the root, and deleting it
# (rm --one-file-system) can only ever reach its own files.

# The archive this machine's apt uses for Debian, else Debian's own.
clmb_debian_archive() {
  local archive=""
  if [ -r /etc/apt/sources.list.d/debian.sources ]; then
    archive=$(awk '$1 == "URIs:" && $2 ~ /\/debian\/?$/ { print $2; exit }' \
      /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$archive" ] && [ -r /etc/apt/sources.list ]; then
    archive=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^https?:\/\/.*\/debian\/?$/) { print $i; exit } }' \
      /etc/apt/sources.list)
  fi
  echo "${archive:-http://deb.debian.org/debian}"
}

# Prints the mount points at or under FOLDER, one a line.
clmb_mounts_under() {
  findmnt --list --noheadings --output TARGET | awk -v folder="$1" \
    'index($0, folder "/") == 1 || $0 == folder'
}

# Deletes FOLDER, a root made here, unless something is mounted under it.
clmb_remove_root() {
  local folder="$1" mounts
  [ -e "$folder" ] || return 0
  mounts=$(clmb_mounts_under "$folder")
  if [ -n "$mounts" ]; then
    echo "Not deleting $folder: mounted under it: $mounts" >&2
    return 1
  fi
  "${CLMB_AS_ROOT[@]}" rm -rf --one-file-system "$folder"
}

# CLMB_AS_ROOT: the prefix that runs a command as root (empty as root, sudo where it works
# without a prompt); fails with what to do otherwise.
clmb_as_root() {
  CLMB_AS_ROOT=()
  [ "$(id -u)" -eq 0 ] && return 0
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    CLMB_AS_ROOT=(sudo -n)
    return 0
  fi
  echo "Making a Debian root needs root: run this as root, or with sudo that asks no password" >&2
  return 1
}

# The variables a newcomer's shell in the root starts with: a plain login environment, the
# parallel jobs, CI's marker and the network's proxies if the host has any.
clmb_root_environment() {
  echo "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
  echo "HOME=/root"
  echo "LANG=C.UTF-8"
  echo "TERM=${TERM:-dumb}"
  local name
  for name in CLMB_JOBS CI http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
    [ -z "${!name+set}" ] || echo "$name=${!name}"
  done
}

# Makes FOLDER/root afresh as Debian SUITE, clones the commit checked out in CLMB_ROOT into
# /root/cl-matmul-bench there, and runs the shell COMMAND in that folder in the root. FOLDER
# is deleted before and after; debootstrap's output goes to FOLDER/debootstrap.log, the
# command's to standard output.
#   clmb_fresh_root_run trixie "$CLMB_ROOT/build-debian13" 'scripts/run && scripts/test'
clmb_fresh_root_run() {
  local suite="$1" folder="$2" command="$3" root="$2/root" archive commit started status=0
  clmb_as_root || return 1
  clmb_remove_root "$folder" || return 1
  mkdir -p "$folder"
  archive=$(clmb_debian_archive)
  commit=$(git -C "$CLMB_ROOT" rev-parse HEAD)

  started=$SECONDS
  echo "Making a fresh Debian $suite root in $root from $archive (debootstrap --variant=minbase)"
  if ! clmb_with_heartbeat debootstrap "${CLMB_AS_ROOT[@]}" debootstrap --variant=minbase "$suite" "$root" "$archive" \
    >"$folder/debootstrap.log" 2>&1; then
    tail -n 20 "$folder/debootstrap.log"
    echo "debootstrap could not make the root; its log: $folder/debootstrap.log" >&2
    return 1
  fi
  echo "Root made in $((SECONDS - started))s: $(cat "$root/etc/debian_version") ($(du -sh "$root" | cut -f1))"

  # The certificate authorities the host adds to the system's own, such as a proxy's: the root
  # reaches the same registries through the same network, and its ca-certificates package
  # takes them in when a step installs it.
  if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
    "${CLMB_AS_ROOT[@]}" mkdir -p "$root/usr/local/share/ca-certificates"
    "${CLMB_AS_ROOT[@]}" cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  fi
  "${CLMB_AS_ROOT[@]}" cp -L /etc/resolv.conf "$root/etc/resolv.conf"

  local clone="$root/root/cl-matmul-bench"
  "${CLMB_AS_ROOT[@]}" git clone --quiet --no-hardlinks "$CLMB_ROOT" "$clone"
  "${CLMB_AS_ROOT[@]}" git -C "$clone" checkout --quiet --detach "$commit"
  echo "Cloned $commit into /root/cl-matmul-bench$(git -C "$CLMB_ROOT" diff --quiet HEAD ||
    echo ' (the uncommitted changes here are not in it)')"

  local environment
  mapfile -t environment < <(clmb_root_environment)
  echo "Running in the root: $command"
  # --kill-child ends the root's first process, and with it every process of the namespace,
  # when unshare itself is ended.
  "${CLMB_AS_ROOT[@]}" unshare --mount --pid --fork --kill-child --propagation private -- \
    bash -c '
      set -e
      root=$1
      shift
      # The root a mount point of its own, so that a fresh root made inside this one can make
      # its own namespace private too (unshare cannot change the propagation of a / that is no
      # mount point).
      mount --bind "$root" "$root"
      mount -t proc proc "$root/proc"
      mount --bind /sys "$root/sys"
      mount --bind /dev "$root/dev"
      mount --bind /dev/pts "$root/dev/pts"
      mount -t tmpfs tmpfs "$root/dev/shm"
      exec chroot "$root" "$@"
    ' fresh-root "$root" env -i "${environment[@]}" \
    bash -c "cd /root/cl-matmul-bench && $command" || status=$?

  clmb_remove_root "$folder" || return 1
  return "$status"
}
