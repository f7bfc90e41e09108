#!/usr/bin/env python3
"""The local classroom service crowded by connections of no account, and the program's client
(cloud-call) waiting for a busy service: beside 300 connections that each send only an
upload's request head and are opened again whenever the service closes them, a signed-in
student signs in and uploads every time; an upload without a valid token is answered 401 at
once, also while every upload slot is taken, and the uploads that wait for a slot are bounded
(one more is answered 503 at once); with every upload slot held for 50 s on the service's
clock, the client's upload is answered 503 before the client would give it up, the client
sends it again after the answer's "Retry-After", reports success, and the service records it
once. The service's clock is held and moved by the checks, so that no deadline passes but
those they move it past.
Usage: check_service_crowd.py CLOUD-CALL [CASE...] (the cases named, by the names of their
functions; by default all). Exit 0 when every case holds, 1 when one fails, 2 on bad
arguments."""

import collections
import os
import re
import selectors
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from check_classroom import (chosen_cases, fail_code, multipart, read_to_close, report_case, run_checks,  # noqa: E402
                             sign_in, status_of, upload, wait_for)
from check_service_limits import DOCUMENT, Service  # noqa: E402
from http_handling import MAX_QUEUED, MAX_UPLOADS  # noqa: E402
from store import read_records  # noqa: E402

STUDENT = ("student@classroom.test", "student-pass")
PRACTICE_NAME = "course-harmony-1_set-cadences_doc-practice_{}.vlt"
# The client's own limits, as it is built: it gives an exchange up after this long without
# progress.
CLIENT_HEADER = os.path.join(HERE, "..", "..", "cloud", "CloudProtocol.h")
failures = []
cloud_call = []


def check(name, problems):
    return report_case(failures, name, problems)


def client_limit_seconds():
    """The seconds without progress after which the program's client gives an exchange up."""
    with open(CLIENT_HEADER) as header:
        return int(re.search(r"requestTimeoutMs = (\d+);", header.read()).group(1)) / 1000


def upload_head(service, length, content_type="multipart/form-data; boundary=b0undary"):
    return (f"POST /api/v3/index.php HTTP/1.1\r\nHost: {service.host}\r\nContent-Type: {content_type}\r\n"
            f"Content-Length: {length}\r\n\r\n").encode()


class Crowd:
    """count connections that each send an upload's request head (Content-Length 200,000) and
    nothing more, each opened again as soon as the service answers or closes it, in a thread
    of their own until stopped: how many were opened and what they were answered."""

    def __init__(self, service, count):
        self.service, self.head = service, upload_head(service, 200_000)
        self.opened, self.answers = 0, collections.Counter()
        self.lock = threading.Lock()
        self.stopped = threading.Event()
        self.selector = selectors.DefaultSelector()
        for _ in range(count):
            self.open_one()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def open_one(self):
        try:
            connection = socket.create_connection(("127.0.0.1", self.service.port), timeout=30)
            connection.sendall(self.head)
        except OSError:
            return
        self.selector.register(connection, selectors.EVENT_READ)
        with self.lock:
            self.opened += 1

    def run(self):
        while not self.stopped.is_set():
            for key, _ in self.selector.select(0.2):
                connection = key.fileobj
                try:
                    answer = connection.recv(4096)
                except OSError:
                    answer = b""
                self.selector.unregister(connection)
                connection.close()
                with self.lock:
                    self.answers[status_of(answer)] += 1
                if not self.stopped.is_set():
                    self.open_one()

    def counts(self):
        with self.lock:
            return self.opened, sum(self.answers.values())

    def answered(self, status):
        with self.lock:
            return self.answers[status]

    def stop(self):
        self.stopped.set()
        self.thread.join()
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()
        self.selector.close()


def call(service, *arguments, stdin=None):
    """cloud-call against the service: (exit code, the lines it printed)."""
    done = subprocess.run([cloud_call[0], *arguments], input=stdin, capture_output=True, text=True, timeout=600,
                          env=dict(os.environ, VELTRANA_CLOUD_URL=service.url))
    return done.returncode, done.stdout.splitlines()


def client_sign_in(service):
    """The student signed in through the client: (exit code, status line, token)."""
    code, lines = call(service, "authenticate", f"email={STUDENT[0]}", "password=-", stdin=STUDENT[1])
    token = next((line.split(": ", 1)[1] for line in lines if line.startswith("access_token: ")), "")
    return code, lines[0] if lines else "", token


def client_upload(service, scratch, token, name, content):
    """The document uploaded through the client: (exit code, status line)."""
    path = os.path.join(scratch, name)
    with open(path, "wb") as file:
        file.write(content)
    code, lines = call(service, "--token", token, "--upload", path)
    return code, lines[0] if lines else ""


def recorded(data, name):
    return sum(1 for record in read_records(data).values() if record["filename"] == name)


OK = "200 Network operation successful."


def hold_every_upload_slot(service):
    """Holds the service's clock and every upload slot with an upload of the student's (the
    switch "hold_uploads"): (the student's token, whether the switches were taken, the
    uploads' threads, whether every slot came to be held)."""
    token = sign_in(service.url, *STUDENT)
    switched = service.control(hold_clock=True, hold_uploads=True)["ok"]
    holders = [threading.Thread(target=upload, args=(service.url, token, PRACTICE_NAME.format(f"held{i}"),
                                                     DOCUMENT + b"%d" % i), daemon=True)
               for i in range(MAX_UPLOADS)]
    for holder in holders:
        holder.start()
    return token, switched, holders, wait_for(lambda: service.control()["held"] == MAX_UPLOADS, 120)


def crowd_rounds(scratch, name, hold_clock):
    """Eight rounds of the student's sign-in and upload through the client beside 300
    connections that each send only an upload's request head, each opened again as soon as the
    service answers or closes it; the service's clock held or not."""
    data = os.path.join(scratch, name)
    service = Service("--data", data, "--test-switches")
    crowd = None
    rounds = []
    try:
        held = service.control(hold_clock=True)["ok"] if hold_clock else True
        crowd = Crowd(service, 300)
        # The crowd fills every connection: once one of it is answered 503 (closed to make room
        # or refused), the service is full.
        full = wait_for(lambda: crowd.answered(503) > 0, 120)
        before = crowd.counts()
        for index in range(8):
            began = time.monotonic()
            code, status, token = client_sign_in(service)
            document = PRACTICE_NAME.format(f"{name}{index}")
            sent = client_upload(service, scratch, token, document, DOCUMENT + b"%d" % index) if token else (None, "")
            rounds.append(((code, status), sent, time.monotonic() - began))
        after = crowd.counts()
    finally:
        if crowd is not None:
            crowd.stop()
        service.stop()
    slowest = max((r[2] for r in rounds), default=0.0)
    print(f"      8 sign-ins and uploads beside the crowd: the slowest round {slowest:.1f} s; the crowd opened "
          f"{after[0] - before[0]} connections meanwhile, answered {dict(crowd.answers)} in all")
    failed = [r for r in rounds if r[0] != (0, OK) or r[1] != (0, OK)]
    return [not held and "the clock was not held", not full and "the crowd never filled the service",
            failed and f"{len(failed)} of 8 rounds failed, such as {failed[0][:2]}",
            after[0] - before[0] < 8 and f"the crowd opened only {after[0] - before[0]} connections meanwhile",
            len(read_records(data)) != 8 and f"{len(read_records(data))} uploads recorded"]


def check_crowd_of_upload_heads(scratch):
    """300 connections that each send only an upload's request head, opened again whenever the
    service closes one: a signed-in student signs in and uploads through the client every
    time. The service's clock is held: none of the crowd is cut off by a deadline, only to make
    room. Then the same on the system's clock, where the crowd is also cut off by its pace."""
    check("beside 300 connections sending only an upload's head, opened again when closed, a signed-in student "
          "signs in and uploads through the client every time (the service's clock held)",
          crowd_rounds(scratch, "held", True))
    check("the same on the system's clock", crowd_rounds(scratch, "running", False))


def check_refused_before_waiting(scratch):
    """While every upload slot is taken (held by the service's switch), an upload whose token
    is no one's is answered 401 at once, and of the uploads of a signed-in student that wait
    for a slot, MAX_QUEUED wait and one more is answered 503 with "Retry-After" at once; all
    while the service's clock stands still, so that no wait of the service ends meanwhile.
    The tokens then end (the switch "expire_tokens") before the slots come free: the waiting
    uploads are answered 401 and none is recorded."""
    data = os.path.join(scratch, "refused")
    service = Service("--data", data, "--test-switches")
    waiting = []
    try:
        token, switched, holders, holding = hold_every_upload_slot(service)

        def whole_upload(token_text, name):
            content_type, body = multipart([("access_token", None, token_text.encode()),
                                            ("file_object", name, DOCUMENT)])
            return upload_head(service, len(body), content_type) + body
        forged = socket.create_connection(("127.0.0.1", service.port), timeout=60)
        forged.sendall(whole_upload("not-a-token", PRACTICE_NAME.format("forged")))
        forged_answer = read_to_close(forged)
        forged.close()
        for index in range(MAX_QUEUED):
            connection = socket.create_connection(("127.0.0.1", service.port), timeout=60)
            connection.sendall(whole_upload(token, PRACTICE_NAME.format(f"waiting{index}")))
            waiting.append(connection)
        queued = wait_for(lambda: service.control()["waiting"]["queued"]["uploads"] == MAX_QUEUED, 120)
        busy_before = service.control()["cuts"].get("busy", 0)
        extra = socket.create_connection(("127.0.0.1", service.port), timeout=60)
        extra.sendall(whole_upload(token, PRACTICE_NAME.format("one-more")))
        extra_answer = read_to_close(extra)
        extra.close()
        busy = service.control()["cuts"].get("busy", 0) - busy_before
        still_queued = service.control()["waiting"]["queued"]["uploads"]
        released = service.control(expire_tokens=True)["ok"] and service.control(hold_uploads=False)["ok"]
        answers = [status_of(read_to_close(connection)) for connection in waiting]
        for holder in holders:
            holder.join(120)
    finally:
        for connection in waiting:
            connection.close()
        service.stop()
    check("while every upload slot is taken, an upload whose token is no one's is answered 401 at once", [
        not switched and "the switches were not taken", not holding and "the upload slots were never all held",
        status_of(forged_answer) != 401 and f"answered {forged_answer[:60]!r}",
        recorded(data, PRACTICE_NAME.format("forged")) and "it was recorded"])
    check(f"{MAX_QUEUED} uploads wait for a slot; one more is answered 503 with Retry-After at once; those "
          "whose token ended while they waited are refused once the slots come free", [
              not queued and f"the uploads waiting never reached {MAX_QUEUED}",
              status_of(extra_answer) != 503 and f"the one more answered {extra_answer[:60]!r}",
              b"\r\nRetry-After: " not in extra_answer.partition(b"\r\n\r\n")[0] and "no Retry-After",
              busy != 1 and f"{busy} answered 503 for want of a slot",
              still_queued != MAX_QUEUED and f"{still_queued} still waiting after it",
              not released and "the tokens did not end or the held uploads were not let go",
              answers.count(401) != MAX_QUEUED and f"the waiting ones answered {collections.Counter(answers)}",
              recorded(data, PRACTICE_NAME.format("one-more")) and "the one more was recorded",
              len(read_records(data)) != MAX_UPLOADS and f"{len(read_records(data))} uploads recorded"])


def check_client_waits_out_held_slots(scratch):
    """Every upload slot is held for 50 s on the service's clock, which the check moves on a
    second at a time while the client's upload waits for a slot: the service answers it 503
    before the client would give it up (the client's limit without progress, read from its
    header), the client sends it again after "Retry-After", and once the slots come free it
    reports success; the service records the upload once."""
    data = os.path.join(scratch, "held-slots")
    service = Service("--data", data, "--test-switches")
    limit = client_limit_seconds()
    client = None
    try:
        token, switched, holders, holding = hold_every_upload_slot(service)
        name = PRACTICE_NAME.format("patient")
        path = os.path.join(scratch, name)
        with open(path, "wb") as file:
            file.write(DOCUMENT + b"patient")
        client = subprocess.Popen([cloud_call[0], "--token", token, "--upload", path], stdout=subprocess.PIPE,
                                  text=True, env=dict(os.environ, VELTRANA_CLOUD_URL=service.url))
        # (the seconds each wait of the client's upload lasted on the service's clock before
        # it was answered 503), the seconds moved in all.
        waits, waited, moved, lost = [], 0, 0, False
        while moved < 50:
            # Moved on only while the client's upload waits for a slot.
            waiting = wait_for(lambda: client.poll() is not None
                               or service.control()["waiting"]["queued"]["uploads"] == 1, 120)
            if not waiting or client.poll() is not None:
                lost = True
                break
            busy = service.control()["cuts"].get("busy", 0)
            after = service.control(advance_clock=1)
            moved, waited = moved + 1, waited + 1
            if after["cuts"].get("busy", 0) > busy:
                waits.append(waited)
                waited = 0
        released = service.control(hold_uploads=False)["ok"]
        output, _ = client.communicate(timeout=600)
        for holder in holders:
            holder.join(120)
    finally:
        if client is not None and client.poll() is None:
            client.kill()
            client.wait()
        service.stop()
    print(f"      the client's upload waited {waits} s on the service's clock before each 503, then "
          f"{waited} s until the slots came free (the client's limit {limit:.0f} s)")
    check("with every upload slot held for 50 s, the client's upload is answered 503 before the client's limit, "
          "sent again, reported as a success and recorded once", [
              not switched and "the switches were not taken", not holding and "the upload slots were never all held",
              lost and f"the client ended after {moved} s, while the slots were held: {output if client else ''!r}",
              not waits and "never answered 503 while it waited",
              any(w >= limit for w in waits + [waited]) and f"a wait reached the client's limit: {waits}, {waited}",
              not released and "the held uploads were not let go",
              client.returncode != 0 and f"the client said {output.strip()!r}",
              output.splitlines()[:1] != [OK] and f"the client said {output.strip()!r}",
              recorded(data, name) != 1 and f"recorded {recorded(data, name)} times",
              len(read_records(data)) != MAX_UPLOADS + 1 and f"{len(read_records(data))} uploads recorded"])


def main():
    if sys.argv[1:] in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    if len(sys.argv) < 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: check_service_crowd.py CLOUD-CALL [CASE...]", file=sys.stderr)
        return 2
    cloud_call.append(os.path.abspath(sys.argv[1]))
    cases = chosen_cases("check_service_crowd.py", [check_crowd_of_upload_heads, check_refused_before_waiting,
                                                    check_client_waits_out_held_slots], sys.argv[2:])
    return 2 if cases is None else run_checks("classroom-crowd-", cases, failures)


if __name__ == "__main__":
    sys.exit(main())
