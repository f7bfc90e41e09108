#!/usr/bin/env python3
"""The local classroom service changes nothing outside its data folder and serves it alone: a
symbolic link in place of a file it writes (its database and journal files, service.json and
its temporary, its lock files, a file of programs/) and a bind mount in place of a folder or
file it writes, or inside such a folder, stop the start (and one that joins) with a message
naming it and leave what they point to as it was; a file the service makes where a link
appeared later replaces the link, never writes through it; with .service.lock removed a second service still refuses to start on the folder (and one
that joins uses the first); a disk that fills during an upload's body is answered 1303 (the
client sends it again later) and during a publish's document with the page's own error.
Mounts need a mount namespace of their own (run as root, or where `unshare -rm` is allowed);
the check runs itself in one, where the mounts end with it, and says so when it cannot and
skips the cases that need mounts.
Usage: check_data_folder.py. Exit 0 when every case holds (also when mount cases are skipped),
1 when one fails."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from check_classroom import fail_code, report_all, report_case, sign_in, upload  # noqa: E402
from check_service_limits import DOCUMENT, SERVICE, Service, Teacher  # noqa: E402
from check_store import files_under, publish_fields  # noqa: E402
from folder_safety import create_file, mount_points  # noqa: E402
from store import DATABASE  # noqa: E402

failures = []
# Set in the environment of the check when it runs itself in a mount namespace of its own.
NAMESPACE_MARK = "CLASSROOM_CHECK_OWN_MOUNTS"
STUDENT = ("student@classroom.test", "student-pass")
OUTSIDE_BYTES = b"a file outside the data folder\n"


def check(name, problems):
    return report_case(failures, name, problems)


def outside_folder(scratch, name):
    """A folder outside every data folder holding three files."""
    folder = os.path.join(scratch, "outside-" + name)
    os.makedirs(folder)
    for file_name in ("1234", "a.vlt", "b.vlt.part"):
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(OUTSIDE_BYTES)
    return folder


def refused_start(data):
    """Starts the service on data; (exit code, standard error, whether it started). One that
    starts takes an upload before it is stopped, as a student would send one."""
    service = Service("--data", data)
    if not service.url:
        service.process.wait(30)
        return service.process.returncode, service.process.stderr.read(), False
    token = sign_in(service.url, *STUDENT)
    upload(service.url, token, "course-harmony-1_set-cadences_doc-practice_outside.vlt", DOCUMENT)
    error = service.stop()
    return service.process.returncode, error, True


def check_links(scratch):
    # (the name in the data folder, whether what it points to exists)
    cases = [("service.json.new", True), ("service.json.new", False), ("service.json", True),
             (DATABASE, True), (DATABASE, False), (DATABASE + "-wal", True), (DATABASE + "-shm", False),
             (DATABASE + "-journal", True), (".service.lock", True), (".programs.lock", False),
             ("programs/4321", True)]
    for index, (name, exists) in enumerate(cases):
        data = os.path.join(scratch, f"link-{index}")
        os.makedirs(os.path.join(data, "programs"))
        outside = os.path.join(scratch, f"link-target-{index}")
        if exists:
            with open(outside, "wb") as f:
                f.write(OUTSIDE_BYTES)
        link = os.path.join(data, name)
        os.symlink(outside, link)
        code, error, started = refused_start(data)
        now = open(outside, "rb").read() if os.path.lexists(outside) else None
        check(f"a link {name} to {'a' if exists else 'no'} file outside stops the start, naming it; the file "
              "outside stays as it was", [
                  started and "the service started",
                  code != 1 and f"exit {code}",
                  link not in error and f"standard error {error[-300:]!r}",
                  now != (OUTSIDE_BYTES if exists else None) and f"outside now {now[:40] if now else now!r}",
                  not os.path.islink(link) and "the link is gone"])


def check_program_file_written_in_place(scratch):
    """A link in programs/ stops one that joins as it stops a start; a program's file is made
    in place of a link that appears meanwhile, never through it."""
    data = os.path.join(scratch, "join")
    watched = [subprocess.Popen(["sleep", "60"]) for _ in range(2)]
    first = Service("--data", data, "--watch-parent", str(watched[0].pid))
    try:
        outside = os.path.join(scratch, "join-target")
        with open(outside, "wb") as f:
            f.write(OUTSIDE_BYTES)
        link = os.path.join(data, "programs", str(watched[1].pid))
        os.symlink(outside, link)
        joined = subprocess.run([sys.executable, "-S", SERVICE, "--data", data, "--join", "--watch-parent",
                                 str(watched[1].pid)], capture_output=True, text=True, timeout=30)
        check("a link in programs/ stops one that joins, naming it; the file outside stays as it was", [
            joined.returncode != 1 and f"exit {joined.returncode}",
            link not in joined.stderr and f"standard error {joined.stderr[-300:]!r}",
            open(outside, "rb").read() != OUTSIDE_BYTES and "the file outside was written"])
    finally:
        first.stop()
        for process in watched:
            process.kill()
            process.wait()
    # The writer the service makes its files with, on a link that appeared after the start.
    for replace in (False, True):
        outside = os.path.join(scratch, f"late-target-{replace}")
        with open(outside, "wb") as f:
            f.write(OUTSIDE_BYTES)
        link = os.path.join(scratch, f"late-link-{replace}")
        os.symlink(outside, link)
        try:
            with create_file(link, replace=replace) as f:
                f.write("written")
            outcome = "written"
        except FileExistsError:
            outcome = "refused"
        check(f"a file made where a link appeared {'replaces the link' if replace else 'is refused'}; the file "
              "outside stays as it was", [
                  outcome != ("written" if replace else "refused") and f"it was {outcome}",
                  open(outside, "rb").read() != OUTSIDE_BYTES and "the file outside was written",
                  replace and (os.path.islink(link) or open(link).read() != "written") and "the link was not replaced",
                  not replace and not os.path.islink(link) and "the link is gone"])


def check_lock_file_removed(scratch):
    data = os.path.join(scratch, "lock")
    first = Service("--data", data)
    try:
        os.remove(os.path.join(data, ".service.lock"))
        second = Service("--data", data)
        started = bool(second.url)
        error = second.stop()
        # One that joins prints the address of the service it uses and ends.
        joined = Service("--data", data, "--join")
        try:
            joined.process.wait(20)
        except subprocess.TimeoutExpired:
            pass
        joined.stop()
        token = sign_in(first.url, *STUDENT)
        check("with .service.lock removed a second service still refuses the data folder; one that joins uses "
              "the first, which serves on", [
                  started and "a second service started",
                  second.process.returncode != 1 and f"exit {second.process.returncode}",
                  f"another classroom service at {first.url}" not in error and f"message {error[-300:]!r}",
                  joined.url != first.url and f"one that joins serves at {joined.url or 'no address'}",
                  joined.process.returncode != 0 and f"join exit {joined.process.returncode}",
                  not token and "the first does not serve"])
    finally:
        first.stop()
    after = Service("--data", data)
    check("once it stopped, the folder is free again", [not after.url and "no start after the stop"])
    after.stop()


def mounts_allowed(scratch):
    """Why bind mounts cannot be made here, or None."""
    if os.environ.get(NAMESPACE_MARK) != "1":
        return "this system gives the check no mount namespace of its own (neither as root nor by unshare -rm)"
    source, target = os.path.join(scratch, "probe-source"), os.path.join(scratch, "probe-target")
    os.makedirs(source)
    os.makedirs(target)
    done = subprocess.run(["mount", "--bind", source, target], capture_output=True, text=True)
    if done.returncode != 0:
        return f"a bind mount is refused here ({done.stderr.strip()})"
    subprocess.run(["umount", target], capture_output=True)
    return None


def mount(*arguments):
    subprocess.run(["mount", *arguments], check=True, capture_output=True)


def check_bind_mounts(scratch):
    # (the name in the data folder, a folder or a single file mounted there)
    cases = [("programs", "folder"), ("uploads", "folder"), ("published", "folder"), ("set-aside", "folder"),
             ("uploads/inner", "folder"), (DATABASE, "file"), ("service.json", "file"), (".service.lock", "file")]
    for index, (name, kind) in enumerate(cases):
        data = os.path.join(scratch, f"mount-{index}")
        target = os.path.join(data, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if kind == "folder":
            outside = outside_folder(scratch, str(index))
            os.makedirs(target, exist_ok=True)
        else:
            outside = os.path.join(scratch, f"outside-file-{index}")
            with open(outside, "wb") as f:
                f.write(OUTSIDE_BYTES)
            open(target, "wb").close()
        mount("--bind", outside, target)
        before = files_under(outside) if kind == "folder" else OUTSIDE_BYTES
        code, error, started = refused_start(data)
        after = files_under(outside) if kind == "folder" else open(outside, "rb").read()
        check(f"a bind-mounted {kind} as {name} of the same file system stops the start, naming it; nothing "
              "outside changes", [
                  started and "the service started",
                  code != 1 and f"exit {code}",
                  target not in error and f"standard error {error[-300:]!r}",
                  after != before and "what is mounted there changed",
                  name != DATABASE and os.path.exists(os.path.join(data, DATABASE)) and "a database was made"])


def check_full_disk(scratch):
    """A data folder on a small file system that an upload's body fills."""
    data = os.path.join(scratch, "small")
    os.makedirs(data)
    mount("-t", "tmpfs", "-o", "size=2m", "tmpfs", data)
    service = Service("--data", data)
    try:
        token = sign_in(service.url, *STUDENT)
        big = DOCUMENT + b"\0" * (3 * 1024 * 1024)
        status, reply = upload(service.url, token, "course-harmony-1_set-cadences_doc-practice_big.vlt", big)
        left = [n for n in os.listdir(os.path.join(data, "uploads"))]
        status_after, reply_after = upload(service.url, token, "course-harmony-1_set-cadences_doc-practice_small.vlt",
                                           DOCUMENT)
        check("a disk that fills during an upload's body: refused with 1303 as JSON, nothing of it left, the next "
              "upload taken", [
                  (status, fail_code(reply)) != (200, "1303") and f"answered {status} {reply!r}",
                  left and f"uploads/ holds {left}",
                  (status_after, fail_code(reply_after)) != (200, None) and f"then {status_after} {reply_after!r}"])
        teacher = Teacher(service)
        status, _, page = teacher.post("/teacher/publish", publish_fields("Too big"), ("big.vlt", big))
        problem = re.search(r'id="problem">([^<]*)<', page)
        check("a disk that fills during a publish's document: the page's own error with its way back", [
            status != 500 and f"status {status}",
            (problem is None or "cannot be stored" not in problem.group(1)) and f"page {page[-300:]!r}",
            'id="publish"' not in page and "no way back to the form",
            os.listdir(os.path.join(data, "published")) and f"published/ holds {os.listdir(os.path.join(data, 'published'))}"])
    finally:
        error = service.stop()
    check("the full disk is said on standard error", [
        "No space left on device" not in error and f"standard error {error[-300:]!r}"])


def own_mount_namespace():
    """The command that runs this check again in a mount namespace of its own, or None."""
    unshare = shutil.which("unshare")
    if unshare is None:
        return None
    for options in (["-m"] if os.geteuid() == 0 else []) + [["-r", "-m"]]:
        command = [unshare, *options, "--propagation", "private"]
        try:
            if subprocess.run(command + ["true"], capture_output=True, timeout=10).returncode == 0:
                return command
        except (OSError, subprocess.TimeoutExpired):
            pass
    return None


def main():
    if sys.argv[1:] in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    if sys.argv[1:]:
        print("usage: check_data_folder.py", file=sys.stderr)
        return 2
    if os.environ.get(NAMESPACE_MARK) is None:
        command = own_mount_namespace()
        if command is not None:
            # The mounts made in there end with the check, however it ends.
            return subprocess.run(command + [sys.executable, os.path.abspath(__file__)],
                                  env=dict(os.environ, **{NAMESPACE_MARK: "1"})).returncode
    scratch = tempfile.mkdtemp(prefix="classroom-folder-")
    try:
        check_links(scratch)
        check_program_file_written_in_place(scratch)
        check_lock_file_removed(scratch)
        why_not = mounts_allowed(scratch)
        if why_not:
            print(f"skip  bind mounts and a small file system: {why_not}")
        else:
            print("(bind mounts and a tmpfs of 2 MiB in a mount namespace of the check's own)")
            check_bind_mounts(scratch)
            check_full_disk(scratch)
    finally:
        if os.environ.get(NAMESPACE_MARK) == "1":
            # What is mounted under the scratch folder goes first, so that nothing outside it
            # is removed through a mount.
            for point in sorted((p for p in mount_points() or () if p.startswith(os.path.realpath(scratch) + os.sep)),
                                key=len, reverse=True):
                subprocess.run(["umount", "-l", point], capture_output=True)
        shutil.rmtree(scratch, ignore_errors=True)
    return report_all(failures)


if __name__ == "__main__":
    sys.exit(main())
