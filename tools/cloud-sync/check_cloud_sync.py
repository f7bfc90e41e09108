#!/usr/bin/env python3
"""Runs cloud-sync against the local classroom service serving the sample course, and checks
what it prints and caches against the examples in tools/examples/cloud-sync/.

    check_cloud_sync.py CLOUD-SYNC COURSE-FOLDER

Cases: a student's first sync with --download (every assignment cached, "downloaded" lines),
a second one (nothing left to download), the upload of a cached copy from the queue and the
grade record it makes, the teacher's tree, and a wrong password (exit 1, the refusal on
standard error). Exit 0 when every case holds, 1 when not, 2 on bad arguments.
Python's standard library only.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "classroom-service"))
from check_classroom import report_all, report_case, start_service  # noqa: E402

EXAMPLES = os.path.join(HERE, "..", "examples", "cloud-sync")


def expected(name):
    try:
        with open(os.path.join(EXAMPLES, name), encoding="utf-8") as f:
            return f.read()
    except OSError:
        return None


def main():
    if len(sys.argv) != 3 or not os.access(sys.argv[1], os.X_OK) or not os.path.isdir(sys.argv[2]):
        print("usage: check_cloud_sync.py CLOUD-SYNC COURSE-FOLDER", file=sys.stderr)
        return 2
    tool, course = sys.argv[1], sys.argv[2]
    scratch = tempfile.mkdtemp(prefix="cloud-sync-check-")
    service, url, _ = start_service("--data", os.path.join(scratch, "service"), "--course", course)
    failures = []
    try:
        if not url:
            print("FAIL  the service did not start")
            return 1
        data = os.path.join(scratch, "data")
        os.makedirs(data)
        environment = dict(os.environ, VELTRANA_CLOUD_URL=url)

        def sync(name, password, arguments, code, stdout=None, stderr=None):
            done = subprocess.run([tool, "--data", data, *arguments], input=password + "\n", capture_output=True,
                                  text=True, env=environment, timeout=120)
            problems = []
            if done.returncode != code:
                problems.append(f"exit {done.returncode}, expected {code}")
            if stdout is not None and done.stdout != expected(stdout):
                problems.append(f"standard output differs from {stdout}:\n{done.stdout}")
            if stderr is not None and stderr not in done.stderr:
                problems.append(f"standard error lacks {stderr!r}")
            if problems and done.stderr:
                problems.append("standard error:\n" + done.stderr)
            report_case(failures, name, problems)

        student = ["--email", "student@classroom.test"]
        cache = os.path.join(data, "9d4e7a10-student", "ca")
        sync("first sync downloads every assignment", "student-pass", student + ["--download"], 0,
             stdout="student-download.expected")
        cached = sorted(os.listdir(cache)) if os.path.isdir(cache) else []
        prefixes = sorted(name.rsplit("_", 1)[0] for name in cached)
        wanted = ["course-sample_set-sample_doc-four-part-practice", "course-sample_set-sample_doc-quiz",
                  "course-sample_set-sample_doc-roman-analysis"]
        print(("ok    " if prefixes == wanted else "FAIL  ") + f"the cache holds one copy of each: {cached}")
        if prefixes != wanted:
            failures.append("cache")
        sync("second sync has nothing to download", "student-pass", student + ["--download"], 0,
             stdout="student.expected")

        quiz = next((name for name in cached if name.startswith("course-sample_set-sample_doc-quiz_")), None)
        if quiz is not None:
            queue = os.path.join(data, "9d4e7a10-student", "q")
            os.makedirs(queue, exist_ok=True)
            # A fixed instance name, so that the record's line is always the same.
            shutil.copyfile(os.path.join(cache, quiz), os.path.join(queue, "course-sample_set-sample_doc-quiz_5f3a.vlt"))
            sync("upload of the queue", "student-pass", student + ["--upload"], 0, stdout="student.expected")
            sync("the upload's grade record", "student-pass", student, 0, stdout="student-uploaded.expected")

        sync("teacher", "teacher-pass", ["--email", "teacher@classroom.test"], 0, stdout="teacher.expected")
        sync("wrong password", "nope", student, 1, stdout="empty.expected",
             stderr="sign-in: 1100 Login failed. Check your user id and password.")
    finally:
        service.terminate()
        try:
            service.wait(timeout=60)
        except subprocess.TimeoutExpired:
            service.kill()
        shutil.rmtree(scratch, ignore_errors=True)
    return report_all(failures)


if __name__ == "__main__":
    sys.exit(main())
