#!/usr/bin/env python3
"""Benchmark and stress run of the local classroom service, too slow for every CI run.

Measures, with 10, 10,000 and 100,000 records in the store (each with its file, spread over
many accounts and assignments): the start (from the process's start to its address, the first
one reading every file of the store's folders as after a kill, the next one after a clean
stop), one upload (the median of several) and one publish on the teacher's page. Then the memory of four
parallel 31 MiB uploads, and twenty kills at random moments of a first import of an earlier
data folder (20,000 records, 5,000 files that no record names), after each of which a start
must serve every record and keep every file. Then a 3,000-submission database with each of
its pages overwritten in turn (every 16th with --quick): the recovery at the next start.

Targets: an upload with 100,000 records within twice its cost with 10; the start with 100,000
records under 1 s; the four uploads keep the service under 100 MB; one overwritten page loses at
most the rows that page itself held, and its recovery takes under 2 s.
Usage: bench_service.py [--quick] (--quick: 1,000 records at most and four kills).
Exit 0 when every target is met, 1 when one is missed."""

import http.client
import json
import os
import re
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from check_classroom import fail_code, report_all, report_case, sign_in, upload  # noqa: E402
from check_service_limits import DOCUMENT, Service, Teacher, parallel_uploads  # noqa: E402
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
        check_store.failures = failures
        check_store.check_kills_during_import(scratch, tries=4 if quick else 20, count=2000 if quick else 20000,
                                              unnamed=500 if quick else 5000)
        damaged_pages(scratch, every=16 if quick else 1)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return report_all(failures)


if __name__ == "__main__":
    sys.exit(main())
