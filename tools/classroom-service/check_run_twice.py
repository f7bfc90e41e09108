#!/usr/bin/env python3
"""Two programs started the way scripts/run.sh starts the application, on one home folder:
the second uses the classroom service the first started (and says so), a submission through
each is recorded, the service stays while one of them runs and stops after the last, and
nothing is left in its data folder that no record names; an empty records.json left by an earlier
start and a damaged database are set aside and named, and the first window still opens; then
scripts/classroom.sh on that data folder serves the same course and submissions, so does a start
on it as an earlier version left it, and --course on a data folder of the test course is refused;
and when the first window's service is killed, the service a second window starts serves both
windows: it stays when the second ends and stops after the first. The windows are stand-ins that
submit through cloud-sync (the application's cloud client); everything else is what run.sh
runs after its build (run_with_classroom_service of scripts/lib/classroom-service.bash).
Usage: check_run_twice.py BUILD-FOLDER CLOUD-SYNC. Exit 0 when every case holds, 1 when one
fails, 2 on bad arguments."""

import fcntl
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from check_classroom import api, report_all, report_case, response_of, sign_in, wait_for  # noqa: E402
from check_service_limits import Service  # noqa: E402
from classroom_service import process_alive  # noqa: E402
from store import DATABASE, read_records  # noqa: E402

# A window: up once the service is there; on "go" it sends its own attempt at the sample
# course's quiz from its upload queue, then waits for "end".
STAND_IN = r"""
name="$1"; scratch="$2"; sync="$3"; course="$4"
echo "window $name up with $VELTRANA_CLOUD_URL"
until [ -e "$scratch/go-$name" ]; do sleep 0.05; done
# Both windows keep the user's files where the application does, in the one home folder.
client="$HOME/.config/Veltrana3"
queue="$client/9d4e7a10-student/q"
mkdir -p "$queue"
cp "$course/quiz.vlt" "$queue/course-sample_set-sample_doc-quiz_window$name.vlt"
echo student-pass | "$sync" --data "$client" --email student@classroom.test --upload > "$scratch/sync-$name.out" 2>&1
echo "upload exit $?" >> "$scratch/sync-$name.out"
# A file the service took leaves the queue for "ar".
[ -e "$client/9d4e7a10-student/ar/course-sample_set-sample_doc-quiz_window$name.vlt" ] \
  && echo "sent file archived" >> "$scratch/sync-$name.out"
touch "$scratch/done-$name"
until [ -e "$scratch/end-$name" ]; do sleep 0.05; done
"""

# A window that only stays open: up once the service is there, until "end".
WAITING_WINDOW = r"""
echo "window $1 up with $VELTRANA_CLOUD_URL"
until [ -e "$2/end-$1" ]; do sleep 0.05; done
"""

failures = []


def check(name, problems):
    return report_case(failures, name, problems)


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def run_window(scratch, environment, build, name, command):
    """A window as scripts/run.sh runs it after its build; (the process, its output's path),
    once it is up or has ended."""
    output = os.path.join(scratch, f"window-{name}.out")
    with open(output, "w") as out:
        window = subprocess.Popen(
            ["bash", "-c", 'source "$1/scripts/lib/classroom-service.bash"; shift; run_with_classroom_service "$@"',
             "run", ROOT, build, *command], stdout=out, stderr=subprocess.STDOUT, env=environment)
    wait_for(lambda: f"window {name} up" in read(output) or window.poll() is not None, 60)
    return window, output


def service_of(data):
    try:
        with open(os.path.join(data, "service.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def check_window_of_a_service_that_died(build, scratch):
    """The first window's service is killed while the window runs; a second window starts a
    service of its own at the same address, which serves the first window too: it stays when
    the second window ends, and stops after the first."""
    os.makedirs(scratch)
    home = os.path.join(scratch, "home")
    environment = {k: v for k, v in os.environ.items() if not k.startswith(("VELTRANA_CLOUD_URL", "VELTRANA_CLASSROOM",
                                                                              "XDG_CONFIG_HOME"))}
    environment["HOME"] = home
    data = os.path.join(home, ".config", "Veltrana3", "classroom")
    stand_in = os.path.join(scratch, "waiting-window.sh")
    with open(stand_in, "w") as f:
        f.write(WAITING_WINDOW)
    windows = {}
    try:
        windows["A"], first = run_window(scratch, environment, build, "A", ["bash", stand_in, "A", scratch])
        killed = service_of(data).get("pid", 0)
        url = service_of(data).get("url", "")
        if killed:
            os.kill(killed, 9)
        gone = wait_for(lambda: not os.path.exists(f"/proc/{killed}"), 60)
        windows["B"], second = run_window(scratch, environment, build, "B", ["bash", stand_in, "B", scratch])
        started = service_of(data)
        check("a second window after the first window's service died starts a service at the same address that "
              "counts the first window", [
                  not killed and f"the first window's service did not start: {read(first)[-300:]!r}",
                  not gone and "the first service was not reaped",
                  f"window B up with {url}\n" not in read(second) and f"output {read(second)[-300:]!r}",
                  "serves them too" not in read(second) and "it does not say that it serves the first window too",
                  started.get("pid") in (None, killed) and f"service.json {started}"])
        # The second window ends: once the service has forgotten it (its file of programs/ is
        # gone), the service is still named and runs, and the first window's requests are served.
        open(os.path.join(scratch, "end-B"), "w").close()
        windows["B"].wait(timeout=60)
        forgotten = wait_for(lambda: not os.path.exists(os.path.join(data, "programs", str(windows["B"].pid))), 60)
        with open(os.path.join(data, ".programs.lock"), "rb") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            after = service_of(data)
            fcntl.flock(lock, fcntl.LOCK_UN)
        check("the service stays while the first window runs, after the second window ended", [
            not forgotten and "the second window is not forgotten",
            after.get("pid") != started.get("pid") and f"service.json {after}",
            not process_alive(started.get("pid") or 0) and "the service ended",
            not answers(url) and "the first window's address answers nothing"])
        open(os.path.join(scratch, "end-A"), "w").close()
        windows["A"].wait(timeout=60)
        stopped = wait_for(lambda: not os.path.exists(f"/proc/{started.get('pid')}"), 60)
        check("the service stops after the first window ends", [not stopped and "it still runs"])
    finally:
        for name, window in windows.items():
            open(os.path.join(scratch, f"end-{name}"), "w").close()
            try:
                window.wait(timeout=30)
            except subprocess.TimeoutExpired:
                window.kill()


def answers(url):
    """Whether a sign-in at the address is answered."""
    try:
        return bool(sign_in(url, "student@classroom.test", "student-pass"))
    except OSError:
        return False


def course_titles(url, mail, password):
    token = sign_in(url, mail, password)
    _, reply = api(url, "fetch_courses", {}, token)
    return [c.get("title") for c in response_of(reply, "courses") or []], token


def check_every_start_serves_the_course(data, scratch, submitted, course):
    """scripts/classroom.sh on the data folder scripts/run.sh used serves the same course and
    submissions; so does a start on it as an earlier version left it (no course of its own
    named); --course on a data folder of the test course is refused, not switched."""
    service = Service("--data", data, "--port", "0", command=["bash", os.path.join(ROOT, "scripts", "classroom.sh")])
    titles, records = [], []
    try:
        if service.url:
            titles, token = course_titles(service.url, "teacher@classroom.test", "teacher-pass")
            _, reply = api(service.url, "fetch_records", {"course_uuid": "course-sample", "set_key": "set-sample",
                                                          "doc_key": "doc-quiz", "user_course_role": "teacher"}, token)
            records = response_of(reply, "records") or []
    finally:
        error = service.stop()
    check("scripts/classroom.sh on the data folder of scripts/run.sh serves the same course and submissions", [
        not service.url and f"it did not start: {error[-300:]!r}",
        titles != ["Sample course"] and f"courses {titles}",
        len(records) != submitted and f"{len(records)} submissions listed, {submitted} sent"])

    # As an earlier version left it: the course is taken from its records (as scripts/run.sh
    # starts it), and kept for a start without --course.
    db = sqlite3.connect(os.path.join(data, DATABASE))
    db.execute("DELETE FROM state WHERE name = 'course'")
    db.commit()
    db.close()
    seen = []
    for arguments in (["--course", course], []):
        service = Service("--data", data, *arguments)
        titles = course_titles(service.url, "student@classroom.test", "student-pass")[0] if service.url else []
        seen.append((titles, service.stop()))
    check("a data folder of the sample course that names no course of its own (an earlier version's) serves the "
          "sample course, and a start without --course then too", [
              *[titles != ["Sample course"] and f"courses {titles}: {error[-300:]!r}" for titles, error in seen],
              "names no course of its own" not in seen[0][1] and f"standard error {seen[0][1][-300:]!r}"])

    test_data = os.path.join(scratch, "test-course")
    service = Service("--data", test_data)
    titles = course_titles(service.url, "student@classroom.test", "student-pass")[0] if service.url else []
    service.stop()
    refused = Service("--data", test_data, "--course", course)
    error = refused.stop()
    check("--course on a data folder of the test course is refused and says which course the folder serves", [
        titles != ["Harmony I"] and f"a new data folder serves {titles}",
        refused.url and "it started",
        refused.process.returncode != 2 and f"exit {refused.process.returncode}",
        "serves the test course" not in error and f"standard error {error[-300:]!r}"])



def main():
    if sys.argv[1:] in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    if len(sys.argv) != 3 or not os.path.isdir(sys.argv[1]) or not os.access(sys.argv[2], os.X_OK):
        print("usage: check_run_twice.py BUILD-FOLDER CLOUD-SYNC", file=sys.stderr)
        return 2
    build, sync = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    scratch = tempfile.mkdtemp(prefix="classroom-run-twice-")
    stand_in = os.path.join(scratch, "stand-in.sh")
    with open(stand_in, "w") as f:
        f.write(STAND_IN)
    environment = {k: v for k, v in os.environ.items() if not k.startswith(("VELTRANA_CLOUD_URL", "VELTRANA_CLASSROOM",
                                                                              "XDG_CONFIG_HOME"))}
    environment["HOME"] = os.path.join(scratch, "home")
    data = os.path.join(scratch, "home", ".config", "Veltrana3", "classroom")
    windows, outputs = {}, {}

    def start(name):
        windows[name], outputs[name] = run_window(scratch, environment, build, name, [
            "bash", stand_in, name, scratch, sync, os.path.join(build, "classroom", "sample-course")])

    service_pid = 0
    # The records of an earlier start were damaged (an empty file, a database that is none):
    # set aside and named, and the service and the window start.
    os.makedirs(data)
    open(os.path.join(data, "records.json"), "w").close()
    with open(os.path.join(data, "classroom.sqlite3"), "wb") as f:
        f.write(b"no database here" * 100)
    try:
        start("A")
        first = read(outputs["A"])
        url = next((line.split("=", 1)[1] for line in first.splitlines() if line.startswith("VELTRANA_CLOUD_URL=")), "")
        check("the first window starts the service", [not url and f"output {first!r}"])
        aside = os.path.join(data, "set-aside")
        check("a damaged records.json and database are set aside and named, and the window opens", [
            f"{os.path.join(data, 'records.json')} cannot be read" not in first and f"output {first!r}",
            f"{os.path.join(data, 'classroom.sqlite3')} cannot be read" not in first and "the database is not named",
            "the service starts with a new one" not in first and "it does not say that it starts with a new one",
            not any("classroom.sqlite3" in names for _, _, names in os.walk(aside)) and "the database is not set aside",
            not (os.path.isdir(aside) and any("records.json" in names for _, _, names in os.walk(aside)))
            and "it is not in set-aside",
            "window A up" not in first and "the window did not open"])
        if not url:
            return 1
        with open(os.path.join(data, "service.json")) as f:
            service_pid = json.load(f)["pid"]
        start("B")
        second = read(outputs["B"])
        check("the second window uses the service already running and says so", [
            f"window B up with {url}" not in second and f"output {second!r}",
            "already running for this data folder" not in second and "it does not say so",
            "it stops when the last program using it ends" not in second and "it does not say when it stops"])

        for name in ("A", "B"):
            open(os.path.join(scratch, f"go-{name}"), "w").close()
            done = wait_for(lambda: os.path.exists(os.path.join(scratch, f"done-{name}")), 120)
            log = read(os.path.join(scratch, f"sync-{name}.out"))
            check(f"window {name} submits", [not done and "it did not finish",
                                             "upload exit 0\nsent file archived" not in log and f"cloud-sync: {log!r}"])
            open(os.path.join(scratch, f"end-{name}"), "w").close()
            windows[name].wait(timeout=30)
            if name == "A":
                check("the service stays while the second window runs",
                      [not sign_in(url, "student@classroom.test", "student-pass") and "it does not answer"])
        stopped = wait_for(lambda: not os.path.exists(f"/proc/{service_pid}"), 15)
        check("the service stops after the last window", [not stopped and f"process {service_pid} still runs"])

        records = list(read_records(data).values())
        stored = sorted(os.listdir(os.path.join(data, "uploads")))
        check("both submissions are recorded, nothing is left unrecorded", [
            sorted(r["filename"] for r in records) != ["course-sample_set-sample_doc-quiz_windowA.vlt",
                                                       "course-sample_set-sample_doc-quiz_windowB.vlt"]
            and f"records {[r['filename'] for r in records]}",
            stored != sorted(r["stored"] for r in records) and f"uploads {stored}"])
        check_every_start_serves_the_course(data, scratch, len(records),
                                            os.path.join(build, "classroom", "sample-course"))
        check_window_of_a_service_that_died(build, os.path.join(scratch, "died"))
    finally:
        for name, window in windows.items():
            open(os.path.join(scratch, f"go-{name}"), "w").close()
            open(os.path.join(scratch, f"end-{name}"), "w").close()
            try:
                window.wait(timeout=30)
            except subprocess.TimeoutExpired:
                window.kill()
        if service_pid and os.path.exists(f"/proc/{service_pid}"):
            wait_for(lambda: not os.path.exists(f"/proc/{service_pid}"), 10)
        shutil.rmtree(scratch, ignore_errors=True)
    return report_all(failures)


if __name__ == "__main__":
    sys.exit(main())
