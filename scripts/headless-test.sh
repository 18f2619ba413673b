#!/usr/bin/env bash
# Starts the headless path (scripts/headless.sh) in a fresh home and program
# folder and checks that it can be reached from this machine only, and only
# with the VNC password: every port its processes listen on is a loopback
# one, the VNC server offers password authentication alone, and the password
# file is its owner's. It also checks that the display is served as a
# desktop: a window manager runs, the login window has the keyboard, and
# after logging in by keys the main window fills the screen.
# Usage: headless-test.sh <folder of the executables>
set -euo pipefail
BIN=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/corvalis-headless.XXXXXX")
pgid=
cleanup()
{
    if [ -n "$pgid" ]; then
        kill -TERM -- "-$pgid" 2>/dev/null || true
        for _ in $(seq 1 50); do
            kill -0 -- "-$pgid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$pgid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- output:" >&2; cat "$work/out" >&2 || true; exit 1; }

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config CORVALIS_HOME=$work/program
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$CORVALIS_HOME"
"$BIN/Linkwright" --save-defaults

# Every command line xauth is given, to check that the X cookie is on none:
# command lines are readable by every local user.
mkdir "$work/shim"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\nexec "%s" "$@"\n' "$work/xauth-args" "$(command -v xauth)" >"$work/shim/xauth"
chmod +x "$work/shim/xauth"

# Its own process group, so the whole start can be ended at once.
BIN=$BIN TMPDIR=$work PATH=$work/shim:$PATH setsid bash "$here/headless.sh" --demo >"$work/out" 2>&1 &
pgid=$!

port=
for _ in $(seq 1 300); do
    # The three lines of where to connect are written one by one: wait for the last.
    grep -q "give the VNC password" "$work/out" \
        && port=$(sed -n 's/.*served over VNC on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/out")
    [ -n "$port" ] && break
    kill -0 "$pgid" 2>/dev/null || fail "the headless start ended"
    sleep 0.1
done
[ -n "$port" ] || fail "no VNC address printed"
grep -q "ssh -N -L" "$work/out" || fail "no tunnel hint printed"

# The password: printed once, kept 0600.
pwfile=$XDG_CONFIG_HOME/Corvalis/vncpasswd
grep -q "^VNC password" "$work/out" || fail "the new VNC password was not shown"
[ "$(stat -c %a "$pwfile")" = 600 ] || fail "$pwfile is not 0600"

# Give Corvalis time to come up on the display (it creates and seeds the store).
pids()
{
    ps -o pid= -g "$pgid" | tr -d ' '
}
for _ in $(seq 1 150); do
    ps -o comm= -g "$pgid" | grep -qx Corvalis && break
    sleep 0.1
done
ps -o comm= -g "$pgid" | grep -qx Corvalis || fail "Corvalis did not start"

# The display, as a client of the user sees it (the cookie of the start).
export DISPLAY=:$((port - 5900)) XAUTHORITY=$(echo "$work"/corvalis-vnc.*/Xauthority) LC_ALL=C.UTF-8
# Waits (bounded) until the command succeeds; the start must stay up meanwhile.
poll()
{
    local what=$1
    shift
    for _ in $(seq 1 600); do
        "$@" && return 0
        ps -o comm= -g "$pgid" | grep -qx Corvalis || fail "Corvalis ended while waiting for: $what"
        sleep 0.1
    done
    fail "$what"
}
# A managed window's title (UTF-8), empty when it has none or is gone.
title() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
active() { xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p'; }
managed() { xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*window id # //p' | tr -d ',' | tr ' ' '\n'; }
# The window manager's check window names itself, as the root names it.
wm_runs()
{
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
    [ -n "$check" ] && xprop -id "$check" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id # $check"
}
wm_runs || fail "no window manager runs on the VNC display"

# The login window is the active one and has the X input focus.
login_has_keys()
{
    local w
    w=$(active)
    [ -n "$w" ] && [ "$w" != 0x0 ] && [ "$(title "$w")" = "登录" ] \
        && [ "$(printf '0x%x' "$(xdotool getwindowfocus)")" = "$w" ]
}
poll "the login window has no keyboard" login_has_keys

# Logging in by keys as staff type (the demo's administrator), then the main
# window is maximised and covers the screen with its frame.
xdotool type --delay 20 "0001"
xdotool key Return
xdotool type --delay 20 "${CORVALIS_ADMIN_PASSWORD:-admin}"
xdotool key Return
main_window() { for w in $(managed); do case $(title "$w") in Arventa药房管理系统*) echo "$w"; return ;; esac; done; }
screen=$(xwininfo -root | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w "x" h}')
fills_screen()
{
    local w state extents size
    w=$(main_window)
    [ -n "$w" ] || return 1
    state=$(xprop -id "$w" _NET_WM_STATE 2>/dev/null)
    case $state in *_NET_WM_STATE_MAXIMIZED_VERT*) ;; *) return 1 ;; esac
    case $state in *_NET_WM_STATE_MAXIMIZED_HORZ*) ;; *) return 1 ;; esac
    # Left, right, top and bottom of the frame around the window.
    extents=$(xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ',')
    [ -n "$extents" ] || return 1
    size=$(xwininfo -id "$w" | awk -v e="$extents" '
        BEGIN {split(e, x, " ")}
        /^ *Width:/ {w=$2} /^ *Height:/ {h=$2}
        END {print w + x[1] + x[2] "x" h + x[3] + x[4]}')
    [ "$size" = "$screen" ]
}
poll "the main window does not fill the screen ($screen) after logging in" fills_screen
echo "desktop: window manager running, login window with the keyboard, main window $screen"
unset DISPLAY XAUTHORITY

# The X display's cookie: in a file of the user's alone, on no command line.
cookies=$(xauth -f "$work"/corvalis-vnc.*/Xauthority list | awk '{print $3}')
[ -n "$cookies" ] || fail "no X cookie"
[ "$(stat -c %a "$work"/corvalis-vnc.*)" = 700 ] || fail "the X cookie's folder is not 0700"
for c in $cookies; do
    ! grep -q "$c" "$work/xauth-args" || fail "the X cookie was on a command line"
done

# Every listening socket of the started processes, on any address.
listening=$(ss -Htlnp | grep -E "pid=($(pids | paste -sd'|'))," || true)
echo "listening: $listening"
echo "$listening" | awk '{print $4}' | grep -q "^127\.0\.0\.1:$port$" || fail "the VNC server does not listen on 127.0.0.1:$port"
outside=$(echo "$listening" | awk 'NF {print $4}' | grep -Ev '^(127\.[0-9.]+|\[::1\]):[0-9]+$' || true)
[ -z "$outside" ] || fail "listening on a non-loopback address: $outside"

# The RFB handshake: the server offers VNC password authentication (2) and
# nothing else, in particular not "none" (1).
exec 3<>"/dev/tcp/127.0.0.1/$port"
read -r -t 5 version <&3 || fail "no RFB greeting"
case $version in RFB\ 003.*) ;; *) fail "not an RFB server: $version" ;; esac
printf 'RFB 003.008\n' >&3
types=$(timeout 5 head -c 2 <&3 | od -An -tu1 | tr -s ' ')
exec 3<&-
[ "$types" = " 1 2" ] || fail "security types offered: '$types' (want only VNC password)"

# A second start keeps the password and does not show it again.
kill -TERM -- "-$pgid" 2>/dev/null || true
for _ in $(seq 1 50); do
    kill -0 -- "-$pgid" 2>/dev/null || break
    sleep 0.1
done
pgid=
before=$(sha256sum <"$pwfile")
BIN=$BIN setsid bash "$here/headless.sh" --demo >"$work/out" 2>&1 &
pgid=$!
for _ in $(seq 1 300); do
    grep -q "give the VNC password" "$work/out" && break
    kill -0 "$pgid" 2>/dev/null || fail "the second headless start ended"
    sleep 0.1
done
grep -q "^VNC password" "$work/out" && fail "the password was shown again"
[ "$(sha256sum <"$pwfile")" = "$before" ] || fail "the password changed"
echo "headless start: loopback only, VNC password required"
