#!/usr/bin/env bash
# Makes the reminder chime that the executable carries: two soft bell notes, E5 and then A5 a
# quarter second later (a rising fourth), about 1.8 s in all, 44.1 kHz stereo, encoded as a
# 128 kbit/s MP3 with Debian's ffmpeg (70 frames, the first an Info frame). The MP3 is
# committed and embedded by the build; run this only to change the sound.
#
# Usage: tools/chime/make-chime.sh [output.mp3]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../../src/reminders/assets/reminder-chime.mp3}"

# One bell note as an ffmpeg expression of t (seconds): silent before `start`, a 6 ms attack
# against clicks, an exponential decay, and two quiet overtones for a round, bell-like colour.
note() {
  local freq=$1 start=$2 gain=$3
  local u="(t-$start)"
  echo "$gain*gte(t,$start)*min($u/0.006,1)*exp(-3.0*$u)*(sin(2*PI*$freq*$u)+0.3*sin(4*PI*$freq*$u)+0.08*sin(6*PI*$freq*$u))"
}

first=$(note 659.26 0 0.60)
second=$(note 880.00 0.25 0.56)
# The first note leans a little to the left, the second a little to the right.
left="0.95*$first+0.80*$second"
right="0.80*$first+0.95*$second"

ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "aevalsrc=exprs='$left|$right':sample_rate=44100:duration=1.776" \
  -af "afade=type=out:start_time=1.576:duration=0.2" \
  -c:a libmp3lame -b:a 128k -ar 44100 -ac 2 \
  "$out"

echo "wrote $out ($(stat -c %s "$out") bytes)"
