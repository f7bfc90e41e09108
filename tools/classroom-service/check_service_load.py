#!/usr/bin/env python3
"""The local classroom service under the load of a class and of broken or hostile clients:
the teacher's parallel downloads of a large submission stream from disk (the service's memory
stays small), one account's signed download addresses never void another's, a publish whose
document is still arriving when the service stops is published and answered, and connections
that send their bodies slowly, uploads refused while their bodies drain, and hundreds of
half-open connections leave normal requests and uploads served; clients that read downloads
slowly give their slots up to normal requests, an upload's pace is an average (a pause after a
burst is taken), an upload the service is busy with keeps its slot while a slow client gives
its own up, and a trickled request line is answered 408.
Usage: check_service_load.py [CASE...] (the cases named, by the names of their functions; by
default all). Exit 0 when every case holds, 1 when one fails, 2 when a case is unknown."""

import collections
import hashlib
import itertools
import json
import os
import re
import select
import socket
import sys
import threading
import time
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from check_classroom import (PRACTICE, api, chosen_cases, fail_code, multipart, post_json, read_to_close,  # noqa: E402
                             run_checks, report_case, response_of, sign_in, status_of, upload, wait_for)
from check_service_limits import DOCUMENT, Service, Teacher, listed_titles  # noqa: E402
from http_handling import BODY_GRACE, MAX_REQUESTS, MAX_UPLOADS, MIN_BODY_RATE  # noqa: E402
from store import read_records  # noqa: E402

STUDENT = ("student@classroom.test", "student-pass")
TEACHER = ("teacher@classroom.test", "teacher-pass")
PRACTICE_NAME = "course-harmony-1_set-cadences_doc-practice_{}.vlt"
failures = []


def check(name, problems):
    return report_case(failures, name, problems)


def connect(service):
    return socket.create_connection(("127.0.0.1", service.port), timeout=30)


def upload_head(service, content_type, length):
    return (f"POST /api/v3/index.php HTTP/1.1\r\nHost: {service.host}\r\nContent-Type: {content_type}\r\n"
            f"Content-Length: {length}\r\n\r\n").encode()


def answered(connection, seconds=0.0):
    readable, _, _ = select.select([connection], [], [], seconds)
    return bool(readable)


class Trickle:
    """Connections that each send a head and then their bodies at a pace of their own (bytes
    every period), until stopped."""

    def __init__(self, connections, piece, period):
        self.connections, self.piece, self.period = connections, piece, period
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done.wait(self.period):
            for connection in self.connections:
                try:
                    connection.sendall(self.piece)
                except OSError:
                    pass

    def stop(self):
        self.done.set()
        self.thread.join()
        for connection in self.connections:
            connection.close()


def read_side_by_side(connections):
    """What comes on each connection until it closes, the connections read side by side; each
    closed once read."""
    received = {connection: bytearray() for connection in connections}
    open_ones = list(connections)
    while open_ones:
        readable, _, _ = select.select(open_ones, [], [], 60)
        if not readable:
            break
        for connection in readable:
            try:
                chunk = connection.recv(1 << 20)
            except OSError:
                chunk = b""
            if chunk:
                received[connection] += chunk
            else:
                open_ones.remove(connection)
    for connection in connections:
        connection.close()
    return [bytes(received[connection]) for connection in connections]


def teacher_download_link(teacher):
    page = teacher.page()
    link = re.search(r'href="(/teacher/download\?record=[^"]+)"', page)
    return link.group(1).replace("&amp;", "&") if link else None


def check_parallel_downloads(scratch):
    """16 teachers' downloads of one 24 MiB submission at once, each read only once all of
    them have begun: a service that holds each whole in memory grows by 16 times its size."""
    service = Service("--data", os.path.join(scratch, "downloads"))
    try:
        student = sign_in(service.url, *STUDENT)
        content = DOCUMENT + bytes(range(256)) * (24 * 4096 - len(DOCUMENT) // 256)
        status, reply = upload(service.url, student, PRACTICE_NAME.format("large"), content)
        teacher = Teacher(service)
        link = teacher_download_link(teacher)
        before = service.peak_memory_mb()
        connections = []
        for _ in range(16):
            connection = connect(service)
            connection.sendall(f"GET {link} HTTP/1.1\r\nHost: {service.host}\r\nCookie: classroom_session="
                               f"{teacher.sid}\r\n\r\n".encode())
            connections.append(connection)
        # Each has begun to be answered before any is read on; then all are read side by side
        # (a download left unread while the others are read would not keep the pace).
        begun = all(answered(c, 60) for c in connections)
        answers = read_side_by_side(connections)
        digests = [(status_of(a), hashlib.sha256(a.partition(b"\r\n\r\n")[2]).hexdigest()) for a in answers]
        peak = service.peak_memory_mb()
        print(f"      16 parallel downloads of a 24 MiB submission: the service's peak memory {before:.0f} MB "
              f"before, {peak:.0f} MB after")
        expected = (200, hashlib.sha256(content).hexdigest())
        check("16 parallel downloads of a 24 MiB submission stream from disk: the service stays under 100 MB", [
            status != 200 or fail_code(reply) and f"the upload {status} {reply}",
            not link and "no download on the teacher's page", not begun and "not all of them were answered",
            any(d != expected for d in digests) and f"{sum(d != expected for d in digests)} downloads differ",
            peak >= 100 and f"{peak:.0f} MB"])
    finally:
        service.stop()


def signed_address(service, token, function="get_signed_url_of_new_document", **more):
    """(the address or None, the next token)."""
    data = dict(PRACTICE, **more)
    status, reply = api(service.url, function, data, token)
    return response_of(reply, "signed_url"), (reply or {}).get("access_token", token) if status == 200 else token


def fetch(address):
    """(status, body) of a GET of a signed address."""
    parts = urllib.parse.urlsplit(address)
    with socket.create_connection((parts.hostname, parts.port), timeout=30) as connection:
        connection.sendall(f"GET {parts.path}?{parts.query} HTTP/1.1\r\nHost: {parts.netloc}\r\n\r\n".encode())
        answer = read_to_close(connection)
    return status_of(answer), answer.partition(b"\r\n\r\n")[2]


def check_addresses_per_account(scratch):
    """A student's address stays good however many the teacher asks for; the teacher's own
    oldest goes, so that the addresses kept stay bounded."""
    service = Service("--data", os.path.join(scratch, "addresses"))
    try:
        student = sign_in(service.url, *STUDENT)
        students, student = signed_address(service, student)
        teachers = []
        lock = threading.Lock()

        def ask(count):
            token = sign_in(service.url, *TEACHER)
            for _ in range(count):
                address, token = signed_address(service, token)
                with lock:
                    teachers.append(address)
        askers = [threading.Thread(target=ask, args=(1025,)) for _ in range(4)]
        for asker in askers:
            asker.start()
        for asker in askers:
            asker.join()
        first_status = fetch(teachers[0])[0] if teachers and teachers[0] else 0
        last_status = fetch(teachers[-1])[0] if teachers and teachers[-1] else 0
        status, body = fetch(students) if students else (0, b"")
        check("after the teacher asked for 4,100 addresses the student's still downloads", [
            None in teachers and "a teacher's address was not given",
            status != 200 and f"the student's address: {status}", status == 200 and body != DOCUMENT and "other bytes"])
        check("the teacher's oldest address goes, the newest downloads", [
            first_status != 403 and f"the oldest: {first_status}", last_status != 200 and f"the newest: {last_status}"])
    finally:
        service.stop()


def publish_request(service, teacher, fields, name, content):
    """The bytes of the teacher's publish form with the document last, as a browser sends it."""
    token = re.search(r'name="form_token" value="([^"]*)"', teacher.page()).group(1)
    parts = [("form_token", None, token.encode())] + [(k, None, v.encode()) for k, v in fields.items()]
    content_type, body = multipart(parts + [("document", name, content)])
    return (f"POST /teacher/publish HTTP/1.1\r\nHost: {service.host}\r\nCookie: classroom_session={teacher.sid}"
            f"\r\nContent-Type: {content_type}\r\nContent-Length: {len(body)}\r\n\r\n").encode() + body


def stop_begun(service):
    """Stops the service and waits until it takes no more uploads or publishes (the service
    started with --test-switches, and something in flight that keeps it answering)."""
    service.process.terminate()

    def stopping():
        try:
            return service.control()["stopping"]
        except OSError:
            return False
    return wait_for(stopping, 60)


def body_read(service, sent):
    """Waits until the service has read the sent bytes of a body and waits for more (the
    service started with --test-switches); whether it did."""
    return wait_for(lambda: sent in service.control()["waiting"]["bodies"], 60)


def check_publish_during_stop(scratch):
    data = os.path.join(scratch, "publish")
    service = Service("--data", data, "--test-switches")
    try:
        due = time.strftime("%Y-%m-%dT%H:%M", time.localtime(time.time() + 86400))
        fields = {"target": "course-harmony-1|set-chorales", "title": "Sent during a stop", "type": "assignment",
                  "due": due}
        sent = publish_request(service, Teacher(service), fields, "stop.vlt", DOCUMENT + b"\0" * 65536)
        connection = connect(service)
        connection.sendall(sent[:len(sent) - 1000])
        # The stop begins while the service waits for the rest of the publish's document.
        read = body_read(service, len(sent.partition(b"\r\n\r\n")[2]) - 1000)
        withdrawn = stop_begun(service)
        try:
            connection.sendall(sent[len(sent) - 1000:])
        except OSError:
            pass
        answer = read_to_close(connection)
        connection.close()
        service.stop()
        # A publish that comes once the stop has begun (while an upload keeps the service
        # answering) is refused, not cut off.
        service = Service("--data", data, "--test-switches")
        student = sign_in(service.url, *STUDENT)
        titles = listed_titles(service, student)
        sent = publish_request(service, Teacher(service), dict(fields, title="Sent after a stop"), "late.vlt",
                               DOCUMENT)
        holder, held = upload_pending(service, student)
        holding = body_read(service, held)
        stopping = stop_begun(service)
        connection = connect(service)
        connection.sendall(sent)
        late = read_to_close(connection)
        connection.close()
        holder.close()
        service.stop()
        check("a publish whose document is still arriving at a stop is published and answered", [
            not read and "the service never read the publish's document",
            not withdrawn and "the stop never began", status_of(answer) != 303 and f"answer {answer[:80]!r}",
            "Sent during a stop" not in titles and f"after a restart the students see {titles}"])
        check("a publish that arrives while the service stops is answered with the reason", [
            not holding and "the service never read the pending upload",
            not stopping and "the stop never began", status_of(late) != 503 and f"answer {late[:80]!r}",
            b"nothing was published" not in late and "no reason given"])
    finally:
        service.stop()


def upload_pending(service, token):
    """An upload whose body is still arriving, which keeps a stopping service answering: its
    connection and the bytes of its body sent."""
    content_type, body = multipart([("access_token", None, token.encode()),
                                    ("file_object", PRACTICE_NAME.format("held"), DOCUMENT)])
    connection = connect(service)
    connection.sendall(upload_head(service, content_type, len(body)) + body[:len(body) - 10])
    return connection, len(body) - 10


def normal_request(service, token):
    """The HTTP status of a normal request, 0 when the connection was refused or broke."""
    try:
        return api(service.url, "fetch_media", None, token)[0]
    except OSError:
        return 0


def cuts_of(service):
    """How many requests the service has cut off so far, by the rule that cut them."""
    return collections.Counter(service.control()["cuts"])


def check_slow_clients(scratch):
    # A read deadline of 60 s: the service counts each request it cuts off by the rule that cut
    # it, so that a body cut off by its pace is told from one cut off at the read deadline.
    service = Service("--data", os.path.join(scratch, "slow"), "--read-deadline", "60", "--test-switches")
    try:
        token = sign_in(service.url, *STUDENT)
        before = cuts_of(service)

        # Requests whose bodies come a byte at a time hold no slot of the requests.
        crawling = []
        for _ in range(40):
            connection = connect(service)
            connection.sendall(f"POST /api/v3/index.php HTTP/1.1\r\nHost: {service.host}\r\nContent-Type: "
                               "application/x-www-form-urlencoded\r\nContent-Length: 1000\r\n\r\npost".encode())
            crawling.append(connection)
        trickle = Trickle(crawling, b"_", 0.3)
        time.sleep(0.3)
        statuses = [normal_request(service, token) for _ in range(20)]
        # Each is answered while it still trickles (the wait only guards against a hang).
        answered_all = wait_for(lambda: all(answered(c) for c in crawling), 180)
        # They stop sending (a closing service would reset a connection that still sends).
        trickle.done.set()
        trickle.thread.join()
        cut = [status_of(read_to_close(c)) for c in crawling]
        trickle.stop()
        counted = cuts_of(service) - before
        check("40 requests sending their bodies slowly leave 20 normal requests served", [
            statuses.count(200) != 20 and f"statuses {sorted(statuses)}"])
        check("a body that comes too slowly is answered 408, cut off by its pace and not by the read deadline", [
            set(cut) != {408} and f"answers {sorted(set(cut))}",
            not answered_all and "a slow request was still open after 180 s",
            counted["pace"] < 40 and f"cut off by their pace: {counted['pace']} of 40",
            counted["read"] and f"cut off at the read deadline: {counted['read']}"])

        # Uploads sending at a pace that would take them all of the read deadline.
        slow = []
        content_type, body = multipart([("access_token", None, token.encode()),
                                        ("file_object", PRACTICE_NAME.format("slow"), DOCUMENT)])
        for _ in range(20):
            connection = connect(service)
            connection.sendall(upload_head(service, content_type, 32 * 1024 * 1024) + body[:len(body) - 100])
            slow.append(connection)
        trickle = Trickle(slow, b"\0" * 8192, 0.2)
        time.sleep(0.8)
        results = [upload(service.url, token, PRACTICE_NAME.format(f"normal{i}"), DOCUMENT + b"%d" % i)
                   for i in range(30)]
        trickle.stop()
        refused = [r for r in results if r[0] != 200 or fail_code(r[1])]
        check("20 slow uploads leave 30 normal uploads served", [refused and f"{len(refused)} refused: {refused[:3]}"])

        # Uploads refused (a token of no one) whose bodies go on arriving while they drain.
        content_type, body = multipart([("access_token", None, b"not-a-token"),
                                        ("file_object", PRACTICE_NAME.format("refused"), DOCUMENT)])
        draining = []
        for _ in range(16):
            connection = connect(service)
            connection.sendall(upload_head(service, content_type, 32 * 1024 * 1024) + body[:len(body) - 100])
            draining.append(connection)
        trickle = Trickle(draining, b"\0" * 65536, 0.05)
        told = all(answered(c, 10) for c in draining)
        result = upload(service.url, token, PRACTICE_NAME.format("after-refused"), DOCUMENT + b"after")
        trickle.stop()
        check("uploads refused while their bodies drain hold no upload slot", [
            not told and "a refusal was not answered",
            (result[0] != 200 or fail_code(result[1])) and f"the upload beside them: {result}"])

        # Connections that never send their whole head, beyond the bound on connections.
        half_open = []
        for _ in range(300):
            connection = connect(service)
            connection.sendall(b"POST /api/v3/index.php HTTP/1.1\r\n")
            half_open.append(connection)
        time.sleep(0.3)
        statuses = [normal_request(service, token) for _ in range(10)]
        for connection in half_open:
            connection.close()
        check("300 half-open connections leave 10 normal requests served", [
            statuses.count(200) != 10 and f"statuses {sorted(statuses)}"])
    finally:
        service.stop()


class PacedUpload:
    """An upload sent at a pace of its own (bytes a second, in pieces sent on their schedule, so
    that a late thread catches up), in a thread; its answer (HTTP status, reply object or
    None) once it has ended, and the bytes sent so far while it runs."""

    def __init__(self, service, token, name, content, rate, piece=4096):
        content_type, self.body = multipart([("access_token", None, token.encode()), ("file_object", name, content)])
        self.head = upload_head(service, content_type, len(self.body))
        self.service, self.rate, self.piece = service, rate, piece
        self.sent, self.answer = 0, None
        self.ended = threading.Event()
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            connection = connect(self.service)
            try:
                connection.sendall(self.head)
                began = time.monotonic()
                while self.sent < len(self.body):
                    # Not ahead of the pace: each piece at its time.
                    due = began + self.sent / self.rate
                    if self.stopped.wait(max(0.0, due - time.monotonic())):
                        break
                    if answered(connection):
                        break  # answered early (a refusal): read before sending more
                    connection.sendall(self.body[self.sent:self.sent + self.piece])
                    self.sent += min(self.piece, len(self.body) - self.sent)
                answer = b"" if self.stopped.is_set() else read_to_close(connection)
            except OSError:
                answer = read_to_close(connection)
            finally:
                connection.close()
            body = answer.partition(b"\r\n\r\n")[2]
            try:
                reply = json.loads(body)
            except ValueError:
                reply = None
            self.answer = (status_of(answer), reply)
        finally:
            self.ended.set()

    def result(self):
        self.ended.wait(120)
        return self.answer

    def stop(self):
        """Stops sending and leaves (its answer is then (0, None)); its answer."""
        self.stopped.set()
        return self.result()


def taken(answer):
    return answer is not None and answer[0] == 200 and not fail_code(answer[1])


def upload_on_held_clock(service, token, name, content, rate, piece=16 * 1024):
    """Sends an upload a piece at a time to a service whose clock is held, moving the clock on
    by the time each piece takes at rate (bytes a second) once the service has read it and
    waits for more; stops sending when the service cuts it off. (its answer (HTTP status, reply
    object or None), the requests cut off meanwhile by rule, whether the service read each piece)."""
    content_type, body = multipart([("access_token", None, token.encode()), ("file_object", name, content)])
    before = cuts_of(service)
    connection = connect(service)
    connection.sendall(upload_head(service, content_type, len(body)))
    sent, read, cut = 0, True, collections.Counter()
    try:
        while sent < len(body) and not cut:
            connection.sendall(body[sent:sent + piece])
            sent = min(len(body), sent + piece)
            if sent < len(body):
                read = read and body_read(service, sent)
                service.control(advance_clock=piece / rate)
                cut = cuts_of(service) - before
    except OSError:
        pass
    answer = read_to_close(connection)
    connection.close()
    try:
        reply = json.loads(answer.partition(b"\r\n\r\n")[2])
    except ValueError:
        reply = None
    return (status_of(answer), reply), cuts_of(service) - before, read


def check_slow_student(scratch):
    """An upload whose body keeps the service's pace is taken however long it takes (a read
    deadline of 2 s here, the upload 6 s on the service's clock, which the check holds and
    moves on as each piece is sent; one at half the least pace is cut off by its pace), and
    keeps its slot when every upload slot is taken and it is about to end: a newcomer takes the
    slot of no upload that will soon end."""
    data = os.path.join(scratch, "slow-student")
    service = Service("--data", data, "--read-deadline", "2", "--test-switches")
    try:
        token = sign_in(service.url, *STUDENT)
        held = service.control(hold_clock=True)["ok"]
        content = DOCUMENT + bytes(range(256)) * 1536
        # (what, bytes a second, whether it is taken). 64 KiB/s is four times the service's
        # least pace, here for three times the read deadline.
        cases = [("an upload that keeps the pace is taken however long it takes (384 KiB at 64 KiB/s, a read "
                  "deadline of 2 s)", 64 * 1024, True),
                 ("an upload at half the least pace (384 KiB at 8 KiB/s) is cut off by its pace", 8 * 1024, False)]
        for index, (what, rate, expected) in enumerate(cases):
            answer, cut, read = upload_on_held_clock(service, token, PRACTICE_NAME.format(f"paced{index}"),
                                                     content + b"%d" % index, rate)
            check(what, [not held and "the clock was not held", not read and "the service did not read a piece",
                         expected and not taken(answer) and f"answered {answer}",
                         expected and cut and f"cut off by {dict(cut)}",
                         not expected and (answer[0], cut) != (408, collections.Counter(pace=1))
                         and f"answered {answer}, cut off by {dict(cut)}"])
    finally:
        service.stop()

    service = Service("--data", data)
    try:
        token = sign_in(service.url, *STUDENT)
        # The student: 150 KB at 40 KiB/s (under 4 s); 15 others hold the other slots at
        # 200 KiB/s with 1 MB each (5 s).
        student = PacedUpload(service, token, PRACTICE_NAME.format("student"), DOCUMENT + bytes(150 * 1024),
                              40 * 1024)
        others = [PacedUpload(service, token, PRACTICE_NAME.format(f"other{i}"), DOCUMENT + bytes(1024 * 1024) + b"%d" % i,
                              200 * 1024) for i in range(MAX_UPLOADS - 1)]
        # Once the student's body has come for a second, three newcomers, each while every
        # upload slot is held.
        wait_for(lambda: student.sent >= 40 * 1024 or student.ended.is_set(), 60)
        newcomers = [upload(service.url, token, PRACTICE_NAME.format(f"new{i}"), DOCUMENT + b"new%d" % i)
                     for i in range(3)]
        answer = student.result()
        held = [other.result() for other in others]
        check("an upload about to end keeps its slot when every upload slot is taken (150 KB at 40 KiB/s beside "
              f"{MAX_UPLOADS - 1} others)", [
                  not taken(answer) and f"the student's upload answered {answer}",
                  # The others fill the slots; one that came late for a loaded machine may find none.
                  any(not taken(h) and h[0] != 503 for h in held)
                  and f"the others answered {[h for h in held if not taken(h)][:3]}",
                  any(n[0] not in (200, 503) for n in newcomers) and f"the newcomers answered {newcomers}"])
    finally:
        service.stop()


def control_key(service):
    return next((line.split("=", 1)[1] for line in service.lines if line.startswith("CLASSROOM_CONTROL_KEY=")), "")


class SlowReaders:
    """Connections whose answers are read a piece every period, in a thread, until stopped;
    the bytes each has read."""

    def __init__(self, connections, piece, period):
        self.connections, self.piece, self.period = connections, piece, period
        self.read = [b""] * len(connections)
        self.done = threading.Event()
        for connection in connections:
            connection.setblocking(False)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done.wait(self.period):
            for index, connection in enumerate(self.connections):
                try:
                    self.read[index] += connection.recv(self.piece)
                except OSError:
                    pass

    def stop(self):
        """Stops reading slowly; what each connection brought in all (read to its end)."""
        self.done.set()
        self.thread.join()
        whole = []
        for index, connection in enumerate(self.connections):
            connection.setblocking(True)
            connection.settimeout(30)
            whole.append(self.read[index] + read_to_close(connection))
            connection.close()
        return whole


def check_slow_readers(scratch):
    """More clients than there are request slots read an 8 MiB download at 8 KiB a second
    (half the pace the service asks): each holds a slot only until a normal request needs it,
    which it gives up (its answer cut short), so that normal requests are served beside them."""
    # The service counts each request it cuts off by the rule that cut it: a reader made to
    # give its slot up to a normal request is told from one cut off for its pace.
    service = Service("--data", os.path.join(scratch, "readers"), "--read-deadline", "30", "--test-switches")
    try:
        student = sign_in(service.url, *STUDENT)
        content = DOCUMENT + bytes(range(256)) * (8 * 4096 - len(DOCUMENT) // 256)
        sent = upload(service.url, student, PRACTICE_NAME.format("read-slowly"), content)
        teacher = Teacher(service)
        link = teacher_download_link(teacher)
        readers = []
        for _ in range(MAX_REQUESTS + 1):
            connection = connect(service)
            connection.sendall(f"GET {link} HTTP/1.1\r\nHost: {service.host}\r\nCookie: classroom_session="
                               f"{teacher.sid}\r\n\r\n".encode())
            readers.append(connection)
        begun = all(answered(c, 30) for c in readers)
        slow = SlowReaders(readers, 4096, 0.5)
        # A normal request is served as soon as a reader has been waited for long enough to
        # count as slow (the wait only guards against a hang); then 30 more, one after another.
        first = wait_for(lambda: normal_request(service, student) == 200, 180)
        statuses = [normal_request(service, student) for _ in range(30)]
        gave_up = cuts_of(service)["room"]
        answers = slow.stop()
    finally:
        service.stop()
    whole = [a for a in answers if status_of(a) == 200 and len(a.partition(b"\r\n\r\n")[2]) == len(content)]
    short = [a for a in answers if status_of(a) == 200 and len(a.partition(b"\r\n\r\n")[2]) < len(content)]
    check(f"{MAX_REQUESTS + 1} clients reading an 8 MiB download at 8 KiB/s leave 30 normal requests served, a "
          "reader giving its slot up", [
              (sent[0], fail_code(sent[1])) != (200, None) and f"the upload answered {sent}",
              not link and "no download on the teacher's page", not begun and "not all of them were answered",
              not first and "no normal request was served within 180 s",
              not gave_up and "no reader gave its slot up to a normal request",
              statuses.count(200) != 30 and f"statuses {sorted(statuses)}",
              not short and f"no answer cut short ({len(whole)} whole)"])


def check_paused_upload(scratch):
    """An upload's pace is an average: a burst well above it earns a pause longer than any
    single read of the body would otherwise be let wait (a read deadline of 3 s here), and no
    longer. The service's clock is held ("hold_clock") and the check moves it on by each pause
    ("advance_clock") once the service has read what came before it, so that the pause is the
    check's and not the machine's: the pace's verdict is in the service's count of the requests
    it cut off as soon as the clock has moved."""
    service = Service("--data", os.path.join(scratch, "paused"), "--read-deadline", "3", "--test-switches")
    outcomes = []
    try:
        token = sign_in(service.url, *STUDENT)
        held = service.control(hold_clock=True)["ok"]
        content = DOCUMENT + bytes(range(256)) * 1024
        # (what, the bytes of the body sent before the pause (None: all but its last 1,000), the
        # pause given what those bytes earned, whether the upload is taken). 256 KiB earn 16 s
        # beside the 2 s of grace; 8 KiB half a second.
        cases = [
            ("a pause of 6 s after a burst of 256 KiB (twice the read deadline) is taken", None, lambda e: 6.0, True),
            ("a pause half a second short of what the burst earned is taken", None, lambda e: e - 0.5, True),
            ("a pause half a second longer than the burst earned is cut off by its pace", None, lambda e: e + 0.5,
             False),
            ("an upload that is really too slow (8 KiB, then 3 s without a byte) is cut off by its pace", 8192,
             lambda e: 3.0, False),
        ]
        for index, (what, burst, pause, expected) in enumerate(cases):
            content_type, body = multipart([("access_token", None, token.encode()),
                                            ("file_object", PRACTICE_NAME.format(f"paused{index}"),
                                             content + b"%d" % index)])
            sent = len(body) - 1000 if burst is None else burst
            seconds = pause(BODY_GRACE + sent / MIN_BODY_RATE)
            before = cuts_of(service)
            connection = connect(service)
            connection.sendall(upload_head(service, content_type, len(body)) + body[:sent])
            # The pause begins once the service has read all that came and waits for more.
            read = wait_for(lambda: sent in service.control()["waiting"]["bodies"], 60)
            service.control(advance_clock=seconds)
            cut = cuts_of(service) - before
            early = answered(connection)
            if not cut:
                try:
                    connection.sendall(body[sent:])
                except OSError:
                    pass
            answer = read_to_close(connection)
            connection.close()
            outcomes.append((what, expected, seconds, read, cut, early, answer))
    finally:
        service.stop()
    for what, expected, seconds, read, cut, early, answer in outcomes:
        try:
            reply = json.loads(answer.partition(b"\r\n\r\n")[2])
        except ValueError:
            reply = None
        check(f"{what} ({seconds:.2f} s)", [
            not held and "the clock was not held", not read and "the service never read the burst",
            expected and cut and f"cut off during the pause: {dict(cut)}",
            expected and early and "answered during the pause",
            expected and (status_of(answer), fail_code(reply)) != (200, None) and f"answered {answer[:80]!r}",
            not expected and cut != collections.Counter(pace=1) and f"cut off by {dict(cut)}, not by its pace",
            not expected and status_of(answer) != 408 and f"answered {answer[:80]!r}"])


def check_busy_upload_keeps_its_slot(scratch):
    """When every upload slot is taken, the upload that gives its slot up is chosen by how it
    came while the service waited for its client, not by the time the service spent on its own
    work: an upload the service is busy with between two reads of its body (the test switch
    "hold_upload") keeps its slot and is taken; a slow client gives its slot up."""
    data = os.path.join(scratch, "busy-slot")
    service = Service("--data", data, "--test-switches")
    try:
        key = control_key(service)
        token = sign_in(service.url, *STUDENT)
        held_name = PRACTICE_NAME.format("held")
        switched = post_json(service.url, "/control", {"hold_upload": held_name, "key": key})
        # The held upload: all of its 30 MiB sent at once, of which the service has read the
        # first piece when it holds it.
        held = PacedUpload(service, token, held_name, DOCUMENT + bytes(30 * 1024 * 1024), 1 << 40, piece=1 << 20)
        # The other slots: clients sending 1 MiB at 40 KiB/s.
        fillers = itertools.count()

        def slot_filler():
            number = next(fillers)
            return PacedUpload(service, token, PRACTICE_NAME.format(f"slow{number}"),
                               DOCUMENT + bytes(1024 * 1024) + b"%d" % number, 40 * 1024)
        others = [slot_filler() for _ in range(MAX_UPLOADS - 1)]
        # Newcomers, one after another, until a slot filler has given its slot up (one that
        # came late on a loaded machine and found no slot is replaced, so that no slot stays
        # free for the newcomers).
        newcomer = []

        def newcomer_took_a_slot():
            for index, other in enumerate(others):
                if other.ended.is_set() and other.answer and other.answer[0] == 503:
                    others[index] = slot_filler()
            newcomer.append(upload(service.url, token, PRACTICE_NAME.format(f"new{len(newcomer)}"),
                                   DOCUMENT + b"new%d" % len(newcomer)))
            return taken(newcomer[-1]) and any(o.ended.is_set() and o.answer and o.answer[0] == 408 for o in others)
        came = wait_for(lambda: held.ended.is_set() or newcomer_took_a_slot(), 60)
        still_held = not held.ended.is_set()
        released = post_json(service.url, "/control", {"release_uploads": True, "key": key})
        answer = held.result()
        results = [other.result() for other in others if other.ended.is_set()]
        for other in others:
            other.stop()
    finally:
        service.stop()
    recorded = [r["filename"] for r in read_records(data).values()]
    check("when every upload slot is taken, an upload the service is busy with keeps its slot and is taken; a slow "
          "client gives its slot up", [
              (switched, released) != (200, 200) and f"the switches answered {switched} and {released}",
              not came and f"no newcomer was taken: {newcomer[-3:]}",
              not still_held and "the held upload ended before a newcomer came",
              not taken(answer) and f"the held upload answered {answer}",
              held_name not in recorded and "the held upload was not recorded",
              not any(r is not None and r[0] == 408 for r in results) and "no slow client gave its slot up"])


def check_trickled_heads(scratch):
    """Connections whose heads trickle a byte at a time: each is answered 408 once the head
    deadline has passed, whatever its trickle (also one whose request line never ends), or 503
    when it made room for a newcomer, and normal requests beside 300 of them are served (those
    waiting longest for their heads make room)."""
    service = Service("--data", os.path.join(scratch, "trickled"))
    try:
        token = sign_in(service.url, *STUDENT)
        trickling = []
        for index in range(300):
            connection = connect(service)
            # One in ten trickles its request line.
            connection.sendall(b"POST /api/v3/index.php HTTP/1.1\r\nX-Trickle: " if index % 10
                               else b"POST /api/v3/index.php?")
            trickling.append(connection)
        trickle = Trickle(trickling, b"x", 0.3)
        statuses = [normal_request(service, token) for _ in range(12)]
        # Each trickling connection is answered, however long it would go on (60 s at most).
        answered_all = wait_for(lambda: all(answered(c) for c in trickling), 60)
        trickle.done.set()
        trickle.thread.join()
        cut = [status_of(read_to_close(c)) for c in trickling]
        lines_cut = [status in (408, 503) for status in cut[::10]]
        trickle.stop()
        told = cut.count(408) + cut.count(503)
        check("300 connections whose heads trickle leave 12 normal requests served, and each is answered 408 (or "
              "503 when it made room)", [
                  statuses.count(200) != 12 and f"statuses {sorted(statuses)}",
                  not answered_all and "a trickling connection was still open after 60 s",
                  set(cut) - {408, 503, 0} and f"answers {sorted(set(cut))}",
                  told < 256 and f"{told} answered 408 or 503",
                  lines_cut.count(True) < 20 and f"of those trickling their request line {lines_cut.count(True)} answered"])
    finally:
        service.stop()


def main():
    if sys.argv[1:] in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    cases = chosen_cases("check_service_load.py", [
        check_parallel_downloads, check_addresses_per_account, check_publish_during_stop, check_slow_clients,
        check_slow_student, check_slow_readers, check_paused_upload, check_busy_upload_keeps_its_slot,
        check_trickled_heads], sys.argv[1:])
    return 2 if cases is None else run_checks("classroom-load-", cases, failures)


if __name__ == "__main__":
    sys.exit(main())
