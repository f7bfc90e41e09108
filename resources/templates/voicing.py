#!/usr/bin/env python3
"""Writes the built-in four-part template groups (our own settings).

Each group is named by a short progression in roman numerals in C. For each mode in which
the progression is used this finds four-part settings, one per soprano start (root, third,
fifth of the first chord), spacing of the first chord (close, open) and doubling of a
root-position first triad (root, fifth), by a search over all voicings in the voice ranges
that minimises motion under the common rules of four-part writing: complete chords (a root
position seventh may leave out its fifth), no doubled leading tone, seventh or other
tendency tone, sevenths and augmented-sixth tones resolved by step, the leading tone of a
resolving dominant resolved in the outer voices, no parallel or contrary fifths and
octaves, no hidden fifths and octaves in the outer voices unless the soprano steps, upper
voices within an octave of each other, no crossing or overlap, no melodic augmented
intervals.

    voicing.py --text GROUP            prints the settings of one group as progression text
    voicing.py --write FOLDER CHECKER  writes FOLDER/<Category>/<file>.json,
                                       FOLDER/order.txt and the counts in FOLDER/README.md,
                                       keeping only settings the checker (check-progression)
                                       passes without an error, TOTAL templates in all
"""
import itertools, json, multiprocessing, os, re, subprocess, sys, tempfile

LETTERS = "CDEFGAB"
WHITE = [0, 2, 4, 5, 7, 9, 11]

class P:
    __slots__ = ("l", "a", "o")
    def __init__(s, l, a, o): s.l, s.a, s.o = l, a, o
    def semi(s): return 12 * (s.o + 1) + WHITE[s.l] + s.a
    def step(s): return 7 * s.o + s.l
    def pc(s): return (s.l, s.a)
    def name(s): return LETTERS[s.l] + {-2: "bb", -1: "b", 0: "", 1: "#", 2: "##"}[s.a] + str(s.o)
    def __eq__(s, o): return (s.l, s.a, s.o) == (o.l, o.a, o.o)
    def __hash__(s): return hash((s.l, s.a, s.o))

def spell(root, steps, semis):
    l = (root[0] + steps) % 7
    a = (WHITE[root[0]] + root[1] + semis - WHITE[l]) % 12
    return (l, a - 12 if a > 6 else a)

MAJOR = [(0, 0), (1, 0), (2, 0), (3, 0), (4, 0), (5, 0), (6, 0)]
MINOR = [(0, 0), (1, 0), (2, -1), (3, 0), (4, 0), (5, -1), (6, -1)]
ROMAN = ["I", "II", "III", "IV", "V", "VI", "VII"]
FIG = {"": 0, "53": 0, "6": 1, "64": 2, "7": 0, "65": 1, "43": 2, "42": 3}
SEVENTHS = ("7", "65", "43", "42")
TRIAD = {"M": [(2, 4), (4, 7)], "m": [(2, 3), (4, 7)], "o": [(2, 3), (4, 6)], "+": [(2, 4), (4, 8)]}

class Chord:
    def __init__(s, members, inv, label):
        s.members, s.inv, s.label = members, inv, label
        s.lt = None           # leading tone of a dominant-function chord
        s.down = set()        # tones that resolve down by step (or are held)
        s.up = set()          # tones that resolve up by step
        s.soprano = None      # the chord member the soprano must take (index)
        s.double_bass = inv == 2
    def bass(s): return s.members[s.inv]

def diatonic(deg, minor, seventh):
    scale = MINOR if minor else MAJOR
    notes = []
    for k in range(4 if seventh else 3):
        d = (deg + 2 * k) % 7
        l, a = scale[d]
        if minor and d == 6 and deg in (4, 6): a = 0
        notes.append((l, a))
    return notes

AUG6 = {"It6": [(5, -1), (0, 0), (3, 1)], "Ger65": [(5, -1), (0, 0), (2, -1), (3, 1)],
        "Fr43": [(5, -1), (0, 0), (1, 0), (3, 1)], "Sw43": [(5, -1), (0, 0), (1, 1), (3, 1)]}

def parse(token, minor, generic=False):
    soprano = None
    if "@" in token:
        token, s = token.split("@")
        soprano = {"r": 0, "3": 1, "5": 2}[s]
    ch = parse_chord(token, minor, generic)
    ch.soprano = soprano
    return ch

def parse_chord(token, minor, generic):
    if token in AUG6:
        ch = Chord(AUG6[token], 0, token)
        ch.down = {(5, -1)}
        ch.up = {(3, 1), (1, 1)} if token == "Sw43" else {(3, 1)}
        return ch
    if token == "Cad":
        ch = Chord(diatonic(0, minor, False), 2, "Cad")
        ch.down = {ch.members[0], ch.members[1]}
        return ch
    m = re.fullmatch(r"N(\d*)", token)
    if m:
        ch = Chord([(1, -1), (3, 0), (5, -1)], FIG[m.group(1) or "53"], token)
        ch.down = {(1, -1)}
        return ch
    target = None
    if "/" in token:
        token, t = token.split("/")
        target = parse_chord(t, minor, True).members[0]
    m = re.fullmatch(r"([b#]?)(VII|VI|V|IV|III|II|I|vii|vi|v|iv|iii|ii|i)([oh+]?)(\d*)", token)
    if not m:
        raise ValueError("not a numeral: " + token)
    acc = {"": 0, "b": -1, "#": 1}[m.group(1)]
    num, mark, fig = m.group(2), m.group(3), m.group(4)
    deg = ROMAN.index(num.upper())
    seventh = fig in SEVENTHS
    if generic and target is None:
        members = diatonic(deg, minor, seventh)
    else:
        if target is not None:
            root = spell(target, deg, WHITE[deg])
        else:
            root = (MAJOR[deg][0], MAJOR[deg][1] + acc)
        q = "o" if mark in ("o", "h") else "+" if mark == "+" else "M" if num.isupper() else "m"
        members = [root] + [spell(root, st, se) for st, se in TRIAD[q]]
        if seventh:
            if mark == "h": sv = 10
            elif mark == "o": sv = 9
            elif q == "M" and (deg == 4 or target is not None): sv = 10
            elif q == "M": sv = 11
            else: sv = 10
            members.append(spell(root, 6, sv))
    ch = Chord(members, FIG[fig], token)
    dominant = target is not None or (deg == 4 and members[1][1] == (0 if not minor else 0) and spell(members[0], 2, 4) == members[1]) \
        or (deg == 6 and spell(members[0], 1, 1) == (0, 0))
    if dominant:
        leading = members[1] if spell(members[0], 2, 4) == members[1] else members[0]
        ch.lt = leading
    if seventh:
        ch.down.add(members[3])
    return ch

RANGES = {0: ("D4", "G5"), 1: ("G3", "C5"), 2: ("C3", "G4"), 3: ("E2", "C4")}

def parse_pitch(text):
    m = re.fullmatch(r"([A-G])(#|b)?(\d)", text)
    return P(LETTERS.index(m.group(1)), {"#": 1, "b": -1, None: 0}[m.group(2)], int(m.group(3)))

def pitches_of(pc, voice):
    lo, hi = (parse_pitch(x) for x in RANGES[voice])
    out = []
    for o in range(1, 7):
        p = P(pc[0], pc[1], o)
        if (lo.step(), lo.a) <= (p.step(), p.a) <= (hi.step(), hi.a): out.append(p)
    return out

def voicings(ch):
    res = []
    members = ch.members
    for b in pitches_of(ch.bass(), 3):
        for t in [p for pc in members for p in pitches_of(pc, 2)]:
            if t.semi() <= b.semi() or t.step() <= b.step(): continue
            for a in [p for pc in members for p in pitches_of(pc, 1)]:
                if a.step() <= t.step() or a.semi() - t.semi() > 12: continue
                for s in [p for pc in members for p in pitches_of(pc, 0)]:
                    if s.step() <= a.step() or s.semi() - a.semi() > 12: continue
                    v = (s, a, t, b)
                    pcs = [x.pc() for x in v]
                    missing = [m for m in members if m not in pcs]
                    dominant_seventh = len(members) == 4 and spell(members[0], 2, 4) == members[1] and spell(members[0], 6, 10) == members[3]
                    if missing and not (dominant_seventh and ch.inv == 0 and missing == [members[2]]): continue
                    tendency = ch.down | ch.up
                    if ch.label == "N": tendency = set()   # root position: the bass may be doubled
                    if any(pcs.count(x) > 1 for x in tendency): continue
                    if ch.lt is not None and pcs.count(ch.lt) > 1: continue
                    if ch.soprano is not None and s.pc() != members[ch.soprano]: continue
                    if len(members) == 3 and len(set(pcs)) == 3 and ch.label == "Cad":
                        doubled = [x for x in set(pcs) if pcs.count(x) == 2][0]
                        if doubled != ch.bass(): continue
                    res.append(v)
    return res

def is_close(v):
    """Close position: the soprano lies within an octave of the tenor."""
    return v[0].semi() - v[2].semi() <= 12

def static_cost(ch, v, spacing=None):
    pcs = [x.pc() for x in v]
    cost = 0.0
    if spacing is not None and is_close(v) != (spacing == "c"): cost += 2
    if len(ch.members) == 3 and ch.inv == 0 and pcs.count(ch.members[0]) < 2: cost += 3
    if v[3].o not in (2, 3): cost += 2
    if ch.double_bass and len(ch.members) == 3 and pcs.count(ch.bass()) < 2: cost += 2
    return cost

def motion(v1, v2, i):
    return v2[i].semi() - v1[i].semi(), v2[i].step() - v1[i].step()

def transition_cost(c1, v1, c2, v2):
    cost = 0.0
    for i in range(4):
        d, st = motion(v1, v2, i)
        if abs(d) > (12 if i == 3 else 7): return None
        if st == 0 and abs(d) > 1: return None                    # doubly chromatic step
        if abs(st) == 1 and abs(d) not in (1, 2): return None     # augmented or diminished second
        if abs(st) in (3, 4) and abs(d) == 6 and not (i == 3 and st == -4): return None   # tritone leaps
        neapolitan = c1.label.startswith("N") and v1[i].pc() == (1, -1) and st == -2 and d == -2
        if abs(st) == 2 and abs(d) not in (3, 4) and not neapolitan: return None
        cost += abs(d) / (3.0 if i == 3 else 1.0)
        if abs(st) > 1 and i < 3: cost += 1.5
    def perfect(x, y):
        """0 for a perfect unison or octave, 7 for a perfect fifth (spelled), else -1."""
        semis, steps = (x.semi() - y.semi()) % 12, (x.step() - y.step()) % 7
        if semis == 0 and steps == 0: return 0
        if semis == 7 and steps == 4: return 7
        return -1
    for i, j in itertools.combinations(range(4), 2):
        if j == i + 1 and (v2[j].semi() > v1[i].semi() or v2[i].semi() < v1[j].semi()): return None
        p1, p2 = perfect(v1[i], v1[j]), perfect(v2[i], v2[j])
        mi, mj = v1[i] != v2[i], v1[j] != v2[j]
        if mi and mj and p1 >= 0 and p1 == p2: return None
        d1 = (v1[i].semi() - v1[j].semi()) % 12
        diminished_fifth = d1 == 6 and (v1[i].step() - v1[j].step()) % 7 == 4
        if j == 3 and diminished_fifth and p2 == 7: return None
    (ds, _), (db, _) = motion(v1, v2, 0), motion(v1, v2, 3)
    if ds * db > 0 and perfect(v2[0], v2[3]) >= 0 and abs(ds) > 2: return None
    resolves = c1.lt is not None and c2.members[0] == spell(c1.lt, 1, 1)
    # The French sixth moving to the dominant: its third falls a half step, its augmented
    # fourth is held.
    if c1.label == "Fr43" and c2.members[0] == (4, 0):
        for i in range(4):
            d, st = motion(v1, v2, i)
            if v1[i].pc() == (0, 0) and not (st == -1 and d == -1): return None
            if v1[i].pc() == (1, 0) and d != 0: return None
    for i in range(4):
        p1, p2 = v1[i], v2[i]
        d, st = motion(v1, v2, i)
        if p1.pc() in c1.down and not (i == 3 and c1.label == "N"):
            neapolitan_third = c1.label.startswith("N") and st == -2 and d == -2
            if not (st == -1 or (st == 0 and d == 0) or neapolitan_third): return None
        if p1.pc() in c1.up and not (st == 1 or (st == 0 and d == 0)): return None
        if resolves and p1.pc() == c1.lt:
            if i in (0, 3) and st != 1: return None
            if i in (1, 2) and st not in (1, -2): return None
    return cost

def first_layer(ch, spacing, doubling):
    """The voicings of the first chord in the spacing asked for ("c" close, "o" open); with
    doubling "5" a root-position triad doubles its fifth instead of its root."""
    out = []
    for v in voicings(ch):
        if spacing is not None and is_close(v) != (spacing == "c"): continue
        pcs = [x.pc() for x in v]
        if doubling == "5":
            if len(ch.members) != 3 or ch.inv != 0 or pcs.count(ch.members[2]) != 2: continue
        out.append(v)
    return out

def solve(chords, spacing=None, doubling=None):
    layers = [first_layer(chords[0], spacing, doubling)] + [voicings(c) for c in chords[1:]]
    if not layers[0]: return None
    best = [{v: (static_cost(chords[0], v, spacing) if doubling != "5" else 0.0, None) for v in layers[0]}]
    for k in range(1, len(chords)):
        cur = {}
        for v2 in layers[k]:
            bc, bp = None, None
            for v1, (c1, _) in best[-1].items():
                t = transition_cost(chords[k - 1], v1, chords[k], v2)
                if t is None: continue
                if bc is None or c1 + t < bc: bc, bp = c1 + t, v1
            if bc is not None: cur[v2] = (bc + static_cost(chords[k], v2, spacing), bp)
        if not cur: return None
        best.append(cur)
    v = min(best[-1].items(), key=lambda kv: kv[1][0])[0]
    path = []
    for k in range(len(chords) - 1, -1, -1):
        path.append(v)
        v = best[k][v][1]
    return list(reversed(path))

STARTS = ("r", "3", "5")
SPACINGS = ("c", "o")
DOUBLINGS = ("r", "5")

def settings(progression, minor, generic):
    """The distinct settings of a progression, one per soprano start on the first chord
    (root, third, fifth), spacing of the first chord (close, open) and doubling of a
    root-position first triad (root, fifth), most usual first: (variant, voicings) pairs."""
    out, seen = [], set()
    for doubling in DOUBLINGS:
        for start in STARTS:
            for spacing in SPACINGS:
                first = progression[0] if "@" in progression[0] else progression[0] + "@" + start
                chords = [parse(t, minor, generic) for t in [first] + progression[1:]]
                v = solve(chords, spacing, doubling)
                if v is None: continue
                key = tuple(tuple(x.name() for x in c) for c in v)
                if key in seen: continue
                seen.add(key)
                out.append(((doubling, start, spacing), v))
    return out

def default_rhythm(n):
    rest = (n - 1) % 4
    return "4/4", " ".join(["1/4"] * (n - 1) + [{0: "1", 1: "3/4", 2: "1/2", 3: "1/4"}[rest]])

def sketch_rhythm(name):
    values = {"Q": (1, 4), "H": (1, 2), "W": (1, 1), "H+": (3, 4)}
    durations = []
    for bar in name.split("|"):
        m = re.fullmatch(r"([QHW])x(\d)", bar)
        if m:
            durations += [m.group(1)] * int(m.group(2))
        else:
            durations += re.findall(r"H\+|Q|H|W", bar)
    first_bar = re.findall(r"H\+|Q|H|W", re.sub(r"([QHW])x(\d)", lambda m: m.group(1) * int(m.group(2)), name.split("|")[0]))
    length = sum(values[d][0] / values[d][1] for d in first_bar)
    meter = "3/4" if abs(length - 0.75) < 1e-9 else "4/4"
    texts = {"Q": "1/4", "H": "1/2", "W": "1", "H+": "3/4"}
    return meter, " ".join(texts[d] for d in durations)

def to_minor(token):
    table = {"I": "i", "ii": "iio", "iii": "bIII", "IV": "iv", "vi": "bVI", "viio": "viio"}
    m = re.fullmatch(r"(I|ii|iii|IV|vi|V|viio)(\d*)(@.)?", token)
    if not m: return token
    base = table.get(m.group(1), m.group(1))
    return base + m.group(2) + (m.group(3) or "")

# Category, file, group name, description, progressions in major (None: none), in minor
# (None: none; "auto": the major one in the minor mode), flags.
GROUPS = []

def group(category, name, doc, major, minor="auto", generic=False, rhythm=None, file=None):
    GROUPS.append(dict(category=category, name=name, doc=doc, major=major, minor=minor, generic=generic,
                       rhythm=rhythm, file=file or re.sub(r"[^A-Za-z0-9_+.-]", "_", name) + ".json"))

A6 = "Augmented Sixths"
group(A6, "It6_V64-53", "Italian sixth to the cadential six-four.", "I IV6 It6 Cad V I".split(), "i iv6 It6 Cad V i".split())
group(A6, "Ger65_V64-53", "German sixth to the cadential six-four.", "I IV6 Ger65 Cad V I".split(), "i iv6 Ger65 Cad V i".split())
group(A6, "Ger65", "German sixth to the cadential six-four.", "I Ger65 Cad V7 I".split(), "i Ger65 Cad V7 i".split())
group(A6, "Sw43", "Swiss (doubly augmented) sixth to the tonic six-four.", "I Sw43 Cad V I".split(), "i Sw43 I64 V i".split())
group(A6, "Fr43_V", "French sixth to a half cadence.", "I IV6 Fr43 V".split(), "i iv6 Fr43 V".split())
group(A6, "Fr43", "French sixth.", "I Fr43 V I".split(), "i Fr43 V i".split())
group(A6, "Sw43_V64-53", "Swiss sixth to the cadential six-four.", "I vi Sw43 Cad V7 I".split(), "i iv6 Sw43 I64 V7 i".split())
group(A6, "It6", "Italian sixth.", "I It6 V I".split(), "i It6 V i".split())
group(A6, "It6_V", "Italian sixth to a half cadence.", "I IV6 It6 V".split(), "i iv6 It6 V".split())
group(A6, "Fr43_V64-53", "French sixth to the cadential six-four.", "I IV6 Fr43 Cad V I".split(), "i iv6 Fr43 Cad V i".split())

BP = "Basic Progressions"
group(BP, "I-Pd-V8675-I", "Tonic, predominant, cadential six-four with 8-7, tonic.", "I IV Cad V7 I".split())
group(BP, "EPM1", "EPM progession in major and minor keys, closed and open position.", None, None)
group(BP, "I-ii-V65/V-V64", "Tonic, supertonic, applied dominant, cadential six-four.", "I ii V65/V Cad V I".split(), "i iv V65/V Cad V i".split())
group(BP, "I-Pd-V6453-I", "Tonic, predominant, cadential six-four, tonic.", "I ii6 Cad V I".split())
group(BP, "I-IV-V-I", "The basic phrase.", "I IV V I".split())
group(BP, "I-vi-ii6-V-I", "Descending thirds to the predominant.", "I vi ii6 V I".split())
group(BP, "I-vi-IV-V-I", "Submediant before the predominant.", "I vi IV V I".split())
group(BP, "EPM2", "EPM progession with a passing dominant.", "I V43 I6 IV V I".split())
group(BP, "EPM3", "EPM progession with a passing leading-tone chord.", "I viio6 I6 ii6 V I".split())
group(BP, "I-ii6-V-I", "Supertonic six to the dominant.", "I ii6 V I".split())

CM = "Cadential Motions"
group(CM, "ii65-V (HC)", "Half cadence from the supertonic six-five.", "I ii65 V".split(), "i iih65 V".split())
group(CM, "ii6-V (HC)", "Half cadence from the supertonic six.", "I ii6 V".split())
group(CM, "V7-I (IAC)", "Imperfect authentic cadence.", "I IV V7 I@3".split())
group(CM, "V-I (IAC)", "Imperfect authentic cadence.", "I IV V I@3".split())
group(CM, "IV-V (HC)", "Half cadence from the subdominant.", "I IV V".split())
group(CM, "IV-I (PL)", "Plagal cadence.", "I V I IV I".split())
group(CM, "IV6-V (HC)", "Half cadence from the subdominant six (Phrygian in minor).", "I IV6 V".split())
group(CM, "V7-I (PAC)", "Perfect authentic cadence.", "I IV V7 I@r".split())
group(CM, "V-VI (DC)", "Deceptive cadence.", "I IV V vi".split(), "i iv V bVI".split())
group(CM, "V-I (PAC)", "Perfect authentic cadence.", "I IV V I@r".split())

CE = "Contrapuntal Expansions"
group(CE, "V6_CL", "Tonic expanded by a neighbouring dominant six.", "I V6 I IV V I".split())
group(CE, "vii7_N", "Tonic expanded by a neighbouring leading-tone seventh.", "I viio7 I IV V I".split())
group(CE, "V6_IN", "Dominant six after the supertonic.", "I ii V6 I".split())
group(CE, "V43_PN", "Passing dominant four-three.", "I V43 I6 IV V I".split())
group(CE, "V65_NCL", "Neighbouring dominant six-five.", "I V65 I IV V I".split())
group(CE, "V42_PN", "Passing dominant four-two.", "I IV V42 I6 V I".split())
group(CE, "IV6_PARP", "Subdominant six between tonic chords.", "I IV6 I6 V I".split())
group(CE, "I6_CL", "Tonic expanded by its first inversion.", "I I6 IV V I".split())
group(CE, "vii43_PN", "Passing leading-tone four-three.", "I viio43 I6 IV V I".split())
group(CE, "vii6_PN", "Passing leading-tone six.", "I viio6 I6 IV V I".split())
group(CE, "vii65_PN", "Leading-tone six-five between tonic chords.", "I viio65 I6 IV V I".split())

MM = "Modal Mixtures"
for name, prog, doc in [
        ("v-V_63", "I v6 IV6 V I", "Minor dominant in first inversion."),
        ("bIII_53", "I bIII IV V I", "Lowered mediant."),
        ("bIII_64", "I bIII64 IV6 V I", "Lowered mediant in second inversion."),
        ("i-I_63", "I i6 IV V I", "Minor tonic in first inversion."),
        ("bIII_63", "I bIII6 IV V I", "Lowered mediant in first inversion."),
        ("v-V_53", "I v IV V I", "Minor dominant."),
        ("i-I_64", "I IV i64 V I", "Minor tonic six-four."),
        ("v-V_64", "I v64 I6 V I", "Minor dominant six-four."),
        ("i-I_53", "I i IV V I", "Minor tonic."),
        ("iio-ii_53", "I iio V I", "Diminished supertonic."),
        ("bVI_53", "I bVI iio6 V I", "Lowered submediant."),
        ("iv-IV_63", "I iv6 V I", "Minor subdominant in first inversion."),
        ("iio-ii_64", "I iio64 V I", "Diminished supertonic six-four."),
        ("bVI_64", "I bVI64 V I", "Lowered submediant six-four."),
        ("bVI_63", "I bVI6 iv V I", "Lowered submediant in first inversion."),
        ("iio-ii_63", "I iio6 V I", "Diminished supertonic six."),
        ("iv-IV_53", "I iv V I", "Minor subdominant."),
        ("iv-IV_64", "I iv64 I V I", "Minor subdominant six-four over a tonic pedal.")]:
    group(MM, name, "Modal mixture in a major key: " + doc, prog.split(), None)

group("Modulations", "I->iii", "Modulation from the tonic to the mediant.", None, None)

NP = "Neapolitans"
group(NP, "I-N6-V7-I", "Neapolitan six to the dominant seventh.", "I N6 V7 I".split())
group(NP, "N6", "Neapolitan six.", "I IV N6 V I".split())
group(NP, "N6-V64-V", "Neapolitan six to the cadential six-four.", "I N6 Cad V I".split())
group(NP, "I-N6-VofV-V64-V-I", "Neapolitan six, applied leading-tone chord, cadential six-four.", "I N6 viih7/V Cad V I".split(),
      "i N6 viio7/V Cad V i".split())
group(NP, "I-N6-V64-V-I", "Neapolitan six, cadential six-four, dominant.", "I N6 Cad V I".split())
group(NP, "I-N6-VofV-V-I", "Neapolitan six, applied leading-tone chord, dominant.", "I N6 viio7/V V I".split())
group(NP, "N64", "Neapolitan six-four.", "I N64 V I".split())
group(NP, "N6-V", "Neapolitan six to a half cadence.", "I N6 V".split())
group(NP, "N6-V7", "Neapolitan six to the dominant seventh.", "I IV N6 V7 I".split())
group(NP, "N53", "Neapolitan in root position.", "I IV N V I".split(), "i N V i".split())

RO = "Romans"
def roman_context(x):
    deg = ROMAN.index(re.match(r"[IV]+", x).group(0))
    fig = x[len(re.match(r"[IV]+", x).group(0)):]
    if deg == 4:
        return ["I", x, "I6" if fig in ("64", "43") else "I"]
    if deg == 6:
        return ["I", x, "I6" if fig in ("6", "64", "43", "65") else "I"]
    if deg == 0:
        if fig == "64": return ["I", "IV", x, "V", "I"]
        if fig == "43": return ["I", x, "IV6", "V", "I"]
        return ["I", x, "IV", "V", "I"]
    if deg in (2, 5):
        if fig in ("64", "43"): return ["I", x, "IV6", "V", "I"]
        if fig == "65" and deg == 2: return ["I", x, "VI", "IV", "V", "I"]
        return ["I", x, "IV", "V", "I"]
    if deg == 3 and fig == "65": return ["I", x, "V65", "I"]
    if deg == 3 and fig == "64": return ["I", x, "I", "V", "I"]
    return ["I", x, "V", "I"]
# Where the major context leads to a melodic augmented second or to parallel octaves in minor.
MINOR_CONTEXT = {"IV43": ["I", "IV43", "V65", "I"], "I43": ["I", "I43", "IV", "V", "I"]}
for name in "III6 IV64 I64 VI6 VI7 I65 IV65 III7 VII6 I7 V6 III V7 I6 IV43 I43 VII7 I VI64 VII III43 VII43 VI65 IV V43 II43 II6 VI V64 IV7 II64 V III65 VII64 VII65 III64 II65 IV6 V65 II II7 VI43".split():
    prog = roman_context(name)
    group(RO, name, "The diatonic " + name + " in a short progression.", prog, MINOR_CONTEXT.get(name, prog), generic=True)

ST = "Secondary Tonicizations"
group(ST, "V/III", "Applied dominant of the mediant.", "I V/III III IV V I".split(), "I V/III III IV V I".split(), generic=True)
group(ST, "V/V", "Applied dominant of the dominant.", "I V/V V I".split(), "I V/V V I".split(), generic=True)
group(ST, "V/VI", "Applied dominant of the submediant.", "I V/VI VI IV V I".split(), "I V/VI VI IV V I".split(), generic=True)
group(ST, "V/ii", "Applied dominant of the supertonic.", "I V/ii ii V I".split(), "i V/ii ii V i".split())
group(ST, "V/IV", "Applied dominant of the subdominant.", "I V7/IV IV V I".split(), "I V7/IV IV V I".split(), generic=True)

SF = "Six-Four Chords"
group(SF, "V65/V-V64", "Applied dominant six-five to the cadential six-four.", "I IV V65/V Cad V I".split(), "i iv V65/V Cad V i".split())
group(SF, "Arp64", "Arpeggiated six-four.", "I I64 I6 IV V I".split())
group(SF, "PdV6453-I", "Predominant, cadential six-four, dominant, tonic.", "I IV Cad V I".split())
group(SF, "Pass64", "Passing six-four.", "I V64 I6 IV V I".split())
group(SF, "V6453-I", "Cadential six-four from the submediant.", "I vi Cad V I".split(), "i bVI Cad V i".split())
group(SF, "Ped64", "Pedal six-four.", "I IV64 I V I".split())
group(SF, "PdV8675-I", "Predominant, cadential six-four with 8-7, tonic.", "I ii6 Cad V7 I".split())

SK = "Sketch Scores"
SKETCH = {1: ["I"], 2: ["V", "I"], 3: ["I", "V", "I"], 4: ["I", "IV", "V", "I"], 5: ["I", "vi", "IV", "V", "I"],
          6: ["I", "vi", "ii6", "Cad", "V", "I"], 7: ["I", "IV", "I6", "ii6", "Cad", "V7", "I"],
          8: ["I", "vi", "IV", "V", "I", "IV", "V", "I"]}
for name in "Qx4|W QQH Qx4|QQH Qx4|HH QH HQ HH Qx4|Qx4 Qx3|Qx3 HQQ H+ Qx3 Qx3|H+ Qx4 W".split():
    meter, rhythm = sketch_rhythm(name)
    n = len(rhythm.split())
    group(SK, name, "Full chords in the rhythm " + name + ".", SKETCH[n], rhythm=(meter, rhythm))

ORDER = [A6, BP, CM, CE, MM, "Modulations", NP, RO, ST, SF, SK]

def progression_text(template):
    names = {"CMajor": "C major", "CMinor": "c minor"}
    durations = template["rhythm"].split()
    lines = ["key: " + names[template["key"]], "meter: " + template["meter"]]
    for label, voice in zip("SATB", template["satb"]):
        notes = voice.split()
        lines.append(label + ": " + " ".join(n + ":" + d for n, d in zip(notes, durations)))
    return "\n".join(lines) + "\n"

def template_of(v, minor, meter, rhythm):
    satb = [" ".join(c[i].name() for c in v) for i in range(4)]
    tags = ["c" if is_close(v[0]) else "o", "s" + str(len(v))]
    return {"gentype": "FourPart", "matches": tags, "key": "CMinor" if minor else "CMajor",
            "meter": meter, "satb": satb, "rhythm": rhythm}

def progressions(g):
    """The group's progression in each mode it is used in: [(minor, progression)]."""
    out = []
    for minor in (False, True):
        prog = g["minor"] if minor else g["major"]
        if prog == "auto":
            prog = [to_minor(t) for t in g["major"]] if g["major"] else None
        if prog: out.append((minor, prog))
    return out

def build_group(g):
    """Every candidate template of a group, the modes taking turns, the most usual variants
    (root doubled, then each soprano start, close before open) first."""
    per_mode = []
    for minor, prog in progressions(g):
        meter, rhythm = g["rhythm"] or default_rhythm(len(prog))
        per_mode.append([(template_of(v, minor, meter, rhythm), variant) for variant, v in settings(prog, minor, g["generic"])])
    out = []
    for k in range(max((len(m) for m in per_mode), default=0)):
        out += [m[k] for m in per_mode if k < len(m)]
    return out

def check(checker, template):
    """(passes, findings): the checker's findings on the template in C; it passes when none
    is an error."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(progression_text(template))
        path = f.name
    try:
        out = subprocess.run([checker, path], capture_output=True, text=True)
        findings = [line for line in out.stdout.splitlines() if re.match(r"(error|warning|remark|comment) ", line)]
        ok = out.returncode == 0 and not any(line.startswith("error ") for line in findings)
        return ok, findings
    finally:
        os.unlink(path)

# The size of the collection: its templates in all, those of the groups written by hand included.
TOTAL = 1248
HAND_WRITTEN = ("EPM1", "I->iii")

def allocate(pools, total):
    """How many templates each group keeps: one more for each group in turn, as long as it
    has candidates left, until the total is reached."""
    counts = [0] * len(pools)
    while sum(counts) < total:
        grown = False
        for k, pool in enumerate(pools):
            if sum(counts) < total and counts[k] < len(pool):
                counts[k] += 1
                grown = True
        if not grown:
            raise SystemExit("only %d templates pass the checker, %d wanted" % (sum(counts), total))
    return counts

def readme_counts(folder, written):
    """The README's table of templates per category and mode."""
    lines = ["| Category | Groups | Major | Minor | Templates |", "|---|---:|---:|---:|---:|"]
    sums = [0, 0, 0, 0]
    for category in ORDER:
        groups = written.get(category, [])
        major = sum(1 for gens in groups for t in gens if t["key"] == "CMajor")
        minor = sum(1 for gens in groups for t in gens if t["key"] == "CMinor")
        row = [len(groups), major, minor, major + minor]
        sums = [a + b for a, b in zip(sums, row)]
        lines.append("| " + category + " | " + " | ".join(str(x) for x in row) + " |")
    lines.append("| All | " + " | ".join(str(x) for x in sums) + " |")
    return lines

def write_readme(folder, written, warnings):
    path = os.path.join(folder, "README.md")
    text = open(path).read()
    begin, end = "<!-- counts: written by voicing.py -->", "<!-- end of counts -->"
    table = "\n".join(readme_counts(folder, written))
    notes = []
    for name, found in warnings:
        notes.append("- " + name + ": " + "; ".join(found))
    block = begin + "\n" + table + "\n\nWarnings the checker gives on the kept templates, by group (all intended):\n\n" \
        + ("\n".join(notes) if notes else "- none") + "\n" + end
    if begin in text:
        text = text[:text.index(begin)] + block + text[text.index(end) + len(end):]
    else:
        text = text.rstrip("\n") + "\n\n" + block + "\n"
    with open(path, "w") as f:
        f.write(text)

def group_json(name, doc, gens):
    """A group file's text: one template a line, so that the file stays short to inflate and
    to parse, and readable."""
    lines = ["{", ' "gengroup": ' + json.dumps(name) + ",", ' "doc": ' + json.dumps(doc) + ",", ' "gens": [']
    lines += ["  " + json.dumps(t) + ("," if k + 1 < len(gens) else "") for k, t in enumerate(gens)]
    return "\n".join(lines + [" ]", "}"]) + "\n"

def variants_text(kept):
    """How the kept settings of a group differ, for its description."""
    def listing(words):
        return words[0] if len(words) == 1 else ", ".join(words[:-1]) + " and " + words[-1]
    modes = [m for m, key in (("major", "CMajor"), ("minor", "CMinor")) if any(t["key"] == key for t, _, _ in kept)]
    spacings = [w for w, c in (("close", "c"), ("open", "o")) if any(v[2] == c for _, v, _ in kept)]
    starts = [w for w, c in (("root", "r"), ("third", "3"), ("fifth", "5")) if any(v[1] == c for _, v, _ in kept)]
    text = "In " + listing(modes) + ("" if len(modes) > 1 else " only") + "; " + listing(spacings) + " position; "
    text += "the soprano starting on the " + listing(starts)
    if any(v[0] == "5" for _, v, _ in kept):
        text += "; the first chord with its root or its fifth doubled"
    return text + "."

def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--text":
        g = next(g for g in GROUPS if g["name"] == sys.argv[2])
        for t in build_group(g):
            print(progression_text(t))
        return
    if len(sys.argv) != 4 or sys.argv[1] != "--write":
        print(__doc__)
        sys.exit(2)
    folder, checker = sys.argv[2], sys.argv[3]
    from concurrent.futures import ThreadPoolExecutor
    ordered = [g for category in ORDER for g in GROUPS if g["category"] == category]
    generated = [g for g in ordered if g["name"] not in HAND_WRITTEN]
    with multiprocessing.Pool(min(6, os.cpu_count() or 4)) as workers:
        candidates = workers.map(build_group, generated)
    with ThreadPoolExecutor(max_workers=min(6, os.cpu_count() or 4)) as pool:
        results = [list(pool.map(lambda tv: check(checker, tv[0]), c)) for c in candidates]
    pools = []
    for g, cands, res in zip(generated, candidates, results):
        kept = [(t, variant, findings) for (t, variant), (ok, findings) in zip(cands, res) if ok]
        modes = sorted({t["key"] for t, _, _ in kept})
        if len(modes) < len(progressions(g)):
            print("a mode without a setting:", g["name"], modes, file=sys.stderr)
        pools.append(kept)
    hand = 0
    for g in ordered:
        if g["name"] in HAND_WRITTEN:
            with open(os.path.join(folder, g["category"], g["file"])) as f:
                hand += len(json.load(f)["gens"])
    counts = dict(zip((g["name"] for g in generated), allocate(pools, TOTAL - hand)))
    order = ["# The built-in four-part template groups, category by category, in the order the",
             "# collection lists them. \"[Category]\" starts a category; the lines after it name its group",
             "# files in resources/templates/<Category>/. Written by voicing.py."]
    written, warnings = {}, []
    pool_of = dict(zip((g["name"] for g in generated), pools))
    for category in ORDER:
        order.append("[" + category + "]")
        for g in [g for g in ordered if g["category"] == category]:
            path = os.path.join(folder, category, g["file"])
            if g["name"] in HAND_WRITTEN:
                if os.path.exists(path):
                    order.append(g["file"])
                    with open(path) as f:
                        written.setdefault(category, []).append(json.load(f)["gens"])
                continue
            kept = pool_of[g["name"]][:counts[g["name"]]]
            # The major templates first, then the minor ones.
            kept.sort(key=lambda k: k[0]["key"] != "CMajor")
            found = sorted({re.sub(r" at \S+:.*", "", line) for _, _, findings in kept for line in findings
                            if line.startswith("warning ")})
            if found: warnings.append((g["name"], found))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(group_json(g["name"], g["doc"] + " " + variants_text(kept), [t for t, _, _ in kept]))
            written.setdefault(category, []).append([t for t, _, _ in kept])
            order.append(g["file"])
    with open(os.path.join(folder, "order.txt"), "w") as f:
        f.write("\n".join(order) + "\n")
    write_readme(folder, written, warnings)

if __name__ == "__main__":
    main()
