# shellcheck shell=bash
# Sourced by the scripts that run the program's windows: start_xvfb starts an X server on a
# free display (it writes the number once it accepts clients), exports DISPLAY for it and
# leaves its pid in xvfb_pid; it fails, saying so, when none came up within ten seconds.
# Stopping it is the caller's, in the trap it has for its own files.
start_xvfb() {
  local display_file
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  # shellcheck disable=SC2034  # the caller stops it
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  if [ ! -s "$display_file" ]; then
    rm -f "$display_file"
    echo "$(basename "$0"): Xvfb did not start" >&2
    return 1
  fi
  DISPLAY=":$(head -n 1 "$display_file")"
  export DISPLAY
  rm -f "$display_file"
}
