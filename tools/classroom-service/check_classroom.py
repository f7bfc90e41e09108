#!/usr/bin/env python3
"""Runs cloud-call against the local classroom service: a table of requests, downloads and
uploads under the service's test switches, each with the status line, exit code, token and
reply it must give; then the service's safety against hostile requests (tokens, who reaches
what, malformed requests, limits), and the grades, counts and refusals of submissions. The
service talks plain HTTP on 127.0.0.1. Usage: check_classroom.py CLOUD-CALL GRADE-FIELDS
EXAMPLES (the grade-fields tool and its example documents). Exit 0 when every case holds, 1
when one fails."""

import base64
import collections
import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from store import read_records  # noqa: E402


def start_service(*arguments):
    """Starts the service with the arguments, watching this process; returns the process, its
    address ("" when it did not start) and the key of its test switches ("" without)."""
    service = subprocess.Popen([sys.executable, "-S", os.path.join(HERE, "classroom_service.py"), *arguments,
                                "--watch-parent", str(os.getpid())], stdout=subprocess.PIPE, text=True)
    key = ""
    for line in service.stdout:
        if line.startswith("CLASSROOM_CONTROL_KEY="):
            key = line.strip().split("=", 1)[1]
        if line.startswith("VELTRANA_CLOUD_URL="):
            return service, line.strip().split("=", 1)[1], key
    return service, "", key


def stop_service(service, url, key):
    if url:
        try:
            post_json(url, "/control", {"shutdown": True, "key": key})
        except Exception:
            pass
    try:
        service.wait(timeout=30)
    except subprocess.TimeoutExpired:
        service.terminate()
        service.wait(timeout=30)


def post_json(url, path, payload, content_type="application/json"):
    """Posts a JSON object; the HTTP status."""
    request = urllib.request.Request(url + path, data=json.dumps(payload).encode(), method="POST",
                                     headers={"Content-Type": content_type})
    try:
        with urllib.request.urlopen(request, timeout=20) as reply:
            reply.read()
            return reply.status
    except urllib.error.HTTPError as error:
        return error.code


def wait_for(condition, seconds=20):
    """True as soon as condition() holds, False when it has not within the seconds."""
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        if condition():
            return True
        time.sleep(0.02)
    return False


def raw_exchange(url, data, timeout=20.0, shut_write=True):
    """Sends the bytes on a fresh connection and returns what comes back until the service
    closes it (b"" when it closed without a word)."""
    host, port = urllib.parse.urlsplit(url).netloc.split(":")
    with socket.create_connection((host, int(port)), timeout=timeout) as connection:
        try:
            connection.sendall(data)
            if shut_write:
                connection.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        return read_to_close(connection)


def control_answer(url, key, **switches):
    """The answer of "/control" to the switches, of a service started with --test-switches
    whose key is given: what it holds, the requests it cut off by each rule ("cuts") and what
    it waits for from its clients ("waiting")."""
    request = urllib.request.Request(url + "/control", data=json.dumps(dict(switches, key=key)).encode(),
                                     method="POST", headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as reply:
        return json.loads(reply.read())


def read_to_close(connection):
    """What comes on the connection until the other side closes it, or until the connection
    fails (what came before the failure)."""
    chunks = []
    try:
        while chunk := connection.recv(65536):
            chunks.append(chunk)
    except OSError:
        pass
    return b"".join(chunks)


def status_of(answer):
    """The status code of an HTTP answer, 0 when there is none."""
    line = answer.split(b"\r\n", 1)[0].split(b" ")
    return int(line[1]) if len(line) > 1 and line[0].startswith(b"HTTP/") and line[1].isdigit() else 0


def api(url, function, data=None, token="", host=None):
    """One request as the client sends it; (HTTP status, reply object or None)."""
    request = {"function": function} if data is None else {"function": function, "data": data}
    body = ("post_data=" + base64.b64encode(json.dumps(request).encode()).decode() + "&app_version=3.0.30 Dev"
            + "&access_token=" + token).encode()
    netloc = urllib.parse.urlsplit(url).netloc
    connection = http.client.HTTPConnection(netloc, timeout=20)
    try:
        connection.putrequest("POST", "/api/v3/index.php", skip_host=True)
        connection.putheader("Host", host or netloc)
        connection.putheader("Content-Type", "application/x-www-form-urlencoded")
        connection.putheader("Content-Length", str(len(body)))
        connection.endheaders(body)
        reply = connection.getresponse()
        text = reply.read()
        try:
            return reply.status, json.loads(text)
        except ValueError:
            return reply.status, None
    finally:
        connection.close()


def multipart(parts, boundary="b0undary"):
    """A multipart form of (name, filename or None, bytes) parts; (content type, body)."""
    body = b""
    for name, filename, content in parts:
        disposition = f'form-data; name="{name}"' + (f'; filename="{filename}"' if filename is not None else "")
        body += (f"--{boundary}\r\nContent-Disposition: {disposition}\r\n".encode()
                 + (b"Content-Type: application/octet-stream\r\n" if filename is not None else b"")
                 + b"\r\n" + content + b"\r\n")
    return f"multipart/form-data; boundary={boundary}", body + f"--{boundary}--\r\n".encode()


def upload(url, token, filename, content, timeout=60):
    """An upload as the client sends it (the token as the part "access_token" when given);
    (HTTP status, reply object or None). timeout bounds each send and each wait for the answer
    (a large body on a busy machine takes a while)."""
    parts = ([("access_token", None, token.encode())] if token else []) + [("file_object", filename, content)]
    content_type, body = multipart(parts)
    request = urllib.request.Request(url + "/api/v3/index.php", data=body, method="POST",
                                     headers={"Content-Type": content_type})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as reply:
            text = reply.read()
            status = reply.status
    except urllib.error.HTTPError as error:
        return error.code, None
    try:
        return status, json.loads(text)
    except ValueError:
        return status, None


def report_case(failures, name, problems):
    """Reports a case: ok, or FAIL with its problems (texts; empty ones are dropped). A failed
    case's name joins failures; true when the case held."""
    problems = [p for p in problems if p]
    print(("ok    " if not problems else "FAIL  ") + name + ("" if not problems else ": " + "; ".join(problems)))
    if problems:
        failures.append(name)
    return not problems


def report_all(failures):
    """Prints the failed cases, or that all cases hold; the exit code."""
    if failures:
        print(f"{len(failures)} failed: " + ", ".join(failures))
        return 1
    print("all cases hold")
    return 0


def chosen_cases(program, cases, names):
    """The cases of names (the names of their functions), or every case when none is named;
    None, said on standard error, when a name is of no case. A CTest test may run a part of a
    check's cases, so that its parts run side by side."""
    known = {case.__name__: case for case in cases}
    unknown = [name for name in names if name not in known]
    if unknown:
        print(f"usage: {program} [CASE...]: no case {unknown[0]!r}; the cases: {', '.join(known)}", file=sys.stderr)
        return None
    return [known[name] for name in names] or list(cases)


def run_checks(prefix, checks, failures):
    """Runs each check with a scratch folder of its own name's prefix, removed afterwards
    however the checks end; the exit code of report_all."""
    scratch = tempfile.mkdtemp(prefix=prefix)
    try:
        for check in checks:
            check(scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return report_all(failures)


class Checker:
    def __init__(self, tool, url, key):
        self.tool, self.url, self.key, self.failures = tool, url, key, []

    def control(self, switches):
        status = post_json(self.url, "/control", dict(switches, key=self.key))
        if status != 200:
            self.failures.append(f"switches {switches} refused with {status}")

    def check(self, name, problems):
        """Reports a case: ok, or FAIL with its problems (a list of texts)."""
        return report_case(self.failures, name, problems)

    def call(self, *args, stdin=None):
        env = dict(os.environ, VELTRANA_CLOUD_URL=self.url)
        done = subprocess.run([self.tool, *args], capture_output=True, text=True, env=env, input=stdin, timeout=60)
        return done.returncode, done.stdout.splitlines()

    def expect(self, name, args, code, first_line, switches=None, token=None, contains=None, stdin=None,
               last_line=None):
        if switches:
            self.control(switches)
        exit_code, lines = self.call(*args, stdin=stdin)
        problems = []
        if exit_code != code:
            problems.append(f"exit {exit_code}, expected {code}")
        if not lines or lines[0] != first_line:
            problems.append(f"first line {lines[:1]}, expected {first_line!r}")
        if token is not None and (not lines or lines[-1] != "access_token: " + token):
            problems.append(f"last line {lines[-1:]}, expected token {token!r}")
        if last_line is not None and (not lines or lines[-1] != last_line):
            problems.append(f"last line {lines[-1:]}, expected {last_line!r}")
        if contains is not None and contains not in "\n".join(lines):
            problems.append(f"output lacks {contains!r}")
        print(("ok    " if not problems else "FAIL  ") + name + ("" if not problems else ": " + "; ".join(problems)))
        if problems:
            self.failures.append(name)
        return lines

    def token_of(self, lines):
        return lines[-1].split(": ", 1)[1] if lines and lines[-1].startswith("access_token: ") else ""


def run_cases(c, scratch):
    ok = "200 Network operation successful."
    login = c.expect("sign-in", ["authenticate", "email=student@classroom.test", "password=student-pass"], 0, ok,
                     contains='"uuid": "9d4e7a10-student"')
    token = c.token_of(login)
    if not token:
        c.failures.append("sign-in gave no token")
        return
    c.expect("password from standard input", ["authenticate", "email=teacher@classroom.test", "password=-"], 0, ok,
             stdin="teacher-pass\n", contains='"6"')
    c.expect("wrong password keeps the token", ["--token", "kept", "authenticate", "email=student@classroom.test",
             "password=nope"], 1, "1100 Login failed. Check your user id and password.", token="kept")
    courses = c.expect("courses", ["--token", token, "fetch_courses"], 0, ok, contains='"course-harmony-1"')
    fresh = c.token_of(courses)
    if fresh == token or not fresh:
        c.failures.append("no new token per reply")
    c.expect("unknown token", ["--token", "made-up", "fetch_media"], 1,
             "401 User authentication failed, access denied.", token="made-up")
    c.expect("status switch", ["--token", fresh, "fetch_media"], 1, "500 Network failed.", switches={"status": 500},
             token=fresh)
    c.expect("fail code switch", ["--token", fresh, "fetch_media"], 1, "1303 Server cannot save the file",
             switches={"fail_code": "1303"}, token=fresh)
    c.expect("no JSON", ["--token", fresh, "fetch_media"], 1, "2001 No response from the network stream.",
             switches={"no_json": True}, token=fresh)
    c.expect("a POST follows no redirect", ["--token", fresh, "fetch_media"], 1, "302 Network failed.",
             switches={"redirect": c.url + "/api/v3/index.php"}, token=fresh)
    delayed = c.expect("delay", ["--token", fresh, "fetch_media"], 0, ok, switches={"delay": 0.3},
                       contains='"Ear training"')
    fresh = c.token_of(delayed)
    sets = c.expect("sets", ["--token", fresh, "fetch_assignment_sets", "course_uuid=course-harmony-1",
                             "user_course_role=student"], 0, ok, contains='"set-chorales"')
    fresh = c.token_of(sets)
    signed = c.expect("signed address", ["--token", fresh, "get_signed_url_of_new_document",
                                         "course_uuid=course-harmony-1", "set_key=set-cadences",
                                         "doc_key=doc-authentic"], 0, ok, contains="/files/set-cadences/cadences.vlt?")
    fresh = c.token_of(signed)
    address = next((l.split('"')[3] for l in signed if '"signed_url"' in l), "")
    size = os.path.getsize(os.path.join(HERE, "documents", "assignment.vlt"))
    c.expect("download", ["--get", address], 0, ok, last_line=f"{size} bytes")
    c.expect("download without length", ["--get", address], 1, "1203 File downloading failed for unknown reasons.",
             switches={"length": "none"})
    # A download that breaks off before its length (the switches apply to one answer) is
    # fetched again from its start, whole.
    c.expect("download with a wrong length once, fetched again", ["--get", address], 0, ok,
             switches={"length": "wrong"}, last_line=f"{size} bytes")
    c.expect("download cut off once, fetched again", ["--get", address], 0, ok, switches={"cut": True},
             last_line=f"{size} bytes")
    c.expect("download redirected on the loopback host", ["--get", address], 0, ok, switches={"redirect": address},
             last_line=f"{size} bytes")
    for name, elsewhere in (("https elsewhere", "https://example.org/files/a.vlt"),
                            ("plain http elsewhere", "http://10.0.0.1/files/a.vlt"),
                            ("a host name", address.replace("127.0.0.1", "localhost"))):
        c.expect("download redirected to " + name, ["--get", address], 1,
                 "1203 File downloading failed for unknown reasons.", switches={"redirect": elsewhere})
    c.expect("plain http to a host name", ["--get", address.replace("127.0.0.1", "localhost")], 1,
             "1203 File downloading failed for unknown reasons.")
    c.expect("expired address", ["--get", address.replace("expires=", "expires=1")], 1,
             "403 Server request rejected by server.")
    c.expect("media player page", ["--get", c.url + "/media-player/m-1"], 0, ok)

    upload = os.path.join(scratch, "course-harmony-1_set-cadences_doc-authentic_5f3a.vlt")
    shutil.copyfile(os.path.join(HERE, "documents", "assignment.vlt"), upload)
    c.expect("upload without a token", ["--upload", upload], 1, "401 User authentication failed, access denied.")
    c.expect("upload with a made-up token", ["--token", "made-up", "--upload", upload], 1,
             "401 User authentication failed, access denied.")
    c.expect("upload", ["--token", fresh, "--upload", upload], 0, ok)
    c.expect("upload repeated", ["--token", fresh, "--upload", upload], 0, ok)
    c.expect("upload refused", ["--token", fresh, "--upload", upload], 1, "1303 Server cannot save the file",
             switches={"fail_code": "1303"})
    records = c.expect("one record per uploaded file", ["--token", fresh, "fetch_records",
                       "course_uuid=course-harmony-1", "set_key=set-cadences", "doc_key=doc-authentic",
                       "user_course_role=student"], 0, ok, contains='"instanceid": "')
    if sum('"instanceid"' in l for l in records) != 1:
        c.failures.append("one record per uploaded file: count")
    fresh = c.token_of(records)
    c.control({"expire_tokens": True})
    c.expect("expired tokens", ["--token", fresh, "fetch_courses"], 1,
             "401 User authentication failed, access denied.", token=fresh)


def check_bad_starts(failures, scratch, port):
    """A start that cannot work ends at once with a message naming the reason: exit code 1 for
    the machine's state (a port taken, a folder that cannot be written), 2 for bad input."""
    blocker = os.path.join(scratch, "a-file")
    with open(blocker, "w") as f:
        f.write("not a folder")
    cases = [
        ("port already taken", ["--port", str(port)], 1, "port %d on 127.0.0.1 is already in use" % port),
        ("data folder not writable", ["--data", os.path.join(blocker, "data")], 1, "cannot be written"),
        ("course folder without its documents", ["--course", scratch], 2, "lacks roman-analysis.vlt"),
        ("not a port", ["--port", "70000"], 2, "--port 70000 is not a port"),
        ("a port of other digits", ["--port", "\u0663"], 2, "is no whole number of the digits 0-9"),
    ]
    for name, arguments, code, message in cases:
        started = time.time()
        done = subprocess.run([sys.executable, "-S", os.path.join(HERE, "classroom_service.py"), *arguments],
                              capture_output=True, text=True, timeout=60)
        problems = []
        if done.returncode != code:
            problems.append(f"exit {done.returncode}, expected {code}")
        if message not in done.stderr:
            problems.append(f"standard error {done.stderr.strip()!r} lacks {message!r}")
        if "VELTRANA_CLOUD_URL=" in done.stdout:
            problems.append("it printed an address")
        print(("ok    " if not problems else "FAIL  ") + name + ("" if not problems else ": " + "; ".join(problems))
              + f" ({time.time() - started:.1f} s)")
        if problems:
            failures.append(name)


def sign_in(url, mail, password):
    status, reply = api(url, "authenticate", {"email": mail, "password": password})
    return reply.get("access_token", "") if status == 200 and isinstance(reply, dict) else ""


def fail_code(reply):
    response = reply.get("response") if isinstance(reply, dict) else None
    return response.get("fail_code") if isinstance(response, dict) else None


def response_of(reply, member):
    response = reply.get("response") if isinstance(reply, dict) else None
    return response.get(member) if isinstance(response, dict) else None


KEY = {"course_uuid": "course-harmony-1", "set_key": "set-cadences"}
AUTHENTIC = dict(KEY, doc_key="doc-authentic")
PRACTICE = dict(KEY, doc_key="doc-practice")


def expect_api(c, name, function, data, token, status, member=None, check=None, code=None):
    """One request and what it must give: the HTTP status, a fail code or a member whose value
    passes the check; the reply."""
    got_status, reply = api(c.url, function, data, token)
    problems = []
    if got_status != status:
        problems.append(f"status {got_status}, expected {status}")
    if code is not None and fail_code(reply) != code:
        problems.append(f"fail code {fail_code(reply)!r}, expected {code!r}")
    if member is not None:
        value = response_of(reply, member)
        if value is None:
            problems.append(f"no {member!r} in {reply!r}")
        elif check is not None and not check(value):
            problems.append(f"{member} is {value!r}")
    c.check(name, problems)
    return reply


def uploads_in(folder):
    return sorted(f for f in os.listdir(folder) if f.endswith(".vlt")) if os.path.isdir(folder) else []


def check_safety(c, scratch):
    """Tokens, and who reaches what."""
    student = sign_in(c.url, "student@classroom.test", "student-pass")
    teacher = sign_in(c.url, "teacher@classroom.test", "teacher-pass")
    guest = sign_in(c.url, "guest@classroom.test", "guest")
    if not (student and teacher and guest):
        c.check("the three accounts sign in", ["a sign-in failed"])
        return
    uploads = os.path.join(scratch, "data", "uploads")
    before = uploads_in(uploads)
    document = open(os.path.join(HERE, "documents", "assignment.vlt"), "rb").read()

    # Every request but authenticate needs a token the service gave.
    for function, data in (("fetch_courses", None), ("fetch_media", None), ("fetch_assignments", dict(KEY, user_course_role="student")),
                           ("get_signed_url_of_new_document", AUTHENTIC)):
        for token in ("", "forged-" + student[7:]):
            expect_api(c, f"{function} with {'no' if not token else 'a forged'} token", function, data, token, 401)
    for token, what in (("", "no token"), ("forged", "a forged token")):
        status, _ = upload(c.url, token, "course-harmony-1_set-cadences_doc-practice_anon.vlt", document)
        c.check(f"an upload with {what} is refused and not stored",
                [status != 401 and f"status {status}", uploads_in(uploads) != before and "a file was stored"])

    # The guest belongs to no course: none listed, none reachable.
    expect_api(c, "the guest's courses", "fetch_courses", None, guest, 200, "courses", lambda v: v == [])
    for function, data in (("fetch_assignment_sets", {"course_uuid": "course-harmony-1", "user_course_role": "student"}),
                           ("fetch_assignments", dict(KEY, user_course_role="student")),
                           ("fetch_records", dict(AUTHENTIC, user_course_role="student")),
                           ("get_signed_url_of_new_document", AUTHENTIC)):
        expect_api(c, f"the guest's {function} in a course not theirs", function, data, guest, 403)
    status, reply = upload(c.url, guest, "course-harmony-1_set-cadences_doc-practice_g1.vlt", document)
    c.check("the guest's upload to a course not theirs is refused and not stored",
            [status != 200 and f"status {status}", fail_code(reply) != "1404" and f"fail code {fail_code(reply)!r}",
             uploads_in(uploads) != before and "a file was stored"])

    # The teacher's address comes with the course.
    expect_api(c, "the course names its teacher's address", "fetch_courses", None, student, 200, "courses",
               lambda v: v and v[0].get("instructors") == [{"name": "Clara Lehrer", "mail": "teacher@classroom.test"}]
               and "students" not in v[0])

    # A student's upload with the teacher's file name replaces nothing: each is stored under a
    # name of the service's own and each reaches only their own.
    name = "course-harmony-1_set-cadences_doc-practice_same.vlt"
    status_t, _ = upload(c.url, teacher, name, document + b"teacher")
    status_s, _ = upload(c.url, student, name, document + b"student")
    stored = [f for f in uploads_in(uploads) if f not in before]
    c.check("the same name from two accounts: two files of the service's names",
            [(status_t, status_s) != (200, 200) and f"statuses {status_t}, {status_s}",
             len(stored) != 2 and f"stored {stored}", name in stored and "the client's name was used"])

    def submitted(token, instance):
        _, reply = api(c.url, "get_signed_url_of_submitted_document", dict(PRACTICE, instance_id=instance), token)
        address = response_of(reply, "signed_url")
        if not address:
            return fail_code(reply) or reply
        with urllib.request.urlopen(address, timeout=20) as answer:
            return answer.read()

    _, reply = api(c.url, "fetch_records", dict(PRACTICE, user_course_role="student"), student)
    _, teachers = api(c.url, "fetch_records", dict(PRACTICE, user_course_role="teacher"), teacher)
    students_own = [r["instanceid"] for r in response_of(reply, "records") or []]
    every = [r["instanceid"] for r in response_of(teachers, "records") or []]
    c.check("each downloads their own submission, the teacher both", [
        [submitted(student, i) for i in students_own] != [document + b"student"] and "the student's is not theirs",
        sorted(submitted(teacher, i) for i in every) != [document + b"student", document + b"teacher"]
        and "the teacher's downloads differ"])
    c.check("a student sees their own records, the teacher all of the course",
            [len(response_of(reply, "records") or []) != 1 and f"student's records {reply}",
             len(response_of(teachers, "records") or []) != 2 and f"teacher's records {teachers}"])
    expect_api(c, "a student cannot reach an instance that is not theirs", "get_signed_url_of_submitted_document",
               dict(PRACTICE, instance_id="course-harmony-1_set-cadences_doc-authentic_5f3a"), student, 200,
               code="1201")

    # A signed address changed in any part is refused.
    _, reply = api(c.url, "get_signed_url_of_new_document", AUTHENTIC, student)
    address = response_of(reply, "signed_url") or ""
    for what, changed in (("another file", address.replace("/cadences.vlt?", "/other.vlt?")),
                          ("another grant", address.replace("&id=", "&id=x")),
                          ("an expiry of 5000 digits", address.split("?")[0] + "?expires=" + "9" * 5000 + "&sig=0"),
                          ("a path out of the folder", c.url + "/files/../records.json?expires=9999999999&sig=0")):
        try:
            with urllib.request.urlopen(changed, timeout=20) as answer:
                status = answer.status
        except urllib.error.HTTPError as error:
            status = error.code
        c.check(f"a signed address with {what}", [status not in (403, 404, 414) and f"status {status}"])


def check_submissions(c, data, examples):
    """Grades read into the records, counts, and the refusals of repeated and late submissions."""
    student = sign_in(c.url, "student@classroom.test", "student-pass")
    teacher = sign_in(c.url, "teacher@classroom.test", "teacher-pass")

    def example(name):
        with open(os.path.join(examples, name), "rb") as f:
            return f.read()

    def record_of(instance):
        return next((r for r in read_records(data).values()
                     if r["filename"] == instance + ".vlt" and r["user"] == "student@classroom.test"), None)

    status, _ = upload(c.url, student, "course-harmony-1_set-cadences_doc-practice_graded.vlt", example("graded.vlt"))
    _, reply = api(c.url, "fetch_records", dict(PRACTICE, user_course_role="student"), student)
    graded_id = (record_of("course-harmony-1_set-cadences_doc-practice_graded") or {}).get("instanceid")
    graded = next((r for r in response_of(reply, "records") or [] if r["instanceid"] == graded_id), {})
    c.check("a graded upload's record holds its grade", [
        status != 200 and f"status {status}",
        (graded.get("lettergrade"), graded.get("percentcorrect"), graded.get("pointsachieved")) != ("B", "86", "43")
        and f"record {graded}",
        not isinstance(graded.get("submissiontimestamp"), int) and "no timestamp"])

    for name, what in (("truncated.vlt", "a damaged document"), ("damaged-percent.vlt", "a damaged grade report"),
                       ("ungraded.vlt", "a document never graded")):
        instance = "course-harmony-1_set-cadences_doc-practice_" + name[:-4]
        status, _ = upload(c.url, student, instance + ".vlt", example(name))
        record = record_of(instance) or {}
        c.check(f"{what} is stored, its record says why it has no grade", [
            status != 200 and f"status {status}",
            not record and "no record",
            record and (record.get("lettergrade"), record.get("graded")) != ("", False) and f"record {record}",
            record and not record.get("gradeproblem") and "no reason given",
            record and not os.path.isfile(os.path.join(data, "uploads", record.get("stored", "-"))) and "no file"])
    before = uploads_in(os.path.join(data, "uploads"))
    status, reply = upload(c.url, student, "course-harmony-1_set-cadences_doc-practice_text.vlt", example("plain-text.vlt"))
    c.check("an upload that is no document is refused, nothing stored", [
        fail_code(reply) != "1301" and f"status {status}, reply {reply}",
        uploads_in(os.path.join(data, "uploads")) != before and "a file was stored"])

    # The single-submission assignment took the student's first upload (the protocol table's):
    # another attempt is refused, the same attempt sent again is no new one, and the same
    # attempt with other bytes is refused too.
    first = "course-harmony-1_set-cadences_doc-authentic_5f3a.vlt"
    again = upload(c.url, student, "course-harmony-1_set-cadences_doc-authentic_second.vlt", example("graded.vlt"))
    same = upload(c.url, student, first, open(os.path.join(HERE, "documents", "assignment.vlt"), "rb").read())
    changed = upload(c.url, student, first, example("graded.vlt"))
    c.check("a single-submission assignment takes one submission", [
        fail_code(again[1]) != "1402" and f"another attempt: {again}",
        (same[0] != 200 or fail_code(same[1])) and f"the first again: {same}",
        fail_code(changed[1]) != "1402" and f"the first with other bytes: {changed}"])
    expect_api(c, "the student's counts come with the assignments", "fetch_assignments",
               dict(KEY, user_course_role="student"), student, 200, "assignments",
               lambda v: {a["doc_key"]: a["submissioncount"] for a in v} == {"doc-authentic": 1, "doc-practice": 5})
    expect_api(c, "the teacher's own counts", "fetch_assignments", dict(KEY, user_course_role="teacher"), teacher,
               200, "assignments", lambda v: {a["doc_key"]: a["submissioncount"] for a in v}
               == {"doc-authentic": 0, "doc-practice": 1})

    # Late: past the due date where late submissions are not accepted (1403), while the
    # teacher has not submitted it yet (no 1402).
    c.control({"clock": 5 * 365 * 86400})
    status, reply = upload(c.url, teacher, "course-harmony-1_set-cadences_doc-authentic_late.vlt", example("graded.vlt"))
    c.control({"clock": 0})
    c.check("a late submission where late ones are not accepted", [fail_code(reply) != "1403" and f"reply {reply}"])
    status, reply = upload(c.url, teacher, "course-harmony-1_set-cadences_doc-authentic_intime.vlt", example("graded.vlt"))
    c.check("the same in time is taken", [status != 200 or fail_code(reply) and f"reply {reply}"])


def check_after_restart(c):
    student = sign_in(c.url, "student@classroom.test", "student-pass")
    expect_api(c, "the counts after a restart", "fetch_assignments", dict(KEY, user_course_role="student"), student,
               200, "assignments", lambda v: {a["doc_key"]: a["submissioncount"] for a in v}
               == {"doc-authentic": 1, "doc-practice": 5})
    expect_api(c, "the grades after a restart", "fetch_records", dict(PRACTICE, user_course_role="student"), student,
               200, "records", lambda v: any(r["lettergrade"] == "B" and r["percentcorrect"] == "86" for r in v))


def check_switches_and_limits(c, scratch):
    """The test switches, malformed requests, the body limit, the read deadline and the bound on
    requests served at once."""
    # The switches: JSON with the key, of the right kinds, only when started for the tests.
    for what, payload, content_type, status in (
            ("a text/plain POST (as any page can send)", {"shutdown": True, "key": c.key}, "text/plain", 415),
            ("a form POST", {"shutdown": True, "key": c.key}, "application/x-www-form-urlencoded", 415),
            ("JSON without the key", {"shutdown": True}, "application/json", 403),
            ("JSON with a wrong key", {"shutdown": True, "key": "guess"}, "application/json", 403),
            ("a delay of 1e9 seconds", {"delay": 1e9, "key": c.key}, "application/json", 400),
            ("a status of the wrong kind", {"status": "500", "key": c.key}, "application/json", 400),
            ("an unknown switch", {"explode": True, "key": c.key}, "application/json", 400)):
        got = post_json(c.url, "/control", payload, content_type)
        reply = api(c.url, "fetch_media")[0]
        c.check(f"switches: {what}", [got != status and f"status {got}, expected {status}",
                                      reply != 401 and f"the next request got {reply}"])
    plain, url, key = start_service("--data", os.path.join(scratch, "plain"))
    try:
        got = post_json(url, "/control", {"shutdown": True, "key": key}) if url else 0
        c.check("no switches without --test-switches", [not url and "no start", key and "it printed a key",
                                                         got != 404 and f"status {got}"])
    finally:
        plain.terminate()
        plain.wait(timeout=30)
    with open(os.path.join(HERE, "..", "..", "scripts", "run.sh")) as f:
        c.check("scripts/run.sh starts no switches", ["--test-switches" in f.read() and "it passes the flag"])

    token = sign_in(c.url, "student@classroom.test", "student-pass")

    def form(request_text):
        body = b"post_data=" + base64.b64encode(request_text) + b"&access_token=" + token.encode()
        return (b"POST /api/v3/index.php HTTP/1.1\r\nHost: " + c.url.split("//")[1].encode()
                + b"\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                + str(len(body)).encode() + b"\r\n\r\n" + body)

    host = c.url.split("//")[1].encode()
    content_type, upload_body = multipart([("access_token", None, token.encode()),
                                           ("file_object", "a\0b.vlt", b"Q3s1")])
    cases = [
        ("data that is no object", form(b'{"function": "fetch_assignments", "data": [1, 2]}'), 200),
        ("ids that are no texts", form(b'{"function": "fetch_assignments", "data": {"course_uuid": 7, "set_key": null}}'), 200),
        ("a function that is no text", form(b'{"function": ["fetch_media"]}'), 200),
        ("a request that is an array", form(b'[1]'), 200),
        ("bad JSON", form(b'{"function": '), 200),
        ("deep JSON", form(b'[' * 30000), 200),
        ("no Base64", b"POST /api/v3/index.php HTTP/1.1\r\nHost: " + host + b"\r\nContent-Length: 14\r\n\r\npost_data=%%%%", 200),
        ("a Content-Length that is no number", b"POST /api/v3/index.php HTTP/1.1\r\nHost: " + host + b"\r\nContent-Length: ten\r\n\r\n", 400),
        ("a negative Content-Length", b"POST /api/v3/index.php HTTP/1.1\r\nHost: " + host + b"\r\nContent-Length: -5\r\n\r\n", 400),
        ("a chunked body", b"POST /api/v3/index.php HTTP/1.1\r\nHost: " + host + b"\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411),
        ("a NUL in an upload's name", b"POST /api/v3/index.php HTTP/1.1\r\nHost: " + host + b"\r\nContent-Type: "
         + content_type.encode() + b"\r\nContent-Length: " + str(len(upload_body)).encode() + b"\r\n\r\n" + upload_body, 200),
        ("a multipart form without a boundary", b"POST /api/v3/index.php HTTP/1.1\r\nHost: " + host
         + b"\r\nContent-Type: multipart/form-data\r\nContent-Length: 4\r\n\r\nQ3s1", 200),
        ("a body announced larger than the limit", b"POST /api/v3/index.php HTTP/1.1\r\nHost: " + host
         + b"\r\nContent-Length: 67108864\r\n\r\n", 413),
        ("an upload announced larger than the limit", b"POST /api/v3/index.php HTTP/1.1\r\nHost: " + host
         + b"\r\nContent-Type: multipart/form-data; boundary=x\r\nContent-Length: 67108864\r\n\r\n", 413),
        ("another site's name for the host", b"POST /api/v3/index.php HTTP/1.1\r\nHost: attacker.example:80\r\nContent-Length: 0\r\n\r\n", 400),
        ("no host", b"POST /api/v3/index.php HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 400),
        ("a preflight of another site", b"OPTIONS /control HTTP/1.1\r\nHost: " + host + b"\r\nOrigin: http://attacker.example\r\n\r\n", 405),
        ("a request line of garbage", b"\x00\x01garbage\r\n\r\n", 400),
        ("an unknown method", b"BREW /api/v3/index.php HTTP/1.1\r\nHost: " + host + b"\r\n\r\n", 501),
        ("an address of 70000 characters", b"GET /" + b"a" * 70000 + b" HTTP/1.1\r\nHost: " + host + b"\r\n\r\n", 414),
        ("a header of 70000 characters", b"GET / HTTP/1.1\r\nHost: " + host + b"\r\nX: " + b"a" * 70000 + b"\r\n\r\n", 431),
        ("a body that ends early", b"POST /api/v3/index.php HTTP/1.1\r\nHost: " + host + b"\r\nContent-Length: 100\r\n\r\npost", 400),
    ]
    for what, request, status in cases:
        answer = raw_exchange(c.url, request)
        c.check(f"malformed: {what}", [status_of(answer) != status and f"answer {answer[:60]!r}, expected {status}"])

    # The read deadline and the bound on requests served at once, on a service of their own,
    # whose clock the check holds and moves on itself once the service waits for what the
    # connections have sent: the deadlines pass when the check says, whatever the machine's load.
    slow, url, slow_key = start_service("--data", os.path.join(scratch, "slow"), "--read-deadline", "4",
                                        "--test-switches")
    try:
        host, port = url.split("//")[1].split(":")
        held = control_answer(url, slow_key, hold_clock=True)["ok"]

        def cut_off(head, count, waiting, seconds):
            """Opens count connections that send head and no more, waits until the service waits
            for each of them (waiting(its answer of "/control") is true), moves its clock on by
            each of the seconds in turn; the requests cut off after each step (by rule) and the
            statuses answered."""
            before = collections.Counter(control_answer(url, slow_key)["cuts"])
            connections = []
            for _ in range(count):
                connection = socket.create_connection((host, int(port)), timeout=20)
                connection.sendall(head)
                connections.append(connection)
            steps = []
            if wait_for(lambda: waiting(control_answer(url, slow_key)["waiting"]), 60):
                for step in seconds:
                    control_answer(url, slow_key, advance_clock=step)
                    steps.append(collections.Counter(control_answer(url, slow_key)["cuts"]) - before)
            answers = [status_of(read_to_close(connection)) for connection in connections]
            for connection in connections:
                connection.close()
            return steps, answers

        # A request whose body stops: its pace gives it 2 s of grace (within the read deadline
        # of 4 s); then it is cut off by its pace.
        head = b"POST /api/v3/index.php HTTP/1.1\r\nHost: " + url.split("//")[1].encode() + b"\r\n"
        half_sent = head + b"Content-Length: 100\r\n\r\npost"
        steps, answers = cut_off(half_sent, 1, lambda w: w["bodies"] == [4], [1.9, 2.1])
        c.check("a half-sent request is answered 408 once its deadline passes, not before", [
            not held and "the clock was not held",
            steps != [collections.Counter(), collections.Counter(pace=1)] and f"cut off {steps}",
            answers != [408] and f"answers {answers}"])
        steps, answers = cut_off(b"GET /files/x HTTP/1.1\r\nHo", 1, lambda w: w["heads"] == 1, [3.9, 0.2])
        c.check("half-sent headers are answered 408 once the head's deadline passes, not before", [
            steps != [collections.Counter(), collections.Counter(head=1)] and f"cut off {steps}",
            answers != [408] and f"answers {answers}"])

        # Requests whose heads never end hold no slot: each is answered 408 at its deadline.
        steps, answers = cut_off(head, 40, lambda w: w["heads"] == 40, [4.1])
        c.check("40 half-open requests hold no slot: each is answered 408 at the deadline", [
            steps != [collections.Counter(head=40)] and f"cut off {steps}",
            sorted(set(answers)) != [408] and f"answers {sorted(answers)}"])
        # Requests whose heads came and whose bodies do not hold no slot either (a request's
        # body is read before it takes one): each is answered 408 once its body falls behind.
        steps, answers = cut_off(half_sent, 40, lambda w: w["bodies"] == [4] * 40, [4.1])
        c.check("40 requests whose bodies do not come hold no slot: each is answered 408", [
            steps != [collections.Counter(pace=40)] and f"cut off {steps}",
            sorted(set(answers)) != [408] and f"answers {sorted(answers)}"])
        c.check("after them a request is served", [api(url, "fetch_media")[0] != 401 and "no answer"])
    finally:
        slow.terminate()
        slow.wait(timeout=30)


def main():
    if sys.argv[1:] in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    if len(sys.argv) != 4 or not os.access(sys.argv[1], os.X_OK) or not os.access(sys.argv[2], os.X_OK):
        print("usage: check_classroom.py CLOUD-CALL GRADE-FIELDS EXAMPLES", file=sys.stderr)
        return 2
    scratch = tempfile.mkdtemp(prefix="classroom-check-")
    data = os.path.join(scratch, "data")
    service, url, key = start_service("--data", data, "--test-switches", "--grade-tool", sys.argv[2])
    checker = None
    try:
        if not url:
            print("FAIL  the service did not start")
            return 1
        checker = Checker(sys.argv[1], url, key)
        run_cases(checker, scratch)
        check_bad_starts(checker.failures, scratch, int(url.rsplit(":", 1)[1]))
        check_safety(checker, scratch)
        check_submissions(checker, data, sys.argv[3])
        # What the service recorded is there after a restart.
        stop_service(service, url, key)
        url = ""
        service, url, key = start_service("--data", data, "--test-switches", "--grade-tool", sys.argv[2])
        checker.url, checker.key = url, key
        check_after_restart(checker)
        check_switches_and_limits(checker, scratch)
    finally:
        stop_service(service, url, key)
        shutil.rmtree(scratch, ignore_errors=True)
    return report_all(checker.failures)


if __name__ == "__main__":
    sys.exit(main())
