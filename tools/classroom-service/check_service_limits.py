#!/usr/bin/env python3
"""The local classroom service as a class uses it, over plain HTTP on 127.0.0.1: one service
per data folder (a second refuses, one that joins uses the first), what a request without a
token makes the service read (a 32 MiB multipart form, a part head of a million items),
tokens bounded per sign-in and account, an idle connection answered 408 with nothing on
standard error, digits other than ASCII answered 400, the teacher's publish answered with a
redirect and its form good for one publish, "Remove", a refused form that keeps its fields,
grading while other uploads go on, a changed re-upload, two accounts' uploads of one name,
a killed service's own unfinished files removed at start and a file no record names set aside,
the port of the last start reused, an upload taken however long the service is busy before
it reads it (while a client that stops sending is cut off), and the upload limits: the 501st
upload of a practice taken, the limits of one assignment and of an account refused for good
(1405, 1406) and shown on the teacher's page.
Usage: check_service_limits.py [CASE...] (the cases named, by the names of their functions; by
default all). Exit 0 when every case holds, 1 when one fails, 2 when a case is unknown."""

import json
import os
import re
import socket
import stat
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from check_classroom import (KEY, PRACTICE, api, chosen_cases, control_answer, fail_code, multipart,  # noqa: E402
                             raw_exchange, run_checks, report_case, response_of, sign_in, status_of, upload, wait_for)
from store import Store, read_records  # noqa: E402

SERVICE = os.path.join(HERE, "classroom_service.py")
DOCUMENT = open(os.path.join(HERE, "documents", "assignment.vlt"), "rb").read()
# A launcher of the service's own main with {students} students added to the first course
# ("pupil<i>@classroom.test", password "pupil-pass").
CLASS_LAUNCHER = """
import runpy, sys
sys.path.insert(0, {here!r})
sys.dont_write_bytecode = True
import courses
for i in range({students}):
    mail = f"pupil{{i}}@classroom.test"
    courses.ACCOUNTS.append((mail, "pupil-pass", f"pupil-{{i}}", "Pupil", str(i), ["7"]))
    courses.COURSES[0]["students"].append(mail)
sys.argv = [{service!r}] + sys.argv[1:]
runpy.run_path({service!r}, run_name="__main__")
"""
failures = []


def check(name, problems):
    return report_case(failures, name, problems)


class Service:
    """The service as a process of its own, with its standard output and error kept."""

    def __init__(self, *arguments, command=None):
        """command: what starts the service, before its arguments (by default the script)."""
        self.process = subprocess.Popen([*(command or [sys.executable, "-S", SERVICE]), *arguments],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines, self.url = [], ""
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))
            if line.startswith("VELTRANA_CLOUD_URL="):
                self.url = line.strip().split("=", 1)[1]
                break
        self.host = self.url.split("//")[-1]
        self.port = int(self.url.rsplit(":", 1)[1]) if self.url else 0

    def control(self, **switches):
        """The answer of "/control" to the switches (the service started with --test-switches)."""
        key = next((line.split("=", 1)[1] for line in self.lines if line.startswith("CLASSROOM_CONTROL_KEY=")), "")
        return control_answer(self.url, key, **switches)

    def peak_memory_mb(self):
        with open(f"/proc/{self.process.pid}/status") as f:
            return int(re.search(r"VmHWM:\s+(\d+) kB", f.read()).group(1)) / 1024

    def stop(self):
        """Stops it; its standard error."""
        if self.process.poll() is None:
            self.process.terminate()
        try:
            _, error = self.process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            _, error = self.process.communicate()
        return error


def parallel_uploads(url, token, names, size, seconds):
    """Uploads DOCUMENT padded with zero bytes to size bytes under each of the names, all at
    once, waiting up to seconds for them all; the answers of upload() by the index of the name
    (an upload that failed without an answer as (None, the error); one not ended in time is
    missing)."""
    content = DOCUMENT + b"\0" * (size - len(DOCUMENT))
    results = {}

    def send(index, name):
        try:
            answer = upload(url, token, name, content, timeout=seconds)
        except OSError as error:
            answer = (None, repr(error))
        results[index] = answer
    senders = [threading.Thread(target=send, args=(i, name), daemon=True) for i, name in enumerate(names)]
    for sender in senders:
        sender.start()
    until = time.monotonic() + seconds
    for sender in senders:
        sender.join(max(0.0, until - time.monotonic()))
    return dict(results)


def request(service, method, path, body=b"", headers=None, timeout=30):
    """One request on a fresh connection; (status, headers as a dict with lower-case names,
    body)."""
    head = f"{method} {path} HTTP/1.1\r\nHost: {service.host}\r\nContent-Length: {len(body)}\r\n"
    head += "".join(f"{k}: {v}\r\n" for k, v in (headers or {}).items())
    answer = raw_exchange(service.url, head.encode() + b"\r\n" + body, timeout=timeout)
    top, _, content = answer.partition(b"\r\n\r\n")
    fields = {}
    for line in top.decode("latin-1").split("\r\n")[1:]:
        name, _, value = line.partition(":")
        fields[name.strip().lower()] = value.strip()
    return status_of(answer), fields, content.decode("utf-8", "replace")


class Teacher:
    """The teacher's page without a browser: a session and its forms."""

    def __init__(self, service):
        self.service = service
        body = urllib.parse.urlencode({"email": "teacher@classroom.test", "password": "teacher-pass"}).encode()
        _, headers, _ = request(service, "POST", "/teacher/sign-in", body,
                                {"Content-Type": "application/x-www-form-urlencoded"})
        self.sid = re.search(r"classroom_session=([^;]*)", headers.get("set-cookie", "")).group(1)

    def get(self, path):
        return request(self.service, "GET", path, headers={"Cookie": "classroom_session=" + self.sid})

    def page(self):
        return self.get("/teacher")[2]

    def post(self, path, fields, document=None, form_token=None):
        """Posts a form (multipart with the document last when one is given); (status,
        headers, body)."""
        headers = {"Cookie": "classroom_session=" + self.sid}
        if document is None:
            headers["Content-Type"] = "application/x-www-form-urlencoded"
            return request(self.service, "POST", path, urllib.parse.urlencode(fields).encode(), headers)
        token = form_token or re.search(r'name="form_token" value="([^"]*)"', self.page()).group(1)
        parts = [("form_token", None, token.encode())] + [(k, None, v.encode()) for k, v in fields.items()]
        content_type, body = multipart(parts + [("document", document[0], document[1])])
        headers["Content-Type"] = content_type
        return request(self.service, "POST", path, body, headers)


def listed_titles(service, token, set_key="set-chorales"):
    _, reply = api(service.url, "fetch_assignments", dict(KEY, set_key=set_key, user_course_role="student"), token)
    return [a["title"] for a in response_of(reply, "assignments") or []]


def check_one_service_per_folder(scratch):
    data = os.path.join(scratch, "shared")
    first = Service("--data", data)
    try:
        second = subprocess.run([sys.executable, "-S", SERVICE, "--data", data], capture_output=True, text=True,
                                timeout=30)
        check("a second service on the data folder refuses to start", [
            second.returncode != 1 and f"exit {second.returncode}",
            "VELTRANA_CLOUD_URL=" in second.stdout and "it printed an address",
            f"another classroom service at {first.url}" not in second.stderr and f"message {second.stderr!r}",
            data not in second.stderr and "the folder is not named"])
        watched = subprocess.Popen(["sleep", "30"])
        joined = subprocess.run([sys.executable, "-S", SERVICE, "--data", data, "--join", "--watch-parent",
                                 str(watched.pid)], capture_output=True, text=True, timeout=30)
        watched.kill()
        watched.wait()
        check("one that joins uses the first and says so", [
            joined.returncode != 0 and f"exit {joined.returncode}: {joined.stderr}",
            not joined.stdout.endswith(f"VELTRANA_CLOUD_URL={first.url}\n") and f"output {joined.stdout!r}",
            "already running for this data folder" not in joined.stdout and "it does not say so"])
        token = sign_in(first.url, "student@classroom.test", "student-pass")
        check("the first serves on", [not token and "no sign-in"])
        accounts = "\n".join(first.lines)
        check("the accounts are printed with their role names", [
            "teacher@classroom.test  password teacher-pass  roles teacher, student" not in accounts and accounts,
            "guest@classroom.test  password guest  roles student" not in accounts and "the guest's line"])
    finally:
        first.stop()
    # The next start on the folder takes the same port while it is free; --port wins.
    again = Service("--data", data)
    again_port = again.port
    again.stop()
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        chosen = probe.getsockname()[1]
    fixed = Service("--data", data, "--port", str(chosen))
    fixed.stop()
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", chosen))
        taken.listen()
        other = Service("--data", data)
        other.stop()
    check("the port of the last start is taken again; --port wins; a taken one is left", [
        again_port != first.port and f"{again_port} after {first.port}",
        fixed.port != chosen and f"--port {chosen} gave {fixed.port}",
        other.port in (0, chosen) and f"port {other.port} while {chosen} was taken"])


def check_leftovers(scratch):
    data = os.path.join(scratch, "leftovers")
    service = Service("--data", data)
    token = sign_in(service.url, "student@classroom.test", "student-pass")
    upload(service.url, token, "course-harmony-1_set-cadences_doc-practice_kept.vlt", DOCUMENT)
    service.process.kill()  # as a kill leaves it
    service.stop()
    kept = sorted(os.listdir(os.path.join(data, "uploads")))
    for name, content in (("uploads/1234.vlt.part", b"Q3s1 half"), ("uploads/abcd.vlt", DOCUMENT),
                          ("published/ef01.vlt.part", b"Q3s1"), ("records.json.new", b"{")):
        os.makedirs(os.path.dirname(os.path.join(data, name)), exist_ok=True)
        with open(os.path.join(data, name), "wb") as f:
            f.write(content)
    # The killed service's name and the programs it waited for, with process ids that live
    # (the system gives ids again): the next service forgets them and stops with its own.
    with open(os.path.join(data, "service.json"), "w") as f:
        json.dump({"pid": os.getpid(), "url": "http://127.0.0.1:1", "stops_with_programs": True}, f)
    open(os.path.join(data, "programs", str(os.getpid())), "w").close()
    program = subprocess.Popen(["sleep", "30"])
    service = Service("--data", data, "--watch-parent", str(program.pid))
    program.kill()
    program.wait()
    try:
        service.process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass
    stopped = service.process.poll() is not None
    service.stop()
    check("a service stops with its own program, not with one an earlier service was killed with", [
        not stopped and "it still runs", service.url in ("", "http://127.0.0.1:1") and f"address {service.url!r}"])
    aside = os.path.join(data, "set-aside")
    moved = [os.path.relpath(os.path.join(folder, name), aside) for folder, _, names in os.walk(aside) for name in names]
    check("what a killed service was writing is removed at the next start, a file no record names is set aside, "
          "what is recorded stays", [
              len(kept) != 1 and f"uploads before {kept}",
              sorted(os.listdir(os.path.join(data, "uploads"))) != kept and f"uploads {os.listdir(os.path.join(data, 'uploads'))}",
              os.listdir(os.path.join(data, "published")) and "published/ keeps a leftover",
              os.path.exists(os.path.join(data, "records.json.new")) and "records.json.new stays",
              [m.split(os.sep, 1)[-1] for m in moved] != [os.path.join("uploads", "abcd.vlt")] and f"set aside {moved}",
              moved and open(os.path.join(aside, moved[0]), "rb").read() != DOCUMENT and "the set-aside file changed",
              not any(line.startswith("Removed 3 ") for line in service.lines) and f"output {service.lines}",
              not any(line.startswith("Set aside 1 finished file") for line in service.lines) and f"output {service.lines}"])


def check_work_before_the_token(scratch):
    service = Service("--data", os.path.join(scratch, "hostile"))
    try:
        base = service.peak_memory_mb()
        # The answer comes before the body: the service reads no more than the first part.
        connection = socket.create_connection(("127.0.0.1", service.port), timeout=20)
        body_size = 32 * 1024 * 1024 - 1024
        connection.sendall(f"POST /api/v3/index.php HTTP/1.1\r\nHost: {service.host}\r\nContent-Type: multipart/form-data; "
                           f"boundary=x\r\nContent-Length: {body_size}\r\n\r\n".encode()
                           + b'--x\r\nContent-Disposition: form-data; name="file_object"; filename="a.vlt"\r\n\r\nQ3s1')
        answer = b""
        try:
            while b"\r\n\r\n" not in answer and (chunk := connection.recv(4096)):
                answer += chunk
        except OSError:
            pass
        connection.close()
        check("an upload without a token is answered before its body is sent", [
            status_of(answer) != 401 and f"answer {answer[:60]!r}"])

        # The whole body sent (from a thread of its own): the answer comes as soon as the
        # first part is read, the rest is dropped as it comes.
        hostile = b"--x\r\n\r\n" * (32 * 1024 * 1024 // 7)
        # Made whole before the connection is: its head must arrive within the head's deadline.
        sent = (f"POST /api/v3/index.php HTTP/1.1\r\nHost: {service.host}\r\nContent-Type: multipart/form-data; "
                f"boundary=x\r\nContent-Length: {len(hostile)}\r\n\r\n").encode() + hostile
        connection = socket.create_connection(("127.0.0.1", service.port), timeout=20)
        sender = threading.Thread(target=send_quietly, args=(connection, sent))
        started = time.monotonic()
        sender.start()
        answer = b""
        try:
            while b"\r\n\r\n" not in answer and (chunk := connection.recv(65536)):
                answer += chunk
            took = time.monotonic() - started
            while chunk := connection.recv(65536):
                answer += chunk
        except OSError:
            took = time.monotonic() - started
        sender.join(30)
        connection.close()
        token = sign_in(service.url, "student@classroom.test", "student-pass")
        many_items = b";a" * (1 << 20)
        cases = [
            ("parts without a head", b"--x\r\n\r\n" * 200000),
            ("a part head of a million items", b'--x\r\nContent-Disposition: form-data; name="access_token"'
             + many_items + b"\r\n\r\n" + token.encode() + b"\r\n--x--\r\n"),
            ("a token and a file followed by 100000 parts", b'--x\r\nContent-Disposition: form-data; name="access_token"'
             b'\r\n\r\n' + token.encode() + b'\r\n--x\r\nContent-Disposition: form-data; name="file_object"; '
             b'filename="course-harmony-1_set-cadences_doc-practice_p.vlt"\r\n\r\nQ3s1\r\n'
             + b'--x\r\nContent-Disposition: form-data; name="a"\r\n\r\n\r\n' * 100000),
            ("a token followed by a part head of a million items", b'--x\r\nContent-Disposition: form-data; '
             b'name="access_token"\r\n\r\n' + token.encode() + b'\r\n--x\r\nContent-Disposition: form-data; '
             b'name="file_object"; filename="a.vlt"' + many_items + b"\r\n\r\nQ3s1\r\n--x--\r\n")]
        results = []
        for what, body in cases:
            reply = raw_exchange(service.url, (f"POST /api/v3/index.php HTTP/1.1\r\nHost: {service.host}\r\n"
                                               "Content-Type: multipart/form-data; boundary=x\r\n"
                                               f"Content-Length: {len(body)}\r\n\r\n").encode() + body)
            results.append((what, status_of(reply), reply.split(b"\r\n\r\n", 1)[-1][:80]))
        peak = service.peak_memory_mb()
        print(f"      32 MiB without a token: {took:.2f} s; the service's peak memory {base:.0f} MB at start, "
              f"{peak:.0f} MB after")
        # A form that cannot be read is refused as an upload that failed (1300).
        check("32 MiB of empty parts without a token are refused at once, their bytes dropped", [
            not refused(status_of(answer), answer) and f"answer {answer[:80]!r}"])
        for what, status, text in results:
            check(f"a multipart form: {what} is refused", [not refused(status, text) and f"status {status}: {text!r}"])
        check("the service's memory stays under 50 MB", [peak > 50 and f"{peak:.0f} MB"])
        before = len(os.listdir(os.path.join(scratch, "hostile", "uploads")))
        check("nothing of them is stored", [before and f"{before} files"])
    finally:
        service.stop()


def send_quietly(connection, data):
    try:
        connection.sendall(data)
    except OSError:
        pass


def refused(status, answer):
    return status == 401 or (status == 200 and b'"fail_code": "1300"' in answer)


def check_tokens_and_deadline(scratch):
    service = Service("--data", os.path.join(scratch, "tokens"), "--test-switches")
    try:
        # Each reply's token continues its sign-in, which keeps its last 32 tokens (jobs
        # queued together send the same one).
        tokens = [sign_in(service.url, "student@classroom.test", "student-pass")]
        for _ in range(33):
            _, reply = api(service.url, "fetch_media", None, tokens[-1])
            tokens.append(reply.get("access_token", "") if isinstance(reply, dict) else "")
        check("a sign-in keeps its last 32 tokens", [
            api(service.url, "fetch_media", None, tokens[1])[0] != 401 and "the 33rd-last still serves",
            api(service.url, "fetch_media", None, tokens[2])[0] != 200 and "the 32nd-last is refused",
            api(service.url, "fetch_media", None, tokens[-1])[0] != 200 and "the last is refused"])
        guests = [sign_in(service.url, "guest@classroom.test", "guest") for _ in range(17)]
        check("an account keeps its last sixteen sign-ins", [
            api(service.url, "fetch_media", None, guests[0])[0] != 401 and "the first still serves",
            api(service.url, "fetch_media", None, guests[1])[0] != 200 and "the second is refused",
            api(service.url, "fetch_media", None, tokens[-1])[0] != 200 and "another account's sign-in is refused"])

        # An idle connection, and requests with digits of other scripts.
        answer = raw_exchange(service.url, b"", shut_write=False)
        check("an idle connection is answered 408", [status_of(answer) != 408 and f"answer {answer[:60]!r}"])
        teacher = Teacher(service)
        due = time.strftime("%Y-%m-%dT%H:%M", time.localtime(time.time() + 86400))
        publish = {"target": "course-harmony-1|set-chorales", "title": "Digits", "type": "timed", "due": due}
        digits = [
            ("Content-Length: \u00b2", lambda: request_with_length(service, "\u00b2")),
            ("Content-Length: \u0663", lambda: request_with_length(service, "\u0663")),
            ("expires=%C2%B2", lambda: request(service, "GET", "/files/set-cadences/a.vlt?expires=%C2%B2&id=a&sig=0")[0]),
            ("minutes=\u0663", lambda: teacher.post("/teacher/publish", dict(publish, minutes="\u0663"),
                                                   ("a.vlt", DOCUMENT))[0]),
            ("a due date of Arabic-Indic digits", lambda: teacher.post(
                "/teacher/publish", dict(publish, minutes="5", due="".join(
                    chr(0x660 + int(c)) if c.isdigit() else c for c in due)), ("a.vlt", DOCUMENT))[0])]
        for what, send in digits:
            got = send()
            check(f"digits of another script: {what} gets 400", [got != 400 and f"status {got}"])
        check("none of them published", [listed_titles(service, tokens[-1]) != ["[HW4]"] and "something was listed"])
    finally:
        error = service.stop()
    check("nothing on standard error", [error and f"standard error {error[:400]!r}"])


def request_with_length(service, length):
    answer = raw_exchange(service.url, (f"POST /api/v3/index.php HTTP/1.1\r\nHost: {service.host}\r\n"
                                        f"Content-Length: {length}\r\n\r\n").encode("utf-8"))
    return status_of(answer)


def check_publish_and_remove(scratch):
    service = Service("--data", os.path.join(scratch, "publish"))
    try:
        teacher = Teacher(service)
        student = sign_in(service.url, "student@classroom.test", "student-pass")
        due = time.strftime("%Y-%m-%dT%H:%M", time.localtime(time.time() + 86400))
        fields = {"target": "course-harmony-1|set-chorales", "title": "Once", "instructions": "Only once",
                  "type": "timed", "minutes": "12", "due": due, "repeat": "on"}
        # A refused form comes back with its fields.
        status, _, text = teacher.post("/teacher/publish", dict(fields, due="2001-01-01T10:00"), ("a.vlt", DOCUMENT))
        check("a refused form keeps its fields", [
            status != 400 and f"status {status}", "in the past" not in text and "no reason",
            'id="title" maxlength="200" required value="Once"' not in text and "the title",
            'value="Only once"' not in text and "the instructions",
            '<option value="timed" selected>' not in text and "the type",
            'value="12"' not in text and "the minutes",
            'id="repeat" checked' not in text and "the repeat box",
            'id="late" checked' in text and "the late box",
            '<option value="course-harmony-1|set-chorales" selected>' not in text and "the set"])

        token = re.search(r'name="form_token" value="([^"]*)"', teacher.page()).group(1)
        status, headers, _ = teacher.post("/teacher/publish", fields, ("once.vlt", DOCUMENT), token)
        note = teacher.page()
        again, again_headers, _ = teacher.post("/teacher/publish", fields, ("once.vlt", DOCUMENT), token)
        after = teacher.page()
        check("a publish is answered with a redirect to the page, which shows it once", [
            (status, headers.get("location")) != (303, "/teacher") and f"status {status}, {headers}",
            "Published \u201cOnce\u201d." not in note and "no note",
            "Published \u201cOnce\u201d." in after and "the note again"])
        check("the same form sent again (a reload) publishes nothing", [
            (again, again_headers.get("location")) != (303, "/teacher") and f"status {again}",
            "nothing was published again" not in after and "no word of it",
            listed_titles(service, student) != ["[HW4]", "Once"] and f"listed {listed_titles(service, student)}"])
        check("the teacher's list shows the type, minutes and due date", [
            f"Timed assignment, 12 minutes, due {due.replace('T', ' ')}" not in after and "no such line"])

        # A student's submission, then Remove: off the list, the submission stays.
        _, reply = api(service.url, "fetch_assignments", dict(KEY, set_key="set-chorales", user_course_role="student"),
                       student)
        doc_key = next(a["doc_key"] for a in response_of(reply, "assignments") if a["title"] == "Once")
        sent, _ = upload(service.url, student, f"course-harmony-1_set-chorales_{doc_key}_s1.vlt", DOCUMENT)
        link = re.search(r'<a class="remove" href="([^"]*)"', after)
        status, _, question = teacher.get(link.group(1).replace("&amp;", "&")) if link else (0, {}, "")
        check("Remove asks first", [
            not link and "no Remove on the page", status != 200 and f"status {status}",
            "Remove \u201cOnce\u201d" not in question and f"page {question[:200]!r}",
            listed_titles(service, student) != ["[HW4]", "Once"] and "asking removed it"])
        session_token = re.search(r'name="form_token" value="([^"]*)"', question).group(1)
        status, headers, _ = teacher.post("/teacher/remove", {"form_token": session_token, "doc": doc_key})
        page = teacher.page()
        records = read_records(os.path.join(scratch, "publish"))
        check("Remove takes it off the students' list; its submission stays", [
            sent != 200 and f"upload {sent}", (status, headers.get("location")) != (303, "/teacher") and f"status {status}",
            listed_titles(service, student) != ["[HW4]"] and f"listed {listed_titles(service, student)}",
            len(records) != 1 and f"records {records}",
            "Once (removed)" not in page and "the page does not show it as removed",
            "course-harmony-1_set-chorales_" + doc_key + "_s1.vlt" not in page and "its submission is not shown"])
        status, _, _ = teacher.post("/teacher/remove", {"form_token": session_token, "doc": doc_key})
        forged, _, _ = teacher.post("/teacher/remove", {"form_token": "forged", "doc": doc_key})
        check("a removed one cannot be removed again; a foreign form removes nothing", [
            status != 404 and f"status {status}", forged != 403 and f"forged status {forged}"])
    finally:
        service.stop()
    service = Service("--data", os.path.join(scratch, "publish"))
    try:
        student = sign_in(service.url, "student@classroom.test", "student-pass")
        check("after a restart it stays removed", [listed_titles(service, student) != ["[HW4]"] and "listed again"])
    finally:
        service.stop()


def slow_reader(scratch):
    """A grade reader that holds documents holding "slow" until the file "gate" exists (and
    while it holds one, the file "grading" exists beside it); its path and the gate's."""
    gate = os.path.join(scratch, "gate")
    reader = os.path.join(scratch, "grade-reader")
    with open(reader, "w") as f:
        f.write("#!/bin/sh\nif grep -q slow \"$1\"; then\n  touch '%s'\n  while [ ! -e '%s' ]; do sleep 0.02; done\nfi\n"
                "echo 'graded: no'\n" % (os.path.join(scratch, "grading"), gate))
    os.chmod(reader, stat.S_IRWXU)
    return reader, gate


def check_uploads(scratch):
    reader, gate = slow_reader(scratch)
    data = os.path.join(scratch, "uploads")
    service = Service("--data", data, "--grade-tool", reader)
    try:
        student = sign_in(service.url, "student@classroom.test", "student-pass")
        teacher = sign_in(service.url, "teacher@classroom.test", "teacher-pass")
        slow = {}
        thread = threading.Thread(target=lambda: slow.update(
            result=upload(service.url, student, "course-harmony-1_set-cadences_doc-practice_slow.vlt", DOCUMENT + b"slow")))
        thread.start()
        wait_for(lambda: os.path.exists(os.path.join(scratch, "grading")))
        quick = upload(service.url, teacher, "course-harmony-1_set-cadences_doc-practice_quick.vlt", DOCUMENT)
        waiting = thread.is_alive()
        open(gate, "w").close()
        thread.join(60)
        check("an upload being graded holds no other upload", [
            quick[0] != 200 or fail_code(quick[1]) and f"the other upload {quick}",
            not waiting and "the slow one was not being graded",
            slow.get("result", (0,))[0] != 200 and f"the slow one {slow}"])

        # The same attempt again: the same bytes are taken as sent, other bytes refused.
        name = "course-harmony-1_set-cadences_doc-practice_same.vlt"
        first = upload(service.url, student, name, DOCUMENT + b"first")
        same = upload(service.url, student, name, DOCUMENT + b"first")
        changed = upload(service.url, student, name, DOCUMENT + b"changed")
        theirs = upload(service.url, teacher, name, DOCUMENT + b"teacher")

        def download(token, instance):
            _, reply = api(service.url, "get_signed_url_of_submitted_document", dict(PRACTICE, instance_id=instance), token)
            address = response_of(reply, "signed_url")
            if not address:
                return fail_code(reply)
            with urllib.request.urlopen(address, timeout=30) as answer:
                return answer.read()

        _, reply = api(service.url, "fetch_records", dict(PRACTICE, user_course_role="teacher"), teacher)
        instances = [r["instanceid"] for r in response_of(reply, "records") or []]
        _, mine = api(service.url, "fetch_records", dict(PRACTICE, user_course_role="student"), student)
        own = [r["instanceid"] for r in response_of(mine, "records") or []]
        check("the same attempt again: the same bytes are taken, other bytes refused (1402)", [
            first[0] != 200 or fail_code(first[1]) and f"first {first}",
            same[0] != 200 or fail_code(same[1]) and f"again {same}",
            fail_code(changed[1]) != "1402" and f"changed {changed}"])
        check("two accounts' uploads of one name: an instance id each, each downloads its own", [
            theirs[0] != 200 or fail_code(theirs[1]) and f"teacher's {theirs}",
            len(instances) != len(set(instances)) and f"instance ids {instances}",
            len(own) != 2 and f"the student's records {own}",
            not own or len(own) == 2 and sorted(download(teacher, i) for i in own) != sorted(
                [DOCUMENT + b"first", DOCUMENT + b"slow"]) and "the teacher's downloads of the student's differ"])
    finally:
        service.stop()


STUDENT = "student@classroom.test"
PRACTICE_KEY = "course-harmony-1|set-cadences|doc-practice"


def fill_records(data, user, entries):
    """Adds records of the account to the stopped service's store, with their files: one for
    each (assignment key, size) of entries (the size is the one recorded; the files are small)."""
    store = Store(data)
    uploads = os.path.join(data, "uploads")
    with store.changing() as db:
        for key, size in entries:
            unique = os.urandom(12).hex()
            with open(os.path.join(uploads, unique + ".vlt"), "wb") as f:
                f.write(DOCUMENT)
            store.insert_record(db, unique, {
                "instanceid": unique, "filename": "_".join(key.split("|")) + f"_{unique}.vlt", "stored": unique + ".vlt",
                "user": user, "key": key, "size": size, "sha256": "0" * 64, "submissiontimestamp": 1767225600,
                "lettergrade": "B", "percentcorrect": "86", "pointsachieved": "43", "pointspossible": "50",
                "graded": True, "gradeproblem": ""})
    store.close(cleanly=True)


def practice_upload(service, token, name):
    status, reply = upload(service.url, token, f"course-harmony-1_set-cadences_doc-practice_{name}.vlt",
                           DOCUMENT + name.encode())
    return fail_code(reply) or status if status == 200 and reply is not None else f"HTTP {status}"


def check_busy_service(scratch):
    """The body's pace counts the service's waits for the client, not its own work: a service
    busy past the body's grace before it reads an upload (the test switch "delay") still takes
    an upload sent at full speed, and a client that stops sending is still cut off."""
    data = os.path.join(scratch, "busy")
    service = Service("--data", data, "--test-switches")
    try:
        key = next((line.split("=", 1)[1] for line in service.lines if line.startswith("CLASSROOM_CONTROL_KEY=")), "")
        token = sign_in(service.url, "student@classroom.test", "student-pass")
        control = urllib.request.Request(service.url + "/control", data=json.dumps({"delay": 3, "key": key}).encode(),
                                         method="POST", headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(control, timeout=30) as answer:
            switched = answer.status
        # 4 MiB: more than the connection holds, so the client is still sending when the grace ends.
        content = DOCUMENT + b"\0" * (4 * 1024 * 1024)
        try:
            status, reply = upload(service.url, token, "course-harmony-1_set-cadences_doc-practice_busy.vlt", content)
        except OSError as error:
            status, reply = None, repr(error)
        check("an upload the service is busy for 3 s before it reads is taken, not cut off", [
            switched != 200 and f"the switch answered {switched}",
            (status != 200 or fail_code(reply)) and f"answer {status} {reply}",
            len(read_records(data)) != 1 and f"{len(read_records(data))} records"])

        # The token part, then nothing: its wait is the client's, and it is cut off.
        recorded = len(read_records(data))
        content_type, body = multipart([("access_token", None, token.encode()),
                                        ("file_object", "course-harmony-1_set-cadences_doc-practice_stalled.vlt", DOCUMENT)])
        head = (f"POST /api/v3/index.php HTTP/1.1\r\nHost: {service.host}\r\nContent-Type: {content_type}\r\n"
                f"Content-Length: {len(body)}\r\n\r\n").encode()
        answer = raw_exchange(service.url, head + body[:body.index(b"file_object")], timeout=30, shut_write=False)
        check("an upload whose client stops sending is answered 408", [
            status_of(answer) != 408 and f"answer {answer[:60]!r}",
            len(read_records(data)) != recorded and "it was recorded"])
    finally:
        service.stop()


def check_upload_limits(scratch):
    """A term of practice graded as it goes: far more than 500 uploads are taken, a first
    submission of another assignment too; a limit that sending again cannot pass is refused
    with a lasting code of its own, not 1303, and the teacher's page shows the student."""
    from classroom_service import BYTES_PER_USER, UPLOADS_PER_ASSIGNMENT, UPLOADS_PER_USER
    data = os.path.join(scratch, "term")
    fill_records(data, STUDENT, [(PRACTICE_KEY, len(DOCUMENT))] * 500)
    service = Service("--data", data)
    try:
        token = sign_in(service.url, STUDENT, "student-pass")
        later = practice_upload(service, token, "u501")
        status, reply = upload(service.url, token, "course-harmony-1_set-cadences_doc-authentic_first.vlt", DOCUMENT)
        other = fail_code(reply) or status
    finally:
        service.stop()
    check("the 501st upload of a practice and a first submission of another assignment are taken", [
        later != 200 and f"the 501st: {later}", other != 200 and f"the other assignment's first: {other}"])

    # The attempts of one assignment: the last one allowed is taken, the next refused with
    # 1405 however often it is sent; the account's other assignments stay open.
    fill_records(data, STUDENT, [(PRACTICE_KEY, len(DOCUMENT))] * (UPLOADS_PER_ASSIGNMENT - 502))
    service = Service("--data", data)
    try:
        token = sign_in(service.url, STUDENT, "student-pass")
        page_before = Teacher(service).page()
        answers = [practice_upload(service, token, name) for name in ("last", "over", "over", "another")]
        status, reply = upload(service.url, token, "course-harmony-1_set-cadences_doc-practice_x.vlt".replace(
            "doc-practice", "doc-authentic"), DOCUMENT)
        page = Teacher(service).page()
    finally:
        service.stop()
    limits = re.search(r'<ul id="limits">(.*?)</ul>', page)
    check(f"the {UPLOADS_PER_ASSIGNMENT:,} attempts of one assignment: the next is refused for good (1405), "
          "the teacher's page names the student and the assignment", [
              answers != [200, "1405", "1405", "1405"] and f"answers {answers}",
              fail_code(reply) != "1402" and f"the single submission's second attempt {status} {reply}",
              'id="limits"' in page_before and "the page showed a limit before it was reached",
              not limits and "no list of students at their limits",
              limits and not ("Sam Schueler" in limits.group(1) and "Practice cadences" in limits.group(1)
                              and f"{UPLOADS_PER_ASSIGNMENT:,} uploads" in limits.group(1))
              and f"the list {limits.group(1)!r}"])

    # The account's room, by bytes and by uploads, over all its assignments.
    spread = [(f"course-harmony-1|set-old|doc-{i // 1000}", 1) for i in range(UPLOADS_PER_USER)]
    for what, entries, free in (("bytes", [(PRACTICE_KEY, BYTES_PER_USER - len(DOCUMENT) - 8)], True),
                                ("uploads", spread, False)):
        folder = os.path.join(scratch, "room-" + what)
        fill_records(folder, STUDENT, entries)
        service = Service("--data", folder)
        try:
            token = sign_in(service.url, STUDENT, "student-pass")
            answers = [practice_upload(service, token, name) for name in ("fits", "over") if free or name == "over"]
            page = Teacher(service).page()
        finally:
            service.stop()
        limits = re.search(r'<ul id="limits">(.*?)</ul>', page)
        check(f"the account's room ({what}) used: the next upload is refused for good (1406) and the page says so", [
            answers != ([200, "1406"] if free else ["1406"]) and f"answers {answers}",
            not (limits and "Sam Schueler" in limits.group(1) and "room kept for one student" in limits.group(1))
            and f"the page's list {limits and limits.group(1)!r}"])


def main():
    if sys.argv[1:] in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    cases = chosen_cases("check_service_limits.py", [
        check_one_service_per_folder, check_leftovers, check_work_before_the_token, check_tokens_and_deadline,
        check_publish_and_remove, check_uploads, check_busy_service, check_upload_limits], sys.argv[1:])
    return 2 if cases is None else run_checks("classroom-limits-", cases, failures)


if __name__ == "__main__":
    sys.exit(main())
