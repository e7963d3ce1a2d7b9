#!/usr/bin/env bash
# Starts the tool from its program folder (where the program, KDT350Update.ini and KDT350Update.log lie).
# A first start there gets a configuration that maps COM1 to the simulated device family and COM2 to the
# same family behind a simulated modem, so a newcomer sees a working tool, direct and through a modem,
# without any hardware.
set -euo pipefail
folder=${1:?usage: scripts/start-tool.sh <program folder>}
program="$folder/kdt350update"
ini="$folder/KDT350Update.ini"

if [ ! -x "$program" ]; then
  echo "There is no program at $program; build it first (./run does)." >&2
  exit 1
fi

# Qt's platforms that draw without a window system need no display.
case "${QT_QPA_PLATFORM:-}" in
  offscreen* | minimal* | vnc* | linuxfb* | eglfs* | vkkhrdisplay*) ;;
  *)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "The tool has a window, and this machine has no display to show it on" >&2
      echo "(neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
      echo "Start it in a desktop session, over ssh -X, or under a virtual display: xvfb-run -a ./run" >&2
      exit 2
    fi
    ;;
esac

if [ ! -e "$ini" ]; then
  printf '[Porty]\r\nCOM1=simulator\r\nCOM2=simulator-modem\r\n' >"$ini"
  echo "First start: $ini maps COM1 to the simulated devices, COM2 to them behind a simulated modem."
  echo "For a real line set COM1 (or COM2 ...) under [Porty] to its device, for example /dev/ttyUSB0."
fi
exec "$program"
