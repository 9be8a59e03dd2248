#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# EDK II from Debian's source package (the source of the ovmf-ia32 binary): fetched through apt, unpacked
# with Debian's patches, BaseTools built, and a workspace whose package path has the project root, where
# the package is the folder LogKelPkg.
# EDK2_TREE=PATH takes an integrator's own EDK II tree instead (submodules checked out): nothing is
# fetched, its BaseTools are built when they are not, and the workspace is one of its own, so two trees
# never share a Conf/ or a Build/.
# Idempotent; prints the path of the environment file to source. Everything lands under build/edk2/
# (build/edk2-tree/<hash of the tree's path>/ for EDK2_TREE).
# EDK II's build takes no blanks or other characters a shell or make would split in WORKSPACE and
# PACKAGES_PATH: a checkout (or EDK2_TREE) whose path has any is reached through a link in /tmp named after
# the path, and every path recorded below goes through that link.
set -euo pipefail
release=2022.11
edk2_path() {
  printf %s "$1" | LC_ALL=C grep -q '[^A-Za-z0-9._/+-]' || { printf %s "$1"; return; }
  local link
  link=/tmp/logkel-$(id -u)-$(printf %s "$1" | sha1sum | cut -c1-12)
  [ ! -e "$link" ] || [ -L "$link" ] || { echo "edk2-setup: $link is in the way (not a link)" >&2; exit 1; }
  ln -sfn "$1" "$link"
  printf %s "$link"
}
if [ -n "${EDK2_TREE:-}" ]; then
  tree=$(cd "$EDK2_TREE" && pwd)  # from the caller's folder
  [ -f "$tree/edksetup.sh" ] && [ -d "$tree/MdePkg" ] || { echo "edk2-setup: $EDK2_TREE is no EDK II tree" >&2; exit 1; }
fi
cd "$(dirname "$0")/.."
root=$(edk2_path "$PWD")
if [ -n "${EDK2_TREE:-}" ]; then
  src=$(edk2_path "$tree")
  top=$root/build/edk2-tree/$(printf %s "$tree" | sha1sum | cut -c1-8)
else
  top=$root/build/edk2
  src=$top/src
fi
ws=$top/ws

sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"

# A deb-src entry made from the machine's own apt sources, so the project needs no mirror of its own.
have_deb_src() { apt-get indextargets 2>/dev/null | grep -q '^MetaKey: .*/source/Sources'; }
if [ -z "${EDK2_TREE:-}" ] && [ ! -f "$src/edksetup.sh" ] && ! have_deb_src; then
  list=/etc/apt/sources.list.d/logkel-deb-src.sources
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$list" ] && sed -n 's/^Types:.*\bdeb\b.*$/Types: deb-src/;p' "$f" >>"$tmp" && echo >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"${tmp}.list" || true
    [ -s "${tmp}.list" ] && $sudo cp "${tmp}.list" /etc/apt/sources.list.d/logkel-deb-src.list
  fi
  [ -s "$tmp" ] && $sudo cp "$tmp" "$list"
  rm -f "$tmp" "${tmp}.list"
  echo "edk2-setup: added deb-src entries, updating the package lists" >&2
  $sudo apt-get update -qq
fi

if [ ! -f "$src/edksetup.sh" ]; then
  rm -rf "$top/dl" "$src"
  mkdir -p "$top/dl"
  (cd "$top/dl" && apt-get source --download-only -qq edk2 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true)
  dsc=$(ls "$top"/dl/edk2_*.dsc 2>/dev/null | head -1)
  [ -n "$dsc" ] || { echo "edk2-setup: apt-get source edk2 gave no source package" >&2; exit 1; }
  case "$(basename "$dsc")" in
    edk2_$release-*) ;;
    *) echo "edk2-setup: expected EDK II $release, got $(basename "$dsc")" >&2; exit 1 ;;
  esac
  dpkg-source --no-check -x "$dsc" "$src.tmp" >/dev/null
  # The release tarball leaves BaseTools' copy of brotli empty; MdeModulePkg carries the same sources.
  rmdir "$src.tmp/BaseTools/Source/C/BrotliCompress/brotli" 2>/dev/null || true
  ln -sfn ../../../../MdeModulePkg/Library/BrotliCustomDecompressLib/brotli \
    "$src.tmp/BaseTools/Source/C/BrotliCompress/brotli"
  mv "$src.tmp" "$src"
  rm -f "$top"/edk2_*.orig.tar.*
fi

if [ ! -x "$src/BaseTools/Source/C/bin/GenFw" ]; then
  [ -n "${EDK2_TREE:-}" ] && [ ! -f "$src/BaseTools/Source/C/BrotliCompress/brotli/c/include/brotli/encode.h" ] &&
    { echo "edk2-setup: $src has no brotli submodule in BaseTools (git submodule update --init)" >&2; exit 1; }
  mkdir -p "$top"
  echo "edk2-setup: building BaseTools" >&2
  # The C tools only: BaseTools' own self-tests want a "python" command that Debian does not install.
  make -C "$src/BaseTools/Source/C" -j"$(nproc)" >"$top/basetools.log" 2>&1 || { tail -30 "$top/basetools.log" >&2; exit 1; }
fi

# The tool chain tag: GCC5 where the tree still defines it (EDK II 2022.11), else GCC (GCC5 is gone since
# 2026-01; GCC exists since edk2-stable202405).
tools_def=$src/Conf/tools_def.txt
[ -f "$tools_def" ] || tools_def=$src/BaseTools/Conf/tools_def.template
if grep -q '^\*_GCC5_' "$tools_def"; then tag=GCC5
elif grep -q '^\*_GCC_' "$tools_def"; then tag=GCC
else echo "edk2-setup: $tools_def defines neither GCC5 nor GCC" >&2; exit 1; fi

mkdir -p "$ws"
# The package comes from the project root on PACKAGES_PATH (its test platforms and companion PEIMs beside it
# too), so nothing links back into the tree; a link left by an older setup would shadow it.
[ -L "$ws/LogKelPkg" ] && rm -f "$ws/LogKelPkg"
# The same facts as plain assignments, for tools that do not source env.sh (the tests, ovmf_run.py); the
# paths hold no character a shell would split (edk2_path). LOGKEL_EDK2_ROOT is the project root as EDK II
# reaches it.
cat >"$top/edk2.vars" <<VARS
LOGKEL_EDK2_SRC=$src
LOGKEL_EDK2_WORKSPACE=$ws
LOGKEL_EDK2_TOOLCHAIN=$tag
LOGKEL_EDK2_ROOT=$root
VARS
cat >"$top/env.sh" <<ENV
# Source this file (from any directory) to get EDK II's build command for this tree's workspace.
export WORKSPACE=$ws
export PACKAGES_PATH=$src:$ws:$root
export EDK_TOOLS_PATH=$src/BaseTools
export CONF_PATH=$ws/Conf
export LOGKEL_EDK2_SRC=$src LOGKEL_EDK2_WORKSPACE=$ws LOGKEL_EDK2_TOOLCHAIN=$tag LOGKEL_EDK2_ROOT=$root
mkdir -p "\$CONF_PATH"
# A function, so edksetup.sh sees no arguments of whoever sources this file; it needs set +u.
logkel_edksetup() {
  local flags=\$-
  set +u
  cd $src && . ./edksetup.sh >/dev/null && cd "\$WORKSPACE"
  case \$flags in *u*) set -u ;; esac
}
logkel_edksetup
ENV
echo "$top/env.sh"
