#!/bin/sh
# Runs as root inside a clean Debian 12 root (tools/package --verify), with the two packages,
# this script and corvex_client.cpp in /verify. It installs the packages as a user would, tries
# them, upgrades them, removes and purges them, and prints a FAILED line for each fault.
set -u
cd /verify
export DEBIAN_FRONTEND=noninteractive
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

programs="tessaro ethconfig serialmode riftup velriftup velkorsim corvex-scan corvex-monitor corvex-gateway"
question=varnholt-utilities/recovery-capabilities

# What the packages need, and the compiler a developer brings, go in first: the file list
# taken after that is what the purge must bring the root back to.
needs=$(for deb in /verify/*.deb; do
          dpkg-deb -f "$deb" Depends
          dpkg-deb -f "$deb" Recommends
        done | grep -v '^$' | paste -sd, -)
apt-get update -qq
apt-get satisfy -y -qq --no-install-recommends "$needs, g++, pkg-config" > /dev/null ||
  fail "apt cannot resolve the packages' dependencies: $needs"
files() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /verify -o -path /var/log \
                  -o -path /var/cache/apt -o -path /var/lib/apt \) -prune -o -print | sort
}
# The programs run as a user's session runs them: a home of their own for caches (outside the
# compared list) and a runtime folder, which is compared, since the demos put sockets there.
export HOME=/verify/home XDG_RUNTIME_DIR=/run/user/0
mkdir -p "$HOME"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
files > /verify/files-before

# The administrator asked for the recovery capabilities before the install (debconf preseed).
echo "varnholt-utilities $question boolean true" | debconf-set-selections
apt-get install -y -qq --no-install-recommends /verify/varnholt-utilities_*.deb /verify/libcorvex-dev_*.deb \
  > /verify/install.log 2>&1 || { cat /verify/install.log; fail "the packages do not install"; }

for program in $programs; do
  if ! output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version 2>&1) || [ -z "$output" ]; then
    fail "$program --version: $output"
  fi
done

# A developer's program, built through pkg-config alone, reads a module of the simulator.
if g++ -std=c++20 -o /verify/corvex_client /verify/corvex_client.cpp $(pkg-config --cflags --libs corvex) \
     2> /verify/client.log; then
  velkorsim --tcp 127.0.0.1:0=410@1 --control /verify/control.sock > /verify/velkorsim.out 2>&1 &
  simulator=$!
  place=""
  for _ in $(seq 50); do
    place=$(sed -n 's/^tcp \(127\.0\.0\.1:[0-9]*\)$/\1/p' /verify/velkorsim.out)
    [ -n "$place" ] && grep -q '^Serving' /verify/velkorsim.out && break
    sleep 0.1
  done
  /verify/corvex_client "varnholt_tcp://$place" 1 | grep -q '^inputs 1-8 of slave 1:' ||
    fail "the program built against corvex cannot read velkorsim at '$place'"
  kill -TERM "$simulator"
  wait "$simulator"
else
  fail "a C++20 program does not build against corvex: $(cat /verify/client.log)"
fi

# The demos end cleanly on the signals of a closed terminal or a log-out; the file list
# compared at the end shows whatever they left in /tmp.
demo_ends() {
  signal=$1
  shift
  "$@" > /verify/demo.out 2>&1 &
  demo=$!
  for _ in $(seq 100); do
    grep -qi '^control socket' /verify/demo.out && break
    sleep 0.1
  done
  kill -s "$signal" "$demo"
  wait "$demo" || fail "$* ended with status $? on SIG$signal: $(cat /verify/demo.out)"
}
for signal in INT TERM HUP; do
  demo_ends "$signal" velkorsim --demo
  demo_ends "$signal" env QT_QPA_PLATFORM=offscreen tessaro --demo
done

capabilities() { getcap /usr/bin/ethconfig | sed 's/^[^ ]* //'; }
[ -n "$(capabilities)" ] || fail "the install did not grant ethconfig the recovery capabilities asked for"
apt-get install -y -qq --reinstall /verify/varnholt-utilities_*.deb > /verify/reinstall.log 2>&1 ||
  fail "the package does not reinstall: $(cat /verify/reinstall.log)"
case "$(capabilities)" in
  *cap_net_admin*cap_net_bind_service*|*cap_net_bind_service*cap_net_admin*) ;;
  *) fail "ethconfig lost its recovery capabilities on reinstall: '$(capabilities)'" ;;
esac
echo "varnholt-utilities $question boolean false" | debconf-set-selections
dpkg-reconfigure -fnoninteractive varnholt-utilities > /dev/null 2>&1
[ -z "$(capabilities)" ] || fail "ethconfig kept its capabilities after the administrator declined them"

apt-get remove -y -qq varnholt-utilities libcorvex-dev > /dev/null 2>&1 || fail "the packages do not remove"
# dpkg, since apt knows no more of libcorvex-dev once it is removed: it has no files to purge.
dpkg --purge varnholt-utilities libcorvex-dev > /verify/purge.log 2>&1 || fail "the packages do not purge: $(cat /verify/purge.log)"
if debconf-show varnholt-utilities 2>/dev/null | grep -q .; then
  fail "debconf still holds the package's answers after the purge"
fi
rm -f /verify/corvex_client
files > /verify/files-after
# dpkg and debconf keep a backup of their databases, made by whatever changes them first.
left=$(comm -13 /verify/files-before /verify/files-after | grep -v -e '^/var/lib/dpkg/.*-old$' -e '^/var/cache/debconf/.*-old$')
[ -z "$left" ] || fail "left after the purge: $left"

[ "$failures" -eq 0 ] && echo "In the clean root: everything passed"
exit "$failures"
