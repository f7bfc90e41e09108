#!/usr/bin/env python3
"""The local classroom service as a class meets it: sign-ins outlive the service's process
(killed or stopped, then started again on the same data folder, its tokens still work, and
the database holds no token that works), and so do the teacher's page's sessions; a sign-out and
the tokens dropped while another program holds the database's write lock stay so after a kill or
a stop and a start; and a whole class submitting at the same moment (60
students, 24 KiB each) is served one after another: every upload recorded, none answered
503, each waiting for a slot while the service's "hold_uploads" switch keeps every upload slot
taken. Usage: check_whole_class.py [GRADE-FIELDS] (the grade of each upload is then read, as
scripts/run.sh has it). Exit 0 when every case holds, 1 when one fails, 2 on bad arguments."""

import html
import json
import os
import re
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from check_classroom import PRACTICE, api, fail_code, post_json, report_case, response_of, run_checks, sign_in, \
    upload, wait_for  # noqa: E402
from check_service_limits import CLASS_LAUNCHER, DOCUMENT, Service, Teacher  # noqa: E402
from check_store import hold_database, let_go  # noqa: E402
from classroom_service import token_digest  # noqa: E402
from http_handling import MAX_UPLOADS  # noqa: E402
from store import read_records  # noqa: E402

STUDENT = ("student@classroom.test", "student-pass")
PRACTICE_NAME = "course-harmony-1_set-cadences_doc-practice_{}.vlt"
CLASS = 60
DOCUMENT_SIZE = 24 * 1024
failures = []
grade_tool = []


def check(name, problems):
    return report_case(failures, name, problems)


def control_key(service):
    return next((line.split("=", 1)[1] for line in service.lines if line.startswith("CLASSROOM_CONTROL_KEY=")), "")


def control(service, switches):
    """Sets the service's switches; the "held" of its answer, or None when refused."""
    import urllib.request
    request = urllib.request.Request(service.url + "/control", method="POST",
                                     data=json.dumps(dict(switches, key=control_key(service))).encode(),
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=30) as reply:
            return json.loads(reply.read()).get("held")
    except OSError:
        return None


def database_bytes(data):
    content = b""
    for suffix in ("", "-wal"):
        try:
            with open(os.path.join(data, "classroom.sqlite3" + suffix), "rb") as f:
                content += f.read()
        except OSError:
            pass
    return content


def check_sign_ins_outlive_the_service(scratch):
    data = os.path.join(scratch, "sign-ins")
    service = Service("--data", data, "--test-switches", *grade_tool)
    try:
        first = sign_in(service.url, *STUDENT)
        status, reply = api(service.url, "fetch_courses", None, first)
        latest = (reply or {}).get("access_token", "")
        stored = database_bytes(data)
        check("the database keeps what identifies a token, never the token itself", [
            (status != 200 or not latest) and f"fetch_courses answered {status} {reply}",
            any(t.encode() in stored for t in (first, latest)) and "a token that works lies in the database",
            token_digest(latest).encode() not in stored and "the sign-in is not kept in the database"])

        # A kill: the sign-in outlives it. Both tokens of the sign-in still work; the reply's
        # token continues the sign-in.
        service.process.kill()
        service.process.wait(30)
        service.stop()
        service = Service("--data", data, "--test-switches", *grade_tool)
        answers = [api(service.url, "fetch_courses", None, token) for token in (latest, first)]
        courses = [response_of(reply, "courses") for _, reply in answers]
        following = (answers[0][1] or {}).get("access_token", "")
        check("a sign-in outlives a kill of the service: its tokens work after the next start", [
            any(status != 200 for status, _ in answers) and f"answered {[status for status, _ in answers]}",
            any(not c for c in courses) and "no courses listed",
            not following and "no next token"])
        status, reply = upload(service.url, following, PRACTICE_NAME.format("after-restart"),
                               DOCUMENT + b"after a restart")
        check("an upload with a token handed out before the restart is taken",
              [(status != 200 or fail_code(reply)) and f"answered {status} {reply}"])

        # A clean stop keeps it as well; tokens made invalid stay so after the next start.
        service.stop()
        service = Service("--data", data, "--test-switches", *grade_tool)
        status, reply = api(service.url, "fetch_courses", None, following)
        latest = (reply or {}).get("access_token", "")
        check("a sign-in outlives a stop of the service", [status != 200 and f"answered {status} {reply}"])
        control(service, {"expire_tokens": True})
        service.stop()
        service = Service("--data", data, "--test-switches", *grade_tool)
        status, _ = api(service.url, "fetch_courses", None, latest)
        refused, _ = upload(service.url, latest, PRACTICE_NAME.format("expired"), DOCUMENT + b"expired")
        check("tokens made invalid stay invalid after the next start",
              [status != 401 and f"a request answered {status}", refused != 401 and f"an upload answered {refused}"])
    finally:
        service.stop()


def form_tokens(page):
    """The forms' tokens of the teacher's page: (the publish form's, the others')."""
    tokens = re.findall(r'name="form_token" value="([^"]*)"', page)
    return (tokens[0], tokens[-1]) if tokens else ("", "")


def check_teacher_sessions_outlive_the_service(scratch):
    """A teacher signed in on the page stays signed in across a kill and a stop of the service:
    the page, its downloads and forms work with the cookie from before; a publish form loaded
    before the restart publishes nothing and says why; the database keeps no session id; a
    session signed out stays out."""
    from check_store import publish_fields
    data = os.path.join(scratch, "teacher-sessions")
    service = Service("--data", data, *grade_tool)
    try:
        teacher = Teacher(service)
        student = sign_in(service.url, *STUDENT)
        upload(service.url, student, PRACTICE_NAME.format("for-the-teacher"), DOCUMENT + b"for the teacher")
        before = teacher.page()
        earlier_form, _ = form_tokens(before)
        stored = database_bytes(data)
        check("the database keeps what identifies a teacher's session, never the session or its forms' token", [
            not earlier_form and "the page shows no form",
            teacher.sid.encode() in stored and "a session id that works lies in the database",
            any(t.encode() in stored for t in form_tokens(before)) and "a form's token lies in the database",
            token_digest(teacher.sid).encode() not in stored and "the session is not kept in the database"])

        for how in ("kill", "stop"):
            if how == "kill":
                service.process.kill()
                service.process.wait(30)
            service.stop()
            service = Service("--data", data, *grade_tool)
            teacher.service = service
            status, _, page = teacher.get("/teacher")
            _, form = form_tokens(page)
            download = re.search(r'href="(/teacher/download\?[^"]*)"', page)
            got, _, content = teacher.get(html.unescape(download.group(1))) if download else (0, {}, "")
            check(f"a teacher signed in before a {how} of the service is still signed in: the page, its downloads", [
                status != 200 and f"the page answered {status}",
                "publish-button" not in page and "the page is not the signed-in page",
                form != form_tokens(before)[1] and "the forms' token changed",
                got != 200 and f"the submission's download answered {got}",
                "for the teacher" not in content and "the download is not the submission"])

        # The publish form of the page loaded before the restarts: nothing published, and why.
        status, _, page = teacher.post("/teacher/publish", publish_fields("Loaded before the restart"),
                                       ("before.vlt", DOCUMENT), form_token=earlier_form)
        refused_shown = "started again" in page
        status_fresh, _, _ = teacher.post("/teacher/publish", publish_fields("Loaded after the restart"),
                                          ("after.vlt", DOCUMENT))
        _, reply = api(service.url, "fetch_assignments",
                       {"course_uuid": "course-harmony-1", "set_key": "set-chorales", "user_course_role": "student"},
                       sign_in(service.url, *STUDENT))
        titles = [a.get("title") for a in response_of(reply, "assignments") or []]
        check("a publish form loaded before the restart publishes nothing and says so; one loaded after publishes", [
            status != 409 and f"the earlier form was answered {status}",
            not refused_shown and "the page does not say why",
            "Loaded before the restart" in titles and "the earlier form published",
            status_fresh != 303 and f"the fresh form was answered {status_fresh}",
            "Loaded after the restart" not in titles and f"the fresh form did not publish ({titles})"])

        # Signed out: the cookie stays refused after the next start.
        teacher.post("/teacher/sign-out", {"form_token": form_tokens(teacher.page())[1]})
        service.stop()
        service = Service("--data", data, *grade_tool)
        teacher.service = service
        status, _, page = teacher.get("/teacher")
        check("a teacher's session signed out stays out after the next start",
              ["publish-button" in page and "the page is the signed-in page"])
    finally:
        service.stop()


def signed_out_state(service, teacher, student):
    """(the teacher's page with the teacher's cookie, the answer to the student's token)."""
    _, _, page = teacher.get("/teacher")
    status, reply = api(service.url, "fetch_courses", {}, student)
    return page, (status, fail_code(reply))


def check_sign_out_with_the_database_locked(scratch):
    """While another program holds the database's write lock, a teacher's sign-out and the
    tokens the service drops are kept all the same: after a kill or a stop of the service and
    a start once the lock is let go, the cookie and the tokens stay refused."""
    for how in ("kill", "stop"):
        data = os.path.join(scratch, f"locked-{how}")
        service = Service("--data", data, "--test-switches")
        holder = None
        try:
            teacher = Teacher(service)
            student = sign_in(service.url, *STUDENT)
            holder, held = hold_database(data, write=True)
            status, headers, _ = teacher.post("/teacher/sign-out", {"form_token": form_tokens(teacher.page())[1]})
            dropped = post_json(service.url, "/control", {"expire_tokens": True, "key": control_key(service)})
            if how == "kill":
                service.process.kill()
                service.process.wait(30)
            error = service.stop()
            let_go(holder)
            service = Service("--data", data)
            teacher.service = service
            page, answer = signed_out_state(service, teacher, student)
        finally:
            if holder is not None:
                let_go(holder)
            error = service.stop()
        check(f"a sign-out while another program holds the database's write lock stays after a {how} and a start", [
            not held and "the lock was not held",
            status != 303 and f"the sign-out answered {status}",
            "Max-Age=0" not in headers.get("set-cookie", "") and "the cookie was not ended",
            dropped != 200 and f"the switch answered {dropped}",
            not service.url and f"the start after the lock was let go failed: {error[-300:]!r}",
            "publish-button" in page and "the signed-out cookie opens the signed-in page again",
            answer[0] != 401 and f"a token dropped before the {how} answers {answer}"])


def send_together(url, tokens, tag):
    """Each student's upload of a 24 KiB practice, all released at the same moment; the
    threads and the answers (student -> (status, reply)) as they come."""
    answers = {}
    ready = threading.Barrier(len(tokens))

    def student(i, token):
        content = DOCUMENT + (b"%s pupil %d " % (tag.encode(), i)) * (DOCUMENT_SIZE // 16)
        content = content[:DOCUMENT_SIZE]
        ready.wait()
        answers[i] = upload(url, token, PRACTICE_NAME.format(f"{tag}p{i}"), content)

    threads = [threading.Thread(target=student, args=(i, t), daemon=True) for i, t in enumerate(tokens)]
    for thread in threads:
        thread.start()
    return threads, answers


def refusals(answers):
    return {i: a for i, a in answers.items() if a[0] != 200 or fail_code(a[1])}


def check_whole_class_at_once(scratch):
    data = os.path.join(scratch, "class")
    launcher = CLASS_LAUNCHER.format(here=HERE, students=CLASS, service=os.path.join(HERE, "classroom_service.py"))
    service = Service("--data", data, "--test-switches", *grade_tool, command=[sys.executable, "-S", "-c", launcher])
    try:
        tokens = [sign_in(service.url, f"pupil{i}@classroom.test", "pupil-pass") for i in range(CLASS)]
        check(f"{CLASS} students sign in", [not all(tokens) and f"{tokens.count('')} could not"])

        # The end of a timed assignment, three times: all at once.
        for round_number in range(3):
            began = time.monotonic()
            threads, answers = send_together(service.url, tokens, f"r{round_number}")
            for thread in threads:
                thread.join(180)
            took = time.monotonic() - began
            refused = refusals(answers)
            check(f"{CLASS} students submit at the same moment (round {round_number + 1}): every upload taken, none "
                  f"answered 503 ({took:.1f} s)", [
                      len(answers) != CLASS and f"{CLASS - len(answers)} never answered",
                      refused and f"{len(refused)} refused, such as {list(refused.values())[:3]}"])

        # Every upload slot held by the service's switch: the others wait for a slot, unanswered,
        # and are taken once the slots come free. The service's clock is held, so that their
        # wait for a slot lasts as long as the check holds the slots, however slow the machine.
        control(service, {"hold_uploads": True, "hold_clock": True})
        threads, answers = send_together(service.url, tokens, "held")
        holding = wait_for(lambda: (control(service, {}) or 0) >= MAX_UPLOADS, 120)
        early = dict(answers)
        control(service, {"hold_uploads": False})
        for thread in threads:
            thread.join(180)
        refused = refusals(answers)
        check(f"while every upload slot is taken, the other {CLASS - MAX_UPLOADS} uploads wait for one and are "
              "taken", [
                  not holding and f"the slots were not all held (held {control(service, {})})",
                  early and f"{len(early)} answered while the slots were held, such as {list(early.values())[:3]}",
                  len(answers) != CLASS and f"{CLASS - len(answers)} never answered",
                  refused and f"{len(refused)} refused, such as {list(refused.values())[:3]}"])
    finally:
        service.stop()
    records = read_records(data)
    users = {r["user"] for r in records.values()}
    check(f"every upload of the class is recorded ({CLASS} students x 4)", [
        len(records) != CLASS * 4 and f"{len(records)} records",
        len(users) != CLASS and f"{len(users)} students"])


def main():
    if sys.argv[1:] in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and not os.access(sys.argv[1], os.X_OK)):
        print("usage: check_whole_class.py [GRADE-FIELDS]", file=sys.stderr)
        return 2
    if len(sys.argv) == 2:
        grade_tool.extend(["--grade-tool", os.path.abspath(sys.argv[1])])
    return run_checks("classroom-whole-class-", [check_sign_ins_outlive_the_service,
                                                  check_teacher_sessions_outlive_the_service,
                                                  check_sign_out_with_the_database_locked, check_whole_class_at_once],
                      failures)


if __name__ == "__main__":
    sys.exit(main())
