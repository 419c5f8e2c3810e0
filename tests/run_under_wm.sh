#!/bin/sh
# Runs a test program on a virtual X screen under the openbox window manager:
#   run_under_wm.sh WIDTHxHEIGHT SCALE FONT PROGRAM [ARGUMENTS]
# SCALE is Qt's scaling factor (1.5 for 150 %); FONT "default" keeps the
# fonts as they are, "wqy" hides Noto CJK so that WenQuanYi Micro Hei draws
# the Chinese text. Exits 77 (skipped) when xvfb-run or openbox is missing.
size=$1 scale=$2 font=$3
shift 3
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not installed: skipped"; exit 77; }
command -v openbox >/dev/null 2>&1 || { echo "openbox not installed: skipped"; exit 77; }
export QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" QM_WINDOW_MANAGER=openbox
if [ "$font" = wqy ]; then
  conf=$(mktemp) || exit 1
  trap 'rm -f "$conf"' EXIT
  cat >"$conf" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><pattern>
    <patelt name="family"><string>Noto Sans CJK SC</string></patelt>
  </pattern></rejectfont><rejectfont><pattern>
    <patelt name="family"><string>Noto Serif CJK SC</string></patelt>
  </pattern></rejectfont></selectfont>
</fontconfig>
CONF
  export FONTCONFIG_FILE="$conf"
fi
xvfb-run -a -s "-screen 0 ${size}x24" sh -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  "$@"
  rc=$?
  kill $wm 2>/dev/null
  wait $wm 2>/dev/null
  exit $rc' run_under_wm "$@"
