#!/usr/bin/env python3
"""Two programs started the way scripts/run.sh starts the application, on one home folder:
the second uses the classroom service the first started (and says so), a submission through
each is recorded, the service stays while one of them runs and stops after the last, and
nothing is left in its data folder that no record names; an empty records.json left by an earlier
start and a damaged database are set aside and named, and the first window still opens. The windows are stand-ins that
submit through cloud-sync (the application's cloud client); everything else is what run.sh
runs after its build (run_with_classroom_service of scripts/lib/classroom-service.bash).
Usage: check_run_twice.py BUILD-FOLDER CLOUD-SYNC. Exit 0 when every case holds, 1 when one
fails, 2 on bad arguments."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from check_classroom import report_all, report_case, sign_in, wait_for  # noqa: E402
from store import read_records  # noqa: E402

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

failures = []


def check(name, problems):
    return report_case(failures, name, problems)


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
        outputs[name] = os.path.join(scratch, f"window-{name}.out")
        with open(outputs[name], "w") as out:
            windows[name] = subprocess.Popen(
                ["bash", "-c", 'source "$1/scripts/lib/classroom-service.bash"; shift; run_with_classroom_service "$@"',
                 "run", ROOT, build, "bash", stand_in, name, scratch, sync,
                 os.path.join(build, "classroom", "sample-course")],
                stdout=out, stderr=subprocess.STDOUT, env=environment)
        return wait_for(lambda: f"window {name} up" in read(outputs[name]) or windows[name].poll() is not None, 60)

    def read(path):
        try:
            with open(path) as f:
                return f.read()
        except OSError:
            return ""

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
