#!/usr/bin/env bash
# Installs the client's Debian package into a clean Debian 12 system, as a person would, and takes
# it out again:
#   1. the package is installed with apt, which brings its dependencies from the Debian archive;
#   2. the client is started as an ordinary user, with the command line of the installed desktop
#      entry, on a virtual display (Xvfb); its window is read back through the X server: the
#      desktop entry's window class, the title, and an icon whose pixels are the installed icon's;
#      its web process runs in the engine's sandbox; its start page, the service's (stood in for
#      here, see below), is a lesson with an MP4 video (H.264 with AAC sound) that plays once
#      clicked, with the decoders the package depends on;
#   3. the window is closed as its close button closes it (WM_DELETE_WINDOW): the client exits 0,
#      and has made its profile in the user's data folder;
#   4. the package is purged with apt: no other package changes, no file of the package is left,
#      and nothing names the application outside the user's data folder, which stays.
#
#   bash tests/package/debian_install_test.sh              # builds the package (scripts/package)
#   bash tests/package/debian_install_test.sh FILE.deb     # tests that package
#
# The clean system is made with debootstrap into build/debian-root the first time (one to three
# minutes, 200 MiB; VIREL_DEBIAN_MIRROR and VIREL_DEBIAN_SECURITY_MIRROR name other mirrors) and is never
# changed afterwards: each run works on an overlay of it (in memory, mounted on build/debian-run),
# and the packages apt downloads are kept in build/debian-apt-cache. Runs as root (chroot and
# mounts), through sudo when started as a user. The engine's sandbox stays on, and is checked: the
# system gets a /proc, a /sys, the machine's /dev, and a /dev/shm and /tmp of its own, in a mount
# namespace of the test's, and the client runs with the system as its root (not chrooted; see below).
#
# The service is stood in for by tests/package/lesson_server.py in a network namespace of the
# test's, which the client joins: only there does the service's host name lead to 127.0.0.1 (the
# system's /etc/hosts, in the overlay), and the system trusts the server's certificate, which a
# certificate authority made for the run signs. The client itself is the package's, unchanged.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD

log() { echo "package test: $*" >&2; }
fail() {
  echo "package test: FAILED: $*" >&2
  exit 1
}

if [ $# -gt 1 ]; then
  echo "usage: bash tests/package/debian_install_test.sh [FILE.deb]" >&2
  exit 2
fi
if [ $# -eq 1 ]; then
  deb=$(realpath "$1")
else
  deb=$(realpath "$(bash scripts/package)")
fi
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || fail "needs root, or sudo, for chroot and mounts"
  exec sudo -- bash "$repo/tests/package/debian_install_test.sh" "$deb"
fi
# In a mount namespace of its own, so that no mount made here can reach the machine's own mount
# table, and none outlives the test even when it is killed.
if [ -z "${VIREL_PACKAGE_TEST_UNSHARED:-}" ]; then
  export VIREL_PACKAGE_TEST_UNSHARED=1
  exec unshare --mount --propagation private -- bash "$repo/tests/package/debian_install_test.sh" "$deb"
fi

# What a person sees, written out rather than read from the sources under test.
identifier=cn.tarvelin.virel
title="Virel 智慧课堂"
service_host=virel.tarvelin.cn
package=$(dpkg-deb -f "$deb" Package)
user=person
data_folder=/home/$user/.local/share/$identifier

mirror=${VIREL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security_mirror=${VIREL_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
root=$repo/build/debian-root
run=$repo/build/debian-run
apt_cache=$repo/build/debian-apt-cache
screenshot=$repo/build/package-test-screenshot.png
system=$run/system

# Mount points at or below a folder, deepest first.
mounts_below() {
  awk -v top="$1" '$5 == top || index($5, top "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}
unmount_below() {
  local point
  for point in $(mounts_below "$1"); do
    umount "$point" 2>/dev/null || umount -l "$point"
  done
}
# Removes a folder only when nothing is mounted inside it any more: a bind mount of /dev or of the
# apt cache must never be emptied through it.
remove_tree() {
  unmount_below "$1"
  if [ -n "$(mounts_below "$1")" ]; then
    fail "cannot unmount everything below $1; left it in place"
  fi
  rm -rf "$1"
}

client_pid=""
xvfb_pid=""
server_pid=""
cleanup() {
  local status=$?
  set +e
  [ -n "$client_pid" ] && kill -9 "$client_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wait 2>/dev/null
  unmount_below "$root.partial"
  unmount_below "$run"
  [ -z "$(mounts_below "$run")" ] && rm -rf "$run"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# What a running system provides and a chroot lacks; the engine's sandbox needs all of it.
mount_kernel_folders() {
  mount -t proc proc "$1/proc"
  mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$1/sys"
  mount --bind /dev "$1/dev"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$1/dev/shm"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$1/tmp"
  cp -L /etc/resolv.conf "$1/etc/resolv.conf"
}
in_system() { chroot "$system" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

# The clean system: minimal Debian 12 with its updates, and one user.
make_root() {
  local partial=$root.partial started=$SECONDS
  log "making the clean Debian 12 system in $root (once)"
  remove_tree "$partial"
  debootstrap --variant=minbase bookworm "$partial" "$mirror" >"$repo/build/debootstrap.log" 2>&1 ||
    fail "debootstrap failed; see build/debootstrap.log"
  cat >"$partial/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security_mirror bookworm-security main
EOF
  mount_kernel_folders "$partial"
  chroot "$partial" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    sh -c "apt-get update -qq && apt-get upgrade -y -qq && apt-get clean && useradd -m -s /bin/bash $user" \
    >>"$repo/build/debootstrap.log" 2>&1 || fail "updating the clean system failed; see build/debootstrap.log"
  unmount_below "$partial"
  mv "$partial" "$root"
  log "clean system made in $((SECONDS - started)) s"
}

[ -d "$root" ] || make_root
remove_tree "$run"
# The run's changes live in memory (about 1.5 GiB): dpkg writes tens of thousands of files, and the
# whole folder goes at the end.
mkdir -p "$run" "$apt_cache/partial"
mount -t tmpfs -o size=6g,mode=0755 run "$run"
mkdir -p "$run/upper" "$run/work" "$system"
mount -t overlay overlay -o "lowerdir=$root,upperdir=$run/upper,workdir=$run/work" "$system"
mount_kernel_folders "$system"
mount --bind "$apt_cache" "$system/var/cache/apt/archives"
cp "$deb" "$system/tmp/"
# A system thrown away after the run needs no fsync after every file dpkg writes, which would make
# the install several times slower.
echo force-unsafe-io >"$system/etc/dpkg/dpkg.cfg.d/unsafe-io"

log "installing $(basename "$deb") with apt"
started=$SECONDS
in_system apt-get update -qq >"$run/apt.log" 2>&1 || fail "apt-get update failed: $(tail -3 "$run/apt.log")"
packages_before=$(in_system dpkg-query -W -f '${Package}\n' | sort)
in_system apt-get install -y -q "/tmp/$(basename "$deb")" >>"$run/apt.log" 2>&1 ||
  fail "apt could not install the package: $(tail -5 "$run/apt.log")"
packages_installed=$(in_system dpkg-query -W -f '${Package}\n' | sort)
pulled=$(comm -13 <(echo "$packages_before") <(echo "$packages_installed") | wc -l)
log "installed with $((pulled - 1)) dependencies in $((SECONDS - started)) s"
package_files=$(in_system dpkg -L "$package")
# What the client cannot work without but only recommendations would bring comes with the package
# itself, as a system without recommendations leaves them out: apt must take the package away with
# each of them.
for needed in "gstreamer1.0-libav:the engine's decoders of H.264 and AAC" \
  "ca-certificates:the certificate authorities that the service's certificate is checked against"; do
  in_system apt-get -s remove "${needed%%:*}" 2>&1 | grep -q "^Remv $package " ||
    fail "the package does not depend on ${needed%%:*}, ${needed#*:}"
done

# The desktop entry, as the menu reads it.
entry=$system/usr/share/applications/$identifier.desktop
[ -f "$entry" ] || fail "no desktop entry $identifier.desktop"
entry_value() { sed -n "s/^$1=//p" "$entry" | head -n 1; }
[ "$(entry_value Name)" = "$title" ] || fail "the desktop entry's Name is '$(entry_value Name)', not '$title'"
[ "$(entry_value Icon)" = "$identifier" ] || fail "the desktop entry's Icon is '$(entry_value Icon)'"
[ "$(entry_value StartupWMClass)" = "$identifier" ] || fail "the desktop entry's StartupWMClass is '$(entry_value StartupWMClass)'"
command_line=$(entry_value Exec)
[ -n "$command_line" ] || fail "the desktop entry has no Exec"

# The service, stood in for (see the top): a certificate authority made for the run signs the
# server's certificate for the service's host name; the system trusts it and finds the host at
# 127.0.0.1, where the server listens in a network namespace of its own.
certificates=$run/certificates
mkdir -p "$certificates" "$run/reports"
(
  cd "$certificates"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "/CN=package test authority" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign -keyout authority.key -out authority.crt
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$service_host" \
    -keyout server.key -out server.csr
  openssl x509 -req -in server.csr -CA authority.crt -CAkey authority.key -CAcreateserial -days 1 -out server.crt \
    -extfile <(printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n' "$service_host")
) >"$run/openssl.log" 2>&1 || fail "openssl could not make the certificates: $(tail -3 "$run/openssl.log")"
cp "$certificates/authority.crt" "$system/usr/local/share/ca-certificates/package-test-authority.crt"
in_system update-ca-certificates >"$run/ca.log" 2>&1 || fail "update-ca-certificates failed: $(tail -3 "$run/ca.log")"
echo "127.0.0.1 $service_host" >>"$system/etc/hosts"
# The namespace looks online to the client: a default route (the toolkit's network monitor reads the
# network as there by it), and an IPv4 address besides 127.0.0.1, without which the C library finds
# no IPv4 address for the engine, which asks for one only where the machine has one of its own
# (AI_ADDRCONFIG). Both lead to the loopback device; nothing leaves the namespace.
exec 4< <(exec unshare --net -- /bin/sh -c \
  'ip link set lo up && ip address add 127.0.0.2/8 dev lo && ip route add default dev lo && exec "$@"' sh \
  python3 tests/package/lesson_server.py "$certificates/server.crt" "$certificates/server.key" \
  tests/fixtures/media "$run/reports" 2>"$run/server.log")
server_pid=$!
read -r ready <&4 && [ "$ready" = ready ] || fail "the service's stand-in did not start: $(tail -3 "$run/server.log")"

# The person's session: a display, and the runtime folder a login would make.
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>"$run/xvfb.log")
xvfb_pid=$!
read -r display_number <&3 || fail "Xvfb did not start: $(cat "$run/xvfb.log")"
export DISPLAY=:$display_number
mkdir -p "$system/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$system/tmp/.X11-unix"
in_system install -d -m 0700 -o "$user" -g "$user" "/tmp/runtime-$user"

log "starting '$command_line' as $user"
# The kernel gives no user namespace to a process in a chroot, and the person's bubblewrap needs one
# for the engine's sandbox: the client runs with the system as the root of a mount namespace of its
# own (pivot_root), as on a machine started from it, in the network namespace of the service's
# stand-in. Every step execs, so the client keeps this PID.
# shellcheck disable=SC2016,SC2086  # the inner script's own arguments; the desktop entry's command
# line split into words as a launcher does
nsenter --net="/proc/$server_pid/ns/net" -- unshare --mount --propagation private -- /bin/sh -c \
  'cd "$1" && mkdir .host && pivot_root . .host && umount -l /.host && rmdir /.host && shift && exec "$@"' \
  sh "$system" /usr/bin/setpriv --reuid="$user" --regid="$user" --init-groups \
  /usr/bin/env -i HOME="/home/$user" USER="$user" LANG=C.UTF-8 \
  PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="/tmp/runtime-$user" \
  $command_line >"$run/client.log" 2>&1 &
client_pid=$!
window=$(python3 tests/package/x11_window.py wait "$client_pid" 60) ||
  fail "no window appeared within 60 s: $(tail -5 "$run/client.log")"
seen=$(python3 tests/package/x11_window.py describe "$window")
grep -qxF "class $identifier $identifier" <<<"$seen" || fail "the window's WM_CLASS is not $identifier: $seen"
grep -qxF "title $title" <<<"$seen" || fail "the window's title is not '$title': $seen"
icon_size=$(sed -n 's/^icon \([0-9]*\)x\1$/\1/p' <<<"$seen" | head -n 1)
[ -n "$icon_size" ] || fail "the window carries no square icon: $seen"
themed_icon=$system/usr/share/icons/hicolor/${icon_size}x${icon_size}/apps/$identifier.png
[ -f "$themed_icon" ] || fail "the window's ${icon_size}-pixel icon has no installed image of that size"
python3 tests/package/x11_window.py icon "$window" "$icon_size" "$run/window-icon.rgba"
convert "$themed_icon" -depth 8 "rgba:$run/installed-icon.rgba"
cmp -s "$run/window-icon.rgba" "$run/installed-icon.rgba" ||
  fail "the window's icon differs from the installed $themed_icon"
# The page's process runs in the engine's sandbox: under bubblewrap, in a mount namespace of its own.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}
web_process=""
for _ in $(seq 100); do
  for pid in $(descendants "$client_pid"); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = WebKitWebProces ] && web_process=$pid
  done
  [ -n "$web_process" ] && break
  sleep 0.1
done
[ -n "$web_process" ] || fail "the client started no web process within 10 s: $(tail -5 "$run/client.log")"
[ "$(cat "/proc/$(ps -o ppid= -p "$web_process" | tr -d ' ')/comm")" = bwrap ] ||
  fail "the web process $web_process does not run under bubblewrap: the engine's sandbox is off"
[ "$(readlink "/proc/$web_process/ns/mnt")" != "$(readlink "/proc/$client_pid/ns/mnt")" ] ||
  fail "the web process $web_process shares the client's mount namespace: the engine's sandbox is off"
log "web process $web_process: under bubblewrap, in a mount namespace of its own"
# The lesson: the page says when the engine has read the video's header, the person clicks in the
# page to play it, with its sound, and the page says what the engine made of it (see lesson.html).
report_arrived() {
  for _ in $(seq "$(($2 * 10))"); do
    [ -f "$run/reports/$1" ] && return 0
    sleep 0.1
  done
  return 1
}
if ! report_arrived loaded 60; then
  import -window root "$screenshot"  # the client's own page says why the load failed
  fail "the lesson page did not load within 60 s (screenshot $screenshot): $(tail -3 "$run/server.log")" \
    "$(tail -5 "$run/client.log")"
fi
xdotool mousemove --window "$window" 30 30 click 1
report_arrived lesson 60 || fail "the lesson page said nothing within 60 s of the click: $(tail -5 "$run/client.log")"
lesson=$(cat "$run/reports/lesson")
[ "$lesson" = '{"canPlay":"probably","outcome":"played","tracks":{"audio":1,"video":1}}' ] ||
  fail "the lesson video (H.264 with AAC sound) did not play: $lesson"
log "the lesson video (H.264 with AAC sound) played from the service's page: $lesson"
sleep 2  # lets the engine paint the lesson's last frame for the screenshot
import -window root "$screenshot"
log "window $window: WM_CLASS $identifier, title '$title', the installed ${icon_size}-pixel icon; screenshot $screenshot"

python3 tests/package/x11_window.py close "$window"
for _ in $(seq 300); do
  kill -0 "$client_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$client_pid" 2>/dev/null && fail "the client was still running 30 s after its window was closed"
status=0
wait "$client_pid" || status=$?
client_pid=""
[ "$status" -eq 0 ] || fail "the client exited with $status after its window was closed: $(tail -5 "$run/client.log")"
[ -d "$system$data_folder" ] || fail "the client made no profile in $data_folder"
log "closed: exit status 0, profile in $data_folder"

log "purging $package with apt"
started=$SECONDS
in_system apt-get purge -y -q "$package" >>"$run/apt.log" 2>&1 ||
  fail "apt could not purge the package: $(tail -5 "$run/apt.log")"
in_system dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null | grep -qv '^not-installed$' &&
  fail "dpkg still knows $package after the purge"
[ "$(in_system dpkg-query -W -f '${Package}\n' | sort)" = "$(grep -vxF "$package" <<<"$packages_installed")" ] ||
  fail "the purge changed other packages than $package"
while IFS= read -r path; do
  [ -e "$system$path" ] || continue
  [ -d "$system$path" ] && in_system dpkg-query -S "$path" >/dev/null 2>&1 && continue  # another package's folder
  fail "$path of the package is still there"
done <<<"$package_files"
leftovers=$(find "$system" -xdev \( -name "*$identifier*" -o -name "$package*" -o -name "$(basename "$command_line")" \) \
  ! -path "$system$data_folder" ! -path "$system$data_folder/*" | sed "s|^$system||")
[ -z "$leftovers" ] || fail "files named after the application are left: $leftovers"
# System caches made from the package's files (the icon theme's, the menu's) are made anew without it.
mentions=$(grep -rlF "$identifier" "$system/usr/share" "$system/etc" | sed "s|^$system||" || true)
[ -z "$mentions" ] || fail "files still name $identifier: $mentions"
[ -d "$system$data_folder" ] || fail "the purge removed the user's data folder $data_folder"
log "purged in $((SECONDS - started)) s: nothing left but the user's data folder"
echo "1 passed, 0 failed: the Debian package installs, runs, closes and purges in a clean Debian 12 system"
