#!/bin/sh
# A sound device for the tests: reads and drops what it is sent, except while
# the flag file $1 exists; then it takes nothing, as a hung sound server.
# Ends when the writer closes the pipe.
flag=$1
while :; do
    if [ -e "$flag" ]; then
        sleep 0.05
        continue
    fi
    taken=$(dd bs=16384 count=1 2>/dev/null | wc -c)
    [ "$taken" -gt 0 ] || exit 0
done
