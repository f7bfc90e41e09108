#!/usr/bin/env python3
"""The guest of the local classroom service, serving the sample course as the guest's
demonstration course: the guest signs in as a student and is listed as a student of the
demonstration course; an upload of the guest is refused with 1404 as soon as its token is
read, while the document itself has not been sent (the service reads nothing of it), and a
whole upload of the guest is refused the same way; nothing of the guest's is stored, while
the student's upload of the same assignment is taken.
Usage: check_guest_upload.py COURSE-FOLDER (the folder that make-sample-course wrote).
Exit 0 when every case holds, 1 when one fails, 2 on bad arguments."""

import json
import os
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from check_classroom import (api, fail_code, raw_exchange, report_all, report_case, response_of,  # noqa: E402
                             sign_in, start_service, status_of, stop_service, upload, uploads_in)

DOCUMENT = open(os.path.join(HERE, "documents", "assignment.vlt"), "rb").read()
QUIZ = "course-sample_set-sample_doc-quiz_{}.vlt"
failures = []


def check(name, problems):
    return report_case(failures, name, problems)


def held_upload(url, token, filename, size):
    """Sends an upload's head, its token part and the head of its file part, announcing a
    document of size bytes, and sends none of the document; (status, reply object or None)
    of what the service answers meanwhile (status 0 when it answers nothing in 30 s)."""
    boundary = "b0undary"
    token_part = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"access_token\"\r\n\r\n{token}\r\n").encode()
    file_head = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"file_object\"; filename=\"{filename}\"\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n").encode()
    closing = f"\r\n--{boundary}--\r\n".encode()
    length = len(token_part) + len(file_head) + size + len(closing)
    netloc = urllib.parse.urlsplit(url).netloc
    head = (f"POST /api/v3/index.php HTTP/1.1\r\nHost: {netloc}\r\nContent-Length: {length}\r\n"
            f"Content-Type: multipart/form-data; boundary={boundary}\r\n\r\n").encode()
    # The service closes the connection after its answer; the document is never sent.
    answer = raw_exchange(url, head + token_part + file_head, timeout=30, shut_write=False)
    body = answer.partition(b"\r\n\r\n")[2]
    try:
        return status_of(answer), json.loads(body)
    except ValueError:
        return status_of(answer), None


def main():
    arguments = sys.argv[1:]
    if arguments in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    if len(arguments) != 1:
        sys.stderr.write("usage: check_guest_upload.py COURSE-FOLDER\n")
        return 2
    course = arguments[0]
    if not os.path.isfile(os.path.join(course, "quiz.vlt")):
        sys.stderr.write(f"{course}: no sample course there (quiz.vlt is missing)\n")
        return 2

    with tempfile.TemporaryDirectory(prefix="guest-upload-") as scratch:
        data = os.path.join(scratch, "data")
        # A long read deadline: a service that waited for the held document would answer
        # nothing for a minute, not a quick 408.
        service, url, key = start_service("--data", data, "--course", course, "--read-deadline", "60",
                                          "--test-switches")
        if not url:
            check("the service starts", ["no address"])
            return report_all(failures)
        try:
            uploads = os.path.join(data, "uploads")
            status, reply = api(url, "authenticate", {"email": "guest@classroom.test", "password": "guest"})
            user = response_of(reply, "user") or {}
            check("the guest signs in as a student", [
                status != 200 and f"status {status}", user.get("roles") != ["7"] and f"roles {user.get('roles')!r}"])
            guest = reply.get("access_token", "") if isinstance(reply, dict) else ""
            status, reply = api(url, "fetch_courses", None, guest)
            courses = response_of(reply, "courses") or []
            check("the guest is a student of the demonstration course", [
                [(c.get("uuid"), c.get("user_course_role")) for c in courses] != [("course-sample", "student")]
                and f"courses {courses!r}"])

            status, reply = held_upload(url, guest, QUIZ.format("held"), 1 << 20)
            check("the guest's upload is refused with 1404 before its document is sent", [
                status != 200 and f"status {status}", fail_code(reply) != "1404" and f"reply {reply!r}"])
            status, reply = upload(url, guest, QUIZ.format("whole"), DOCUMENT)
            check("the guest's whole upload is refused with 1404", [
                status != 200 and f"status {status}", fail_code(reply) != "1404" and f"reply {reply!r}"])
            check("nothing of the guest's is stored", [uploads_in(uploads) and f"stored {uploads_in(uploads)!r}"])

            student = sign_in(url, "student@classroom.test", "student-pass")
            status, reply = upload(url, student, QUIZ.format("s1"), DOCUMENT)
            check("the student's upload of the same assignment is taken", [
                status != 200 and f"status {status}",
                response_of(reply, "uploaded") != QUIZ.format("s1") and f"reply {reply!r}",
                len(uploads_in(uploads)) != 1 and f"stored {uploads_in(uploads)!r}"])
        finally:
            stop_service(service, url, key)
    return report_all(failures)


if __name__ == "__main__":
    sys.exit(main())
