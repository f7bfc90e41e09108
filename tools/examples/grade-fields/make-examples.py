# Writes the example documents of grade-fields, field by field, independently of the
# program's own writer: python3 make-examples.py (in this folder).
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'common'))
from vltfile import node

def doc(report_props, assessments):
    report = node("GradeReport", report_props, children=assessments)
    return b'Q3s1' + node("DocumentData", children=[node("document"), node("ResourceManager"), report])

assessment = node("GradeReportAssessment", [("assessmentType", 2), ("assessmentName", "Roman numerals"),
                                            ("pointsPossible", 50.0), ("pointsAchieved", 43.0), ("percentCorrect", 86.0)])
graded = [("title", "Cadences"), ("letterGrade", "B"), ("percentCorrect", 86.0), ("pointsPossible", 50.0),
          ("pointsAchieved", 43.0)]
open('graded.vlt', 'wb').write(doc(graded, [assessment]))
# Graded on 13 Dec 2026 at 16:05 UTC: "date" in milliseconds, as the program writes it.
open('dated.vlt', 'wb').write(doc(graded + [("date", ('i64', 1797177900000))], [assessment]))
# A time of grading that is no time: the grade is read, the time left out.
open('damaged-date.vlt', 'wb').write(doc(graded + [("date", "yesterday")], [assessment]))
half = [("letterGrade", "C+"), ("percentCorrect", 77.5), ("pointsPossible", 4.0), ("pointsAchieved", 3.1)]
open('fractions.vlt', 'wb').write(doc(half, [assessment]))
open('ungraded.vlt', 'wb').write(doc([], []))
damaged = [("letterGrade", "B"), ("percentCorrect", "eighty-six"), ("pointsPossible", 50.0), ("pointsAchieved", 43.0)]
open('damaged-percent.vlt', 'wb').write(doc(damaged, [assessment]))
too_many = [("letterGrade", "B"), ("percentCorrect", 86.0), ("pointsPossible", 50.0), ("pointsAchieved", 51.0)]
open('damaged-points.vlt', 'wb').write(doc(too_many, [assessment]))
open('no-letter.vlt', 'wb').write(doc([("percentCorrect", 86.0), ("pointsPossible", 50.0), ("pointsAchieved", 43.0)], [assessment]))
full = doc(graded, [assessment])
open('truncated.vlt', 'wb').write(full[:len(full) // 2])
open('plain-text.vlt', 'wb').write(b'Hello, this is no document.\n')
