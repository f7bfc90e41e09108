#!/usr/bin/env python3
"""Sets a chorale tune for four voices and writes the setting as progression text.

usage: harmonize-chorale.py TUNE.txt OUT.txt

TUNE.txt holds "title:", "key:" ("G major", "a minor"), "meter:", optionally "pickup:", and
"tune:" with the melody as soprano notes (E5:1/4 ... with "|" bars, as in progression text).
The setting is homophonic: alto, tenor and bass move with the soprano, one triad per note,
chosen by a search over voicings that keeps the rules of the textbook four-part style (ranges,
spacing, complete triads, no doubled leading tone, no parallel or contrary fifths and octaves,
no hidden ones in the outer voices, no overlapping, no augmented steps, leading tones
resolved, dominant to tonic at the end) and moves the voices as little as possible. Exit 0,
or 2 with "FILE:LINE: message" when the tune cannot be set.
"""
import re
import sys
from fractions import Fraction

LETTERS = "CDEFGAB"
NATURAL = [0, 2, 4, 5, 7, 9, 11]
MAJOR_KEYS = {"C": 0, "G": 1, "D": 2, "A": 3, "E": 4, "B": 5, "F#": 6, "F": -1, "Bb": -2, "Eb": -3, "Ab": -4, "Db": -5}
SHARP_ORDER, FLAT_ORDER = "FCGDAEB", "BEADGCF"


def fail(name, line, message):
    sys.stderr.write(f"{name}:{line}: {message}\n")
    sys.exit(2)


class Key:
    def __init__(self, tonic, mode):
        self.mode = mode
        self.tonic_letter = LETTERS.index(tonic[0].upper())
        relative = tonic[0].upper() + tonic[1:]
        if mode == "minor":
            # the relative major's signature
            m = (LETTERS.index(relative[0]) + 2) % 7
            semis = (NATURAL[LETTERS.index(relative[0])] + {"#": 1, "b": -1}.get(relative[1:2], 0) + 3) % 12
            relative = [n + a for n in LETTERS for a in ("", "#", "b")
                        if n == LETTERS[m] and (NATURAL[LETTERS.index(n)] + {"#": 1, "b": -1, "": 0}[a]) % 12 == semis][0]
        fifths = MAJOR_KEYS[relative]
        self.alter = {l: 0 for l in LETTERS}
        for l in (SHARP_ORDER[:fifths] if fifths > 0 else FLAT_ORDER[:-fifths]):
            self.alter[l] = 1 if fifths > 0 else -1

    def degree_of_step(self, step):  # step: diatonic number octave*7 + letter
        return (step % 7 - self.tonic_letter) % 7  # 0 = tonic

    def pitch(self, step, raised_leading=False):
        letter = LETTERS[step % 7]
        a = self.alter[letter]
        if raised_leading and self.mode == "minor" and self.degree_of_step(step) == 6:
            a += 1
        return step, a

def midi(step, alter):
    return (step // 7 + 1) * 12 + NATURAL[step % 7] + alter

def name(step, alter):
    return LETTERS[step % 7] + {0: "", 1: "#", -1: "b", 2: "##", -2: "bb"}[alter] + str(step // 7)

def parse_note(token):
    m = re.fullmatch(r"([A-G])(#|b)?(\d)(?::(\d+/\d+|\d+))?", token)
    if not m:
        return None
    step = int(m.group(3)) * 7 + LETTERS.index(m.group(1))
    alter = {"#": 1, "b": -1, None: 0}[m.group(2)]
    return step, alter, (Fraction(m.group(4)) if m.group(4) else None)


# Chords by root degree (0 tonic): the triads used, with their function.
MAJOR_CHORDS = [0, 1, 2, 3, 4, 5]   # I ii iii IV V vi
MINOR_CHORDS = [0, 2, 3, 4, 5]      # i III iv V VI
# What each chord costs: the primary triads first.
CHORD_COST = {0: 0.0, 3: 1.0, 4: 0.5, 1: 2.0, 5: 2.5, 2: 6.0}
GOOD_NEXT = {0: {0, 1, 2, 3, 4, 5}, 1: {4, 1, 0}, 2: {5, 3, 1, 0}, 3: {0, 1, 4, 3}, 4: {0, 5, 4}, 5: {1, 3, 4, 5, 2}}


def voicings(key, root, melody, last, penultimate=False):
    """Every (bass, tenor, alto, soprano) voicing of the triad on root under the melody note."""
    chord_degrees = [root, (root + 2) % 7, (root + 4) % 7]
    s_step, s_alter = melody
    if key.degree_of_step(s_step) not in chord_degrees:
        return []
    dominant = root == 4
    def spelled(step):
        return key.pitch(step, raised_leading=dominant)
    # the melody must agree with the chord's spelling
    if spelled(s_step) != (s_step, s_alter):
        return []
    out = []
    s_m = midi(s_step, s_alter)
    def tones_in(lo, hi, degrees):
        for step in range(0, 70):
            if key.degree_of_step(step) in degrees:
                st, a = spelled(step)
                if lo <= midi(st, a) <= hi:
                    yield st, a
    for inversion in (0, 1):
        bass_degree = chord_degrees[inversion]
        if (last or penultimate) and inversion:
            continue
        for b in tones_in(40, 60, [bass_degree]):
            for t in tones_in(48, 67, chord_degrees):
                for a in tones_in(55, 74, chord_degrees):
                    ms = [midi(*b), midi(*t), midi(*a), s_m]
                    if not (ms[0] <= ms[1] <= ms[2] <= ms[3]):
                        continue
                    if ms[3] - ms[2] > 12 or ms[2] - ms[1] > 12 or ms[1] - ms[0] > 19:
                        continue
                    if len({ms[0], ms[1], ms[2], ms[3]}) < 4 and (ms[0] == ms[1] or ms[1] == ms[2] or ms[2] == ms[3]):
                        continue
                    degrees = [key.degree_of_step(x[0]) for x in (b, t, a, melody)]
                    if set(degrees) != set(chord_degrees) and not (
                            last and set(degrees) == {root, chord_degrees[1]}):
                        continue  # complete triads only (the last may leave out its fifth)
                    if degrees.count(6) > 1 and dominant:
                        continue  # leading tone doubled
                    third = chord_degrees[1]
                    if degrees.count(third) > 1:
                        continue  # third doubled
                    if inversion == 0 and degrees.count(root) < 2 and degrees.count(root) != 3:
                        continue  # root position doubles the root
                    out.append(((b, t, a, melody), inversion))
    return out


def motion_ok(key, prev, cur, prev_root, cur_root):
    pm = [midi(*v) for v in prev[0]]
    cm = [midi(*v) for v in cur[0]]
    for i in range(4):
        for j in range(i + 1, 4):
            pi, ci = (pm[j] - pm[i]) % 12, (cm[j] - cm[i]) % 12
            if pi == ci and ci in (0, 7) and pm[i] != cm[i]:
                return False  # parallel fifths or octaves (and unisons)
            if ci in (0, 7) and pi in (0, 7) and pi == ci:
                pass
            # contrary fifths / octaves
            if ci in (0, 7) and pi == ci and ((cm[i] - pm[i]) * (cm[j] - pm[j]) < 0):
                return False
    # hidden fifths and octaves in the outer voices with a leap in the soprano
    outer = (cm[3] - cm[0]) % 12
    if outer in (0, 7) and (cm[3] - pm[3]) * (cm[0] - pm[0]) > 0 and abs(cm[3] - pm[3]) > 2:
        return False
    for v in range(4):
        leap = abs(cm[v] - pm[v])
        if v in (1, 2) and leap > 9:
            return False
        if v == 0 and leap > 12:
            return False
        # augmented steps: a second of three semitones, a fourth of six
        steps = abs(cur[0][v][0] - prev[0][v][0])
        if (steps == 1 and leap == 3) or (steps == 3 and leap == 6) or (steps == 4 and leap == 8):
            return False
    # no overlapping
    for v in range(3):
        if cm[v] > pm[v + 1] or cm[v + 1] < pm[v]:
            return False
    # the leading tone of a dominant goes to the tonic
    if prev_root == 4 and cur_root in (0, 5):
        for v in range(3):  # the tune's own leading tone may fall
            if key.degree_of_step(prev[0][v][0]) == 6 and not (cur[0][v][0] == prev[0][v][0] + 1):
                return False
    return True


def harmonize(name_, key, notes):
    chords = MAJOR_CHORDS if key.mode == "major" else MINOR_CHORDS
    n = len(notes)
    layers = []
    for i, (step, alter, _) in enumerate(notes):
        last = i == n - 1
        options = []
        roots = [0] if last else ([4] if i == n - 2 else chords)
        for root in roots:
            for v, inversion in voicings(key, root, (step, alter), last, i == n - 2):
                options.append((root, v, inversion))
        if i == n - 2 and not options:
            for root in chords:
                for v, inversion in voicings(key, root, (step, alter), last):
                    options.append((root, v, inversion))
        if not options:
            fail(name_, 1, f"no chord for note {i + 1}")
        layers.append(options)
    INF = float("inf")
    cost = [[0.0 + 3 * o[2] + 3 * CHORD_COST[o[0]] + (0 if o[0] == 0 else 6) for o in layers[0]]]
    back = [[None] * len(layers[0])]
    for i in range(1, n):
        row, brow = [], []
        for cur in layers[i]:
            best, arg = INF, None
            for k, prev in enumerate(layers[i - 1]):
                if cost[i - 1][k] == INF:
                    continue
                if cur[0] not in GOOD_NEXT[prev[0]] and not (prev[0] == cur[0]):
                    continue
                if prev[0] == cur[0] and prev[1] == cur[1]:
                    continue
                if not motion_ok(key, (prev[1],), (cur[1],), prev[0], cur[0]):
                    continue
                c = cost[i - 1][k] + sum(abs(midi(*cur[1][v]) - midi(*prev[1][v])) for v in (1, 2)) \
                    + 0.5 * abs(midi(*cur[1][0]) - midi(*prev[1][0])) / 2 + 3 * cur[2] + (4 if prev[0] == cur[0] else 0) \
                    + 3 * CHORD_COST[cur[0]]
                if c < best:
                    best, arg = c, k
            row.append(best)
            brow.append(arg)
        cost.append(row)
        back.append(brow)
    k = min(range(len(layers[-1])), key=lambda j: cost[-1][j])
    if cost[-1][k] == INF:
        fail(name_, 1, "no setting keeps the rules")
    path = []
    for i in range(n - 1, -1, -1):
        path.append(layers[i][k])
        k = back[i][k]
    return list(reversed(path))


def main(argv):
    if len(argv) == 2 and argv[1] in ("--help", "-h"):
        print(__doc__.strip())
        return 0
    if len(argv) != 3:
        sys.stderr.write("usage: harmonize-chorale.py TUNE.txt OUT.txt\n")
        return 2
    src = argv[1]
    fields = {}
    for raw in open(src, encoding="utf-8").read().splitlines():
        line = re.sub(r"(^|\s)#.*$", "", raw).strip()
        if line:
            k, _, v = line.partition(":")
            fields[k.strip()] = v.strip()
    tonic, mode = fields["key"].split()
    key = Key(tonic, mode)
    tokens = fields["tune"].split()
    notes, bars, length = [], [], Fraction(1, 4)
    for t in tokens:
        if t == "|":
            bars.append(len(notes))
            continue
        p = parse_note(t)
        if p is None:
            fail(src, 1, f"bad note '{t}'")
        if p[2] is not None:
            length = p[2]
        notes.append((p[0], p[1], length))
    path = harmonize(src, key, notes)
    lines = {0: [], 1: [], 2: [], 3: []}
    for i, ((root, voicing, inv), note) in enumerate(zip(path, notes)):
        if i in bars:
            for v in lines:
                lines[v].append("|")
        for v in range(4):
            lines[v].append(f"{name(*voicing[v])}:{note[2]}")
    out = [f"# {fields.get('title', '')}: a four-part setting made by harmonize-chorale.py from the tune.",
           f"key: {tonic} {mode}", f"meter: {fields.get('meter', '4/4')}"]
    if "pickup" in fields:
        out.append(f"pickup: {fields['pickup']}")
    for label, v in (("S", 3), ("A", 2), ("T", 1), ("B", 0)):
        out.append(f"{label}: " + " ".join(lines[v]))
    open(argv[2], "w", encoding="utf-8").write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
