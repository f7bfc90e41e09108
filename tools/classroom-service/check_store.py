#!/usr/bin/env python3
"""What the local classroom service keeps in its store and what it never deletes: a
symbolic-link or file "uploads/" or "published/" stops the start with a message naming it and
nothing outside the data folder changes; records.json and published.json of earlier shapes are
imported once, every entry kept (those it cannot serve with the reason) and the files renamed;
kills at random moments of a first import lose nothing; a damaged database is named, set aside
and a new one started; one damaged page of a 3,000-submission database loses only its own rows,
which are listed, and no file; a recovery cut off by a kill is finished or run again; a
table of damages (a lost or damaged journal after 100 uploads, one flipped bit of a record's
key, student or file name, bytes that are no text, a header version no reader knows, the
published table's page, a time of 10^17 s) each leaves every submission recovered or listed
and the page and the student's lists answering; the teacher's page of 8 times as many published assignments
compares them at most 8 times as often; files set aside are shown only to the
teachers of their student's course; one
damaged frame of the write-ahead journal drops the commits after it, and the files they named
are listed on the teacher's page with what they say of themselves and can be downloaded there; on a full small file system (where a mount namespace of its own
is allowed, else said so) the service starts read-only, serves the records, the page and
downloads, refuses uploads (1420) and publishes, and takes uploads again once there is room; 40 half-open connections leave a normal request answered while they
wait and slow uploads leave other requests served while they are held; a body over the limit
is answered 413 that the client reads; an upload that arrives during a stop is answered 1303; four parallel
31 MiB uploads keep the service under 100 MB; a publish or remove that fails shows the page's
own error with its way back; instructions refuse control characters; a practice and an
assignment graded incrementally take repeated submissions, and with cloud-sync (the
application's client) a practice graded twice is recorded twice with both grades.
Usage: check_store.py [CLOUD-SYNC GRADE-FIELDS EXAMPLES] [CASE...] (the grade-fields tool and its
example documents; then the cases to run, by the names of their functions, by default all).
Exit 0 when every case holds, 1 when one fails, 2 on bad arguments."""

import collections
import html
import json
import os
import random
import re
import select
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import time
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from check_classroom import (KEY, PRACTICE, api, chosen_cases, fail_code, multipart, raw_exchange,  # noqa: E402
                             report_all, report_case, run_checks, read_to_close, response_of, sign_in, status_of, upload, wait_for)
from check_service_limits import DOCUMENT, SERVICE, Service, Teacher, listed_titles, parallel_uploads, \
    request  # noqa: E402
from http_handling import MAX_UPLOADS  # noqa: E402
from store import DATABASE, Store, read_published, read_records  # noqa: E402

failures = []
STUDENT = "student@classroom.test"
PRACTICE_NAME = "course-harmony-1_set-cadences_doc-practice_{}.vlt"


def check(name, problems):
    return report_case(failures, name, problems)


def files_under(folder):
    """{path relative to folder: bytes} of every file under it."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


# Another program on the same machine that holds the database named by its first argument:
# with "write" its write lock, else a read of it begun before the service's next commit; from
# "held" on its standard output until its standard input ends.
HOLDER = """
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
db.execute("BEGIN IMMEDIATE" if sys.argv[2] == "write" else "BEGIN")
db.execute("SELECT count(*) FROM state").fetchone()
print("held", flush=True)
sys.stdin.read()
db.execute("ROLLBACK")
"""


def hold_database(data, write):
    """Another program holding the database of the data folder (its write lock, or a read);
    (the process, whether it holds it)."""
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, os.path.join(data, DATABASE),
                               "write" if write else "read"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    return holder, holder.stdout.readline().strip() == "held"


def let_go(holder):
    """Ends the hold of hold_database."""
    try:
        holder.stdin.close()
        holder.wait(30)
    except (OSError, subprocess.TimeoutExpired):
        holder.kill()
        holder.wait()


def database_file_state(data, name):
    """The value of the service's state name in the database file itself, without its
    write-ahead journal (what a start reads after a journal was lost), or None."""
    copy = os.path.join(data, "..", os.path.basename(data) + "-file-alone.sqlite3")
    shutil.copyfile(os.path.join(data, DATABASE), copy)
    try:
        db = sqlite3.connect(copy)
        try:
            row = db.execute("SELECT value FROM state WHERE name = ?", (name,)).fetchone()
        finally:
            db.close()
    finally:
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(copy + suffix):
                os.remove(copy + suffix)
    return row[0] if row else None


def check_start_beside_a_reader(scratch):
    """A start while another program reads the database (a read begun before the start's
    first commit, which holds back the copy of the journal into the database file): the
    service starts and takes uploads; once the reader lets go, the mark that it runs reaches
    the database file at the next change."""
    data = os.path.join(scratch, "beside-a-reader")
    service = Service("--data", data)
    token = sign_in(service.url, STUDENT, "student-pass")
    before = upload(service.url, token, PRACTICE_NAME.format("before"), DOCUMENT)[0]
    service.stop()
    holder, held = hold_database(data, write=False)
    try:
        service = Service("--data", data)
        token = sign_in(service.url, STUDENT, "student-pass") if service.url else ""
        beside = upload(service.url, token, PRACTICE_NAME.format("beside"), DOCUMENT)[0] if token else None
    finally:
        let_go(holder)
    after = upload(service.url, token, PRACTICE_NAME.format("after"), DOCUMENT)[0] if token else None
    mark = database_file_state(data, "stopped cleanly") if service.url else None
    error = service.stop()
    check("a start while another program reads the database: it starts, takes uploads, and the mark that it runs "
          "reaches the database file once the reader lets go", [
              before != 200 and f"the upload before answered {before}",
              not held and "the reader did not hold the database",
              not service.url and f"it did not start: {error[-300:]!r}",
              beside != 200 and f"the upload beside the reader answered {beside}",
              after != 200 and f"the upload after answered {after}",
              mark != "0" and f"the database file alone says stopped cleanly {mark!r}",
              "another program reads the database" not in error and f"standard error {error[-300:]!r}"])


def start_fails(*arguments):
    """Starts the service, which must end at once; (exit code, standard error)."""
    done = subprocess.run([sys.executable, "-S", SERVICE, *arguments], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stderr


def check_real_folders(scratch):
    outside = os.path.join(scratch, "outside")
    os.makedirs(outside)
    for name in ("a.vlt", "b.vlt.part"):
        with open(os.path.join(outside, name), "wb") as f:
            f.write(DOCUMENT)
    before = files_under(outside)
    for folder, how in (("uploads", "link"), ("published", "link"), ("published", "file"), ("set-aside", "link"),
                        ("programs", "link")):
        data = os.path.join(scratch, f"{folder}-{how}")
        os.makedirs(data)
        path = os.path.join(data, folder)
        if how == "link":
            os.symlink(outside, path)
        else:
            with open(path, "wb") as f:
                f.write(b"not a folder")
        code, error = start_fails("--data", data)
        check(f"a {how} as {folder}/ stops the start, naming it; nothing outside changes", [
            code != 1 and f"exit {code}",
            path not in error and f"standard error {error!r}",
            files_under(outside) != before and f"outside now {sorted(files_under(outside))}",
            os.path.exists(os.path.join(data, DATABASE)) and "a database was made"])


def earlier_files(data, records, published=()):
    os.makedirs(os.path.join(data, "uploads"), exist_ok=True)
    os.makedirs(os.path.join(data, "published"), exist_ok=True)
    with open(os.path.join(data, "records.json"), "w") as f:
        json.dump(records, f)
    with open(os.path.join(data, "published.json"), "w") as f:
        json.dump(list(published), f)


def old_record(name, stored, **fields):
    return dict({"instanceid": name, "filename": PRACTICE_NAME.format(name), "stored": stored, "user": STUDENT,
                 "key": "course-harmony-1|set-cadences|doc-practice", "submissiontimestamp": 1767225600,
                 "lettergrade": "B", "percentcorrect": "86", "pointsachieved": "43"}, **fields)


def check_earlier_shapes(scratch):
    data = os.path.join(scratch, "earlier")
    # r1 holds a field of its own named as a column: it never replaces the column.
    records = {"r1": old_record("plain", "s1.vlt", id="elsewhere"),
               "r2": old_record("float", "s2.vlt", submissiontimestamp=1767225600.0),
               "r3": {k: v for k, v in old_record("nouser", "s3.vlt").items() if k != "user"},
               "r4": old_record("half", "s4.vlt", submissiontimestamp=1767225600.5),
               # A file name out of the folder, and a client's name that would end a header.
               "r5": old_record("escape", "../outside.vlt"),
               "r6": old_record("header", "s6.vlt", filename='a"\r\nX-Injected: 1\r\n.vlt'),
               # Whole numbers past what the database stores.
               "r7": old_record("far", "s7.vlt", submissiontimestamp=2 ** 70),
               "r8": old_record("huge", "s8.vlt", size=2 ** 64)}
    published = [{"course": "course-harmony-1", "set": "set-chorales",
                  "document": {"doc_key": "pub-old", "title": "Old one", "stored": "p1.vlt", "filename": "old.vlt",
                               "gradable": True, "allowmultisubmission": True}},
                 {"course": "course-harmony-1", "set": "set-chorales",
                  "document": {"doc_key": "pub-num", "title": 42, "stored": "p2.vlt"}}]
    earlier_files(data, records, published)
    with open(os.path.join(data, "outside.vlt"), "wb") as f:
        f.write(DOCUMENT + b"not the student's")
    for folder, name in (("uploads", "s1.vlt"), ("uploads", "s2.vlt"), ("uploads", "s3.vlt"), ("uploads", "s4.vlt"),
                         ("uploads", "s6.vlt"),
                         ("published", "p1.vlt"), ("published", "p2.vlt")):
        with open(os.path.join(data, folder, name), "wb") as f:
            f.write(DOCUMENT + name.encode())
    files = {k: v for k, v in files_under(data).items() if k.startswith(("uploads" + os.sep, "published" + os.sep))}
    service = Service("--data", data)
    try:
        student = sign_in(service.url, STUDENT, "student-pass")
        _, reply = api(service.url, "fetch_records", dict(KEY, doc_key="doc-practice", user_course_role="student"),
                       student)
        served = sorted(r["instanceid"] for r in response_of(reply, "records") or [])
        teacher = Teacher(service)
        page = teacher.page()
        titles = listed_titles(service, student)
        link = re.search(r'href="(/teacher/download\?record=r6&amp;[^"]*)"', page)
        download = teacher.get(link.group(1).replace("&amp;", "&")) if link else (0, {}, "")
    finally:
        error = service.stop()
    with sqlite3.connect(os.path.join(data, DATABASE)) as db:
        aside = sorted((origin, name, reason) for origin, name, _, reason in
                       db.execute("SELECT origin, name, content, reason FROM kept_aside"))
        kept_content = {name: json.loads(content) for _, name, content, _ in
                        db.execute("SELECT origin, name, content, reason FROM kept_aside")}
    check("records and published entries of earlier shapes are imported and kept, none dropped", [
        served != ["float", "header", "plain"] and f"served {served}",
        [(o, n) for o, n, _ in aside] != [("published.json", "1"), ("records.json", "r3"), ("records.json", "r4"),
                                          ("records.json", "r5"), ("records.json", "r7"), ("records.json", "r8")]
        and f"kept aside {aside}",
        kept_content.get("r7") != records["r7"] and "r7 not kept as it was",
        download[0] != 200 and f"the teacher's download {download[0]}",
        "x-injected" in download[1] and "a client's name ended the download's header",
        kept_content.get("r3") != records["r3"] and f"r3 kept as {kept_content.get('r3')}",
        kept_content.get("r4") != records["r4"] and "r4 not kept as it was",
        not any("user" in reason for o, n, reason in aside if n == "r3") and f"reasons {aside}",
        "Old one" not in titles and f"listed {titles}",
        'id="kept-aside"' not in page and "the teacher's page does not list what it keeps",
        "Traceback" in error and f"standard error {error[-300:]!r}"])
    now = files_under(data)
    check("the imported files are renamed, not deleted; every document stays where it was", [
        os.path.exists(os.path.join(data, "records.json")) and "records.json stays",
        now.get("records.json.imported") is None and f"files {sorted(now)}",
        now.get("published.json.imported") is None and "published.json.imported is missing",
        any(now.get(k) != v for k, v in files.items()) and "a document moved or changed"])
    again = Service("--data", data)
    again.stop()
    with sqlite3.connect(os.path.join(data, DATABASE)) as db:
        plain = [Store.record_of_row(row) for row in db.execute(Store.SELECT_RECORD) if row[0] == "r1"]
    check("a record's own field named as a column never replaces the column", [
        [r["id"] for r in plain] != ["r1"] and f"r1 read as {[r['id'] for r in plain]}"])
    check("a second start imports nothing again", [len(read_records(data)) != 3 and f"{len(read_records(data))} records",
                                                   len(read_published(data)) != 1 and "published twice"])


def make_earlier_folder(folder, count, unnamed):
    """A data folder of an earlier version: count records with their files, and unnamed files."""
    records = {f"r{i}": old_record(f"n{i}", f"s{i}.vlt") for i in range(count)}
    earlier_files(folder, records)
    for i in range(count):
        with open(os.path.join(folder, "uploads", f"s{i}.vlt"), "wb") as f:
            f.write(DOCUMENT)
    for i in range(unnamed):
        with open(os.path.join(folder, "uploads", f"loose{i}.vlt"), "wb") as f:
            f.write(DOCUMENT)


def check_kills_during_import(scratch, tries=3, count=2000, unnamed=500):
    """Kills at random moments of the first start on an earlier data folder; after each, a
    start that finishes serves every record, and no file is lost."""
    pristine = os.path.join(scratch, "pristine")
    make_earlier_folder(pristine, count, unnamed)
    # The time a whole first start takes: the kills fall within it.
    shutil.copytree(pristine, os.path.join(scratch, "probe"))
    started = time.monotonic()
    probe = Service("--data", os.path.join(scratch, "probe"))
    full = time.monotonic() - started
    probe.stop()
    problems = []
    for attempt in range(tries):
        data = os.path.join(scratch, f"kill-{attempt}")
        shutil.copytree(pristine, data)
        process = subprocess.Popen([sys.executable, "-S", SERVICE, "--data", data], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(random.uniform(0.0, full))
        process.send_signal(signal.SIGKILL)
        process.wait()
        service = Service("--data", data)
        error = service.stop()
        records = read_records(data)
        files = [p for p in files_under(data) if p.endswith(".vlt") and not p.endswith(".part")]
        if len(records) != count:
            problems.append(f"try {attempt}: {len(records)} of {count} records")
        if len(files) != count + unnamed:
            problems.append(f"try {attempt}: {len(files)} of {count + unnamed} files")
        if os.path.exists(os.path.join(data, "records.json")):
            problems.append(f"try {attempt}: records.json was not renamed")
        if "Traceback" in error:
            problems.append(f"try {attempt}: {error[-300:]!r}")
        shutil.rmtree(data, ignore_errors=True)
    check(f"{tries} kills at random moments of a first import ({count} records, {unnamed} unnamed files) lose "
          "nothing", problems)


def check_damaged_database(scratch):
    data = os.path.join(scratch, "damaged-db")
    service = Service("--data", data)
    token = sign_in(service.url, STUDENT, "student-pass")
    upload(service.url, token, PRACTICE_NAME.format("before"), DOCUMENT)
    service.stop()
    uploads = files_under(os.path.join(data, "uploads"))
    size = os.path.getsize(os.path.join(data, DATABASE))
    with open(os.path.join(data, DATABASE), "r+b") as f:
        # Every byte: no page of it is left to read.
        f.write((b"this is no database " * (size // 20 + 1))[:size])
    damaged = open(os.path.join(data, DATABASE), "rb").read()
    service = Service("--data", data)
    try:
        token = sign_in(service.url, STUDENT, "student-pass")
        sent = upload(service.url, token, PRACTICE_NAME.format("after"), DOCUMENT)
    finally:
        error = service.stop()
    aside = files_under(os.path.join(data, "set-aside"))
    kept = [k for k, v in aside.items() if k.endswith(os.sep + DATABASE)]
    check("a damaged database is named, set aside whole, and a new one started", [
        f"{os.path.join(data, DATABASE)} cannot be read" not in error and f"standard error {error!r}",
        "starts with a new one" not in error and "it does not say so",
        (len(kept) != 1 or aside[kept[0]] != damaged) and f"set aside {sorted(aside)}",
        (sent[0] != 200 or fail_code(sent[1])) and f"an upload afterwards {sent}",
        len(read_records(data)) != 1 and f"records {read_records(data)}",
        sorted(v for k, v in aside.items() if k.split(os.sep)[1:2] == ["uploads"]) != sorted(uploads.values())
        and "the upload the lost database named was not set aside"])

    # A database that another program holds is not damaged: the start stops, nothing is set aside.
    blocker = sqlite3.connect(os.path.join(data, DATABASE), timeout=5)
    blocker.execute("BEGIN EXCLUSIVE")
    try:
        code, error = start_fails("--data", data)
    finally:
        blocker.rollback()
        blocker.close()
    check("a database that another program holds stops the start, and is not set aside", [
        code != 1 and f"exit {code}", "locked" not in error and f"standard error {error!r}",
        files_under(os.path.join(data, "set-aside")) != aside and "something was set aside",
        len(read_records(data)) != 1 and "a record was lost"])


def make_class_folder(data, count):
    """A data folder whose store holds count records of a class, each with its file."""
    store = Store(data)
    with store.changing() as db:
        for i in range(count):
            stored = f"{i:032x}.vlt"
            store.insert_record(db, f"r{i:05d}", {
                "instanceid": f"r{i:05d}", "user": STUDENT, "key": "course-harmony-1|set-cadences|doc-practice",
                "filename": PRACTICE_NAME.format(i), "stored": stored, "submissiontimestamp": 1767225600 + i,
                "size": len(DOCUMENT), "lettergrade": "B", "pointsachieved": "40", "pointspossible": "50",
                "graded": True})
            with open(os.path.join(data, "uploads", stored), "wb") as f:
                f.write(DOCUMENT)
    store.close(cleanly=True)


def page_holding(path, kind, marker=b"r01500"):
    """The number (from 1) of the database page of the kind (its first byte: 13 a table's
    leaf, 10 an index's leaf) that holds the marker."""
    content = open(path, "rb").read()
    for number in range(2, len(content) // 4096 + 1):
        page = content[(number - 1) * 4096:number * 4096]
        if page[0] == kind and marker in page:
            return number
    raise AssertionError(f"no page of kind {kind} holds {marker!r}")


def top_page(path, table):
    db = sqlite3.connect(path)
    try:
        return db.execute("SELECT rootpage FROM sqlite_master WHERE name = ?", (table,)).fetchone()[0]
    finally:
        db.close()


def check_damaged_page(scratch, count=3000):
    """One page of a class's database overwritten: what the other pages hold is recovered
    (rows and the files they name), what the page held is listed with the reason, and nothing
    is deleted or set aside as unrecorded."""
    pristine = os.path.join(scratch, "class")
    make_class_folder(pristine, count)
    # What the page held, how to find it, and whether rows must be lost with it.
    for what, find, loses in (("a leaf of the records", lambda path: page_holding(path, 13), True),
                              ("a leaf of an index", lambda path: page_holding(path, 10), False),
                              ("the records' top page", lambda path: top_page(path, "records"), False)):
        data = os.path.join(scratch, "damaged-page-" + what.split()[-1])
        shutil.copytree(pristine, data)
        path = os.path.join(data, DATABASE)
        page = find(path)
        with open(path, "r+b") as f:
            f.seek((page - 1) * 4096)
            f.write(random.Random(page).randbytes(4096))
        damaged = open(path, "rb").read()
        pages = len(damaged) // 4096
        service = Service("--data", data)
        try:
            teacher = Teacher(service)
            shown = teacher.page()
        finally:
            error = service.stop()
        records = read_records(data)
        lost = re.findall(r"<tr><td>records</td>.*?</tr>", shown)
        aside = files_under(os.path.join(data, "set-aside"))
        kept = [k for k, v in aside.items() if k.endswith(os.sep + DATABASE) and v == damaged]
        listing = next((v.decode() for k, v in aside.items() if k.endswith("not-recovered.txt")), "")
        uploads = os.listdir(os.path.join(data, "uploads"))
        print(f"    page {page} of {pages} ({what}): {len(records)} of {count} records recovered, {len(lost)} listed")
        problems = [
            "damaged" not in error and f"standard error {error[-300:]!r}",
            len(records) + len(lost) != count and f"{len(records)} recovered and {len(lost)} listed of {count}",
            shown.count("/teacher/download?record=") != len(records) and "the page does not show every recovered record",
            "r01500" in records and loses and "a row of the damaged page was read",
            loses and not lost and "nothing listed as lost",
            not loses and lost and "rows listed although every row was readable",
            len(uploads) != count and f"{len(uploads)} files left in uploads/ of {count}",
            not kept and "the damaged database is not kept as it was",
            any(k.split(os.sep)[0].endswith("unrecorded") for k in aside) and "files were set aside as unrecorded",
            lost and not all(re.search(r"<td>[0-9a-f]{32}\.vlt</td>", row) for row in lost)
            and "a lost row's file is not named",
            lost and listing.count("\nrecords row") != len(lost) and "not-recovered.txt does not list them"]
        # The records recovered are whole: their grades and files as they were.
        problems += [f"record {rid} changed" for rid, r in records.items()
                     if (r["lettergrade"], r["pointspossible"], r["stored"]) != ("B", "50", f"{int(rid[1:]):032x}.vlt")][:3]
        check(f"one damaged page ({what}) of a {count}-submission database: the rest is recovered, the rest listed",
              problems)
        shutil.rmtree(data, ignore_errors=True)


def damaged_bytes(path, damage):
    """The bytes of the database at path with the damage done to them."""
    content = open(path, "rb").read()
    if damage == "cut to half its length":
        return content[:len(content) // 2]
    if damage == "its first page damaged after the header":
        return content[:100] + random.Random(1).randbytes(4096 - 100) + content[4096:]
    if damage == "two bytes of its header changed (the page size)":
        return content[:16] + b"\x00\x07" + content[18:]
    if damage == "two bytes of its header changed (the name of the format)":
        return b"sq" + content[2:]
    if damage.startswith("400 bytes of the records' top page damaged"):
        at = (top_page(path, "records") - 1) * 4096 + int(damage.split()[-1])
        return content[:at] + random.Random(at).randbytes(400) + content[at + 400:]
    raise ValueError(damage)


# Damages that leave the pages of rows whole, or some of them: what those pages hold is
# recovered whatever hides them, and every submission is recovered or listed.
WHOLE_PAGE_DAMAGES = ("cut to half its length", "its first page damaged after the header",
                      "two bytes of its header changed (the page size)",
                      "two bytes of its header changed (the name of the format)",
                      "400 bytes of the records' top page damaged at 0", "400 bytes of the records' top page damaged at 12")


def check_whole_pages_recovered(scratch, count=600):
    """A database whose damage leaves the pages of its rows whole (a damaged header, a damaged
    table list, a damaged top page) or some of them (a file cut short): every row on a whole
    page is recovered, every other submission is listed as not recovered with its file kept
    in uploads/, and the recovered database never counts as stopped cleanly (the next start
    reads the folders of files)."""
    pristine = os.path.join(scratch, "whole-pages")
    make_class_folder(pristine, count)
    for damage in WHOLE_PAGE_DAMAGES:
        data = os.path.join(scratch, "whole-pages-damaged")
        shutil.copytree(pristine, data)
        path = os.path.join(data, DATABASE)
        damaged = damaged_bytes(path, damage)
        with open(path, "wb") as f:
            f.write(damaged)
        said = []
        store = Store(data, said.append)
        clean = store.was_clean
        _, moved, _ = store.tidy_files()
        store.close()
        service = Service("--data", data)
        try:
            shown = Teacher(service).page()
        finally:
            error = service.stop()
        records = read_records(data)
        aside = files_under(os.path.join(data, "set-aside"))
        listing = next((v.decode() for k, v in aside.items() if k.endswith("not-recovered.txt")), "")
        listed = listing.splitlines()[1:]
        shown_rows = re.findall(r"<tr><td>records</td>.*?</tr>", shown)
        recovered_files = {r["stored"] for r in records.values()}
        # Each submission: recovered, or listed by its id or its file.
        missing = [i for i in range(count) if f"r{i:05d}" not in records
                   and not any(f'"r{i:05d}"' in line or f'"{i:032x}.vlt"' in line for line in listed)]
        doubled = [line for line in listed if any(f'"{name}"' in line for name in recovered_files)]
        uploads = os.listdir(os.path.join(data, "uploads"))
        whole = not damage.startswith("cut")
        print(f"    {damage}: {len(records)} of {count} records recovered, {len(listed)} listed")
        problems = [
            not any("damaged" in text for text in said) and f"the start said {said}",
            missing and f"{len(missing)} submissions neither recovered nor listed (r{missing[0]:05d}...)",
            whole and len(records) != count and f"{len(records)} of {count} recovered, though every row's page is whole",
            doubled and f"recovered and listed: {doubled[:2]}",
            clean and "the recovered database counts as stopped cleanly",
            moved and f"{moved} files set aside as unrecorded",
            len(uploads) != count and f"{len(uploads)} files left in uploads/ of {count}",
            len(shown_rows) != len([line for line in listed if line.startswith("records ")])
            and f"the page lists {len(shown_rows)} rows, not-recovered.txt {len(listed)}",
            not any(v == damaged for k, v in aside.items() if k.endswith(os.sep + DATABASE))
            and "the damaged database is not kept as it was"]
        problems += [f"record {rid} changed" for rid, r in records.items()
                     if (r["lettergrade"], r["pointspossible"], r["stored"]) != ("B", "50", f"{int(rid[1:]):032x}.vlt")][:3]
        check(f"a {count}-submission database, {damage}: every whole page's rows recovered, every other "
              "submission listed with its file kept", problems)
        shutil.rmtree(data, ignore_errors=True)


def check_interrupted_recovery(scratch, count=200):
    """A recovery that a kill cut off: a new database still being filled is dropped and the
    recovery runs again; one filled whole while the damaged one was set aside already is put
    in its place. Either way every record is served and nothing else is lost."""
    pristine = os.path.join(scratch, "interrupted")
    make_class_folder(pristine, count)
    problems = []
    for case in ("being filled", "filled whole"):
        data = os.path.join(scratch, "interrupted-" + case.split()[0])
        shutil.copytree(pristine, data)
        path = os.path.join(data, DATABASE)
        if case == "being filled":
            with open(path, "r+b") as f:
                f.seek((top_page(path, "records") - 1) * 4096)
                f.write(b"\xff" * 4096)
            with open(path + ".recovering", "wb") as f:
                f.write(b"half a database")
        else:
            os.rename(path, path + ".recovered")
        said = []
        store = Store(data, said.append)
        served = len(store.query("SELECT id FROM records"))
        store.close()
        left = [n for n in os.listdir(data) if n.startswith(DATABASE + ".")]
        problems += [served != count and f"{case}: {served} of {count} records served",
                     left and f"{case}: {left} left beside the database",
                     case == "being filled" and not any("read into a new one" in t for t in said)
                     and f"{case}: the recovery did not run again ({said})"]
        shutil.rmtree(data, ignore_errors=True)
    check("a recovery cut off by a kill is finished or run again at the next start", problems)


class CountedDocument(dict):
    """An assignment that counts how often it is compared with another."""
    compared = 0

    def __eq__(self, other):
        CountedDocument.compared += 1
        return dict.__eq__(self, other)

    __hash__ = None


def page_with_published(data, count):
    """The teacher's part of the page of a service (in this process) whose set holds count
    published assignments, every second one removed, and the comparisons of assignments made
    while it is shown."""
    import classroom_service
    from courses import ASSIGNMENTS
    os.makedirs(data)
    kept = {place: list(documents) for place, documents in ASSIGNMENTS.items()}
    service = classroom_service.Service(data)
    try:
        for i in range(count):
            document = CountedDocument(doc_key=f"pub-{i:06d}", title=f"Published {i}", instructions="",
                                       filetype="practice", gradable=True, stored=f"{i:032x}.vlt")
            removed = 1767225600 if i % 2 else None
            service.teacher_page.published.append({"course": "course-harmony-1", "set": "set-cadences",
                                                   "document": document, "removed": removed})
            if not removed:
                ASSIGNMENTS[("course-harmony-1", "set-cadences")].append(document)
        CountedDocument.compared = 0
        page = service.teacher_page.submissions_html("teacher@classroom.test", "token")
        return page, CountedDocument.compared
    finally:
        service.store.close()
        ASSIGNMENTS.clear()
        ASSIGNMENTS.update(kept)


def check_page_published_growth(scratch, count=40):
    """The teacher's page of a set with 8 times as many published assignments (half of them
    removed) compares assignments at most 8 times as often: telling the removed ones costs no
    pass over the others each."""
    problems = []
    few_page, few = page_with_published(os.path.join(scratch, "published-few"), count)
    many_page, many = page_with_published(os.path.join(scratch, "published-many"), 8 * count)
    for page, published in ((few_page, count), (many_page, 8 * count)):
        listed = len(re.findall(r"<h3>Harmony I / Cadences / Published \d+", page))
        removed = len(re.findall(r"<h3>Harmony I / Cadences / Published \d+ \(removed\)</h3>", page))
        if (listed, removed) != (published, published // 2):
            problems.append(f"{published} published assignments show {listed} of them, {removed} as removed "
                            f"(expected {published}, {published // 2})")
    if many > 8 * few + 8 * count:
        problems.append(f"{8 * count} published assignments take {many} comparisons, {count} take {few}")
    check("the teacher's page grows with the published assignments, not with their square", problems)


def check_damaged_journal(scratch, grade_tool=None, examples=None, count=40):
    """One damaged frame of the write-ahead journal of a killed service: the database drops
    the commits after it, and the next start sets the files that no record names aside. Each
    is listed on the teacher's page (where it is kept, what it says of itself: with the grade
    reader, the grade of the last upload, a graded example) and can be downloaded there as it
    was sent: nothing the service took becomes invisible."""
    data = os.path.join(scratch, "damaged-journal")
    reader = ["--grade-tool", grade_tool] if grade_tool else []
    graded = open(os.path.join(examples, "graded.vlt"), "rb").read() if examples else None
    service = Service("--data", data, *reader)
    sent = {}
    try:
        token = sign_in(service.url, STUDENT, "student-pass")
        for i in range(count):
            content = graded if graded and i == count - 1 else DOCUMENT + b"\0" * (i + 1)
            if upload(service.url, token, PRACTICE_NAME.format(f"journal{i}"), content)[0] == 200:
                sent[len(content)] = content
    finally:
        # Killed: the journal keeps the commits, not yet copied into the database.
        service.process.kill()
        service.stop()
    journal = os.path.join(data, DATABASE + "-wal")
    frame = 24 + 4096
    frames = (os.path.getsize(journal) - 32) // frame if os.path.exists(journal) else 0
    if frames >= 3:
        with open(journal, "r+b") as f:
            f.seek(32 + (frames // 3) * frame + 24 + 100)
            f.write(b"\xa5" * 64)
    service = Service("--data", data, *reader)
    downloads = {}
    try:
        teacher = Teacher(service)
        shown = teacher.page()
        links = re.findall(r'href="(/teacher/set-aside\?[^"]*)"', shown)
        for link in links:
            answer = raw_exchange(service.url, f"GET {html.unescape(link)} HTTP/1.1\r\nHost: {service.host}\r\n"
                                  f"Cookie: classroom_session={teacher.sid}\r\nConnection: close\r\n\r\n".encode())
            downloads[link] = (status_of(answer), answer.partition(b"\r\n\r\n")[2])
        foreign = teacher.get("/teacher/set-aside?file=set-aside%2F..%2Fclassroom.sqlite3&form_token=x")[0]
    finally:
        error = service.stop()
    records = read_records(data)
    aside = [k for k in files_under(os.path.join(data, "set-aside")) if k.split(os.sep)[1:2] == ["uploads"]]
    print(f"    {frames} frames in the journal, frame {frames // 3} damaged: {len(records)} of {len(sent)} records "
          f"kept, {len(aside)} files set aside, {len(links)} listed")
    check("one damaged frame of the journal: the files no record names are listed on the teacher's page and can be "
          "downloaded there as they were sent", [
              len(sent) != count and f"{len(sent)} of {count} uploads taken",
              frames < 3 and f"the journal holds {frames} frames",
              len(records) == count and "no record was lost (the journal was not damaged where it counts)",
              len(records) + len(aside) != count and f"{len(records)} records and {len(aside)} files set aside",
              len(links) != len(aside) and f"the page lists {len(links)} of {len(aside)} files set aside",
              'id="set-aside-files"' not in shown and "the page has no list of them",
              any(status != 200 or body not in sent.values() for status, body in downloads.values())
              and "a download is not the document sent",
              len({body for _, body in downloads.values()}) != len(links) and "two downloads are the same file",
              foreign == 200 and "a file outside the folders set aside was handed out",
              graded and grade_tool and "A saved Veltrana document graded B, 86 percent, 43 of 50 points" not in shown
              and "the graded upload's grade is not shown",
              not (graded and grade_tool) and "no grade read: no grade reader" not in shown
              and "the page does not say that no grade was read",
              "Traceback" in error and f"standard error {error[-300:]!r}"])


# A second course with a teacher and a student of its own, beside the test course: the
# service's own main, started with them added.
SECOND_COURSE = "course-counterpoint-1"
SECOND_TEACHER, SECOND_STUDENT = "teacher2@classroom.test", "pupil@classroom.test"
SECOND_COURSE_LAUNCHER = """
import runpy, sys
sys.path.insert(0, {here!r})
sys.dont_write_bytecode = True
import courses
courses.ACCOUNTS.append(({teacher!r}, "teacher2-pass", "7c2a9e31-teacher", "Tomas", "Lehrer", ["6"]))
courses.ACCOUNTS.append(({student!r}, "pupil-pass", "5e8b1d44-pupil", "Pia", "Schueler", ["7"]))
courses.COURSES.append({{"uuid": {course!r}, "title": "Counterpoint I", "school": "Conservatory",
                        "academicTerm": "Fall", "year": "2026", "user_course_role": "student",
                        "instructors": [{{"name": "Tomas Lehrer", "mail": {teacher!r}}}], "tas": [],
                        "cadential64Label": True, "neapolitan6Label": False, "students": [{student!r}]}})
courses.SETS[{course!r}] = [{{"set_key": "set-species", "title": "Species"}}]
courses.ASSIGNMENTS[({course!r}, "set-species")] = [{{"doc_key": "doc-first", "title": "First species",
    "filename": "first.vlt", "duedate": 1798761600, "allowmultisubmission": True, "filetype": "practice",
    "gradable": True}}]
sys.argv = [{service!r}] + sys.argv[1:]
runpy.run_path({service!r}, run_name="__main__")
"""


class TwoCourseService(Service):
    """The service with a second course, its teacher and its student."""

    def __init__(self, *arguments):
        code = SECOND_COURSE_LAUNCHER.format(here=HERE, teacher=SECOND_TEACHER, student=SECOND_STUDENT,
                                             course=SECOND_COURSE, service=SERVICE)
        super().__init__(*arguments, command=[sys.executable, "-S", "-c", code])


class TeacherOf(Teacher):
    """The teacher's page signed in as the given teacher."""

    def __init__(self, service, mail, password):
        self.service = service
        body = urllib.parse.urlencode({"email": mail, "password": password}).encode()
        _, headers, _ = request(service, "POST", "/teacher/sign-in", body,
                                {"Content-Type": "application/x-www-form-urlencoded"})
        self.sid = re.search(r"classroom_session=([^;]*)", headers.get("set-cookie", "")).group(1)


def set_aside_links(shown):
    """{the file's path: the link} of each file set aside that a teacher's page lists."""
    links = {}
    for link in re.findall(r'href="(/teacher/set-aside\?[^"]*)"', shown):
        link = html.unescape(link)
        links[urllib.parse.parse_qs(urllib.parse.urlsplit(link).query)["file"][0]] = link
    return links


def kill_and_lose_journal(service, data):
    """Kills the service and removes its write-ahead journal, as a lost disk cache may."""
    service.process.kill()
    service.stop()
    for suffix in ("-wal", "-shm"):
        if os.path.exists(os.path.join(data, DATABASE + suffix)):
            os.remove(os.path.join(data, DATABASE + suffix))


def check_set_aside_by_course(scratch):
    """Files set aside after a lost journal are listed and handed out only to the teachers of
    the course their student belongs to; a file whose student is not known, to the service's
    first teacher only."""
    data = os.path.join(scratch, "two-courses")
    TwoCourseService("--data", data).stop()
    service = TwoCourseService("--data", data)
    try:
        mine = sign_in(service.url, STUDENT, "student-pass")
        theirs = sign_in(service.url, SECOND_STUDENT, "pupil-pass")
        sent = [upload(service.url, mine, PRACTICE_NAME.format(f"own{i}"), DOCUMENT + bytes([i])) for i in range(3)]
        sent += [upload(service.url, theirs, f"{SECOND_COURSE}_set-species_doc-first_p{i}.vlt",
                        DOCUMENT + bytes([10 + i])) for i in range(2)]
        sent = [status if not fail_code(reply) else fail_code(reply) for status, reply in sent]
    finally:
        kill_and_lose_journal(service, data)
    # A file of an earlier version, named by no account.
    with open(os.path.join(data, "uploads", "0123456789abcdef0123456789abcdef.vlt"), "wb") as f:
        f.write(DOCUMENT + b"whose?")
    service = TwoCourseService("--data", data)
    try:
        first, second = Teacher(service), TeacherOf(service, SECOND_TEACHER, "teacher2-pass")
        first_links, second_links = set_aside_links(first.page()), set_aside_links(second.page())
        token_of = {teacher: urllib.parse.parse_qs(urllib.parse.urlsplit(next(iter(links.values()))).query)
                    ["form_token"][0] if links else "" for teacher, links in ((first, first_links),
                                                                              (second, second_links))}

        def fetch(teacher, path):
            query = urllib.parse.urlencode({"file": path, "form_token": token_of[teacher]})
            return teacher.get("/teacher/set-aside?" + query)

        crossed = [fetch(second, path)[0] for path in first_links] + [fetch(first, path)[0] for path in second_links]
        own = [fetch(second, path)[2].encode("latin-1", "replace")[-1:] for path in second_links]
    finally:
        service.stop()
    unknown = [path for path in first_links if path.endswith("/0123456789abcdef0123456789abcdef.vlt")]
    check("files set aside are shown only to the teachers of their student's course (an unknown student's to the "
          "first teacher only)", [
              sent != [200] * 5 and f"uploads answered {sent}",
              len(first_links) != 4 and f"the first course's teacher sees {sorted(first_links)}",
              len(second_links) != 2 and f"the second course's teacher sees {sorted(second_links)}",
              set(first_links) & set(second_links) and "a file is shown to both teachers",
              len(unknown) != 1 and "the file of no known student is not shown to the first teacher",
              any(status != 404 for status in crossed) and f"another course's teacher fetched files: {crossed}",
              sorted(own) != [b"\x0a", b"\x0b"] and f"the second teacher's own files read {own}"])


def record_cell(content, marker, field):
    """The offset in the database's bytes content of a record's field: marker is the record's
    id and instance id (the first two values of its row), on a leaf page of the table."""
    at = content.index(marker)
    offsets = {"id": 0, "instanceid": len(marker) // 2, "user": len(marker), "key": len(marker) + len(STUDENT)}
    return at + offsets[field]


def flipped_bit(path, where, field):
    """The bytes of the database at path with one bit flipped in record r00300's field, in its
    row (where "row") or in the entry of an index (where "index"); in its id, the bit that
    makes it another record's (r00301)."""
    content = bytearray(open(path, "rb").read())
    marker = b"r00300r00300"
    name = f"{300:032x}.vlt".encode()
    if where == "row":
        page = page_holding(path, 13, marker)
        start = (page - 1) * 4096
        at = content.index(name, start) if field == "stored" else \
            start + record_cell(bytes(content[start:start + 4096]), marker, field) + (5 if field == "id" else 4)
    else:
        at = content.index(name, (page_holding(path, 10, name) - 1) * 4096)
    content[at] ^= 0x01
    return bytes(content)


def no_text_in_instance_id(path):
    """The bytes of the database at path with four bytes that are no UTF-8 inside record
    r00300's instance id."""
    content = bytearray(open(path, "rb").read())
    page = page_holding(path, 13, b"r00300r00300")
    at = record_cell(content[(page - 1) * 4096:page * 4096], b"r00300r00300", "instanceid") + (page - 1) * 4096
    content[at + 1:at + 5] = b"\xff\xfe\xfd\xfc"
    return bytes(content)


def header_value(path, at, value, width):
    content = bytearray(open(path, "rb").read())
    content[at:at + width] = value.to_bytes(width, "big")
    return bytes(content)


def sign_in_expiry_flipped(path, token):
    """The bytes of the database at path with the lowest bit of the expiry of the student's
    token flipped in its row (its last value, after its digest, account and sign-in, on the
    leaf page of the tokens' table): a token that would still work, for another time."""
    from classroom_service import token_digest
    content = bytearray(open(path, "rb").read())
    start = (top_page(path, "tokens") - 1) * 4096
    at = content.index(token_digest(token).encode(), start, start + 4096) + 64 + len(STUDENT) + 16
    content[at + 7] ^= 0x01
    return bytes(content)


def published_page_damaged(path):
    content = bytearray(open(path, "rb").read())
    at = (top_page(path, "published") - 1) * 4096
    content[at:at + 4096] = random.Random(7).randbytes(4096)
    return bytes(content)


def signed_in(service):
    """A student's token and a teacher's page session id, both signed in on the service."""
    return sign_in(service.url, STUDENT, "student-pass"), Teacher(service).sid


def sign_ins_kept(data):
    """Signs a student and a teacher in on a start of the service on data (stopped then):
    (token, session id)."""
    service = Service("--data", data)
    try:
        return signed_in(service)
    finally:
        service.stop()


def make_journal_folder(data, count):
    """A data folder whose service stopped cleanly (a student and a teacher signed in), started
    again, took count uploads and was killed: the journal holds the commits since. (The uploads
    taken, the sign-ins made before.)"""
    kept = sign_ins_kept(data)
    service = Service("--data", data)
    try:
        token = sign_in(service.url, STUDENT, "student-pass")
        answers = [upload(service.url, token, PRACTICE_NAME.format(f"j{i}"), DOCUMENT + i.to_bytes(4, "little"))[0]
                   for i in range(count)]
    finally:
        service.process.kill()
        service.stop()
    return answers.count(200), kept


def damaged_journal(data, damage):
    journal = os.path.join(data, DATABASE + "-wal")
    content = bytearray(open(journal, "rb").read())
    if damage == "missing":
        os.remove(journal)
        return
    if damage == "cut to 20 bytes":
        content = content[:20]
    else:
        at = {"4 bytes of its header": 0, "its salt": 16, "its first frame": 32 + 24 + 64}[damage]
        content[at:at + 4] = bytes(b ^ 0xA5 for b in content[at:at + 4])
    with open(journal, "wb") as f:
        f.write(content)


def make_published_folder(data, count):
    """A data folder with a practice published to the set "set-chorales" and count submissions
    to it; the practice's key."""
    service = Service("--data", data)
    try:
        Teacher(service).post("/teacher/publish", publish_fields("Chorale practice", type="practice"),
                              ("chorale.vlt", DOCUMENT))
        token = sign_in(service.url, STUDENT, "student-pass")
        _, reply = api(service.url, "fetch_assignments", dict(KEY, set_key="set-chorales", user_course_role="student"),
                       token)
        doc_key = next(a["doc_key"] for a in response_of(reply, "assignments") or [] if a["title"] == "Chorale practice")
        for i in range(count):
            upload(service.url, token, f"course-harmony-1_set-chorales_{doc_key}_c{i}.vlt", DOCUMENT + bytes([i]))
    finally:
        service.stop()
    return f"course-harmony-1|set-chorales|{doc_key}"


def student_view(service):
    """What the student's client is shown: [(HTTP status, number of records)] of each
    assignment of each set of the test course."""
    token = sign_in(service.url, STUDENT, "student-pass")
    seen = []
    for set_key in ("set-cadences", "set-chorales"):
        status, reply = api(service.url, "fetch_assignments", dict(KEY, set_key=set_key, user_course_role="student"),
                            token)
        token = (reply or {}).get("access_token") or token
        for assignment in response_of(reply, "assignments") or []:
            status, reply = api(service.url, "fetch_records", dict(KEY, set_key=set_key, doc_key=assignment["doc_key"],
                                                                   user_course_role="student"), token)
            token = (reply or {}).get("access_token") or token
            seen.append((assignment["title"], status, len(response_of(reply, "records") or [])))
    return seen


def lost_submission_download(service, key):
    """The bytes the student downloads of their first submission to the assignment key (whose
    assignment is lost), through a signed address as the client fetches it; None when refused."""
    course_uuid, set_key, doc_key = key.split("|")
    token = sign_in(service.url, STUDENT, "student-pass")
    what = {"course_uuid": course_uuid, "set_key": set_key, "doc_key": doc_key, "user_course_role": "student"}
    _, reply = api(service.url, "fetch_records", what, token)
    records = response_of(reply, "records") or []
    if not records:
        return None
    _, reply = api(service.url, "get_signed_url_of_submitted_document", dict(what, instance_id=records[0]["instanceid"]),
                   (reply or {}).get("access_token") or token)
    address = response_of(reply, "signed_url")
    if not address:
        return None
    with urllib.request.urlopen(address, timeout=30) as answer:
        return answer.read()


# Each damage of the store: (what, the folder it is done to, the damage, what the page must show).
STORE_DAMAGES = (
    [(f"its journal {damage}" if damage in ("missing", "cut to 20 bytes") else
      f"{damage.replace('its ', 'the ')} of its journal damaged",
      "journal", damage, None)
     for damage in ("4 bytes of its header", "its salt", "its first frame", "cut to 20 bytes", "missing")]
    + [(f"one bit of a record's {what} flipped in its row", "class", ("row", field), None)
       for what, field in (("key", "key"), ("student", "user"), ("file name", "stored"))]
    + [("one bit of a record's file name flipped in its index", "class", ("index", "stored"), None),
       ("one bit of a record's id flipped in its row (another record's id)", "class", ("row", "id"), None),
       ("four bytes that are no text in a record's instance id", "class", "no text", "shown replaced"),
       ("its header's write version 3", "class", (18, 3, 1), None),
       ("its header's schema format 5", "class", (44, 5, 4), None),
       ("the published table's page damaged", "published", "published", "assignment not found"),
       ("one bit of a student's sign-in's expiry flipped in its row", "class", "sign-in", None),
       ("an imported record's time of 10^17 seconds", "earlier", None, "(no date)")])


def check_store_damages(scratch, class_count=600, journal_count=100, published_count=30):
    """Each damage of the store: every acknowledged submission is recovered or listed on the
    teacher's page (none silently gone), the page and the student's lists answer 200, and the
    student still sees each record that was recovered."""
    folders = {"class": os.path.join(scratch, "damages-class"), "journal": os.path.join(scratch, "damages-journal"),
               "published": os.path.join(scratch, "damages-published"),
               "earlier": os.path.join(scratch, "damages-earlier")}
    make_class_folder(folders["class"], class_count)
    taken, journal_sign_ins = make_journal_folder(folders["journal"], journal_count)
    published_key = make_published_folder(folders["published"], published_count)
    # The sign-ins of a student and a teacher made before the damage: each still signs in after
    # the recovery.
    sign_ins = {"class": sign_ins_kept(folders["class"]), "journal": journal_sign_ins,
                "published": sign_ins_kept(folders["published"])}
    earlier = {f"e{i}": old_record(f"e{i}", f"e{i}.vlt", submissiontimestamp=1767225600 + i) for i in range(20)}
    earlier["e7"]["submissiontimestamp"] = 10 ** 17
    earlier_files(folders["earlier"], earlier)
    for i in range(20):
        with open(os.path.join(folders["earlier"], "uploads", f"e{i}.vlt"), "wb") as f:
            f.write(DOCUMENT)
    counts = {"class": class_count, "journal": taken, "published": published_count, "earlier": 20}
    for what, kind, damage, shown_text in STORE_DAMAGES:
        data = os.path.join(scratch, "damaged-store")
        shutil.copytree(folders[kind], data)
        path = os.path.join(data, DATABASE)
        if kind == "journal":
            damaged_journal(data, damage)
        elif kind in ("class", "published"):
            if damage == "no text":
                content = no_text_in_instance_id(path)
            elif damage == "published":
                content = published_page_damaged(path)
            elif damage == "sign-in":
                content = sign_in_expiry_flipped(path, sign_ins[kind][0])
            elif isinstance(damage[0], int):
                content = header_value(path, *damage)
            else:
                content = flipped_bit(path, *damage)
            with open(path, "wb") as f:
                f.write(content)
        service = Service("--data", data)
        try:
            status, _, shown = Teacher(service).get("/teacher") if service.url else (0, {}, "")
            seen = student_view(service) if service.url else []
            earlier = None
            if kind in sign_ins and service.url:
                token, sid = sign_ins[kind]
                earlier_status, earlier_reply = api(service.url, "fetch_courses", None, token)
                _, _, earlier_page = request(service, "GET", "/teacher", headers={"Cookie": "classroom_session=" + sid})
                earlier = (earlier_status, bool(response_of(earlier_reply, "courses")), "publish-button" in earlier_page)
            handed = lost_submission_download(service, published_key) if kind == "published" and service.url else None
        finally:
            error = service.stop()
        records = read_records(data) if os.path.exists(path) else {}
        # What is kept aside comes of a damaged database or an earlier data file, never of a
        # sign-in (a token's row has as many columns as an entry kept aside).
        kept_from = set()
        if os.path.exists(path):
            db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
            try:
                kept_from = {origin for (origin,) in db.execute("SELECT origin FROM kept_aside")}
            finally:
                db.close()
        listed_files = set_aside_links(shown)
        not_recovered = re.findall(r"<tr><td>records</td>.*?</tr>", shown)
        shown_records = shown.count("/teacher/download?record=")
        count = counts[kind]
        print(f"    {what}: {len(records)} of {count} recorded, {shown_records} shown, {len(listed_files)} files and "
              f"{len(not_recovered)} rows listed")
        problems = [
            not service.url and f"the service did not start: {error[-300:]!r}",
            status != 200 and f"the teacher's page answered {status}",
            any(answer != 200 for _, answer, _ in seen) and f"the student's lists answered {seen}",
            shown_records != len(records) and f"the page shows {shown_records} of {len(records)} records",
            shown_records + len(listed_files) + len(not_recovered) != count
            and f"{shown_records} shown, {len(listed_files)} files and {len(not_recovered)} rows listed of {count}",
            sum(n for _, _, n in seen) != len(records) and f"the student sees {seen} of {len(records)} records",
            shown_text and shown_text not in shown and f"the page does not say {shown_text!r}",
            "Traceback" in error and f"standard error {error[-300:]!r}",
            kept_from - {DATABASE, "records.json", "published.json"}
            and f"entries kept aside of other origins: {sorted(kept_from)[:2]}",
            kind in sign_ins and earlier != ((401, False, True) if damage == "sign-in" else (200, True, True))
            and f"a sign-in from before the damage (the student's request, its courses, the teacher's page): {earlier}"
            + (" (the damaged one must be dropped, the other kept)" if damage == "sign-in" else "")]
        if kind == "class" and damage == ("row", "id"):
            # Nothing tells which id is right: the row is listed with both, its file kept.
            problems += [len(records) != count - 1 and f"{len(records)} of {count - 1} recovered",
                         (len(not_recovered) != 1 or f"{300:032x}.vlt" not in not_recovered[0]
                          or "r00301" not in not_recovered[0]) and f"listed as not recovered: {not_recovered}"]
        elif kind == "class" and damage != "no text":
            problems += [len(records) != count and f"{len(records)} of {count} recovered",
                         not_recovered and f"listed as not recovered: {not_recovered[:1]}"]
            problems += [f"record {rid} recovered as {r['user']}, {r['key']}, {r['stored']}" for rid, r in records.items()
                         if (r["user"], r["key"], r["stored"])
                         != (STUDENT, "course-harmony-1|set-cadences|doc-practice", f"{int(rid[1:]):032x}.vlt")][:3]
        if kind == "journal":
            problems += [taken != journal_count and f"{taken} of {journal_count} uploads taken",
                         len(records) == count and "the damage lost nothing (the journal held no commit)"]
        if kind == "published":
            missing = [(title, n) for title, _, n in seen if title == "assignment not found"]
            problems += [missing != [("assignment not found", published_count)]
                         and f"the student sees {seen}",
                         (handed is None or not handed.startswith(DOCUMENT))
                         and f"the student's download of a submission: {handed!r:.80}",
                         sum(1 for r in records.values() if r["key"] == published_key) != published_count
                         and "the submissions were not recovered"]
        check(f"a store with {what}: every submission recovered or listed, the page answers 200"
              + (", sign-ins from before kept" if kind in sign_ins else ""), problems)
        shutil.rmtree(data, ignore_errors=True)


FULL_DISK_MIB = 16


def fill_disk(folder):
    """Fills the file system of folder with a file of its own; its path."""
    filler = os.path.join(folder, "filler")
    f = open(filler, "wb")
    try:
        while True:
            f.write(b"\0" * 65536)
            f.flush()
    except OSError:
        pass
    try:
        f.close()
    except OSError:
        pass
    return filler


def full_disk_inside(folder):
    """The full-disk case in a mount namespace of its own (a small file system at folder,
    gone when this process ends); its cases are reported as every check reports them."""
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={FULL_DISK_MIB}m", "tmpfs", folder], check=True)
    data = os.path.join(folder, "data")
    service = Service("--data", data)
    token = sign_in(service.url, STUDENT, "student-pass")
    sent = [upload(service.url, token, PRACTICE_NAME.format(f"before{i}"), DOCUMENT)[0] for i in range(3)]
    service.stop()
    filler = fill_disk(folder)
    service = Service("--data", data)
    if not service.url:
        check("a full disk: the service starts read-only", [f"it did not start: {service.stop()[-300:]!r}"])
        return report_all(failures)
    try:
        started = True
        teacher_token = sign_in(service.url, "teacher@classroom.test", "teacher-pass") if started else ""
        token = sign_in(service.url, STUDENT, "student-pass") if started else ""
        _, reply = api(service.url, "fetch_records", dict(PRACTICE, user_course_role="teacher"), teacher_token)
        records = response_of(reply, "records") or []
        download = None
        if records:
            _, reply = api(service.url, "get_signed_url_of_submitted_document",
                           dict(PRACTICE, instance_id=records[0]["instanceid"]), teacher_token)
            with urllib.request.urlopen(response_of(reply, "signed_url"), timeout=30) as answer:
                download = answer.read()
        teacher = Teacher(service) if started else None
        page = teacher.page() if teacher else ""
        refused = [fail_code(upload(service.url, token, PRACTICE_NAME.format("full"), DOCUMENT)[1]) for _ in range(2)]
        published = teacher.post("/teacher/publish", publish_fields("On a full disk"), ("full.vlt", DOCUMENT)) \
            if teacher else (0, {}, "")
        check("a full disk: the service starts read-only, says so, and serves the records, the page and downloads", [
            not started and f"it did not start: {service.stop()[-300:]!r}",
            not any(line.startswith("Read-only:") for line in service.lines) and f"start lines {service.lines}",
            len(records) != 3 and f"records {records}",
            download != DOCUMENT and "the signed download is not the document",
            'id="read-only"' not in page and "the teacher's page does not say it is read-only",
            page.count("/teacher/download?record=") != 3 and "the teacher's page does not list the 3 submissions"])
        check("a full disk: uploads and publishes are refused for good, readably, and nothing is stored", [
            refused != ["1420", "1420"] and f"uploads answered {refused}",
            published[0] != 507 and f"a publish answered {published[0]}",
            "has no room" not in published[2] and "the publish's page does not say why",
            len(os.listdir(os.path.join(data, "published"))) != 0 and "a published document was stored"])
        # Room again: the service takes uploads again once it looks for room (at most every 5 s
        # of its own; the bound only guards against a hang).
        os.remove(filler)
        answers = []
        until = time.monotonic() + 120
        while time.monotonic() < until and (not answers or answers[-1] != 200):
            time.sleep(1)
            status, reply = upload(service.url, token, PRACTICE_NAME.format("room"), DOCUMENT)
            answers.append(200 if status == 200 and not fail_code(reply) else fail_code(reply) or status)
    finally:
        error = service.stop()
    check("a full disk given room again: the service takes uploads again and stops cleanly", [
        sent != [200, 200, 200] and f"uploads before {sent}",
        answers[-1:] != [200] and f"answers {answers}",
        "has room again" not in error and f"standard error {error[-300:]!r}",
        "Traceback" in error and f"standard error {error[-300:]!r}",
        len(read_records(data)) != 4 and f"records {len(read_records(data))}"])
    return report_all(failures)


def check_full_disk(scratch):
    """Runs the full-disk case on a small file system in a mount namespace of its own, where
    the system allows one (as root, or a user where user namespaces are allowed); says so when
    it does not."""
    folder = os.path.join(scratch, "small-disk")
    os.makedirs(folder)
    unshare = shutil.which("unshare")
    mount = shutil.which("mount")
    trial = subprocess.run([unshare, "--mount", "--map-root-user", "--propagation", "private", mount, "-t", "tmpfs",
                            "-o", "size=1m", "tmpfs", folder], capture_output=True, text=True) \
        if unshare and mount else None
    if trial is None or trial.returncode != 0:
        print(f"not run: a full disk (no small file system can be mounted here: "
              f"{trial.stderr.strip() if trial else 'no unshare or mount'})")
        return
    done = subprocess.run([unshare, "--mount", "--map-root-user", "--propagation", "private", sys.executable, "-S",
                           os.path.abspath(__file__), "--full-disk", folder], capture_output=True, text=True,
                          timeout=120)
    sys.stdout.write(done.stdout)
    if done.returncode != 0:
        failures.append("a full disk")
        sys.stdout.write(done.stderr[-2000:])


def still_waiting(connections):
    """How many of the connections the service has neither answered nor closed yet."""
    readable, _, _ = select.select(connections, [], [], 0)
    return len(connections) - len(readable)


def check_connections(scratch):
    # The service's clock is held: no deadline passes until the check moves the clock on, once
    # the service waits for what the connections sent.
    service = Service("--data", os.path.join(scratch, "connections"), "--test-switches")
    half_open = []
    try:
        held = service.control(hold_clock=True)["ok"]
        for _ in range(40):
            connection = socket.create_connection(("127.0.0.1", service.port), timeout=20)
            connection.sendall(b"POST /api/v3/index.php HTTP/1.1\r\n")
            half_open.append(connection)
        heads = wait_for(lambda: service.control()["waiting"]["heads"] == len(half_open), 60)
        token = sign_in(service.url, STUDENT, "student-pass")
        # Answered while every half-open connection still waits for its head's deadline: a
        # request queued behind them would be answered only after they are.
        waiting = still_waiting(half_open)
        check("40 half-open connections leave a normal request answered while they wait", [
            not held and "the clock was not held", not heads and "the service never waited for their heads",
            not token and "no sign-in", waiting < len(half_open) and f"{len(half_open) - waiting} answered before it"])
        before = collections.Counter(service.control()["cuts"])
        service.control(advance_clock=4.1)
        cut = collections.Counter(service.control()["cuts"]) - before
        answers = []
        for connection in half_open:
            answers.append(status_of(read_to_close(connection)))
        check("the half-open connections are cut off at their heads' deadline, answered 408 and closed", [
            cut != collections.Counter(head=40) and f"cut off {dict(cut)}",
            any(a != 408 for a in answers) and f"answers {sorted(set(answers))}"])

        # Slow uploads (their token sent, then a little of the file) hold the slots of uploads only.
        slow = []
        content_type, body = multipart([("access_token", None, token.encode()),
                                        ("file_object", PRACTICE_NAME.format("slow"), DOCUMENT)])
        sent = body.index(b"file_object") + 40
        for _ in range(20):
            connection = socket.create_connection(("127.0.0.1", service.port), timeout=20)
            connection.sendall(f"POST /api/v3/index.php HTTP/1.1\r\nHost: {service.host}\r\nContent-Type: "
                               f"{content_type}\r\nContent-Length: {len(body) + 1000}\r\n\r\n".encode() + body[:sent])
            slow.append(connection)
        # Once every upload slot holds one whose body the service waits for.
        filled = wait_for(lambda: service.control()["waiting"]["bodies"].count(sent) == MAX_UPLOADS, 60)
        status, _ = api(service.url, "fetch_media", None, token)
        # Answered while the uploads that hold a slot still send their bodies.
        waiting = still_waiting(slow)
        check("slow uploads leave other requests served", [
            not filled and "the slow uploads never filled the upload slots", status != 200 and f"status {status}",
            waiting < MAX_UPLOADS and f"only {waiting} uploads still held"])
        for connection in slow:
            connection.close()

        # An upload over the limit: the client that sends it whole reads the 413.
        big = b"Q3s1" + b"\0" * (33 * 1024 * 1024)
        content_type, body = multipart([("access_token", None, token.encode()),
                                        ("file_object", PRACTICE_NAME.format("big"), big)])
        answer = raw_exchange(service.url, f"POST /api/v3/index.php HTTP/1.1\r\nHost: {service.host}\r\nContent-Type: "
                              f"{content_type}\r\nContent-Length: {len(body)}\r\n\r\n".encode() + body, timeout=60)
        check("an upload over the limit is answered 413, which the client that sent it reads",
              [status_of(answer) != 413 and f"answer {answer[:80]!r}"])
    finally:
        for connection in half_open:
            connection.close()
        service.stop()


def check_memory_and_stop(scratch):
    data = os.path.join(scratch, "memory")
    service = Service("--data", data, "--test-switches")
    try:
        token = sign_in(service.url, STUDENT, "student-pass")
        results = parallel_uploads(service.url, token, [PRACTICE_NAME.format(f"big{i}") for i in range(4)],
                                   31 * 1024 * 1024, 180)
        peak = service.peak_memory_mb()
        recorded = len(read_records(data))
        print(f"      four parallel 31 MiB uploads: the service's peak memory {peak:.0f} MB")
        check("four parallel 31 MiB uploads keep the service under 100 MB, each recorded", [
            peak >= 100 and f"{peak:.0f} MB",
            (len(results) != 4 or any(r[0] != 200 or fail_code(r[1]) for r in results.values())) and f"answers {results}",
            recorded != 4 and f"{recorded} records"])

        # An upload whose body is still arriving when the stop begins is read and refused.
        content_type, body = multipart([("access_token", None, token.encode()),
                                        ("file_object", PRACTICE_NAME.format("during-stop"), DOCUMENT)])
        connection = socket.create_connection(("127.0.0.1", service.port), timeout=20)
        connection.sendall(f"POST /api/v3/index.php HTTP/1.1\r\nHost: {service.host}\r\nContent-Type: {content_type}"
                           f"\r\nContent-Length: {len(body)}\r\n\r\n".encode() + body[:len(body) - 100])
        # The stop begins once the service has read what came and waits for the rest.
        read = wait_for(lambda: len(body) - 100 in service.control()["waiting"]["bodies"], 60)
        service.process.terminate()
        # The stop withdraws the service's "service.json" first, then takes no more uploads.
        withdrawn = wait_for(lambda: service.control()["stopping"], 60)
        connection.sendall(body[len(body) - 100:])
        answer = b""
        try:
            while chunk := connection.recv(65536):
                answer += chunk
        except OSError as error:
            answer += repr(error).encode()
        connection.close()
        reply = answer.partition(b"\r\n\r\n")[2]
        check("an upload arriving during a stop is answered 1303, not cut off", [
            not read and "the service never read the upload's body", not withdrawn and "the stop never began",
            b'"fail_code": "1303"' not in reply and f"answer {answer[-200:]!r}",
            len(read_records(data)) != recorded and "it was recorded"])
    finally:
        service.stop()


def publish_fields(title, **more):
    due = time.strftime("%Y-%m-%dT%H:%M", time.localtime(time.time() + 86400))
    return dict({"target": "course-harmony-1|set-chorales", "title": title, "type": "assignment", "due": due}, **more)


def check_page(scratch, cloud_sync=None, grade_tool=None, examples=None):
    data = os.path.join(scratch, "page")
    service = Service("--data", data, *(["--grade-tool", grade_tool] if grade_tool else []))
    try:
        teacher = Teacher(service)
        student = sign_in(service.url, STUDENT, "student-pass")
        page = teacher.page()
        check("the page says beside the instructions that they are shown on the page only", [
            "shown on this page only" not in page and "no such note"])
        for what, text in (("a NUL", "Play\0it"), ("an escape", "Play \x1b[31mred"), ("a line end", "one\ntwo")):
            status, _, answer = teacher.post("/teacher/publish", publish_fields("Control", instructions=text),
                                             ("c.vlt", DOCUMENT))
            check(f"instructions with {what} are refused as titles are", [
                status != 400 and f"status {status}", "control characters" not in answer and "no reason given",
                "Control" in listed_titles(service, student) and "it was published"])

        # A practice and an assignment graded incrementally take repeated submissions.
        for title, fields, repeated in (("Single", {}, False), ("Practice once", {"type": "practice"}, True),
                                        ("Steps once", {"incremental": "on"}, True),
                                        ("Many", {"repeat": "on"}, True)):
            status, _, _ = teacher.post("/teacher/publish", publish_fields(title, **fields), ("d.vlt", DOCUMENT))
            _, reply = api(service.url, "fetch_assignments", dict(KEY, set_key="set-chorales",
                                                                  user_course_role="student"), student)
            listed = {a["title"]: a for a in response_of(reply, "assignments") or []}
            check(f"{title}: repeated submissions {'accepted' if repeated else 'refused'}", [
                status != 303 and f"status {status}",
                listed.get(title, {}).get("allowmultisubmission") is not repeated and f"listed {listed.get(title)}"])

        # A publish that cannot be stored, and a remove the store cannot take.
        folder = os.path.join(data, "published")
        os.rename(folder, folder + ".moved")
        with open(folder, "wb") as f:
            f.write(b"in the way")
        status, _, answer = teacher.post("/teacher/publish", publish_fields("Nowhere"), ("n.vlt", DOCUMENT))
        os.remove(folder)
        os.rename(folder + ".moved", folder)
        check("a publish that cannot be stored shows the page's own error with its fields", [
            status != 500 and f"status {status}", 'id="problem"' not in answer and "no error on the page",
            'id="publish"' not in answer and "no way back to the form", "Nowhere" not in answer and "the title is lost"])
        doc_key = re.search(r'/teacher/remove\?doc=([^"&]+)', teacher.page()).group(1)
        session_token = re.search(r'name="form_token" value="([^"]*)"', teacher.get(f"/teacher/remove?doc={doc_key}")[2])
        blocker = sqlite3.connect(os.path.join(data, DATABASE), timeout=5)
        blocker.execute("BEGIN EXCLUSIVE")
        try:
            status, _, answer = teacher.post("/teacher/remove", {"form_token": session_token.group(1), "doc": doc_key})
        finally:
            blocker.rollback()
            blocker.close()
        still = len(listed_titles(service, student))
        check("a remove the store cannot take shows the page's own error, and removes nothing", [
            status != 500 and f"status {status}", 'id="problem"' not in answer and "no error on the page",
            'href="/teacher/remove?doc=' not in answer and "no way back to the list",
            still != 5 and f"{still} listed"])
        status, _, answer = teacher.get("/teacher/remove?doc=pub-none")
        check("a refusal of the page comes with its way back", [
            status != 404 and f"status {status}", 'href="/teacher"' not in answer and f"page {answer[:200]!r}"])

        if cloud_sync and examples:
            # The student's client sends two graded attempts of a practice published without
            # repeated submissions (graded, Continue Practice, graded again): both are recorded.
            _, reply = api(service.url, "fetch_assignments", dict(KEY, set_key="set-chorales",
                                                                  user_course_role="student"), student)
            practice = next(a for a in response_of(reply, "assignments") if a["title"] == "Practice once")
            client = os.path.join(scratch, "client")
            queue = os.path.join(client, "9d4e7a10-student", "q")
            os.makedirs(queue)
            for attempt, example in (("first", "graded.vlt"), ("second", "fractions.vlt")):
                shutil.copy(os.path.join(examples, example),
                            os.path.join(queue, f"course-harmony-1_set-chorales_{practice['doc_key']}_{attempt}.vlt"))
            done = subprocess.run([cloud_sync, "--data", client, "--email", STUDENT, "--upload"],
                                  input="student-pass\n", capture_output=True, text=True,
                                  env=dict(os.environ, VELTRANA_CLOUD_URL=service.url), timeout=120)
            key = f"course-harmony-1|set-chorales|{practice['doc_key']}"
            grades = sorted((r["lettergrade"], r["pointsachieved"]) for r in read_records(data).values()
                            if r["key"] == key)
            expected = sorted(tuple(re.search(rf"^{field}: (.*)$", open(os.path.join(examples, name)).read(),
                                              re.M).group(1) for field in ("lettergrade", "pointsachieved"))
                              for name in ("graded.txt", "fractions.txt"))
            check("a practice graded twice through the client is recorded twice with both grades", [
                done.returncode != 0 and f"cloud-sync exit {done.returncode}: {done.stderr[-300:]!r}",
                grades != expected and f"recorded {grades}, expected {expected}",
                [n for n in os.listdir(queue) if n.endswith(".vlt")] and f"left in the queue {os.listdir(queue)}"])
    finally:
        service.stop()


def main():
    arguments = sys.argv[1:]
    if arguments in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    if len(arguments) == 2 and arguments[0] == "--full-disk" and os.path.isdir(arguments[1]):
        return full_disk_inside(arguments[1])
    names = arguments[3:]
    arguments = arguments[:3]
    if len(arguments) not in (0, 3) or arguments and not (os.access(arguments[0], os.X_OK)
                                                        and os.access(arguments[1], os.X_OK)
                                                        and os.path.isdir(arguments[2])):
        print("usage: check_store.py [CLOUD-SYNC GRADE-FIELDS EXAMPLES] [CASE...] (cases only after the three)",
              file=sys.stderr)
        return 2
    cloud_sync, grade_tool, examples = arguments if arguments else (None, None, None)

    def check_damaged_journal_graded(scratch):
        check_damaged_journal(scratch, grade_tool, examples)

    def check_page_through_the_client(scratch):
        check_page(scratch, cloud_sync, grade_tool, examples)
    cases = chosen_cases("check_store.py", [
        check_real_folders, check_earlier_shapes, check_kills_during_import, check_damaged_database,
        check_damaged_page, check_whole_pages_recovered, check_interrupted_recovery, check_page_published_growth,
        check_store_damages,
        check_set_aside_by_course, check_damaged_journal_graded, check_full_disk, check_connections,
        check_memory_and_stop, check_page_through_the_client, check_start_beside_a_reader], names)
    return 2 if cases is None else run_checks("classroom-store-", cases, failures)


if __name__ == "__main__":
    sys.exit(main())
