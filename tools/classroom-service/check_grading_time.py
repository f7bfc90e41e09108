#!/usr/bin/env python3
"""The time of grading on the teacher's page, without a service or a browser: what the grade
reader prints of a document's grade report becomes the record's "gradedtimestamp" only when it
is a time; a submission's row shows it beside the time of arrival, escaped, and shows nothing
more for a record without one or with anything else in its place (a store written by an older
service, a damaged one, a hostile value).
Usage: check_grading_time.py GRADE-FIELDS EXAMPLES (the grade-fields tool and its examples).
Exit 0 when every case holds, 1 when one fails."""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
from classroom_service import read_grade  # noqa: E402
from teacher_page import grading_time, local_time, submission_row  # noqa: E402

DATED = 1797177900  # dated.vlt: graded on 13 Dec 2026 at 16:05 UTC


def main():
    if sys.argv[1:] in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    if len(sys.argv) != 3:
        print("usage: check_grading_time.py GRADE-FIELDS EXAMPLES", file=sys.stderr)
        return 2
    tool, examples = sys.argv[1:]
    failures = []

    def check(what, problems):
        problems = [p for p in problems if p]
        print(("FAIL " if problems else "ok   ") + what + ("".join("\n     " + p for p in problems)))
        if problems:
            failures.append(what)

    # What the reader prints becomes the record's field, a time only.
    for name, expected in (("dated.vlt", DATED), ("graded.vlt", None), ("damaged-date.vlt", None)):
        with open(os.path.join(examples, name), "rb") as document:
            fields, problem = read_grade(tool, document, name)
        check(f"the grade read from {name} {'holds' if expected else 'holds no'} time of grading", [
            problem and f"problem {problem!r}",
            fields.get("lettergrade") != "B" and f"fields {fields}",
            fields.get("gradedtimestamp") != expected and f"time {fields.get('gradedtimestamp')!r}"])

    cases = [
        ("a time", DATED, DATED),
        ("a text of digits", str(DATED), DATED),
        ("the last second shown", 253402300799, 253402300799),
        ("no time", None, None),
        ("0", 0, None),
        ("a time before 1970", -5, None),
        ("a time past the year 9999", 253402300800, None),
        ("a huge number", 10 ** 30, None),
        ("a fraction", 1797177900.5, None),
        ("a bool", True, None),
        ("a signed text", "+1797177900", None),
        ("a text with a blank", " 1797177900", None),
        ("other digits", "\u0661\u0662\u0663", None),
        ("markup", "<script>alert(1)</script>", None),
        ("a list", [DATED], None),
    ]
    for what, value, expected in cases:
        check(f"grading_time: {what}", [grading_time(value) != expected and f"gives {grading_time(value)!r}"])

    # The row: the time of grading beside the time of arrival, or nothing more.
    names = {"s@school.test": "Sam <Student>"}
    base = {"user": "s@school.test", "submissiontimestamp": DATED + 3600, "lettergrade": "B", "percentcorrect": "86",
            "pointsachieved": "43", "pointspossible": "50", "filename": "c_s_d_u1.vlt"}
    arrival = f'<td class="submitted">{local_time(DATED + 3600)}'
    for what, value, expected in cases:
        record = dict(base) if value is None else dict(base, gradedtimestamp=value)
        row = submission_row("r1", record, names, "tok")
        cell = re.search(r'<td class="submitted">(.*?)</td>', row)
        shown = cell.group(1) if cell else ""
        want = local_time(DATED + 3600) + (f' <span class="graded">(graded {local_time(expected)})</span>'
                                           if expected is not None else "")
        check(f"a row with {what}", [
            shown != want and f"cell {shown!r}, expected {want!r}",
            arrival not in row and "the time of arrival is not shown",
            "<script" in row and "markup passed through",
            "Sam &lt;Student&gt;" not in row and "the name is not escaped"])

    print(f"{len(failures)} of the cases failed" if failures else "every case holds")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
