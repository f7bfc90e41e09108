#!/usr/bin/env python3
"""The local classroom service changes nothing outside its data folder and serves it alone: a
symbolic link in place of a file it writes (its database and journal files, service.json and
its temporary, its lock files, a file of programs/) and a bind mount in place of a folder or
file it writes, or inside such a folder, stop the start (and one that joins) with a message
naming it and leave what they point to as it was; a file the service makes where a link
appeared later replaces the link, never writes through it; uploads/ and published/ replaced by a
link while the service runs are never written through, nor a link that the recovery of a damaged
database would write; links and a named pipe placed under uploads/ and set-aside/ after the start
are never followed or opened (downloads, an earlier record's digest, the grade reader's file),
nor a link or a named pipe in place of what the start reads (records.json, published.json, the
port of the last start);
with .service.lock removed a second service still refuses to start on the folder (and one that
joins uses the first); a disk that fills during an upload's body makes the service
read-only: the upload is answered 1420 (which the client does not send again by itself) with
nothing of it left, the teacher's page says read-only, and uploads are taken again once there is
room (also while another program reads its database); during a publish's document the page's
own error; a read-only start on a full disk serves what it can read of a database with a damaged
page and the records of an earlier data folder (records.json, no database yet); a sign-out and
tokens dropped on a full disk stay so after a kill and a read-only start, and after a stop and a
start with room; one that can be kept nowhere is refused and the teacher stays signed in.
Mounts need a mount namespace of their own (run as root, or where `unshare -rm` is allowed);
the check runs itself in one, where the mounts end with it, and says so when it cannot and
skips the cases that need mounts.
Usage: check_data_folder.py [CASE...] (the names of its cases, to run only those: CTest runs it
in two parts side by side). Exit 0 when every case holds (also when mount cases are skipped),
1 when one fails, 2 on a name of no case."""

import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from check_classroom import PRACTICE, api, chosen_cases, fail_code, report_all, report_case, response_of, sign_in, \
    upload  # noqa: E402
from check_service_limits import DOCUMENT, SERVICE, Service, Teacher  # noqa: E402
from check_store import (earlier_files, fill_disk, files_under, hold_database, let_go, make_class_folder,  # noqa: E402
                         old_record, page_holding, publish_fields)
from folder_safety import create_file, mount_points  # noqa: E402
from store import DATABASE, Store, StoreError, read_records  # noqa: E402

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
             (DATABASE + "-journal", True), (DATABASE + ".recovering", True), (DATABASE + ".recovered", True),
             (".service.lock", True), (".programs.lock", False), ("revoked-sign-ins", True),
             ("revoked-sign-ins.new", False), ("programs/4321", True)]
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
        check("a disk that fills during an upload's body: refused with 1420 as JSON, nothing of it left, the next "
              "upload taken", [
                  (status, fail_code(reply)) != (200, "1420") and f"answered {status} {reply!r}",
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


def check_links_after_start(scratch):
    """uploads/ and published/ replaced by a link while the service runs: nothing is written
    through the link, the upload and the publish are refused, the folder outside stays as it
    was; the service serves on."""
    data = os.path.join(scratch, "late-folders")
    service = Service("--data", data)
    try:
        token = sign_in(service.url, *STUDENT)
        before = upload(service.url, token, "course-harmony-1_set-cadences_doc-practice_before.vlt", DOCUMENT)
        teacher = Teacher(service)
        form_token = re.search(r'name="form_token" value="([^"]*)"', teacher.page()).group(1)
        outsides = {}
        for name in ("uploads", "published"):
            outsides[name] = outside_folder(scratch, "late-" + name)
            os.rename(os.path.join(data, name), os.path.join(data, name + "-moved"))
            os.symlink(outsides[name], os.path.join(data, name))
        before_outside = {name: files_under(folder) for name, folder in outsides.items()}
        status, reply = upload(service.url, token, "course-harmony-1_set-cadences_doc-practice_late.vlt", DOCUMENT)
        published = teacher.post("/teacher/publish", publish_fields("Through a link"), ("late.vlt", DOCUMENT),
                                 form_token=form_token)
        after_outside = {name: files_under(folder) for name, folder in outsides.items()}
        _, listed = api(service.url, "fetch_records", dict(PRACTICE, user_course_role="student"), token)
    finally:
        error = service.stop()
    check("uploads/ and published/ replaced by links while the service runs: nothing is written through them, the "
          "upload and the publish are refused and the service serves on", [
              (before[0], fail_code(before[1])) != (200, None) and f"the upload before answered {before}",
              (status, fail_code(reply)) == (200, None) and "the upload through the link was taken",
              published[0] in (200, 303) and "Published" in published[2] and "the publish through the link was taken",
              after_outside != before_outside and f"outside now {sorted(after_outside['uploads'])} and "
              f"{sorted(after_outside['published'])}",
              len(response_of(listed, "records") or []) != 1 and f"records listed {listed!r}",
              "Traceback" in error and f"standard error {error[-300:]!r}"])


def swapping_grade_reader(scratch, data, outside):
    """A grade reader that first puts a link to the file outside in place of every file of
    uploads/ being written while the file "swap-uploads" exists beside it, and of every file
    set aside while "swap-set-aside" does (the originals moved out of the data folder), and
    then reads the document it was given: graded F when it reads the file outside, A
    otherwise. Its path, and the path of each switch by its folder."""
    switches = {name: os.path.join(scratch, "swap-" + name) for name in ("uploads", "set-aside")}
    moved = os.path.join(scratch, "moved")
    os.makedirs(moved, exist_ok=True)
    reader = os.path.join(scratch, "swapping-reader")
    with open(reader, "w") as f:
        f.write("#!/bin/sh\n")
        for name, pattern in (("uploads", "uploads/*.part"), ("set-aside", "set-aside/*/uploads/*")):
            f.write(f"""if [ -e '{switches[name]}' ]; then
  for f in '{data}'/{pattern}; do
    if [ -f "$f" ] && [ ! -L "$f" ]; then mv "$f" '{moved}'/ && ln -s '{outside}' "$f"; fi
  done
fi
""")
        f.write("""if grep -q outside "$1"; then letter=F; else letter=A; fi
printf 'graded: yes\\nlettergrade: %s\\npercentcorrect: 90\\npointsachieved: 9\\npointspossible: 10\\n' $letter
""")
    os.chmod(reader, 0o700)
    return reader, switches


def download_status(service, teacher, link):
    """The status of a download of the teacher's page (a path with its query)."""
    return teacher.get(link.replace("&amp;", "&"))[0] if link else 0


def check_reads_follow_no_link(scratch):
    """Every file the service reads of its data folder is opened from the folder's descriptor
    without following a link, and only when it is a file of its own: links placed under
    uploads/ and set-aside/ after the start hand out nothing outside (the teacher's download,
    the student's signed download, the digest of an earlier version's record, the grade read
    of an upload and of a file set aside), and a named pipe set aside is never opened (it
    would hold the request, and 33 of them every slot)."""
    data = os.path.join(scratch, "reads")
    outside = os.path.join(scratch, "reads-outside.vlt")
    secret = DOCUMENT + b"outside the data folder"
    with open(outside, "wb") as f:
        f.write(secret)
    # An earlier version's record (no digest kept) of an attempt the student sends again, and
    # a file no record names, which the start sets aside.
    key = "course-harmony-1|set-cadences|doc-practice"
    earlier_id = hashlib.sha256(f"{STUDENT[0]}|{key}|again".encode()).hexdigest()[:32]
    earlier_files(data, {earlier_id: old_record("again", "earlier.vlt", instanceid=earlier_id)})
    with open(os.path.join(data, "uploads", "earlier.vlt"), "wb") as f:
        f.write(DOCUMENT + b"earlier")
    with open(os.path.join(data, "uploads", "unnamed.vlt"), "wb") as f:
        f.write(DOCUMENT + b"set aside")
    reader, switches = swapping_grade_reader(scratch, data, outside)
    service = Service("--data", data, "--grade-tool", reader)
    try:
        token = sign_in(service.url, *STUDENT)
        name = "course-harmony-1_set-cadences_doc-practice_{}.vlt"
        # Downloads of a recorded file replaced by a link.
        sent = upload(service.url, token, name.format("linked"), DOCUMENT + b"linked")
        teacher = Teacher(service)
        record = next(r for r in read_records(data).values() if r["filename"] == name.format("linked"))
        _, reply = api(service.url, "get_signed_url_of_submitted_document",
                       dict(PRACTICE, instance_id=record["instanceid"]), token)
        address = response_of(reply, "signed_url")
        os.remove(os.path.join(data, "uploads", record["stored"]))
        os.symlink(outside, os.path.join(data, "uploads", record["stored"]))
        earlier = os.path.join(data, "uploads", "earlier.vlt")
        os.remove(earlier)
        os.symlink(outside, earlier)
        # The first showing of the page reads the grade of the file set aside, which the reader
        # swaps for a link first.
        open(switches["set-aside"], "w").close()
        first_page = teacher.page()
        os.remove(switches["set-aside"])
        link = re.search(r'href="(/teacher/download\?record=' + record["instanceid"] + '[^"]*)"', first_page)
        teacher_status = download_status(service, teacher, link and link.group(1))
        try:
            with urllib.request.urlopen(address, timeout=30) as answer:
                signed = answer.status, answer.read()
        except urllib.error.HTTPError as error:
            signed = error.code, b""
        # The earlier record's attempt sent again with the bytes of the file outside: the same
        # bytes only through the link.
        again = upload(service.url, token, name.format("again"), secret)

        # The grade of an upload whose file is swapped for a link before the reader reads it.
        open(switches["uploads"], "w").close()
        swapped = upload(service.url, token, name.format("swapped"), DOCUMENT + b"swapped")
        os.remove(switches["uploads"])
        graded = next((r for r in read_records(data).values() if r["filename"] == name.format("swapped")), {})

        # Files set aside: a link and a named pipe placed beside the one the start moved there.
        aside = next(os.path.join(root) for root, _, names in os.walk(os.path.join(data, "set-aside"))
                     if "unnamed.vlt" in names)
        os.symlink(outside, os.path.join(aside, "link.vlt"))
        os.mkfifo(os.path.join(aside, "pipe.vlt"))
        page_status, _, page = teacher.get("/teacher")
        relative = os.path.relpath(aside, data).replace(os.sep, "/")
        form_token = re.search(r'/teacher/set-aside\?[^"]*form_token=([^"&]*)', first_page)
        form_token = urllib.parse.unquote(form_token.group(1)) if form_token else ""
        query = "/teacher/set-aside?" + urllib.parse.urlencode({"file": relative + "/link.vlt", "form_token": form_token})
        link_status = download_status(service, teacher, query)
        pipe = "/teacher/set-aside?" + urllib.parse.urlencode({"file": relative + "/pipe.vlt", "form_token": form_token})
        pipe_statuses = []
        pipes = [threading.Thread(target=lambda: pipe_statuses.append(download_status(service, teacher, pipe)))
                 for _ in range(33)]
        for thread in pipes:
            thread.start()
        for thread in pipes:
            thread.join()
        after = sign_in(service.url, *STUDENT)
    finally:
        error = service.stop()
    says = re.search(r"unnamed\.vlt</a></td><td>[^<]*</td><td>[^<]*</td><td>([^<]*)</td>", first_page)
    check("links placed under uploads/ after the start: the teacher's and the signed download hand out nothing "
          "outside the data folder", [
              (sent[0], fail_code(sent[1])) != (200, None) and f"the upload answered {sent}",
              teacher_status != 404 and f"the teacher's download answered {teacher_status}",
              signed != (404, b"") and f"the signed download answered {signed[0]} with {len(signed[1])} bytes"])
    check("an earlier version's record whose file became a link: the same attempt with the bytes outside is no "
          "copy of it (1402)", [fail_code(again[1]) != "1402" and f"answered {again}"])
    check("an upload's grade is read from the file the service wrote, not from a link put in its place", [
        (swapped[0], fail_code(swapped[1])) not in ((200, None), (200, "1303")) and f"answered {swapped}",
        graded.get("lettergrade") == "F" and "graded from the file outside"])
    check("files set aside: the grade is read from the file itself, a link and a named pipe placed there are "
          "neither listed nor opened, and the service serves on", [
              page_status != 200 and f"the page answered {page_status}",
              not says and "the file set aside is not listed",
              says and "graded A" not in says.group(1) and f"it says {says.group(1)!r}",
              "link.vlt" in page and "the link is listed", "pipe.vlt" in page and "the named pipe is listed",
              link_status != 404 and f"the link's download answered {link_status}",
              pipe_statuses != [404] * 33 and f"the named pipe's downloads answered {sorted(set(pipe_statuses))}",
              not after and "a sign-in after them failed",
              "Traceback" in error and f"standard error {error[-300:]!r}"])


def check_recovery_through_link(scratch):
    """A link in place of the name the recovery of a damaged database writes its new database
    under, placed where the start's check does not see it (the store opened directly): the
    recovery writes nothing through it, to a file outside that is empty or not there yet, and
    the database never becomes a link."""
    pristine = os.path.join(scratch, "recovering-pristine")
    make_class_folder(pristine, 120)
    for index, exists in enumerate((False, True)):
        data = os.path.join(scratch, f"recovering-link-{index}")
        shutil.copytree(pristine, data)
        path = os.path.join(data, DATABASE)
        page = page_holding(path, 13, b"r00060")
        with open(path, "r+b") as f:
            f.seek((page - 1) * 4096)
            f.write(b"\xa5" * 4096)
        outside = os.path.join(scratch, f"recovering-target-{index}")
        if exists:
            open(outside, "wb").close()
        os.symlink(outside, os.path.join(data, DATABASE + ".recovering"))
        outcome = "opened"
        try:
            Store(data).close()
        except (OSError, StoreError) as error:
            outcome = f"refused ({error})"
        now = open(outside, "rb").read() if os.path.lexists(outside) else None
        check(f"a link as classroom.sqlite3.recovering to {'an empty' if exists else 'no'} file outside: the "
              "recovery writes nothing through it, and the database is no link", [
                  now != (b"" if exists else None) and f"the file outside was written ({outcome})",
                  os.path.islink(path) and "classroom.sqlite3 became a link"])


def check_start_reads_follow_no_link(scratch):
    """What the start reads of the data folder by name (the data files of earlier versions,
    the port of the last start) follows no link and opens no named pipe: a link to a file
    outside that holds records, or a port, is not read (the link is set aside as it is), a
    named pipe holds nothing up, and the file outside stays as it was."""
    outside_records = json.dumps({"outside1": {"instanceid": "outside1", "user": STUDENT[0],
                                               "key": "course-harmony-1|set-cadences|doc-practice",
                                               "filename": "outside.vlt", "stored": "outside.vlt",
                                               "submissiontimestamp": 1767225600}}).encode()
    port_file = b"23456\n"
    cases = [("records.json", "a link to a file of records outside", outside_records),
             ("published.json", "a link to a file outside", b"[]"),
             ("last-port", "a link to a file outside naming a port", port_file),
             ("records.json", "a named pipe", None)]
    for index, (name, what, content) in enumerate(cases):
        data = os.path.join(scratch, f"start-read-{index}")
        os.makedirs(data)
        outside = os.path.join(scratch, f"start-read-target-{index}")
        if content is None:
            os.mkfifo(os.path.join(data, name))
        else:
            with open(outside, "wb") as f:
                f.write(content)
            os.symlink(outside, os.path.join(data, name))
        service = Service("--data", data)
        started, port = bool(service.url), service.port
        error = service.stop()
        records = read_records(data) if started else {}
        now = open(outside, "rb").read() if content is not None else None
        set_aside = [os.path.join(root, n) for root, dirs, files in os.walk(os.path.join(data, "set-aside"))
                     for n in files + dirs if n == name]
        problems = [not started and f"the service did not start: {error[-300:]!r}",
                    now != content and "the file outside changed",
                    "Traceback" in error and f"standard error {error[-300:]!r}"]
        if name == "records.json":
            problems += [records and f"records were read through it: {list(records)}",
                         not set_aside and "it was not set aside",
                         content is not None and set_aside and not os.path.islink(set_aside[0])
                         and "what was set aside is no longer the link"]
        if name == "last-port":
            problems += [port == 23456 and "the service took the port the file outside names"]
        check(f"{what} as {name} of the data folder is never followed or opened at the start", problems)


def check_refused_upload_leaves_nothing(scratch):
    """What the service wrote of a refused upload is gone before the refusal is answered: the
    service runs under strace, which makes each removal of a file take a second, so that a
    removal after the answer would be seen. Not run where strace is missing."""
    strace = shutil.which("strace")
    if strace is None:
        print("not run: a refused upload's file removed before the answer (no strace here)")
        return
    data = os.path.join(scratch, "refused")
    slow_removals = [strace, "-f", "-qq", "--seccomp-bpf", "-o", "/dev/null", "-e", "trace=unlink,unlinkat",
                     "-e", "inject=unlink,unlinkat:delay_enter=1000000", sys.executable, "-S", SERVICE]
    service = Service("--data", data, command=slow_removals)
    answers, left = [], []
    try:
        token = sign_in(service.url, *STUDENT)
        for name, content in (("course-harmony-1_set-cadences_doc-practice_none.vlt", b"no document" * 1000),
                              ("no-name-the-service-reads.vlt", DOCUMENT)):
            answers.append(fail_code(upload(service.url, token, name, content)[1]))
            left.append(sorted(os.listdir(os.path.join(data, "uploads"))))
    finally:
        # The service itself is stopped (strace ends with it).
        try:
            with open(os.path.join(data, "service.json")) as f:
                os.kill(json.load(f)["pid"], signal.SIGTERM)
        except (OSError, ValueError, KeyError):
            pass
        error = service.stop()
    check("a refused upload: what the service wrote of it is gone before the refusal is answered", [
        answers != ["1301", "1302"] and f"answered {answers}",
        any(left) and f"uploads/ held {left} when the refusals arrived",
        not service.url and f"the service did not start under strace: {error[-300:]!r}"])


def uploaded(answer):
    status, reply = answer
    return 200 if status == 200 and reply is not None and not fail_code(reply) else fail_code(reply) or status


def uploads_until_taken(service, token, name):
    """The answers of the same upload sent again until it is taken: a service read-only for a
    full disk looks for room again by itself (within seconds), so at most for a minute."""
    answers = []
    until = time.monotonic() + 60
    while time.monotonic() < until and answers[-1:] != [200]:
        answers.append(uploaded(upload(service.url, token, name, DOCUMENT)))
        if answers[-1] != 200:
            time.sleep(0.2)
    return answers


def check_disk_fills_while_running(scratch):
    """A disk that fills while the service runs makes it read-only, as a start on a full disk
    does: the upload is refused for good (1420) with nothing of it left, so is the next before
    its document is read, the teacher's page says so; with room again, uploads are taken."""
    disk = os.path.join(scratch, "fills")
    os.makedirs(disk)
    mount("-t", "tmpfs", "-o", "size=4m", "tmpfs", disk)
    data = os.path.join(disk, "data")
    service = Service("--data", data)
    answers = []
    try:
        token = sign_in(service.url, *STUDENT)
        name = "course-harmony-1_set-cadences_doc-practice_{}.vlt"
        before = uploaded(upload(service.url, token, name.format("before"), DOCUMENT))
        filler = fill_disk(disk)
        refused = [uploaded(upload(service.url, token, name.format(f"full{i}"), DOCUMENT)) for i in range(2)]
        left = sorted(os.listdir(os.path.join(data, "uploads")))
        page = Teacher(service).page()
        os.remove(filler)
        answers = uploads_until_taken(service, token, name.format("room"))
    finally:
        error = service.stop()
    check("a disk that fills while the service runs: read-only, uploads refused with 1420 and nothing of them "
          "left, the page says so; with room again uploads are taken", [
              before != 200 and f"the upload before answered {before}",
              refused != ["1420", "1420"] and f"uploads on the full disk answered {refused}",
              len(left) != 1 and f"uploads/ holds {left}",
              'id="read-only"' not in page and "the teacher's page does not say read-only",
              answers[-1:] != [200] and f"with room again answered {answers[-5:]}",
              "has room again" not in error and f"standard error {error[-300:]!r}",
              "Traceback" in error and f"standard error {error[-300:]!r}"])


def check_sign_out_on_a_full_disk(scratch):
    """A teacher's sign-out and the tokens dropped while the service is read-only on a full
    disk are answered as done and stay so: after a kill and a read-only start on the full disk,
    and after a stop and a start with room (which takes them into the database), the cookie and
    the tokens are refused."""
    disk = os.path.join(scratch, "sign-out-full")
    os.makedirs(disk)
    mount("-t", "tmpfs", "-o", "size=4m", "tmpfs", disk)
    data = os.path.join(disk, "data")
    service = Service("--data", data, "--test-switches")
    states = []
    try:
        teacher = Teacher(service)
        token = sign_in(service.url, *STUDENT)
        name = "course-harmony-1_set-cadences_doc-practice_{}.vlt"
        before = uploaded(upload(service.url, token, name.format("before"), DOCUMENT))
        filler = fill_disk(disk)
        full = uploaded(upload(service.url, token, name.format("full"), DOCUMENT))
        form = re.findall(r'name="form_token" value="([^"]*)"', teacher.page())[-1:]
        status, headers, _ = teacher.post("/teacher/sign-out", {"form_token": form[0] if form else ""})
        dropped = service.control(expire_tokens=True)
        for how, room in (("kill", False), ("stop", True)):
            if how == "kill":
                service.process.kill()
            service.stop()
            if room and os.path.exists(filler):
                os.remove(filler)
            service = Service("--data", data)
            teacher.service = service
            page = teacher.page() if service.url else ""
            answer = api(service.url, "fetch_courses", {}, token) if service.url else (None, None)
            states.append((how, room, service.url, "publish-button" in page, answer[0]))
        try:
            with open(os.path.join(data, "revoked-sign-ins"), "rb") as f:
                left = f.read().strip(b"\0")
        except FileNotFoundError:
            left = b""
        import sqlite3
        db = sqlite3.connect(os.path.join(data, DATABASE))
        try:
            kept = db.execute("SELECT count(*) FROM teacher_sessions WHERE digest = ?",
                              (hashlib.sha256(teacher.sid.encode()).hexdigest(),)).fetchone()[0]
        finally:
            db.close()
    finally:
        error = service.stop()
    check("a sign-out and dropped tokens on a full disk are answered as done and stay so after a kill and a "
          "read-only start, and after a stop and a start with room", [
              before != 200 and f"the upload before answered {before}",
              full != "1420" and f"the upload on the full disk answered {full}",
              status != 303 and f"the sign-out answered {status}",
              "Max-Age=0" not in headers.get("set-cookie", "") and "the cookie was not ended",
              not isinstance(dropped, dict) and f"the switch answered {dropped!r}",
              *[f"after a {how} {'with room' if room else 'on the full disk'}: "
                + ("no start" if not url else "the cookie opens the signed-in page" if signed_in
                   else f"the token answers {answered}")
                for how, room, url, signed_in, answered in states if not url or signed_in or answered != 401],
              len(states) != 2 and "not every start was tried",
              left and f"revoked-sign-ins still holds {left[:200]!r} once the database took it",
              kept and "the database still keeps the session signed out",
              "Traceback" in error and f"standard error {error[-300:]!r}"])


def check_sign_out_kept_nowhere(scratch):
    """A sign-out that the store can keep nowhere (a read-only start on a full disk of a data
    folder without its file of sign-outs) is refused with the page's error, and the teacher
    stays signed in, rather than told "signed out" while a restart would undo it."""
    disk = os.path.join(scratch, "sign-out-nowhere")
    os.makedirs(disk)
    mount("-t", "tmpfs", "-o", "size=4m", "tmpfs", disk)
    data = os.path.join(disk, "data")
    service = Service("--data", data)
    teacher = Teacher(service)
    service.stop()
    os.remove(os.path.join(data, "revoked-sign-ins"))
    fill_disk(disk)
    service = Service("--data", data)
    teacher.service = service
    try:
        page = teacher.page() if service.url else ""
        form = re.findall(r'name="form_token" value="([^"]*)"', page)[-1:]
        status, headers, refusal = teacher.post("/teacher/sign-out", {"form_token": form[0] if form else ""})
        after = teacher.page()
    finally:
        error = service.stop()
    check("a sign-out that can be kept nowhere is refused with the page's error, and the teacher stays signed in", [
        not service.url and f"it did not start: {error[-300:]!r}",
        "Read-only" not in "\n".join(service.lines) and "the start was not read-only",
        "publish-button" not in page and "the teacher's session did not outlive the restart",
        status != 507 and f"the sign-out answered {status}",
        "still signed in" not in refusal and f"the page says {refusal[-300:]!r}",
        "Max-Age=0" in headers.get("set-cookie", "") and "the cookie was ended",
        "publish-button" not in after and "the teacher is signed out although told otherwise"])


def check_room_again_beside_a_reader(scratch):
    """A service read-only for a full disk takes uploads again once there is room, also while
    another program reads its database (holding back the copy of its journal)."""
    disk = os.path.join(scratch, "room-beside-a-reader")
    os.makedirs(disk)
    mount("-t", "tmpfs", "-o", "size=4m", "tmpfs", disk)
    data = os.path.join(disk, "data")
    service = Service("--data", data)
    answers, holder, held = [], None, False
    try:
        token = sign_in(service.url, *STUDENT)
        name = "course-harmony-1_set-cadences_doc-practice_{}.vlt"
        filler = fill_disk(disk)
        full = uploaded(upload(service.url, token, name.format("full"), DOCUMENT))
        holder, held = hold_database(data, write=False)
        os.remove(filler)
        answers = uploads_until_taken(service, token, name.format("room"))
    finally:
        if holder is not None:
            let_go(holder)
        error = service.stop()
    check("a service read-only for a full disk takes uploads again once there is room while another program "
          "reads its database", [
              full != "1420" and f"the upload on the full disk answered {full}",
              not held and "the reader did not hold the database",
              answers[-1:] != [200] and f"with room again answered {answers[-5:]}",
              "has room again" not in error and f"standard error {error[-300:]!r}",
              "Traceback" in error and f"standard error {error[-300:]!r}"])


def check_read_only_serves_what_it_reads(scratch):
    """A read-only start on a full disk serves what it can read: a database with one damaged
    page (the rows of the other pages, the lost ones listed), and an earlier data folder whose
    records.json was not imported yet (its records)."""
    disk = os.path.join(scratch, "full-start")
    os.makedirs(disk)
    mount("-t", "tmpfs", "-o", "size=8m", "tmpfs", disk)
    damaged = os.path.join(disk, "damaged")
    count = 200
    make_class_folder(damaged, count)
    path = os.path.join(damaged, DATABASE)
    page = page_holding(path, 13, b"r00100")
    with open(path, "r+b") as f:
        f.seek((page - 1) * 4096)
        f.write(b"\xa5" * 4096)
    earlier = os.path.join(disk, "earlier")
    records = {f"old{i}": old_record(f"old{i}", f"old{i}.vlt") for i in range(5)}
    earlier_files(earlier, records)
    for i in range(5):
        with open(os.path.join(earlier, "uploads", f"old{i}.vlt"), "wb") as f:
            f.write(DOCUMENT)
    fill_disk(disk)
    for what, data, least, most in (("a database with one damaged page", damaged, count - 40, count - 1),
                                    ("an earlier data folder (records.json, no database yet)", earlier, 5, 5)):
        before = files_under(data)
        service = Service("--data", data)
        shown, listed, status = "", [], 0
        try:
            if service.url:
                teacher = Teacher(service)
                status, _, shown = teacher.get("/teacher")
                teacher_token = sign_in(service.url, "teacher@classroom.test", "teacher-pass")
                _, reply = api(service.url, "fetch_records", dict(PRACTICE, user_course_role="teacher"), teacher_token)
                listed = response_of(reply, "records") or []
        finally:
            error = service.stop()
        rows = shown.count("/teacher/download?record=")
        check(f"a read-only start on a full disk serves what it can read of {what}", [
            not service.url and f"it did not start: {error[-300:]!r}",
            status != 200 and f"the teacher's page answered {status}",
            'id="read-only"' not in shown and "the page does not say read-only",
            not least <= rows <= most and f"the page lists {rows} submissions",
            not least <= len(listed) <= most and f"the records answer lists {len(listed)}",
            what.startswith("a database") and 'id="not-recovered"' not in shown and "the lost rows are not listed",
            any(files_under(data).get(k) != v for k, v in before.items()) and "what the data folder held changed",
            "Traceback" in error and f"standard error {error[-300:]!r}"])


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


MOUNT_CASES = ("check_bind_mounts", "check_full_disk", "check_disk_fills_while_running",
               "check_read_only_serves_what_it_reads", "check_sign_out_on_a_full_disk",
               "check_sign_out_kept_nowhere", "check_room_again_beside_a_reader")


def main():
    if sys.argv[1:] in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    cases = [check_links, check_program_file_written_in_place, check_lock_file_removed, check_links_after_start,
             check_reads_follow_no_link, check_recovery_through_link, check_start_reads_follow_no_link,
             check_refused_upload_leaves_nothing, check_bind_mounts, check_full_disk, check_disk_fills_while_running,
             check_read_only_serves_what_it_reads, check_sign_out_on_a_full_disk, check_sign_out_kept_nowhere,
             check_room_again_beside_a_reader]
    chosen = chosen_cases("check_data_folder.py", cases, sys.argv[1:])
    if chosen is None:
        return 2
    if os.environ.get(NAMESPACE_MARK) is None:
        command = own_mount_namespace()
        if command is not None:
            # The mounts made in there end with the check, however it ends.
            return subprocess.run(command + [sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                                  env=dict(os.environ, **{NAMESPACE_MARK: "1"})).returncode
    scratch = tempfile.mkdtemp(prefix="classroom-folder-")
    try:
        plain = [case for case in chosen if case.__name__ not in MOUNT_CASES]
        mounting = [case for case in chosen if case.__name__ in MOUNT_CASES]
        for case in plain:
            case(scratch)
        why_not = mounts_allowed(scratch) if mounting else None
        if why_not:
            print(f"skip  bind mounts and a small file system: {why_not}")
        elif mounting:
            print("(bind mounts and a tmpfs of 2 MiB in a mount namespace of the check's own)")
            for case in mounting:
                case(scratch)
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
