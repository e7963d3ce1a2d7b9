#!/usr/bin/env bash
# Installs a build into a temporary prefix and runs the installed programs from there, as a user would:
# the prefix read-only, the XDG folders in a temporary home. Fails when a file is missing from the
# install, a program does not start from it, an info against the simulator fails, or anything is written
# anywhere but the XDG folders.
set -euo pipefail
build=${1:?usage: scripts/check-install.sh <build folder>}
# Inside the build folder: a temporary folder of the system's may be swept by others while the check runs.
root=$(mktemp -d "$(cd "$build" && pwd)/install-check.XXXXXX")
trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
prefix="$root/prefix"
export HOME="$root/home" XDG_CONFIG_HOME="$root/home/config" XDG_STATE_HOME="$root/home/state"
mkdir -p "$HOME"

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/kdt350update bin/kdt350update-cli bin/kdt350-simulator \
  share/applications/kdt350update.desktop share/icons/hicolor/scalable/apps/kdt350update.svg \
  share/man/man1/kdt350update-cli.1 share/man/man1/kdt350-simulator.1 \
  share/bash-completion/completions/kdt350update-cli; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
chmod -R a-w "$prefix"
before=$(cd "$root" && find . | sort)

version=$(sed -n 's/^project(kdt350update VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
for program in kdt350update kdt350update-cli kdt350-simulator; do
  got=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/$program" --version 2>&1) || true
  [ "$got" = "$program $version" ] || { echo "$program --version said: $got" >&2; exit 1; }
done

# The window first, on no display, until it has written its first configuration; what it wrote is held to
# the same rule as the command line below.
# The subshell drops the clean-up trap: a kill that comes before the exec must not sweep the check's folder.
(trap - EXIT && exec env QT_QPA_PLATFORM=offscreen "$prefix/bin/kdt350update") >"$root/window.out" 2>&1 &
window=$!
for _ in $(seq 200); do
  [ -f "$XDG_CONFIG_HOME/kdt350update/KDT350Update.ini" ] && break
  kill -0 $window 2>/dev/null || break
  sleep 0.1
done
if [ ! -f "$XDG_CONFIG_HOME/kdt350update/KDT350Update.ini" ]; then
  echo "the installed window wrote no configuration:" >&2
  cat "$root/window.out" >&2
  exit 1
fi
kill $window 2>/dev/null || true
wait $window 2>/dev/null || true
rm "$root/window.out"

"$prefix/bin/kdt350update-cli" info --port simulator --json --stall-timeout 20 >"$root/info.jsonl" || {
  echo "installed kdt350update-cli info --port simulator failed ($?):" >&2
  cat "$root/info.jsonl" >&2
  exit 1
}

# What the runs wrote: the configuration and the state, nothing else (and nothing beside the programs).
after=$(cd "$root" && find . | sort)
allowed=$(printf '%s\n' ./home/config ./home/config/kdt350update ./home/config/kdt350update/KDT350Update.ini \
  ./home/state ./home/state/kdt350update ./home/state/kdt350update/KDT350Update.log \
  ./home/state/kdt350update/KDT350Update.crash.log ./home/state/kdt350update/KDT350Update.service.jsonl \
  ./info.jsonl | sort)
created=$(comm -13 <(echo "$before") <(echo "$after"))
if [ -n "$(comm -23 <(echo "$created") <(echo "$allowed"))" ] ||
  [ ! -f "$XDG_STATE_HOME/kdt350update/KDT350Update.service.jsonl" ]; then
  echo "the installed programs created:" >&2
  echo "$created" >&2
  exit 1
fi
# The first start maps no COM name to anything: every [Porty] entry is a comment.
if grep -q '^COM' "$XDG_CONFIG_HOME/kdt350update/KDT350Update.ini"; then
  echo "the first start's configuration maps a port:" >&2
  cat "$XDG_CONFIG_HOME/kdt350update/KDT350Update.ini" >&2
  exit 1
fi
echo "install check: passed ($prefix)"
