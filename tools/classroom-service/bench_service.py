#!/usr/bin/env python3
"""Benchmark and stress run of the local classroom service, too slow for every CI run.

Measures, with 10, 10,000 and 100,000 records in the store (each with its file, spread over
many accounts and assignments): the start (from the process's start to its address, the first
one reading every file of the store's folders as after a kill, the next one after a clean
stop), one upload (the median of several) and one publish on the teacher's page. Then the memory of four
parallel 31 MiB uploads, and twenty kills at random moments of a first import of an earlier
data folder (20,000 records, 5,000 files that no record names), after each of which a start
must serve every record and keep every file. Then a 3,000-submission database with each of
its pages overwritten in turn (every 16th with --quick): the recovery at the next start; and
the same database cut to half its length, its first page damaged after the header, two bytes
of its header changed, 400 bytes of its records' top page damaged: every submission recovered
or listed as not recovered.

Then a term: 30 students each make 600 uploads of a practice graded as it goes (24 KiB each,
at most 8 sent at once, one answered 503 sent again as the client does) while two teacher's
sessions download the latest submissions beside them, fetching the records (every submission
of the practice) before each 200 downloads.

Targets: an upload with 100,000 records within twice its cost with 10; the start with 100,000
records under 1 s; the four uploads keep the service under 100 MB; in the term every upload is
taken and every download whole, an upload at the term's end costs within twice its cost at its
start, and the service stays under 100 MB; one overwritten page loses at most the rows that
page itself held, and its recovery takes under 2 s.
Usage: bench_service.py [--quick] (--quick: 1,000 records at most, four kills, a term of 40
uploads per student and every 16th page overwritten).
Exit 0 when every target is met, 1 when one is missed."""

import http.client
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from check_classroom import PRACTICE, api, fail_code, report_all, report_case, response_of, sign_in, upload  # noqa: E402
from check_service_limits import CLASS_LAUNCHER, DOCUMENT, Service, Teacher, parallel_uploads  # noqa: E402
import check_store  # noqa: E402
from store import Store, fsync_folder  # noqa: E402

failures = []
STUDENT = "student@classroom.test"


def check(name, problems):
    return report_case(failures, name, problems)


def fill(data, count):
    """A data folder whose store holds count records with their files."""
    store = Store(data)
    uploads = os.path.join(data, "uploads")
    with store.changing() as db:
        for i in range(count):
            stored = f"{i:032x}.vlt"
            with open(os.path.join(uploads, stored), "wb") as f:
                f.write(DOCUMENT)
            store.insert_record(db, f"bench{i:027d}", {
                "instanceid": f"bench{i}", "filename": f"course-harmony-1_set-cadences_doc-practice_b{i}.vlt",
                "stored": stored, "user": f"pupil{i % 997}@classroom.test",
                "key": f"course-harmony-1|set-cadences|doc-{'practice' if i % 3 else 'authentic'}",
                "size": len(DOCUMENT), "sha256": "0" * 64, "submissiontimestamp": 1767225600 + i,
                "lettergrade": "B", "percentcorrect": "86", "pointsachieved": "43", "pointspossible": "50",
                "graded": True, "gradeproblem": ""})
    store.close()
    fsync_folder(uploads)


def measure(scratch, count):
    data = os.path.join(scratch, f"records-{count}")
    fill(data, count)
    started = time.monotonic()
    service = Service("--data", data)
    start = time.monotonic() - started
    try:
        token = sign_in(service.url, STUDENT, "student-pass")
        times = []
        for i in range(15):
            began = time.monotonic()
            status, reply = upload(service.url, token, f"course-harmony-1_set-cadences_doc-practice_u{i}.vlt",
                                   DOCUMENT + str(i).encode())
            times.append(time.monotonic() - began)
            if status != 200 or fail_code(reply):
                check(f"uploads with {count} records", [f"upload {i}: status {status}, {reply}"])
                break
        teacher = Teacher(service)
        due = time.strftime("%Y-%m-%dT%H:%M", time.localtime(time.time() + 86400))
        # The forms' tokens first, from pages of their own (each page lists every submission,
        # which is timed apart): the publishes alone are timed.
        began = time.monotonic()
        connection = http.client.HTTPConnection(service.host, timeout=300)
        connection.request("GET", "/teacher", headers={"Cookie": "classroom_session=" + teacher.sid})
        page = connection.getresponse().read().decode()
        connection.close()
        shown = time.monotonic() - began
        form_tokens = [re.search(r'name="form_token" value="([^"]*)"', teacher.page()).group(1) for _ in range(4)]
        form_tokens.append(re.search(r'name="form_token" value="([^"]*)"', page).group(1))
        time.sleep(0.5)
        publishes = []
        for i, form_token in enumerate(form_tokens):
            began = time.monotonic()
            status, _, _ = teacher.post("/teacher/publish", {"target": "course-harmony-1|set-chorales",
                                                             "title": f"Bench {i}", "type": "practice", "due": due},
                                        ("bench.vlt", DOCUMENT), form_token=form_token)
            publishes.append(time.monotonic() - began)
            if status != 303:
                check(f"publishes with {count} records", [f"publish {i}: status {status}"])
                break
    finally:
        service.stop()
    # Again after that clean stop, which leaves the folders of files unread.
    began = time.monotonic()
    Service("--data", data).stop()
    again = time.monotonic() - began
    result = {"start": start, "upload": statistics.median(times), "publish": statistics.median(publishes)}
    print(f"      {count:>7} records: start {start * 1000:7.1f} ms (after a clean stop {again * 1000:.1f} ms "
          f"with the stop), upload {result['upload'] * 1000:6.1f} ms, "
          f"publish {result['publish'] * 1000:6.1f} ms (the teacher's page of every submission "
          f"{shown * 1000:.0f} ms, {len(page) // 1024} KiB)", flush=True)
    shutil.rmtree(data, ignore_errors=True)
    return result


def damaged_pages(scratch, count=3000, every=1):
    """Overwrites each page (every every-th) of a count-submission database in turn and opens
    the store: the rows lost against those the page held, and the time the recovery takes."""
    pristine = os.path.join(scratch, "pages")
    check_store.make_class_folder(pristine, count)
    path = os.path.join(pristine, check_store.DATABASE)
    content = open(path, "rb").read()
    pages = len(content) // 4096
    problems, slowest, losing = [], 0.0, 0
    for number in range(2, pages + 1, every):
        page = content[(number - 1) * 4096:number * 4096]
        # The rows the page itself held: a leaf of the records holds their ids.
        held = len(re.findall(rb"r\d{5}", page)) if page[0] == 13 else 0
        data = os.path.join(scratch, "page")
        shutil.copytree(pristine, data)
        with open(os.path.join(data, check_store.DATABASE), "r+b") as f:
            f.seek((number - 1) * 4096)
            f.write(os.urandom(4096))
        started = time.monotonic()
        store = Store(data)
        slowest = max(slowest, time.monotonic() - started)
        recovered = store.query("SELECT count(*) FROM records")[0][0]
        # The records listed as not recovered (a page of the service's state may be lost too).
        listed = sum(1 for _, _, content, _ in store.kept_aside() if json.loads(content).get("table") == "records")
        store.close()
        losing += recovered < count
        if count - recovered > held or recovered + listed != count:
            problems.append(f"page {number}: {recovered} recovered, {listed} listed, the page held {held}")
        shutil.rmtree(data)
    print(f"    {len(range(2, pages + 1, every))} of {pages} pages overwritten in turn: {losing} lost rows (each at most "
          f"its own), the slowest recovery {slowest:.2f} s")
    check(f"one overwritten page of a {count}-submission database loses at most its own rows, recovered in under 2 s",
          problems[:5] + [slowest >= 2 and f"the slowest recovery {slowest:.2f} s"])
    # Damages that leave the pages of rows whole (a header, the table list, the records' top
    # page) or some of them (a file cut short): every submission recovered or listed.
    problems, slowest = [], 0.0
    for damage in check_store.WHOLE_PAGE_DAMAGES:
        data = os.path.join(scratch, "page")
        shutil.copytree(pristine, data)
        damaged = check_store.damaged_bytes(os.path.join(data, check_store.DATABASE), damage)
        with open(os.path.join(data, check_store.DATABASE), "wb") as f:
            f.write(damaged)
        started = time.monotonic()
        store = Store(data)
        took = time.monotonic() - started
        slowest = max(slowest, took)
        recovered = {stored for (stored,) in store.query("SELECT stored FROM records")}
        listed = [json.loads(content) for _, _, content, _ in store.kept_aside()]
        listed_files = {entry.get("stored") for entry in listed if entry.get("table") == "records"}
        clean = store.was_clean
        store.close()
        missing = sum(1 for i in range(count) if f"{i:032x}.vlt" not in recovered | listed_files)
        print(f"    {damage}: {len(recovered)} recovered, {len(listed)} listed, {missing} neither, in {took:.2f} s")
        if missing or clean or (not damage.startswith("cut") and len(recovered) != count):
            problems.append(f"{damage}: {len(recovered)} recovered, {missing} neither recovered nor listed"
                            + (", counted as stopped cleanly" if clean else ""))
        shutil.rmtree(data)
    check(f"a {count}-submission database whose damage leaves pages of rows whole: every submission recovered or "
          "listed, in under 2 s", problems[:5] + [slowest >= 2 and f"the slowest recovery {slowest:.2f} s"])


def memory(scratch):
    data = os.path.join(scratch, "memory")
    service = Service("--data", data)
    try:
        token = sign_in(service.url, STUDENT, "student-pass")
        results = parallel_uploads(service.url, token,
                                   [f"course-harmony-1_set-cadences_doc-practice_m{i}.vlt" for i in range(4)],
                                   31 * 1024 * 1024, 300)
        peak = service.peak_memory_mb()
        with open(f"/proc/{service.process.pid}/status") as f:
            after = int(next(line for line in f if line.startswith("VmRSS:")).split()[1]) / 1024
    finally:
        service.stop()
    print(f"      four parallel 31 MiB uploads: peak {peak:.0f} MB, {after:.0f} MB afterwards", flush=True)
    check("four parallel 31 MiB uploads keep the service under 100 MB", [
        peak >= 100 and f"peak {peak:.0f} MB",
        any(r[0] != 200 or fail_code(r[1]) for r in results.values()) and f"answers {results}"])


# A term: each student's practice graded as it goes, an upload at every Grade, while the
# teacher downloads submissions beside them.
TERM_STUDENTS = 30
TERM_UPLOADS = 600
TERM_DOCUMENT_SIZE = 24 * 1024
TERM_DOWNLOADERS = 2
TERM_SENDERS = 8
TERM_DOWNLOADS_PER_FETCH = 200


class TermService(Service):
    """The service with the term's students in the course."""

    def __init__(self, *arguments):
        service = os.path.join(HERE, "classroom_service.py")
        code = CLASS_LAUNCHER.format(here=HERE, students=TERM_STUDENTS, service=service)
        super().__init__(*arguments, command=[sys.executable, "-S", "-c", code])


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))] if ordered else 0.0


def term(scratch, uploads_per_student=TERM_UPLOADS):
    """30 students x 600 uploads of a practice with the teacher's downloads beside them: every
    upload taken, every download whole, the cost of an upload at the term's end against its
    start, the service's memory, the store's size and the teacher's page at the end."""
    data = os.path.join(scratch, "term")
    service = TermService("--data", data)
    lock = threading.Lock()
    uploads, downloads, busy, problems = [], [], [0], []
    done = threading.Event()
    instances = []
    # The students' Grades do not all fall in one moment: at most this many are sent at once.
    senders = threading.Semaphore(TERM_SENDERS)

    def student(i):
        token = sign_in(service.url, f"pupil{i}@classroom.test", "pupil-pass")
        filler = os.urandom(TERM_DOCUMENT_SIZE - len(DOCUMENT))
        for n in range(uploads_per_student):
            content = DOCUMENT + filler[:-8] + n.to_bytes(8, "little")
            while True:
                with senders:
                    began = time.monotonic()
                    status, reply = upload(service.url, token,
                                           f"course-harmony-1_set-cadences_doc-practice_p{i}n{n}.vlt", content)
                    took = time.monotonic() - began
                if status == 503:
                    # More at once than the service serves: the client sends it again later.
                    with lock:
                        busy[0] += 1
                    time.sleep(0.05)
                    continue
                break
            with lock:
                uploads.append((n, took))
                if status != 200 or fail_code(reply):
                    problems.append(f"pupil{i} upload {n}: {status} {reply}")
                    return

    def teacher():
        # Each reply hands out the next token of the sign-in, as the client uses them.
        token = sign_in(service.url, "teacher@classroom.test", "teacher-pass")
        while not done.is_set():
            # The records, which list every submission of the practice, now and then; the
            # latest submissions downloaded meanwhile.
            _, reply = api(service.url, "fetch_records", dict(PRACTICE, user_course_role="teacher"), token)
            token = (reply or {}).get("access_token") or token
            records = response_of(reply, "records") or []
            if records:
                with lock:
                    instances[:] = [r["instanceid"] for r in records]
            for instance in list(instances)[-TERM_DOWNLOADS_PER_FETCH:]:
                began = time.monotonic()
                status, reply = api(service.url, "get_signed_url_of_submitted_document",
                                    dict(PRACTICE, instance_id=instance), token)
                token = (reply or {}).get("access_token") or token
                address = response_of(reply, "signed_url")
                if not address:
                    with lock:
                        problems.append(f"the address of {instance}: {status} {reply}")
                    continue
                try:
                    with urllib.request.urlopen(address, timeout=60) as answer:
                        size = len(answer.read())
                except (OSError, ValueError) as error:
                    size = f"{error}"
                with lock:
                    downloads.append(time.monotonic() - began)
                    if size != TERM_DOCUMENT_SIZE:
                        problems.append(f"download of {instance}: {size}")
                if done.is_set():
                    break

    began = time.monotonic()
    students = [threading.Thread(target=student, args=(i,)) for i in range(TERM_STUDENTS)]
    teachers = [threading.Thread(target=teacher) for _ in range(TERM_DOWNLOADERS)]
    for thread in students + teachers:
        thread.start()
    for thread in students:
        thread.join()
    done.set()
    for thread in teachers:
        thread.join()
    elapsed = time.monotonic() - began
    try:
        peak = service.peak_memory_mb()
        started = time.monotonic()
        page = Teacher(service).page()
        shown = time.monotonic() - started
    finally:
        service.stop()
    store_size = sum(os.path.getsize(os.path.join(folder, name)) for folder, _, names in os.walk(data) for name in names)
    database = sum(os.path.getsize(os.path.join(data, n)) for n in os.listdir(data) if n.startswith("classroom.sqlite3"))
    window = max(1, min(50, uploads_per_student // 4))
    first = [t for n, t in uploads if n < window]
    last = [t for n, t in uploads if n >= uploads_per_student - window]
    times = [t for _, t in uploads]
    per_student = uploads_per_student * TERM_DOCUMENT_SIZE / 1048576
    print(f"      a term: {TERM_STUDENTS} students x {uploads_per_student} uploads of {TERM_DOCUMENT_SIZE // 1024} KiB "
          f"in {elapsed:.0f} s, {TERM_SENDERS} at once ({len(uploads) / elapsed:.0f} uploads/s), {busy[0]} answered 503 "
          "and sent again", flush=True)
    print(f"      upload median {statistics.median(times) * 1000:.0f} ms, 95th percentile "
          f"{percentile(times, 0.95) * 1000:.0f} ms, max {max(times) * 1000:.0f} ms; the first {window} of each student "
          f"{statistics.median(first) * 1000:.0f} ms, the last {window} {statistics.median(last) * 1000:.0f} ms", flush=True)
    if downloads:
        print(f"      {len(downloads)} downloads beside them: median {statistics.median(downloads) * 1000:.0f} ms, "
              f"95th percentile {percentile(downloads, 0.95) * 1000:.0f} ms", flush=True)
    print(f"      service peak {peak:.0f} MB; data folder {store_size / 1048576:.0f} MiB (database "
          f"{database / 1048576:.1f} MiB); a student's term {per_student:.1f} MiB; the teacher's page of "
          f"{len(uploads):,} submissions {shown * 1000:.0f} ms, {len(page) // 1024} KiB", flush=True)
    check(f"a term of {TERM_STUDENTS} x {uploads_per_student} uploads: every upload taken, every download whole", problems[:5])
    check("an upload at the term's end costs within twice its cost at its start", [
        statistics.median(last) > 2 * statistics.median(first) and
        f"{statistics.median(last) * 1000:.0f} ms against {statistics.median(first) * 1000:.0f} ms"])
    check("the term keeps the service under 100 MB", [peak >= 100 and f"peak {peak:.0f} MB"])
    shutil.rmtree(data, ignore_errors=True)


def main():
    arguments = sys.argv[1:]
    if arguments in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    if arguments not in ([], ["--quick"]):
        print("usage: bench_service.py [--quick]", file=sys.stderr)
        return 2
    quick = arguments == ["--quick"]
    scratch = tempfile.mkdtemp(prefix="classroom-bench-")
    try:
        counts = (10, 1000) if quick else (10, 10000, 100000)
        results = {count: measure(scratch, count) for count in counts}
        small, large = results[counts[0]], results[counts[-1]]
        check(f"an upload with {counts[-1]} records costs within twice its cost with {counts[0]}", [
            large["upload"] > 2 * small["upload"] and f"{large['upload'] * 1000:.1f} ms against "
            f"{small['upload'] * 1000:.1f} ms"])
        check(f"the start with {counts[-1]} records takes under 1 s", [
            large["start"] >= 1 and f"{large['start']:.2f} s"])
        memory(scratch)
        term(scratch, 40 if quick else TERM_UPLOADS)
        check_store.failures = failures
        check_store.check_kills_during_import(scratch, tries=4 if quick else 20, count=2000 if quick else 20000,
                                              unnamed=500 if quick else 5000)
        damaged_pages(scratch, every=16 if quick else 1)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return report_all(failures)


if __name__ == "__main__":
    sys.exit(main())
