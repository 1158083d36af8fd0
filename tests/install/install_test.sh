#!/usr/bin/env bash
# Installs the built project into a temporary prefix and checks it as a desktop would see it:
# the files in their places, the desktop entry and the metainfo valid, the MIME package
# accepted by the shared MIME database, the icon sizes right, the programs runnable.
#   install_test.sh BUILD_DIR
set -uo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
passed=0
failed=0
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if out=$("$@" 2>&1); then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
    [ -n "$out" ] && echo "$out" | sed 's/^/    /'
  fi
}

if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
  cat "$prefix.log"
  rm -f "$prefix.log"
  echo "0 passed, 1 failed"
  exit 1
fi
rm -f "$prefix.log"

share=$prefix/share
for f in bin/kestrova bin/kestrova-cli share/kestrova/transl.dt share/kestrova/associations-list.txt \
  share/applications/kestrova.desktop share/metainfo/org.kestrova.Kestrova.metainfo.xml \
  share/mime/packages/kestrova.xml share/icons/hicolor/scalable/apps/kestrova.svg \
  share/icons/hicolor/scalable/mimetypes/application-x-kestrova-project.svg; do
  check "installed $f" test -s "$prefix/$f"
done
# Nothing of the desktop integration lands in the program folder.
check "share/kestrova holds only program files" test ! -e "$share/kestrova/icons" -a ! -e "$share/kestrova/desktop"

# PNG sizes, measured by ImageMagick, not by our renderer.
for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/kestrova.png
  check "icon ${size}x${size} has that size" test "$(identify -format '%wx%h' "$png" 2>&1)" = "${size}x${size}"
done
# The corner of the rounded mark is transparent, its middle opaque.
png256=$share/icons/hicolor/256x256/apps/kestrova.png
check "icon corner transparent" test "$(convert "$png256" -format '%[fx:int(255*p{1,1}.a)]' info: 2>&1)" = 0
check "icon middle opaque" test "$(convert "$png256" -format '%[fx:int(255*p{128,128}.a)]' info: 2>&1)" = 255

check "desktop-file-validate" desktop-file-validate "$share/applications/kestrova.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$share/metainfo/org.kestrova.Kestrova.metainfo.xml"

# The MIME package compiles, and .kstv files get the project type.
check "update-mime-database" update-mime-database "$share/mime"
check "project type compiled" test -s "$share/mime/application/x-kestrova-project.xml"
check ".kstv glob registered" grep -q ':application/x-kestrova-project:\*\.kstv$' "$share/mime/globs2"

# Every type the desktop entry opens is known to the system MIME database or to ours.
types=$(sed -n 's/^MimeType=//p' "$share/applications/kestrova.desktop" | tr ';' ' ')
check "desktop entry lists MIME types" test -n "$types"
for t in $types; do
  check "MIME type $t is known" bash -c "test -f /usr/share/mime/$t.xml || test -f '$share/mime/$t.xml' || grep -q '^$t ' /usr/share/mime/aliases"
done
check "desktop entry opens projects" grep -q '^MimeType=.*application/x-kestrova-project;' "$share/applications/kestrova.desktop"

# The installed programs run and agree on the version.
cli_version=$("$prefix/bin/kestrova-cli" --version 2>&1)
check "installed kestrova-cli --version" test "${cli_version#kestrova-cli }" != "$cli_version"
check "installed kestrova --version" test "$("$prefix/bin/kestrova" --version 2>&1)" = "Kestrova ${cli_version#kestrova-cli }"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
