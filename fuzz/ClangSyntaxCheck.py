#!/usr/bin/env python3
"""Runs clang's syntax check over sources of a build tree compiled with another compiler.

    ClangSyntaxCheck.py BUILD_DIR SOURCE_DIR FOLDER... [--jobs N]

Every compile command of BUILD_DIR/compile_commands.json run in BUILD_DIR/FOLDER (the
objects of the targets defined there) is run again with clang++ and -fsyntax-only, with the
same include paths, definitions and warning options; the compiler's own options that clang
does not know are left out. Every .cpp file directly in SOURCE_DIR/FOLDER must be among
them, so that a source the build stopped listing is noticed; a source compiled by several
targets is checked once. Exits 0 when clang takes them
all, 1 when it refuses one (its messages are printed), 2 on bad arguments, and 77 (a skip
for CTest) when clang++ is not installed.
"""

import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
# Options of GCC that clang does not take, and those of the precompiled header that only
# GCC reads (clang reads the header's text itself).
GCC_ONLY = {"-fpch-preprocess", "-Wno-subobject-linkage"}


def clang_command(entry, clang, headers):
    """The entry's command for clang. A header given with -include is read from a copy in
    the folder headers (clang would take GCC's precompiled form beside it for its own)."""
    if "arguments" in entry:
        words = list(entry["arguments"])
    else:
        words = shlex.split(entry["command"])
    out = [clang]
    skip_next = False
    included = False
    for word in words[1:]:
        if skip_next:
            skip_next = False
            continue
        if word == "-o":
            skip_next = True
            continue
        if word == "-c" or word in GCC_ONLY:
            continue
        if included:
            original = os.path.join(entry["directory"], word)
            copy = os.path.join(headers, str(abs(hash(original))), os.path.basename(word))
            if not os.path.exists(copy):
                os.makedirs(os.path.dirname(copy), exist_ok=True)
                shutil.copyfile(original, copy)
            word = copy
        included = word == "-include"
        out.append(word)
    return out + ["-fsyntax-only", "-Wno-unknown-warning-option"]


def main(argv):
    args = list(argv[1:])
    jobs = 2
    if "--jobs" in args:
        at = args.index("--jobs")
        if at + 1 >= len(args) or not args[at + 1].isdigit():
            print(__doc__, file=sys.stderr)
            return 2
        jobs = max(1, int(args[at + 1]))
        del args[at:at + 2]
    if len(args) == 1 and args[0] == "--help":
        print(__doc__)
        return 0
    if len(args) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    build, source, folders = os.path.abspath(args[0]), os.path.abspath(args[1]), args[2:]

    clang = shutil.which("clang++") or shutil.which("clang++-14")
    if clang is None:
        print("clang++ is not installed: the syntax check is skipped")
        return SKIP

    commands_file = os.path.join(build, "compile_commands.json")
    try:
        with open(commands_file, encoding="utf-8") as f:
            entries = json.load(f)
    except (OSError, ValueError) as e:
        print(f"{commands_file}:0: cannot be read: {e}", file=sys.stderr)
        return 2

    wanted = {os.path.normpath(os.path.join(build, folder)) for folder in folders}
    chosen = [e for e in entries
              if os.path.normpath(e["directory"]) in wanted and not e["file"].endswith("cmake_pch.hxx.cxx")]

    # Every source of the folders is compiled by one of the commands chosen (directly or, in a
    # unity build, included by a batch source).
    listed = set()
    for e in chosen:
        path = os.path.normpath(os.path.join(e["directory"], e["file"]))
        listed.add(path)
        if "/Unity/" in path:
            with open(path, encoding="utf-8") as f:
                for line in f:
                    if line.startswith("#include \""):
                        listed.add(os.path.normpath(line.split("\"")[1]))
    missing = []
    for folder in folders:
        here = os.path.join(source, folder)
        for name in sorted(os.listdir(here)):
            if name.endswith(".cpp") and os.path.normpath(os.path.join(here, name)) not in listed:
                missing.append(os.path.join(folder, name))
    if missing or not chosen:
        print("sources without a compile command in " + commands_file + ": " + (", ".join(missing) or "all"),
              file=sys.stderr)
        return 1

    # A source compiled by several targets (a fuzzer's body, one per reader) is checked once.
    once = {}
    for e in chosen:
        once.setdefault(os.path.normpath(os.path.join(e["directory"], e["file"])), e)
    chosen = list(once.values())

    with tempfile.TemporaryDirectory(prefix="clang-syntax-") as headers:
        commands = [(e, clang_command(e, clang, headers)) for e in chosen]

        def check(job):
            entry, command = job
            done = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
            return entry["file"], done.returncode, done.stdout + done.stderr

        refused = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for file, code, output in pool.map(check, commands):
                if code != 0:
                    refused += 1
                    print(f"clang refuses {file}:\n{output}", file=sys.stderr)
    print(f"clang's syntax check: {len(chosen) - refused} of {len(chosen)} sources taken")
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
