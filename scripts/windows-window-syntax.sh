#!/usr/bin/env bash
# The window's code and every test of it, compiled for Windows for syntax alone: a Windows build
# with Qt compiles them (src/ui, src/preview, src/app and their tests in tests/ui, tests/app,
# tests/preview, with tests/support/qt_printers.cpp), but Qt 6 for Windows cannot be had on a Debian
# machine, so nothing here could build them for Windows otherwise. The MinGW-w64 compiler reads them
# with the flags, warnings and include folders of the Windows build of the engine's tests (from the
# build folder's compile_commands.json) and the host's Qt 6 headers: Qt's API is the same on every
# platform, only the headers' own configuration is Linux's. This catches what breaks a Windows build
# of the window: POSIX headers and calls outside their guard, code that only one compiler's
# library takes. It cannot catch what depends on Qt's Windows configuration or on moc's output, and
# nothing is linked or run. Run by scripts/windows-stage.sh after its build.
#
#   windows-window-syntax.sh BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:?the Windows build folder}"

qt_headers=$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || pkg-config --variable=includedir Qt6Core 2>/dev/null || true)
if [[ -z $qt_headers || ! -f $qt_headers/QtWidgets/QWidget ]]; then
  echo "windows-window-syntax: no Qt 6 headers on this machine (qt6-base-dev); the window's code is not checked" >&2
  exit 1
fi

# The flags of one engine test that uses libvips, as the Windows build compiled it (the compiler,
# warnings, as errors when the build has them, definitions), without its output; and the include
# folders of every other file of the build (nlohmann/json's, ...).
mapfile -t command < <(python3 - "$build/compile_commands.json" <<'EOF'
import json, shlex, sys
entries = json.load(open(sys.argv[1]))

def words_of(entry):
    kept, skip = [], False
    for word in shlex.split(entry["command"]):
        if skip:
            skip = False
        elif word in ("-o", "-c"):
            skip = True
        else:
            kept.append(word)
    return kept

def includes_of(words):
    pairs = []
    for i, word in enumerate(words):
        if word in ("-isystem", "-I") and i + 1 < len(words):
            pairs.append((word, words[i + 1]))
        elif word.startswith("-I") and word != "-I":
            pairs.append((word,))
    return pairs

base = next((e for e in entries if e["file"].endswith("tests/imageio/image_io_test.cpp")), None)
if base is not None:
    command = words_of(base)
    seen = set(includes_of(command))
    # C and C++ sources only: the resource compiler's commands (the Windows manifest) take other
    # options.
    for entry in (e for e in entries if e["file"].endswith((".cpp", ".cc", ".c"))):
        for pair in includes_of(words_of(entry)):
            if pair not in seen:
                seen.add(pair)
                command.extend(pair)
    print("\n".join(command))
EOF
)
if [[ ${#command[@]} -eq 0 ]]; then
  echo "windows-window-syntax: $build/compile_commands.json has no engine test to take the flags from" >&2
  exit 1
fi

qt=(-isystem "$qt_headers")
for module in QtCore QtGui QtWidgets QtTest; do qt+=(-isystem "$qt_headers/$module"); done
qt+=(-DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -DQT_TESTLIB_LIB)

# Every source of the three libraries, the window program and the three test programs: each folder's
# CMakeLists.txt builds all of its .cpp files on every platform.
mapfile -t sources < <(ls src/ui/*.cpp src/preview/*.cpp src/app/*.cpp tests/ui/*.cpp tests/app/*.cpp \
  tests/preview/*.cpp tests/support/qt_printers.cpp)

# The flags in a response file, so that the files can be compiled side by side.
flags="$build/window-syntax.rsp"
printf '%q\n' "${command[@]:1}" "${qt[@]}" -DSC_CLI_PATH='"square-counter-cli.exe"' -I"$PWD/tests/app" \
  -fsyntax-only >"$flags"
if ! printf '%s\0' "${sources[@]}" |
     xargs -0 -P "$(nproc)" -I{} sh -c '"$1" "@$2" "$3" || { echo "windows-window-syntax: $3 does not compile for Windows" >&2; exit 1; }' \
       sh "${command[0]}" "$flags" {}; then
  exit 1
fi
echo "windows-window-syntax: the ${#sources[@]} files of the window and its tests compile for Windows (syntax only)"
