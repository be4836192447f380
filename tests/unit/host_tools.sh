#!/usr/bin/env bash
# Runs host tools (minisign, zip) for test programs that cannot start them themselves: the Windows
# build's, under Wine (see host_tools.h). A program writes SPOOL/<id>.request (under another name
# first, then renamed): working directory, output file, tool and its arguments, each ended by a
# NUL; this answers with the tool's exit status in SPOOL/<id>.status. File names are the host's own
# paths; the programs reach them through Wine's mapping of the host's root.
#   host_tools.sh start SPOOL   serves SPOOL in the background
#   host_tools.sh stop SPOOL    stops that
set -euo pipefail

# Only the tools the tests use as peers.
tools=(minisign zip)

run_request() {
  local fields=() status=0
  mapfile -d '' fields <"$1"
  local directory="${fields[0]}" output="${fields[1]:-/dev/null}" tool="${fields[2]:-}"
  [ -n "$output" ] || output=/dev/null
  if [[ " ${tools[*]} " != *" $tool "* ]]; then
    echo "not a host tool: $tool" >&2
    return 126
  fi
  (cd "${directory:-.}" && exec "$tool" "${fields[@]:3}" </dev/null >"$output") || status=$?
  return "$status"
}

serve() {
  local spool="$1" request id status idle_since=$SECONDS served
  echo $$ >"$spool/pid"
  # Until stopped; and in case ctest itself is killed before it stops this, not beyond an hour
  # without a request.
  while [ -e "$spool/serving" ] && [ $((SECONDS - idle_since)) -lt 3600 ]; do
    served=0
    for request in "$spool"/*.request; do
      [ -e "$request" ] || continue
      id="${request%.request}"
      status=0
      run_request "$request" || status=$?
      rm -f "$request"
      echo "$status" >"$id.status.part"
      mv "$id.status.part" "$id.status"
      served=1
      idle_since=$SECONDS
    done
    [ "$served" -eq 1 ] || sleep 0.02
  done
  rm -f "$spool/pid"
}

stop() {
  local spool="$1"
  rm -f "$spool/serving"
  if [ -e "$spool/pid" ]; then
    kill "$(cat "$spool/pid")" 2>/dev/null || true
    rm -f "$spool/pid"
  fi
}

case "${1:-}" in
  start)
    spool="$2"
    mkdir -p "$spool"
    stop "$spool"
    for tool in "${tools[@]}"; do
      command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
    done
    touch "$spool/serving"
    # Detached and with its output in a file: ctest waits for the output of what it starts.
    setsid "$0" serve "$spool" </dev/null >"$spool/host.log" 2>&1 &
    ;;
  serve) serve "$2" ;;
  stop) stop "$2" ;;
  *) echo "usage: $0 start|stop SPOOL" >&2; exit 2 ;;
esac
