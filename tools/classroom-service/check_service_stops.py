#!/usr/bin/env python3
"""What the local classroom service keeps when it stops and what a request may cost it: an
attempt sent again while its first copy is being graded waits for that copy, and a stop (kill
-9, SIGTERM, the program it serves ending) loses nothing it acknowledged; an empty
records.json or a cut published.json is set aside, named, with the documents no record names
then, and the service starts; heads of many
large header lines keep it small and a long request line gets 414; titles count characters; a
publish form sent twice at once publishes once and is answered twice; an assignment published
as graded incrementally says so; fifty starts racing on one data folder: one serves, the others
refuse or join. With cloud-sync (the application's cloud client), that the client reads the
incremental practice's type with its incremental bit.
Usage: check_service_stops.py [CLOUD-SYNC]. Exit 0 when every case holds, 1 when one fails, 2
on bad arguments."""

import os
import re
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from check_classroom import (KEY, fail_code, multipart, raw_exchange, run_checks, report_case,  # noqa: E402
                             response_of, sign_in, status_of, upload, api, wait_for)
from check_service_limits import DOCUMENT, SERVICE, Service, Teacher, listed_titles, request, slow_reader  # noqa: E402
from store import read_records  # noqa: E402

failures = []


def check(name, problems):
    return report_case(failures, name, problems)


def acknowledged(result):
    return result is not None and result[0] == 200 and response_of(result[1], "uploaded") is not None


def check_repeat_then_stop(scratch, how):
    """An attempt and its repeat while the first is graded, then a stop of the kind named."""
    folder = os.path.join(scratch, "stop-" + how.split()[0].replace("-", ""))
    os.makedirs(folder)
    reader, gate = slow_reader(folder)
    data = os.path.join(folder, "data")
    program = subprocess.Popen(["sleep", "60"])
    service = Service("--data", data, "--grade-tool", reader, "--watch-parent", str(program.pid), "--test-switches")
    results = {}
    stopping = None
    name = "course-harmony-1_set-cadences_doc-practice_attempt1.vlt"
    try:
        student = sign_in(service.url, "student@classroom.test", "student-pass")

        def send(which):
            try:
                results[which] = upload(service.url, student, name, DOCUMENT + b"slow")
            except OSError as error:
                results[which] = (0, str(error))
        first = threading.Thread(target=send, args=("first",))
        first.start()
        graded = wait_for(lambda: os.path.exists(os.path.join(folder, "grading")))
        repeat = threading.Thread(target=send, args=("repeat",))
        repeat.start()
        repeat.join(0.5)
        waited = repeat.is_alive()
        if how == "kill -9":
            # The grading ends; once both copies are acknowledged the service is killed: what
            # it acknowledged is on disk.
            open(gate, "w").close()
            wait_for(lambda: acknowledged(results.get("first")) and acknowledged(results.get("repeat")))
            service.process.kill()
        elif how == "SIGTERM":
            service.process.terminate()
        else:
            program.kill()
            program.wait()
            # The grading ends while the service stops (it has begun to take no more uploads):
            # both copies are recorded.
            stopping = wait_for(lambda: service.control()["stopping"], 60)
            open(gate, "w").close()
        stopped = wait_for(lambda: service.process.poll() is not None, 20)
        first.join(20)
        repeat.join(20)
    finally:
        open(gate, "w").close()
        program.kill()
        program.wait()
        error = service.stop()
    records = read_records(data)
    recorded = [r["filename"] for r in records.values()]
    again = Service("--data", data)
    try:
        token = sign_in(again.url, "student@classroom.test", "student-pass")
        _, reply = api(again.url, "fetch_records", dict(KEY, doc_key="doc-practice", user_course_role="student"), token)
        served = response_of(reply, "records") or []
    finally:
        again.stop()
    answered = [w for w in ("first", "repeat") if acknowledged(results.get(w))]
    check(f"a repeat during a slow grading waits for the first copy, and a stop by {how} loses nothing acknowledged", [
        not graded and "the first copy was not being graded",
        not waited and f"the repeat was answered at once: {results.get('repeat')}",
        not stopped and "the service did not stop", stopping is False and "the stop never began while graded",
        answered and recorded != [name] and f"acknowledged {answered} but recorded {recorded}",
        answered and len(served) != 1 and f"after a restart the student has {len(served)} records",
        how != "SIGTERM" and answered != ["first", "repeat"] and f"answers {results} (the grading ended in time)",
        how == "SIGTERM" and recorded and f"refused at the stop but recorded {recorded}",
        how == "SIGTERM" and any(fail_code(results.get(w, (0, None))[1]) != "1303" for w in ("first", "repeat"))
        and f"answers {results} (both are refused while graded at the stop)",
        how != "kill -9" and "Traceback" in error and f"standard error {error[-400:]!r}"])


def check_damaged_files(scratch):
    data = os.path.join(scratch, "damaged")
    os.makedirs(os.path.join(data, "uploads"))
    os.makedirs(os.path.join(data, "published"))
    for name, content in (("records.json", b""), ("published.json", b"[{\"document\": "),
                          ("uploads/0123abcd.vlt", DOCUMENT), ("published/4567ef.vlt", DOCUMENT)):
        with open(os.path.join(data, name), "wb") as f:
            f.write(content)
    service = Service("--data", data)
    sent = None
    try:
        if service.url:
            token = sign_in(service.url, "student@classroom.test", "student-pass")
            sent = upload(service.url, token, "course-harmony-1_set-cadences_doc-practice_after.vlt", DOCUMENT)
    finally:
        error = service.stop()
    aside = os.path.join(data, "set-aside")
    kept = sorted(os.path.relpath(os.path.join(root, name), aside).split(os.sep, 1)[1]
                  for root, _, names in os.walk(aside) for name in names) if os.path.isdir(aside) else []
    records = read_records(data)
    check("an empty records.json and a cut published.json are set aside with their files, named, and it starts", [
        not service.url and f"it did not start: {error!r}",
        os.path.join(data, "records.json") + " cannot be read" not in error and f"standard error {error!r}",
        os.path.join(data, "published.json") + " cannot be read" not in error and "published.json is not named",
        "set aside as " + aside not in error and "where it was set aside is not said",
        kept != sorted(["records.json", "published.json", os.path.join("uploads", "0123abcd.vlt"),
                        os.path.join("published", "4567ef.vlt")]) and f"set aside {kept}",
        not acknowledged(sent) and f"an upload afterwards {sent}",
        len(records) != 1 and f"records written afterwards {records}"])


def check_request_heads(scratch):
    service = Service("--data", os.path.join(scratch, "heads"))
    try:
        answer = raw_exchange(service.url, b"GET /" + b"a" * 60000 + b" HTTP/1.1\r\nHost: " + service.host.encode()
                              + b"\r\n\r\n")
        check("a 60,000-byte request line gets 414", [status_of(answer) != 414 and f"answer {answer[:60]!r}"])
        # Heads of 6 MB (99 header lines of 60,000 bytes), each of a request whose body never
        # comes, all sent before any is closed.
        line = b"X-Filler: " + b"f" * 60000 + b"\r\n"
        head = (f"POST /api/v3/index.php HTTP/1.1\r\nHost: {service.host}\r\nContent-Length: 100\r\n".encode()
                + line * 98 + b"\r\n")
        statuses, connections, sent = [], [], threading.Barrier(33)

        def send():
            with socket.create_connection(("127.0.0.1", service.port), timeout=20) as connection:
                try:
                    connection.sendall(head)
                except OSError:
                    pass
                try:
                    sent.wait(30)
                except threading.BrokenBarrierError:
                    pass
                answer = b""
                try:
                    while b"\r\n" not in answer and (chunk := connection.recv(65536)):
                        answer += chunk
                except OSError:
                    pass
                statuses.append(status_of(answer))
        senders = [threading.Thread(target=send) for _ in range(32)]
        for sender in senders:
            sender.start()
        try:
            sent.wait(30)
        except threading.BrokenBarrierError:
            pass
        for sender in senders:
            sender.join(30)
        # The high-water mark of the service's memory, once every head was answered.
        peak = service.peak_memory_mb()
        print(f"      32 heads of 6 MB: the service's peak memory {peak:.0f} MB")
        check("32 connections of 6 MB of headers keep the service under 100 MB, each answered 431", [
            peak >= 100 and f"{peak:.0f} MB", any(s != 431 for s in statuses) and f"statuses {sorted(set(statuses))}"])
        token = sign_in(service.url, "student@classroom.test", "student-pass")
        check("it serves on", [not token and "no sign-in"])
    finally:
        service.stop()


def publish_fields(title, **more):
    due = time.strftime("%Y-%m-%dT%H:%M", time.localtime(time.time() + 86400))
    return dict({"target": "course-harmony-1|set-chorales", "title": title, "type": "practice", "due": due}, **more)


def check_publishing(scratch, cloud_sync=None):
    service = Service("--data", os.path.join(scratch, "publishing"), "--test-switches")
    try:
        teacher = Teacher(service)
        student = sign_in(service.url, "student@classroom.test", "student-pass")
        title = "\u548c\u58f0" * 40
        status, _, text = teacher.post("/teacher/publish", publish_fields(title, instructions="\u8bd5" * 1000),
                                       ("cjk.vlt", DOCUMENT))
        check("80 CJK characters are a title, 1000 of them instructions", [
            status != 303 and f"status {status}: {re.sub(r'<[^>]*>', ' ', text)[:200]!r}",
            title not in listed_titles(service, student) and "not listed"])

        # The same form twice at once (a double click): the first is still being sent when
        # the second comes whole.
        token = re.search(r'name="form_token" value="([^"]*)"', teacher.page()).group(1)
        parts = [("form_token", None, token.encode())] + [(k, None, v.encode()) for k, v in
                                                          publish_fields("Twice").items()]
        content_type, body = multipart(parts + [("document", "twice.vlt", DOCUMENT)])
        head = (f"POST /teacher/publish HTTP/1.1\r\nHost: {service.host}\r\nCookie: classroom_session={teacher.sid}\r\n"
                f"Origin: {service.url}\r\nContent-Type: {content_type}\r\nContent-Length: {len(body)}\r\n\r\n").encode()
        first = socket.create_connection(("127.0.0.1", service.port), timeout=20)
        first.sendall(head + body[:len(body) // 2])
        # The second comes once the service has read the first half of the first.
        first_read = wait_for(lambda: len(body) // 2 in service.control()["waiting"]["bodies"], 60)
        second = {}
        sender = threading.Thread(target=lambda: second.update(answer=raw_exchange(service.url, head + body)))
        sender.start()
        sender.join(0.5)
        first.sendall(body[len(body) // 2:])
        answer = b""
        while chunk := first.recv(65536):
            answer += chunk
        first.close()
        sender.join(20)
        page = teacher.page()
        both = [status_of(answer), status_of(second.get("answer", b""))]
        check("a publish form sent twice at once publishes one assignment and answers both with the page", [
            not first_read and "the service never read the first half of the first",
            both != [303, 303] and f"statuses {both}",
            listed_titles(service, student).count("Twice") != 1 and f"listed {listed_titles(service, student)}",
            "Published \u201cTwice\u201d." not in page and "the page does not say it was published"])

        # Graded incrementally: a practice and an assignment; a timed one is refused.
        form = teacher.page()
        for kind in ("practice", "assignment"):
            status, _, _ = teacher.post("/teacher/publish", publish_fields(f"Step by step {kind}", type=kind,
                                                                           incremental="on"), ("step.vlt", DOCUMENT))
            check(f"a {kind} is published as graded incrementally", [status != 303 and f"status {status}"])
        timed, _, refusal = teacher.post("/teacher/publish", publish_fields("Timed steps", type="timed", minutes="5",
                                                                             incremental="on"), ("step.vlt", DOCUMENT))
        _, reply = api(service.url, "fetch_assignments", dict(KEY, set_key="set-chorales", user_course_role="student"),
                       student)
        flags = {a["title"]: (a.get("filetype"), a.get("incrementalgrading"))
                 for a in response_of(reply, "assignments") or []}
        check("the page offers incremental grading; the records carry it; a timed one is refused", [
            'name="incremental" id="incremental"' not in form and "no such field on the page",
            flags.get("Step by step practice") != ("practice", True) and f"practice {flags.get('Step by step practice')}",
            flags.get("Step by step assignment") != ("assignment", True)
            and f"assignment {flags.get('Step by step assignment')}",
            flags.get("Twice") != ("practice", False) and f"one without it {flags.get('Twice')}",
            (timed != 400 or "not graded incrementally" not in refusal) and f"timed {timed}",
            'id="incremental" checked' not in refusal and "the refused form loses its box",
            "Timed steps" in flags and "the timed one was published",
            "Practice, graded incrementally" not in teacher.page() and "the list does not say so"])
        if cloud_sync:
            # The application's client reads the record: the practice's type carries the
            # incremental bit (1024), by which it grades as the student goes.
            os.makedirs(os.path.join(scratch, "client"), exist_ok=True)
            done = subprocess.run([cloud_sync, "--data", os.path.join(scratch, "client"), "--email",
                                   "student@classroom.test"], input="student-pass\n", capture_output=True, text=True,
                                  env=dict(os.environ, VELTRANA_CLOUD_URL=service.url), timeout=120)
            types = {m.group(1): int(m.group(2)) for m in re.finditer(r'assignment \S+ "([^"]*)" assignmenttype (\d+)',
                                                                      done.stdout)}
            check("the client reads the published practice as graded incrementally, the others not", [
                done.returncode != 0 and f"cloud-sync exit {done.returncode}: {done.stderr[-300:]!r}",
                not types.get("Step by step practice", 0) & 1024 and f"types {types}",
                types.get("Twice", 1024) & 1024 and f"types {types}"])
    finally:
        service.stop()


def check_racing_starts(scratch):
    data = os.path.join(scratch, "racing")
    program = subprocess.Popen(["sleep", "60"])
    starts = [subprocess.Popen([sys.executable, "-S", SERVICE, "--data", data, "--watch-parent", str(program.pid)]
                               + (["--join"] if i % 2 else []), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True) for i in range(50)]
    try:
        # Every start but the one that serves ends by itself.
        wait_for(lambda: sum(s.poll() is None for s in starts) <= 1, 60)
        running = [s for s in starts if s.poll() is None]
        ended = [(s.returncode, *s.communicate()) for s in starts if s.poll() is not None]
        url = ""
        if len(running) == 1:
            for line in running[0].stdout:
                if line.startswith("VELTRANA_CLOUD_URL="):
                    url = line.strip().split("=", 1)[1]
                    break
        joined = [out for code, out, _ in ended if code == 0]
        refused = [err for code, _, err in ended if code == 1 and "another classroom service" in err]
        other = [(code, err.strip()[-200:]) for code, out, err in ended
                 if not (code == 0 and out.endswith(f"VELTRANA_CLOUD_URL={url}\n"))
                 and not (code == 1 and "another classroom service" in err)]
        check("fifty starts racing on one data folder: one serves, the others refuse or join", [
            len(running) != 1 and f"{len(running)} serve",
            not url and "the one serving printed no address",
            len(joined) + len(refused) != 49 and f"{len(joined)} joined, {len(refused)} refused",
            other and f"others {other[:3]}",
            any("write" in err for _, _, err in ended) and "a start failed on a write check"])
    finally:
        program.kill()
        program.wait()
        for start in starts:
            if start.poll() is None:
                start.terminate()
            try:
                start.communicate(timeout=20)
            except subprocess.TimeoutExpired:
                start.kill()
                start.communicate()


def main():
    if sys.argv[1:] == ["--help"]:
        print(__doc__)
        return 0
    if len(sys.argv) > 2 or len(sys.argv) == 2 and not os.access(sys.argv[1], os.X_OK):
        print("usage: check_service_stops.py [CLOUD-SYNC]", file=sys.stderr)
        return 2
    cloud_sync = sys.argv[1] if len(sys.argv) == 2 else None
    return run_checks("classroom-stops-", [
        *(lambda scratch, how=how: check_repeat_then_stop(scratch, how) for how in ("kill -9", "SIGTERM", "program quits")),
        check_damaged_files, check_request_heads, lambda scratch: check_publishing(scratch, cloud_sync),
        check_racing_starts], failures)


if __name__ == "__main__":
    sys.exit(main())
