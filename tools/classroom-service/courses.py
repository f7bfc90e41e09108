"""The classroom service's accounts and courses: the test course, or the sample course that
make-sample-course writes (use_sample_course), with their sets and assignments. The
assignments of a set are a list that the teacher's page adds its published ones to.

Python's standard library only; readable without the rest of the service.
"""

import hashlib
import hmac
import os
import secrets

def hash_password(password, salt):
    # One keyed hash: the sample accounts' passwords are printed at every start, and a slow
    # key derivation for each of them would only delay the start.
    return hmac.new(salt, password.encode(), hashlib.sha256).hexdigest()


def make_account(uuid, mail, password, first, last, roles):
    salt = secrets.token_bytes(16)
    return {"uuid": uuid, "mail": mail, "salt": salt, "hash": hash_password(password, salt),
            "firstName": first, "middleName": "", "lastName": last, "roles": roles}


# The names of the server's role ids, as the client reads them.
ROLE_NAMES = {"3": "developer", "5": "developer", "6": "teacher", "7": "student", "8": "student"}

ACCOUNTS = [
    ("teacher@classroom.test", "teacher-pass", "6b1f0c2e-teacher", "Clara", "Lehrer", ["6", "7"]),
    ("student@classroom.test", "student-pass", "9d4e7a10-student", "Sam", "Schueler", ["7"]),
    # The guest is a student of the demonstration course, whose work is never submitted.
    ("guest@classroom.test", "guest", "00000000-guest", "Guest", "", ["7"]),
]

COURSES = [{
    "uuid": "course-harmony-1", "title": "Harmony I", "school": "Conservatory", "academicTerm": "Fall",
    "year": "2026", "user_course_role": "student",
    "instructors": [{"name": "Clara Lehrer", "mail": "teacher@classroom.test"}],
    "tas": [], "cadential64Label": True, "neapolitan6Label": False, "students": ["student@classroom.test"],
}]

SETS = {"course-harmony-1": [{"set_key": "set-cadences", "title": "Cadences"},
                              {"set_key": "set-chorales", "title": "Chorales"}]}

ASSIGNMENTS = {
    ("course-harmony-1", "set-cadences"): [
        {"doc_key": "doc-authentic", "title": "[HW3] - Cadences", "instructions": "Analyse every cadence.",
         "fileuuid": "f-0001", "filename": "cadences.vlt", "assigndate": 1767225600, "duedate": 1798761600,
         "acceptsubmitafterdue": False, "allowmultisubmission": False, "delayshowinggrade": False,
         "dateofshowinggrade": "", "assignmentgroupkey": "g1", "downloadcount": 0, "submissioncount": 0,
         "collectfile": True, "filetype": "assignment", "incrementalgrading": True, "timedassignment": True,
         "gradable": True, "timedassignmenttime": 600},
        {"doc_key": "doc-practice", "title": "Practice cadences", "instructions": "Try as often as you like.",
         "fileuuid": "f-0002", "filename": "practice.vlt", "assigndate": 1767225600, "duedate": 1798761600,
         "allowmultisubmission": True, "filetype": "practice", "gradable": True, "incrementalgrading": False},
    ],
    ("course-harmony-1", "set-chorales"): [
        {"doc_key": "doc-chorale", "title": "[HW4]", "filename": "chorale.vlt", "gradable": False},
    ],
}

MEDIA = [{"collectionName": "Listening", "files": [{"mediaID": "m-1", "title": "Chorale 1"},
                                                    {"mediaID": "m-2", "title": "Chorale 2"}]},
         {"collectionName": "Ear training", "files": [{"mediaID": "m-3", "title": "Intervals"}]}]

GUEST = "guest@classroom.test"
TEST_COURSE = "course-harmony-1"
SAMPLE_COURSE = "course-sample"
SAMPLE_SET = "set-sample"
# The sample course: the documents that make-sample-course writes at build time.
SAMPLE_DOCUMENTS = [
    {"doc_key": "doc-roman-analysis", "title": "Roman numeral analysis (timed)",
     "instructions": "Write the roman numeral of every chord; you have 15 minutes.",
     "fileuuid": "sample-0001", "filename": "roman-analysis.vlt", "assigndate": 1767225600, "duedate": 1893456000,
     "acceptsubmitafterdue": True, "allowmultisubmission": True, "delayshowinggrade": False,
     "dateofshowinggrade": "", "assignmentgroupkey": "sample", "downloadcount": 0, "submissioncount": 0,
     "collectfile": True, "filetype": "assignment", "incrementalgrading": False, "timedassignment": True,
     "gradable": True, "timedassignmenttime": 900},
    {"doc_key": "doc-four-part-practice", "title": "Four-part writing practice",
     "instructions": "Write the upper voices over the bass; try as often as you like.",
     "fileuuid": "sample-0002", "filename": "four-part-practice.vlt", "assigndate": 1767225600, "duedate": 1893456000,
     "acceptsubmitafterdue": True, "allowmultisubmission": True, "filetype": "practice", "gradable": True,
     "incrementalgrading": True, "collectfile": True},
    {"doc_key": "doc-quiz", "title": "Theory quiz", "instructions": "Choose one answer for each question.",
     "fileuuid": "sample-0003", "filename": "quiz.vlt", "assigndate": 1767225600, "duedate": 1893456000,
     "acceptsubmitafterdue": True, "allowmultisubmission": True, "filetype": "assignment", "gradable": True,
     "incrementalgrading": False, "collectfile": True},
]


def sample_course_problem(folder):
    """Why the folder cannot serve the sample course (a document of it is missing), or None."""
    missing = [d["filename"] for d in SAMPLE_DOCUMENTS if not os.path.isfile(os.path.join(folder, d["filename"]))]
    if missing:
        return f"the course folder {folder} lacks " + ", ".join(missing) + " (build the target veltrana_sample_course)"
    return None


def use_sample_course(folder):
    """Serves the sample course from the folder instead of the test course; an error text
    when a document of it is missing."""
    problem = sample_course_problem(folder)
    if problem:
        return problem
    COURSES[:] = [{
        "uuid": SAMPLE_COURSE, "title": "Sample course", "school": "Veltrana", "academicTerm": "",
        "year": "2026", "user_course_role": "student",
        "instructors": [{"name": "Clara Lehrer", "mail": "teacher@classroom.test"}],
        "tas": [], "cadential64Label": True, "neapolitan6Label": False, "students": ["student@classroom.test"],
    }]
    SETS.clear()
    SETS[SAMPLE_COURSE] = [{"set_key": SAMPLE_SET, "title": "Getting started"}]
    ASSIGNMENTS.clear()
    ASSIGNMENTS[(SAMPLE_COURSE, SAMPLE_SET)] = SAMPLE_DOCUMENTS
    return None



def title_of(course_uuid):
    """How a course the service may serve is named in its messages."""
    return "the sample course" if course_uuid == SAMPLE_COURSE else "the test course \u201cHarmony I\u201d"


def role_in(mail, course_uuid):
    """"teacher", "student" or None: the account's place in the course."""
    course = next((c for c in COURSES if c["uuid"] == course_uuid), None)
    if course is None:
        return None
    if any(i.get("mail") == mail for i in course.get("instructors", [])):
        return "teacher"
    if mail in course.get("students", []):
        return "student"
    if mail == GUEST and course_uuid == SAMPLE_COURSE:
        # The guest's demonstration course: done as a student does, never submitted to.
        return "student"
    return None


def find_document(course_uuid, set_key, doc_key):
    documents = ASSIGNMENTS.get((course_uuid, set_key), [])
    return next((d for d in documents if d["doc_key"] == doc_key), None)


def known_value(column, value):
    """Whether a value of a record's column is one the service knows: an account ("user"), or
    an assignment key of a course and set it serves ("key"; its document may be a published
    one)."""
    if column == "user":
        return any(mail == value for mail, *_ in ACCOUNTS)
    if column == "key":
        course_uuid, set_key, doc_key = (value.split("|") + ["", ""])[:3] if value.count("|") == 2 else ("", "", "")
        return bool(doc_key) and any(s["set_key"] == set_key for s in SETS.get(course_uuid, []))
    return False


# The title under which the submissions of an assignment that the service no longer knows
# (its published entry lost with a damaged store) are shown.
MISSING_TITLE = "assignment not found"


def missing_document(doc_key):
    """The entry shown in place of an assignment that submissions name but the service no
    longer knows: its submissions are listed and handed out; it cannot be done or submitted."""
    return {"doc_key": doc_key, "title": MISSING_TITLE, "instructions": "", "fileuuid": doc_key,
            "filename": doc_key + ".vlt", "assigndate": 0, "duedate": 0, "acceptsubmitafterdue": False,
            "allowmultisubmission": False, "delayshowinggrade": False, "dateofshowinggrade": "",
            "assignmentgroupkey": doc_key, "downloadcount": 0, "submissioncount": 0, "collectfile": False,
            "filetype": "assignment", "incrementalgrading": False, "timedassignment": False, "gradable": True,
            "missing": True}
