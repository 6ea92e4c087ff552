#!/bin/sh
# Runs the README's commands on a fresh Debian 12 (bookworm): a clean root
# made with debootstrap (minbase with build-essential, git and
# ca-certificates, as a new machine has), a clone of this checkout's REF
# inside it (main by default), then `make test` there through chroot, as
# root, so that scripts/setup.sh installs everything from Debian's archive
# and npm as it would for a new user. Its Node is Debian 12's (18.x).
#
#   sudo scripts/fresh_check.sh [REF] [MAKE ARGUMENTS...]
#   sudo scripts/fresh_check.sh build JOBS=6
#
# Environment:
#   FRESH_DIR     where the root is made (default /var/tmp/orvel-fresh); the
#                 full log is FRESH_DIR/make-test.log
#   FRESH_CACHE   a tarball of the bare debootstrap root: made once when
#                 named and missing, reused when present (saves the download)
#   FRESH_MIRROR  Debian mirror (default http://deb.debian.org/debian)
#   FRESH_KEEP=1  keeps the root afterwards (it is removed otherwise)
#   FRESH_COMMAND what runs in the clone instead of `make test ARGS`
set -eu

[ "$(id -u)" -eq 0 ] || { echo "fresh_check: run as root (debootstrap, chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "fresh_check: apt-get install debootstrap" >&2; exit 2; }

ref=${1:-main}
[ $# -gt 0 ] && shift
repo=$(cd "$(dirname "$0")/.." && pwd)
dir=${FRESH_DIR:-/var/tmp/orvel-fresh}
root=$dir/root
log=$dir/make-test.log
mirror=${FRESH_MIRROR:-http://deb.debian.org/debian}
cache=${FRESH_CACHE:-}
command=${FRESH_COMMAND:-make test $*}

commit=$(git -C "$repo" rev-parse --verify "$ref^{commit}") || {
    echo "fresh_check: no commit $ref in $repo" >&2; exit 2; }

mounted=""
cleanup() {
    for point in $mounted; do umount -l "$point" 2>/dev/null || true; done
    mounted=""
    # Never remove a root that still has the machine's /dev or /proc in it.
    if grep -q " $root/" /proc/mounts; then
        echo "fresh_check: $root still has mounts; left in place" >&2
    elif [ "${FRESH_KEEP:-0}" != 1 ] && [ -d "$root" ]; then
        rm -rf "$root"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

start=$(date +%s)
elapsed() { echo "$(( $(date +%s) - start )) s"; }

if grep -q " $root/" /proc/mounts; then
    echo "fresh_check: $root has mounts left from an earlier run; unmount them first" >&2
    trap - EXIT; exit 2
fi
rm -rf "$root"
mkdir -p "$root"
if [ -n "$cache" ] && [ -f "$cache" ]; then
    echo "== root from $cache"
    tar -xzf "$cache" -C "$root"
else
    echo "== debootstrap bookworm from $mirror"
    debootstrap --variant=minbase --include=build-essential,git,ca-certificates \
        bookworm "$root" "$mirror" >"$dir/debootstrap.log" 2>&1 || {
        tail -20 "$dir/debootstrap.log" >&2; exit 1; }
    if [ -n "$cache" ]; then
        mkdir -p "$(dirname "$cache")"
        tar -czf "$cache.tmp" -C "$root" . && mv "$cache.tmp" "$cache"
    fi
fi
echo "   root ready after $(elapsed)"

# A Debian 12 machine's sources: the release, its updates and security.
security=$(echo "$mirror" | sed 's|/debian$|/debian-security|')
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
# A machine whose connections pass a TLS-inspecting gateway trusts its
# certificate locally: the root gets the same local certificates (Node reads
# them through NODE_EXTRA_CA_CERTS), or npm cannot reach its registry.
extra_certs=""
if ls /usr/local/share/ca-certificates/*.crt >/dev/null 2>&1; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
    chroot "$root" update-ca-certificates >/dev/null 2>&1 || true
    extra_certs=NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
fi

echo "== clone of $ref ($commit)"
git clone --quiet --no-hardlinks "$repo" "$root/root/orvel"
git -C "$root/root/orvel" checkout --quiet --detach "$commit"

for point in proc sys dev dev/pts dev/shm; do
    mkdir -p "$root/$point"
    case $point in
        proc) mount -t proc proc "$root/proc" ;;
        sys) mount -t sysfs sys "$root/sys" ;;
        *) mount --bind "/$point" "$root/$point" ;;
    esac
    mounted="$root/$point $mounted"
done

echo "== $command (log: $log)"
status=0
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb $extra_certs sh -c "cd /root/orvel && node --version 2>/dev/null; $command" \
    >"$log" 2>&1 || status=$?
tail -40 "$log"
echo "== node in the root: $(chroot "$root" sh -c 'node --version' 2>/dev/null || echo none)"
if [ "$status" -eq 0 ]; then
    echo "== fresh_check: $ref passed ($command) in $(elapsed)"
else
    echo "== fresh_check: $ref FAILED ($command, status $status) in $(elapsed); see $log"
    cp "$log" "$dir/make-test.failed.log" 2>/dev/null || true
fi
exit "$status"
