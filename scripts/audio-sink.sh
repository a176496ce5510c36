# Sourced by the test scripts: gives the tests an audio output device. When no sound server
# answers (a CI machine, a container), it starts a private PulseAudio with one null sink,
# its socket and runtime files in a temporary folder of its own (mode 0700: only this user
# reaches it), and stops it when the sourcing script exits. Where PulseAudio is not
# installed, it says so and the tests that need sound skip.
#
# Usage: . scripts/audio-sink.sh; start_audio_sink

audio_sink_dir=""
audio_sink_pid=""

stop_audio_sink() {
  if [ -n "$audio_sink_pid" ]; then
    kill "$audio_sink_pid" 2>/dev/null || true
    wait "$audio_sink_pid" 2>/dev/null || true
    audio_sink_pid=""
  fi
  if [ -n "$audio_sink_dir" ]; then
    rm -rf "$audio_sink_dir"
    audio_sink_dir=""
  fi
}

start_audio_sink() {
  if command -v pactl >/dev/null && pactl info >/dev/null 2>&1; then
    return 0
  fi
  if ! command -v pulseaudio >/dev/null; then
    echo "audio-sink: no sound server and no pulseaudio: the tests that play sound skip" >&2
    return 0
  fi
  audio_sink_dir=$(mktemp -d "${TMPDIR:-/tmp}/audio-sink.XXXXXX")
  trap stop_audio_sink EXIT
  local socket="$audio_sink_dir/native"
  # No configuration, no D-Bus, no cookie: just the null sink and the socket. Anonymous
  # access is safe here because the socket's folder is private.
  HOME="$audio_sink_dir" XDG_RUNTIME_DIR="$audio_sink_dir" XDG_CONFIG_HOME="$audio_sink_dir" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    --log-target=stderr --log-level=error \
    -L "module-null-sink sink_name=null_sink sink_properties=device.description=Null" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
    </dev/null >"$audio_sink_dir/log" 2>&1 &
  audio_sink_pid=$!
  export PULSE_SERVER="unix:$socket"
  local i
  for i in $(seq 1 50); do
    if [ -S "$socket" ] && { ! command -v pactl >/dev/null || pactl info >/dev/null 2>&1; }; then
      echo "audio-sink: private PulseAudio null sink at $PULSE_SERVER"
      return 0
    fi
    if ! kill -0 "$audio_sink_pid" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  echo "audio-sink: PulseAudio did not start: the tests that play sound skip" >&2
  cat "$audio_sink_dir/log" >&2 || true
  unset PULSE_SERVER
  stop_audio_sink
  return 0
}
