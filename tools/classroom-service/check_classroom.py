#!/usr/bin/env python3
"""Runs cloud-call against the local classroom service: a table of requests, downloads and
uploads under the service's test switches, each with the status line, exit code, token and
reply it must give. The service talks plain HTTP on 127.0.0.1. Usage: check_classroom.py
CLOUD-CALL. Exit 0 when every case holds, 1 when one fails."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))


class Checker:
    def __init__(self, tool, url):
        self.tool, self.url, self.failures = tool, url, []

    def control(self, switches):
        request = urllib.request.Request(self.url + "/control", data=json.dumps(switches).encode(), method="POST")
        with urllib.request.urlopen(request, timeout=20) as reply:
            reply.read()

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
    c.expect("download with a wrong length", ["--get", address], 1,
             "1203 File downloading failed for unknown reasons.", switches={"length": "wrong"})
    c.expect("download cut off", ["--get", address], 1, "1203 File downloading failed for unknown reasons.",
             switches={"cut": True})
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
    c.expect("upload", ["--upload", upload], 0, ok)
    c.expect("upload repeated", ["--upload", upload], 0, ok)
    c.expect("upload refused", ["--upload", upload], 1, "1303 Server cannot save the file",
             switches={"fail_code": "1303"})
    records = c.expect("one record per uploaded file", ["--token", fresh, "fetch_records",
                       "course_uuid=course-harmony-1", "set_key=set-cadences", "doc_key=doc-authentic",
                       "user_course_role=student"], 0, ok, contains='"instanceid": "course-harmony-1_set-cadences_doc-authentic_5f3a"')
    if sum('"instanceid"' in l for l in records) != 1:
        c.failures.append("one record per uploaded file: count")
    fresh = c.token_of(records)
    c.control({"expire_tokens": True})
    c.expect("expired tokens", ["--token", fresh, "fetch_courses"], 1,
             "401 User authentication failed, access denied.", token=fresh)


def check_bad_starts(failures, scratch, port):
    """A start that cannot work ends at once with exit code 1 and a message naming the reason."""
    blocker = os.path.join(scratch, "a-file")
    with open(blocker, "w") as f:
        f.write("not a folder")
    cases = [
        ("port already taken", ["--port", str(port)], "port %d on 127.0.0.1 is already in use" % port),
        ("data folder not writable", ["--data", os.path.join(blocker, "data")], "cannot be written"),
        ("course folder without its documents", ["--course", scratch], "lacks roman-analysis.vlt"),
    ]
    for name, arguments, message in cases:
        started = time.time()
        done = subprocess.run([sys.executable, "-S", os.path.join(HERE, "classroom_service.py"), *arguments],
                              capture_output=True, text=True, timeout=60)
        problems = []
        if done.returncode != 1:
            problems.append(f"exit {done.returncode}, expected 1")
        if message not in done.stderr:
            problems.append(f"standard error {done.stderr.strip()!r} lacks {message!r}")
        if "VELTRANA_CLOUD_URL=" in done.stdout:
            problems.append("it printed an address")
        print(("ok    " if not problems else "FAIL  ") + name + ("" if not problems else ": " + "; ".join(problems))
              + f" ({time.time() - started:.1f} s)")
        if problems:
            failures.append(name)


def main():
    if len(sys.argv) != 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: check_classroom.py CLOUD-CALL", file=sys.stderr)
        return 2
    scratch = tempfile.mkdtemp(prefix="classroom-check-")
    service = subprocess.Popen([sys.executable, "-S", os.path.join(HERE, "classroom_service.py"),
                                "--data", os.path.join(scratch, "data"), "--watch-parent", str(os.getpid())],
                               stdout=subprocess.PIPE, text=True)
    checker = None
    try:
        url = ""
        for line in service.stdout:
            if line.startswith("VELTRANA_CLOUD_URL="):
                url = line.strip().split("=", 1)[1]
                break
        if not url:
            print("FAIL  the service did not start")
            return 1
        checker = Checker(sys.argv[1], url)
        run_cases(checker, scratch)
        check_bad_starts(checker.failures, scratch, int(url.rsplit(":", 1)[1]))
    finally:
        if checker is not None:
            try:
                checker.control({"shutdown": True})
            except Exception:
                pass
        if service.poll() is None:
            try:
                service.wait(timeout=60)
            except subprocess.TimeoutExpired:
                service.terminate()
                service.wait(timeout=60)
        shutil.rmtree(scratch, ignore_errors=True)
    if checker.failures:
        print(f"{len(checker.failures)} failed: " + ", ".join(checker.failures))
        return 1
    print("all cases hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
