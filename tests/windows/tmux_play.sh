#!/bin/sh
# kov.exe on a terminal: Wine's console draws into a detached tmux session of
# the test's own (a private server, gone afterwards), and the test reads the
# screen back and types keys, as a user at a terminal would.
#   tmux_play.sh WINE KOV_EXE SONG WORK
set -eu
wine=$1 exe=$2 song=$3 work=$4
server="kov-wine-play-$$"
rm -rf "$work"
mkdir -p "$work"

t() { tmux -L "$server" "$@"; }
trap 't kill-server >/dev/null 2>&1 || true' EXIT
screen() { t capture-pane -p -t play; }
fail() {
    echo "FAILED: $1; the screen:" >&2
    screen >&2 || true
    exit 1
}
# Runs a check until it holds, for up to 30 s: Wine starts slowly on a busy machine.
eventually() {
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ $tries -lt 300 ] || return 1
        sleep 0.1
    done
}
on_screen() { screen | grep -qF -- "$1"; }
off_screen() { ! on_screen "$1"; }
shows() { eventually on_screen "$1"; }
hides() { eventually off_screen "$1"; }
keys() { t send-keys -t play "$@"; }
# The track lines are the rows after the three header rows: one mark per
# track, M for a muted one.
tracks() { screen | sed -n '4,7p' | awk '{ printf "%s", (index($0, " MUTE ") ? "M" : "-") }'; }
tracks_equal() { [ "$(tracks)" = "$1" ]; }
tracks_are() { eventually tracks_equal "$1"; }

# The sound goes nowhere: no ALSA device at all, so the silent device plays.
cat >"$work/none.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm.!default { type plug slave.pcm "kov_nowhere" }
CONF
# Wine's drive Z: is the Linux root; a word that starts with / would be an option.
t new-session -d -s play -x 80 -y 25 \
    "printf 'BEFORE\\n'; ALSA_CONFIG_PATH='$work/none.conf' '$wine' '$exe' 'Z:$song'; echo \"EXIT \$?\"; sleep 600"

shows "Song: KOV demo" || fail "the player screen never came"
screen | sed -n 2p | grep -qF "Mode: No sound" || fail "the silent device is not named"
shows "Time: 0:01" || fail "the time does not move on"

keys h
shows "Keys :" || fail "H shows no help"
shows "ESC         Exit" || fail "the help lacks Escape"
keys x
hides "Keys :" || fail "a key does not end the help"

keys p
shows "Time: PAUSED" || fail "P does not pause"
tracks_are MMMM || fail "a pause does not show every track silent"
keys x
hides "PAUSED" || fail "a key does not end the pause"
tracks_are ---- || fail "the tracks do not play again after the pause"

keys 2
tracks_are -M-- || fail "2 does not mute the second track"
keys 2
tracks_are ---- || fail "2 again does not give the second track back"

keys e
shows "Select Digital Effect to use" || fail "E does not open the effect selector"
keys 1
hides "Select Digital Effect" || fail "1 does not choose an effect"

keys Escape
shows "EXIT 0" || fail "Escape does not end the program with status 0"
# Wine's console draws its own screen over the terminal's, so what was there
# before is Wine's to keep; the player's screen must be gone, and the closing
# text and the sound message shown on the console's first screen.
text=$(screen)
echo "$text" | grep -qF "Song: KOV demo" && fail "the player screen stays after the end"
echo "$text" | grep -qF "Thank you for using" || fail "no closing text"
echo "$text" | grep -qF "Sound: No wave output device available" || fail "no word on the missing sound device"
[ "$(t display -p -t play '#{alternate_on}')" = 0 ] || fail "the alternate screen is still on"

# -h lists the wave devices: with a device that writes to a file, there is one.
cat >"$work/file.conf" <<CONF
</usr/share/alsa/alsa.conf>
pcm.!default { type file slave.pcm "null" file "$work/device.raw" format "raw" }
CONF
ALSA_CONFIG_PATH="$work/file.conf" "$wine" "$exe" -h >"$work/help.out" 2>"$work/help.err" </dev/null ||
    fail "kov.exe -h failed"
grep -qF "Sound devices:" "$work/help.out" || { cat "$work/help.out" >&2; fail "-h lists no sound devices"; }
grep -qE '^ +-c1 ' "$work/help.out" || { cat "$work/help.out" >&2; fail "-h lists no device as -c1"; }
echo "kov.exe under Wine: the player screen, H, P, a digit, E and Escape work; -h lists the devices"
