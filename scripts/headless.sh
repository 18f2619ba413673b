#!/usr/bin/env bash
# Serves Corvalis on a machine without a desktop: a VNC server that listens on
# this machine's loopback address only and asks a VNC password, with a small
# window manager and Corvalis on its display. From another computer it is
# reached through an SSH tunnel. The arguments go to Corvalis. BIN names the
# folder of the executables.
set -euo pipefail
BIN=${BIN:-$(cd "$(dirname "$0")/.." && pwd)/${BUILD_DIR:-build}/bin}
umask 077

# The VNC password lives beside the user's other Corvalis settings, readable
# by the user alone. Made on the first headless start and shown that once.
conf=${XDG_CONFIG_HOME:-$HOME/.config}/Corvalis
pwfile=$conf/vncpasswd
mkdir -p "$conf"
if [ ! -s "$pwfile" ]; then
    # VNC passwords count 8 characters; no look-alike characters.
    alphabet=ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789
    pw=
    for b in $(od -An -N8 -tu1 /dev/urandom); do
        pw+=${alphabet:$((b % ${#alphabet})):1}
    done
    printf '%s\n' "$pw" | vncpasswd -f >"$pwfile.new"
    mv "$pwfile.new" "$pwfile"
    echo "VNC password (shown this once; kept in $pwfile): $pw"
fi
chmod 600 "$pwfile"

# The first display number that is free, both as an X display and as a VNC port.
n=1
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] \
    || ss -Htln "sport = :$((5900 + n))" 2>/dev/null | grep -q .; do
    n=$((n + 1))
done
port=$((5900 + n))

# The X display itself is guarded by a cookie, so other local users cannot
# reach the session through its socket either.
run=$(mktemp -d "${TMPDIR:-/tmp}/corvalis-vnc.XXXXXX")
xvnc=
wm=
cleanup()
{
    if [ -n "$wm" ]; then
        kill "$wm" 2>/dev/null || true
        wait "$wm" 2>/dev/null || true
    fi
    if [ -n "$xvnc" ]; then
        kill "$xvnc" 2>/dev/null || true
        wait "$xvnc" 2>/dev/null || true
    fi
    rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
export XAUTHORITY=$run/Xauthority
# Handed over on standard input: a command line is readable by every local user.
printf 'add :%s . %s\n' "$n" "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" | xauth -q -f "$XAUTHORITY" source -

Xvnc ":$n" -localhost -rfbport "$port" -rfbauth "$pwfile" -SecurityTypes VncAuth -nolisten tcp \
    -auth "$XAUTHORITY" -geometry "${CORVALIS_VNC_SIZE:-1280x800}" -depth 24 -desktop Corvalis \
    >"$run/Xvnc.log" 2>&1 &
xvnc=$!
for _ in $(seq 1 100); do
    [ -S "/tmp/.X11-unix/X$n" ] && break
    if ! kill -0 "$xvnc" 2>/dev/null; then
        cat "$run/Xvnc.log" >&2
        echo "The VNC server did not start." >&2
        exit 1
    fi
    sleep 0.1
done

export DISPLAY=:$n
# The window manager (its settings: scripts/openbox-rc.xml) frames every
# window, gives the keyboard to a window that opens and back to the one
# beneath when it closes, and maximises the main window.
wm_runs()
{
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
if command -v openbox >/dev/null; then
    openbox --sm-disable --config-file "$(cd "$(dirname "$0")" && pwd)/openbox-rc.xml" >"$run/openbox.log" 2>&1 &
    wm=$!
    # Running once the root window names its check window.
    for _ in $(seq 1 100); do
        wm_runs && break
        kill -0 "$wm" 2>/dev/null || break
        sleep 0.1
    done
    if ! wm_runs; then
        cat "$run/openbox.log" >&2
        echo "The window manager did not start." >&2
        exit 1
    fi
else
    echo "No window manager (openbox; scripts/install-deps.sh installs it): windows open without frames." >&2
fi

echo "Corvalis is served over VNC on 127.0.0.1:$port, reachable from this machine only."
echo "From another computer: ssh -N -L 5901:127.0.0.1:$port $(id -un)@<this machine>,"
echo "then connect a VNC viewer to localhost:5901 and give the VNC password."
QT_QPA_PLATFORM=xcb "$BIN/Corvalis" "$@"
