#!/usr/bin/env python3
"""The teacher's page of the local classroom service in a real browser: headless chromium,
driven through its DevTools protocol over a websocket, signs the teacher in, publishes a saved
document, and after a student's graded upload shows the grade with the time of grading and
downloads the document; the student's client (cloud-call) lists the assignment at its next
fetch. Then what no one else may do: a student's sign-in, a form of another site, a form of
another session, and hostile fields, each refused with a clear answer and nothing stored.
Usage: check_teacher_page.py CLOUD-CALL GRADE-FIELDS CHROMIUM DOCUMENT GRADED-DOCUMENT.
Exit 0 when every case holds, 1 when one fails, 77 when chromium is not installed."""

import base64
import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from check_classroom import api, report_all, report_case, response_of, sign_in, start_service, upload  # noqa: E402
from store import read_published  # noqa: E402
from teacher_page import local_time  # noqa: E402


class WebSocket:
    """The little of a websocket client (RFC 6455) that the DevTools protocol needs: text
    frames out (masked), text frames in (possibly fragmented)."""

    def __init__(self, address):
        url = urllib.parse.urlsplit(address)
        self.sock = socket.create_connection((url.hostname, url.port), timeout=60)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {url.path} HTTP/1.1\r\nHost: {url.netloc}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise OSError("the browser closed the websocket")
            head += chunk
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise OSError("no websocket: " + head.decode("latin-1"))

    def exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise OSError("the browser closed the websocket")
            data += chunk
        return data

    def send(self, text):
        payload = text.encode()
        header = bytes([0x81])
        if len(payload) < 126:
            header += bytes([0x80 | len(payload)])
        elif len(payload) < 65536:
            header += bytes([0x80 | 126]) + len(payload).to_bytes(2, "big")
        else:
            header += bytes([0x80 | 127]) + len(payload).to_bytes(8, "big")
        mask = os.urandom(4)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def receive(self):
        message = b""
        while True:
            first, second = self.exact(2)
            length = second & 0x7F
            if length == 126:
                length = int.from_bytes(self.exact(2), "big")
            elif length == 127:
                length = int.from_bytes(self.exact(8), "big")
            mask = self.exact(4) if second & 0x80 else None
            payload = self.exact(length)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            opcode = first & 0x0F
            if opcode == 8:
                raise OSError("the browser closed the websocket")
            if opcode in (0, 1, 2):
                message += payload
                if first & 0x80:
                    return message.decode("utf-8", "replace")


class Browser:
    """Headless chromium with a fresh profile and one page, driven through DevTools."""

    def __init__(self, chromium, scratch):
        self.profile = os.path.join(scratch, "profile")
        self.process = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + self.profile, "--remote-debugging-port=0", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        for _ in range(600):
            if os.path.exists(port_file) and open(port_file).read().count("\n") >= 1:
                break
            if self.process.poll() is not None:
                raise OSError("chromium ended at its start")
            time.sleep(0.1)
        port = int(open(port_file).read().split("\n")[0])
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=30) as reply:
            targets = json.load(reply)
        page = next(t for t in targets if t.get("type") == "page")
        self.ws = WebSocket(page["webSocketDebuggerUrl"])
        self.next_id = 0
        self.events = []
        self.command("Page.enable")
        self.command("Runtime.enable")

    def command(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.receive())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise OSError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def wait_for_load(self, action):
        """Runs the action and waits until the page it leads to has loaded."""
        self.events = [e for e in self.events if e.get("method") != "Page.loadEventFired"]
        action()
        deadline = time.time() + 60
        while time.time() < deadline:
            if any(e.get("method") == "Page.loadEventFired" for e in self.events):
                return
            try:
                self.events.append(json.loads(self.ws.receive()))
            except TimeoutError:
                break
        raise OSError("the page did not load; events: " + ", ".join(str(e.get("method")) for e in self.events[-12:]))

    def go(self, address):
        self.wait_for_load(lambda: self.command("Page.navigate", url=address))

    def evaluate(self, expression):
        result = self.command("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        return result.get("result", {}).get("value")

    def set_file(self, selector, path):
        root = self.command("DOM.getDocument")["root"]["nodeId"]
        node = self.command("DOM.querySelector", nodeId=root, selector=selector)["nodeId"]
        self.command("DOM.setFileInputFiles", files=[path], nodeId=node)

    def close(self):
        try:
            self.command("Browser.close")
        except OSError:
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def fill(browser, values):
    for selector, value in values.items():
        browser.evaluate(f"document.querySelector({json.dumps(selector)}).value = {json.dumps(value)}")


def main():
    if sys.argv[1:] in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    if len(sys.argv) != 6:
        print("usage: check_teacher_page.py CLOUD-CALL GRADE-FIELDS CHROMIUM DOCUMENT GRADED-DOCUMENT", file=sys.stderr)
        return 2
    cloud_call, grade_tool, chromium, document, graded = (os.path.abspath(a) for a in sys.argv[1:])
    if not os.access(chromium, os.X_OK):
        print(f"skipped: {chromium} is not installed (scripts/setup.sh installs it)")
        return 77
    failures = []

    def check(name, problems):
        return report_case(failures, name, problems)

    scratch = tempfile.mkdtemp(prefix="teacher-page-")
    data = os.path.join(scratch, "data")
    service, url, key = start_service("--data", data, "--grade-tool", grade_tool)
    browser = None
    try:
        if not url:
            check("the service starts", ["it did not"])
            return 1
        browser = Browser(chromium, scratch)
        due = time.strftime("%Y-%m-%dT%H:%M", time.localtime(time.time() + 7 * 86400))

        # A student cannot use the page.
        browser.go(url + "/teacher")
        fill(browser, {"#email": "student@classroom.test", "#password": "student-pass"})
        browser.wait_for_load(lambda: browser.evaluate("document.querySelector('form').submit()"))
        text = browser.evaluate("document.body.innerText") or ""
        check("a student's sign-in on the teacher's page is refused",
              ["Only a course's teacher may publish" not in text and f"page: {text[:200]!r}"])

        # The teacher signs in and publishes the saved document as a timed assignment.
        fill(browser, {"#email": "teacher@classroom.test", "#password": "teacher-pass"})
        browser.wait_for_load(lambda: browser.evaluate("document.querySelector('form').submit()"))
        check("the teacher signs in", [browser.evaluate("document.title") != "Teacher" and "no teacher page"])
        cookie = browser.command("Network.getCookies", urls=[url + "/teacher"]).get("cookies", [])
        check("the session cookie is HttpOnly and SameSite=Strict",
              [not cookie and "no cookie",
               cookie and (cookie[0].get("httpOnly"), cookie[0].get("sameSite")) != (True, "Strict") and f"cookie {cookie}"])
        # Beside "Repeated submissions": what the student does after a Grade, in each case.
        hint = browser.evaluate("(document.querySelector('#repeat-hint') || {}).innerText") or ""
        check("the repeated submissions hint says how each kind is taken again", [
            not hint and "no hint",
            hint and not re.search(r"graded incrementally goes on with the student\u2019s Continue Practice", hint)
            and f"hint {hint!r}",
            hint and not re.search(r"not graded incrementally is taken again with its Try or Do", hint)
            and f"hint {hint!r}"])
        browser.set_file("#document", document)
        fill(browser, {"#target": "course-harmony-1|set-chorales", "#title": "Chorale in the browser",
                       "#type": "timed", "#minutes": "12", "#due": due})
        browser.evaluate("document.querySelector('#repeat').checked = true")
        browser.wait_for_load(lambda: browser.evaluate("document.querySelector('#publish').submit()"))
        note = browser.evaluate("(document.querySelector('#note') || {}).innerText") or ""
        address = browser.evaluate("location.href")
        check("the document is published, the answer leads to the page", [
            note != "Published \u201cChorale in the browser\u201d." and f"note {note!r}",
            address != url + "/teacher" and f"address {address}"])
        # The person reloads the page: nothing is published again.
        browser.wait_for_load(lambda: browser.command("Page.reload"))
        facts = browser.evaluate("[...document.querySelectorAll('div.assignment')].filter(e => e.innerText.includes("
                                 "'Chorale in the browser')).map(e => e.querySelector('p.facts').innerText)") or []
        check("a reload after Publish publishes nothing; the list shows type, minutes and due date", [
            len(facts) != 1 and f"{len(facts)} listed",
            facts and facts[0] != f"Timed assignment, 12 minutes, due {due.replace('T', ' ')}" and f"facts {facts}",
            len(read_published(data)) != 1 and "the store holds more"])

        # The student's client lists it at its next fetch, with its options.
        listed = student_assignments(cloud_call, url)
        published = next((a for a in listed if a["title"] == "Chorale in the browser"), None)
        check("the student's client lists the published assignment", [
            published is None and f"listed: {[a.get('title') for a in listed]!r}",
            published and (published["timedassignment"], published["timedassignmenttime"], published["allowmultisubmission"],
                           published["acceptsubmitafterdue"], published["filename"])
            != (True, 720, True, False, os.path.basename(document)) and f"assignment {published}",
            published and "stored" in published and "the service's file name is shown"])
        if published is None:
            return 1
        student = sign_in(url, "student@classroom.test", "student-pass")
        _, signed_reply = api(url, "get_signed_url_of_new_document", {"course_uuid": "course-harmony-1",
                              "set_key": "set-chorales", "doc_key": published["doc_key"]}, student)
        with urllib.request.urlopen(response_of(signed_reply, "signed_url"), timeout=30) as answer:
            downloaded = answer.read()
        check("the student downloads the published document", [downloaded != open(document, "rb").read() and "other bytes"])

        # The student's graded work: the page shows its grade and downloads it.
        name = f"course-harmony-1_set-chorales_{published['doc_key']}_u1.vlt"
        status, _ = upload(url, student, name, open(graded, "rb").read())
        browser.go(url + "/teacher")
        grades = browser.evaluate("[...document.querySelectorAll('td.grade')].map(e => e.innerText)") or []
        graded_at = browser.evaluate("[...document.querySelectorAll('td.submitted span.graded')].map(e => e.innerText)") or []
        points = browser.evaluate("[...document.querySelectorAll('td.points')].map(e => e.innerText)") or []
        link = browser.evaluate("(document.querySelector('table.submissions a') || {}).href") or ""
        fetched = 0
        if link:
            sid = browser.command("Network.getCookies", urls=[url + "/teacher"])["cookies"][0]["value"]
            request = urllib.request.Request(link, headers={"Cookie": "classroom_session=" + sid})
            with urllib.request.urlopen(request, timeout=30) as answer:
                fetched = len(answer.read())
        check("the page shows the student's grade and downloads the graded document", [
            status != 200 and f"upload {status}", grades != ["B"] and f"grades {grades}",
            points != ["43 of 50"] and f"points {points}",
            fetched != os.path.getsize(graded) and f"downloaded {fetched} bytes"])
        # Beside the time of arrival, the time of grading that the document's grade report holds
        # (the graded document was graded on 13 Dec 2026 at 16:05 UTC).
        check("the page shows when the work was graded beside when it arrived", [
            graded_at != [f"(graded {local_time(1797177900)})"] and f"graded {graded_at}"])

        # A form of another site: the browser sends no cookie with it (SameSite=Strict) and the
        # service refuses its origin; nothing is published.
        before = read_published(data)
        form = ('<form method="post" enctype="multipart/form-data" action="' + url + '/teacher/publish">'
                '<input name="title" value="forged"><input name="target" value="course-harmony-1|set-chorales">'
                '</form>')
        page = os.path.join(scratch, "other-site.html")
        with open(page, "w") as f:
            f.write(form)
        browser.go("file://" + page)
        browser.wait_for_load(lambda: browser.evaluate("document.forms[0].submit()"))
        text = browser.evaluate("document.body.innerText") or ""
        check("a form of another site publishes nothing", [
            "403" not in text and f"page {text[:200]!r}",
            read_published(data) != before and "something was published"])

        # Hostile fields, sent with the teacher's own session: a clear answer, nothing stored.
        browser.go(url + "/teacher")
        session_token = browser.evaluate("document.querySelector('input[name=form_token]').value")
        sid = browser.command("Network.getCookies", urls=[url + "/teacher"])["cookies"][0]["value"]
        bytes_of_document = open(document, "rb").read()
        good = {"form_token": session_token, "target": "course-harmony-1|set-chorales", "title": "T", "type": "assignment",
                "due": due}
        second = sign_in_page_session(url, "teacher@classroom.test", "teacher-pass")
        cases = [
            ("a path in the document's name", dict(good), ("../../evil.vlt", bytes_of_document), 400, "plain file name"),
            ("a title of a million characters", dict(good, title="x" * 1000000), ("a.vlt", bytes_of_document), 400, "longer than"),
            ("a due date in the past", dict(good, due="2001-01-01T10:00"), ("a.vlt", bytes_of_document), 400, "in the past"),
            ("a date that is no date", dict(good, due="tomorrow"), ("a.vlt", bytes_of_document), 400, "date and time"),
            ("a timed assignment without minutes", dict(good, type="timed"), ("a.vlt", bytes_of_document), 400, "minutes"),
            ("a course not the teacher's", dict(good, target="course-other|set-x"), ("a.vlt", bytes_of_document), 400, "of your own"),
            ("a file that is no document", dict(good), ("a.vlt", b"plain text"), 400, "no saved Veltrana document"),
            ("no form token", {k: v for k, v in good.items() if k != "form_token"}, ("a.vlt", bytes_of_document), 403, "not of your session"),
            ("the form token of a second session", dict(good, form_token=second[1]), ("a.vlt", bytes_of_document), 403, "not of your session"),
        ]
        for what, fields, (filename, content), status, phrase in cases:
            got, text = post_form(url, sid, fields, filename, content)
            check(f"teacher's page: {what}", [
                got != status and f"status {got}, expected {status}", phrase not in text and f"answer lacks {phrase!r}",
                read_published(data) != before and "something was stored",
                len(os.listdir(os.path.join(data, "published"))) != 1 and "a file was stored"])
        got, text = post_form(url, "", good, "a.vlt", bytes_of_document)
        check("teacher's page: no session", [got != 403 and f"status {got}"])
        got, text = post_form(url, student, dict(good, form_token=student), "a.vlt", bytes_of_document)
        check("teacher's page: a student's token as the session", [got != 403 and f"status {got}"])

        # Remove: the page asks first, then the students' list no longer holds the assignment;
        # the student's submission stays on the page.
        browser.go(url + "/teacher")
        browser.wait_for_load(lambda: browser.evaluate("document.querySelector('a.remove').click()"))
        question = browser.evaluate("(document.querySelector('#question') || {}).innerText") or ""
        listed_while_asked = student_titles(cloud_call, url)
        browser.wait_for_load(lambda: browser.evaluate("document.querySelector('#confirm-remove').click()"))
        note = browser.evaluate("(document.querySelector('#note') || {}).innerText") or ""
        removed = browser.evaluate("[...document.querySelectorAll('div.assignment.removed')].map(e => [e.querySelector('h3')"
                                   ".innerText, e.querySelectorAll('table.submissions tr').length])") or []
        check("Remove asks, then takes the assignment off the students' list; its submission stays", [
            "Remove \u201cChorale in the browser\u201d" not in question and f"question {question!r}",
            "Chorale in the browser" not in listed_while_asked and "asking removed it",
            "Chorale in the browser" in student_titles(cloud_call, url) and "the students still see it",
            not note.startswith("Removed \u201cChorale in the browser\u201d") and f"note {note!r}",
            removed != [["Harmony I / Chorales / Chorale in the browser (removed)", 2]] and f"removed {removed}"])
    finally:
        if browser is not None:
            browser.close()
        service.terminate()
        service.wait(timeout=30)
        shutil.rmtree(scratch, ignore_errors=True)
    return report_all(failures)


def student_assignments(cloud_call, url):
    """The assignments the student's client lists in the set of chorales (none when the
    reply cannot be read)."""
    env = dict(os.environ, VELTRANA_CLOUD_URL=url)
    signed = subprocess.run([cloud_call, "authenticate", "email=student@classroom.test", "password=student-pass"],
                            capture_output=True, text=True, env=env, timeout=60).stdout.splitlines()
    token = signed[-1].split(": ", 1)[1] if signed and signed[-1].startswith("access_token: ") else ""
    listed = subprocess.run([cloud_call, "--token", token, "fetch_assignments", "course_uuid=course-harmony-1",
                             "set_key=set-chorales", "user_course_role=student"],
                            capture_output=True, text=True, env=env, timeout=60).stdout
    try:
        reply = json.loads(listed[listed.index("\n") + 1: listed.rindex("\naccess_token: ")])
    except ValueError:
        return []
    return reply.get("assignments", [])


def student_titles(cloud_call, url):
    """The titles the student's client lists in the set of chorales."""
    return [a["title"] for a in student_assignments(cloud_call, url)]


def sign_in_page_session(url, mail, password):
    """Signs in on the page without a browser; (session id, form token)."""
    netloc = urllib.parse.urlsplit(url).netloc
    connection = http.client.HTTPConnection(netloc, timeout=30)
    body = urllib.parse.urlencode({"email": mail, "password": password})
    connection.request("POST", "/teacher/sign-in", body, {"Content-Type": "application/x-www-form-urlencoded"})
    reply = connection.getresponse()
    reply.read()
    sid = re.search(r"classroom_session=([^;]*)", reply.getheader("Set-Cookie", "")).group(1)
    connection.request("GET", "/teacher", headers={"Cookie": "classroom_session=" + sid})
    page = connection.getresponse().read().decode()
    connection.close()
    return sid, re.search(r'name="form_token" value="([^"]*)"', page).group(1)


def post_form(url, sid, fields, filename, content):
    """Posts the publish form with the session's cookie; (status, answer text)."""
    boundary = "f0rm"
    body = b""
    for name, value in fields.items():
        body += f'--{boundary}\r\nContent-Disposition: form-data; name="{name}"\r\n\r\n'.encode() + value.encode() + b"\r\n"
    body += (f'--{boundary}\r\nContent-Disposition: form-data; name="document"; filename="{filename}"\r\n'
             "Content-Type: application/octet-stream\r\n\r\n").encode() + content + f"\r\n--{boundary}--\r\n".encode()
    netloc = urllib.parse.urlsplit(url).netloc
    connection = http.client.HTTPConnection(netloc, timeout=60)
    connection.request("POST", "/teacher/publish", body, {"Content-Type": f"multipart/form-data; boundary={boundary}",
                                                          "Cookie": "classroom_session=" + sid})
    reply = connection.getresponse()
    text = reply.read().decode("utf-8", "replace")
    connection.close()
    return reply.status, text


if __name__ == "__main__":
    sys.exit(main())
