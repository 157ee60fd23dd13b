#!/usr/bin/env bash
# Builds the Linux packages of one Tarnel build for one software package:
#   out/linux/<name>_<version>_<arch>.deb          for Debian 12 and later
#   out/linux/<name>-<version>-linux-<arch>.tar.gz the program and config.ini
# The .deb puts the program and its config.ini in /opt/tarnel-<downloader_id>/,
# a menu entry tarnel-<downloader_id>.desktop and its icons; its dependencies
# are what dpkg-shlibdeps finds the program linked against.
#
# Options (each also read from the environment variable beside it):
#   --downloader-id N  TARNEL_DOWNLOADER_ID        the package this build serves (1)
#   --name NAME        TARNEL_PACKAGE_NAME         Debian package name (tarnel-<downloader_id>)
#   --version V        TARNEL_PACKAGE_VERSION      package version (the CMake project version)
#   --app-name TEXT    TARNEL_APP_NAME             the menu entry's name (Tarnel)
#   --maintainer TEXT  TARNEL_PACKAGE_MAINTAINER   "Name <address>" for the package
#   --executable PATH  TARNEL_EXECUTABLE           package this tarnel instead of building one
#   --build-dir DIR    TARNEL_PACKAGE_BUILD_DIR    the Release build folder (build-package)
#   --out DIR          TARNEL_PACKAGE_OUT          where the packages go (out/linux)
# TARNEL_API_BASE, TARNEL_MINISIGN_PUBKEY and TARNEL_BRAND_ICON, when set,
# configure the build as they do for cmake; the brand icon is also the menu
# entry's. Prints the two packages' paths at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
umask 022

usage() { sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; }
die() {
  echo "build-linux-package: $*" >&2
  exit 2
}

downloaderId=${TARNEL_DOWNLOADER_ID:-1}
name=${TARNEL_PACKAGE_NAME:-}
version=${TARNEL_PACKAGE_VERSION:-}
appName=${TARNEL_APP_NAME:-Tarnel}
maintainer=${TARNEL_PACKAGE_MAINTAINER:-Tarnel packaging <packaging@tarnel.example.org>}
executable=${TARNEL_EXECUTABLE:-}
buildDir=${TARNEL_PACKAGE_BUILD_DIR:-$root/build-package}
outDir=${TARNEL_PACKAGE_OUT:-$root/out/linux}
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || { [ "$1" = --help ] || [ "$1" = -h ]; } || die "$1 needs a value"
  case "$1" in
    --downloader-id) downloaderId=$2 ;;
    --name) name=$2 ;;
    --version) version=$2 ;;
    --app-name) appName=$2 ;;
    --maintainer) maintainer=$2 ;;
    --executable) executable=$2 ;;
    --build-dir) buildDir=$2 ;;
    --out) outDir=$2 ;;
    -h | --help) usage && exit 0 ;;
    *) die "unknown option $1 (--help lists them)" ;;
  esac
  shift 2
done

# The id goes into paths and the menu entry's name: digits only, as config.ini reads it.
[[ $downloaderId =~ ^[0-9]+$ ]] && [ "${#downloaderId}" -le 10 ] && [ "$downloaderId" -ge 1 ] &&
  [ "$downloaderId" -le 4294967295 ] || die "--downloader-id must be a number from 1 to 4294967295"
downloaderId=$((10#$downloaderId))
desktopId=tarnel-$downloaderId
[ -n "$name" ] || name=$desktopId
[[ $name =~ ^[a-z0-9][a-z0-9.+-]+$ ]] || die "--name is not a Debian package name: $name"
if [ -z "$version" ]; then
  version=$(sed -n 's/^project(tarnel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
fi
[[ $version =~ ^[0-9][A-Za-z0-9.+~-]*$ ]] || die "--version is not a Debian version: $version"
[[ $maintainer =~ ^[^\<\>]+\ \<[^@\<\>\ ]+@[^@\<\>\ ]+\>$ ]] || die "--maintainer must read \"Name <address>\""
[[ $appName != *[$'\n\r;']* ]] && [ -n "$appName" ] || die "--app-name must be one line without ';'"
for tool in dpkg-deb dpkg-shlibdeps dpkg-architecture convert; do
  command -v "$tool" >/dev/null || die "$tool is missing (bash scripts/install-deps.sh installs it)"
done

# The program: a Release build with Debian's hardening flags, or the one given.
if [ -z "$executable" ]; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  # Without -g: the packaged program is stripped anyway.
  cflags=$(dpkg-buildflags --get CFLAGS | sed 's/\(^\| \)-g\( \|$\)/ /')
  cxxflags=$(dpkg-buildflags --get CXXFLAGS | sed 's/\(^\| \)-g\( \|$\)/ /')
  cppflags=$(dpkg-buildflags --get CPPFLAGS)
  ldflags=$(dpkg-buildflags --get LDFLAGS)
  options=(-DTARNEL_MINISIGN_PUBKEY="${TARNEL_MINISIGN_PUBKEY:-}")
  if [ -n "${TARNEL_API_BASE:-}" ]; then options+=(-DTARNEL_API_BASE="$TARNEL_API_BASE"); fi
  options+=(-DTARNEL_BRAND_ICON="${TARNEL_BRAND_ICON:-}")
  cmake -S . -B "$buildDir" -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_TESTS=OFF -DTARNEL_BUILD_BENCHMARKS=OFF \
    -DTARNEL_WERROR=ON -DCMAKE_C_FLAGS="$cppflags $cflags" -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "${options[@]}" </dev/null >/dev/null
  cmake --build "$buildDir" --target tarnel -j2 </dev/null
  executable=$buildDir/src/app/tarnel
fi
[ -x "$executable" ] || die "no executable at $executable"

arch=$(dpkg-architecture -qDEB_HOST_ARCH)
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH=$epoch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/deb
optDir=opt/$desktopId
docDir=usr/share/doc/$name
mkdir -p "$stage/DEBIAN" "$stage/$optDir" "$stage/$docDir" "$stage/usr/share/applications" \
  "$stage/usr/share/lintian/overrides"

# The program and its config.ini; the identifier is made on the first run
# (per user: the folder is not the user's to write).
strip --strip-unneeded --remove-section=.comment --remove-section=.note -o "$stage/$optDir/tarnel" "$executable"
chmod 0755 "$stage/$optDir/tarnel"
printf '[root]\ndownloader_id=%s\n' "$downloaderId" >"$stage/$optDir/config.ini"

# Icons: every square image of the build's Windows-form icon (Tarnel's own,
# drawn for each size, or the brand icon the build converted).
windowsIcon=src/app/windows/tarnel.ico
if [ -f "$buildDir/brand/app.ico" ] && [ -n "${TARNEL_BRAND_ICON:-}" ]; then windowsIcon=$buildDir/brand/app.ico; fi
frame=0
while read -r width height; do
  if [ "$width" = "$height" ]; then
    target=$stage/usr/share/icons/hicolor/${width}x$height/apps/$desktopId.png
    mkdir -p "$(dirname "$target")"
    convert "$windowsIcon[$frame]" -strip -define png:exclude-chunks=date,time "PNG32:$target"
    [ "$(identify -format '%wx%h' "$target")" = "${width}x$height" ] || die "icon frame $frame is not ${width}x$height"
  fi
  frame=$((frame + 1))
done < <(identify -format '%w %h\n' "$windowsIcon")
[ "$frame" -gt 0 ] || die "no images in $windowsIcon"

# The menu entry. Its desktop id, tarnel-<downloader_id>, is also the window
# class the desktop matches the running window against.
cat >"$stage/usr/share/applications/$desktopId.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=$appName
Comment=Download and install $appName
Exec=/$optDir/tarnel
Icon=$desktopId
Terminal=false
Categories=Network;FileTransfer;
Keywords=download;installer;
StartupWMClass=$desktopId
EOF

# Documentation Debian asks every package for.
year=$(date -u -d "@$epoch" +%Y)
cat >"$stage/$docDir/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: $name
Comment: Tarnel, the download assistant of $appName.

Files: *
Copyright: $year ${maintainer%% <*}
License: other
 Distributed by ${maintainer%% <*} under the terms stated by them.
EOF
changelog=changelog.gz
[[ $version == *-* ]] && changelog=changelog.Debian.gz
printf '%s (%s) stable; urgency=medium\n\n  * %s for downloader %s.\n\n -- %s  %s\n' \
  "$name" "$version" "$appName $version" "$downloaderId" "$maintainer" "$(date -u -R -d "@$epoch")" |
  gzip -9n >"$stage/$docDir/$changelog"
# A vendor's package keeps its program in a folder of its own under /opt, as
# the FHS has add-on packages do; packages of the Debian archive may not.
printf '%s: dir-or-file-in-opt\n' "$name" >"$stage/usr/share/lintian/overrides/$name"
chmod -R u=rwX,go=rX "$stage/usr" "$stage/opt"

# Dependencies: the libraries the program is linked against, as the Debian
# packages that provide them at the versions whose symbols it uses.
mkdir -p "$work/shlibs/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O -e"$stage/$optDir/tarnel" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || die "dpkg-shlibdeps found no dependencies"

installedSize=$(du -k -s --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
cat >"$stage/DEBIAN/control" <<EOF
Package: $name
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installedSize
Depends: $depends
Recommends: glib-networking, pkexec
Section: net
Priority: optional
Description: download assistant for $appName
 This download assistant shows the vendor's download page for $appName in
 a small window: the page downloads the installer, checks it and runs it
 with administrator rights when the user asks for it.
 .
 The program and its config.ini live in /$optDir; the client identifier
 is kept per user under \$XDG_CONFIG_HOME/tarnel/$downloaderId.
EOF
(cd "$stage" && find opt usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$epoch" {} +

mkdir -p "$outDir"
deb=$outDir/${name}_${version}_$arch.deb
tarball=$outDir/$name-$version-linux-$arch.tar.gz
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
# The plain archive: the folder as it is installed under /opt.
tar -C "$stage/opt" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - "$desktopId" |
  gzip -9n >"$tarball"
echo "Depends: $depends"
echo "$deb"
echo "$tarball"
