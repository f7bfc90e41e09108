#!/usr/bin/env python3
"""Writes a four-part progression text as a partwise MusicXML 3.0 score.

usage: progression-to-musicxml.py [--title TITLE] [--composer TEXT] [--rights TEXT] IN.txt OUT.xml

The text is the progression text that check-progression reads (key:, meter:, pickup:,
S:, A:, T:, B: lines; notes like E5, F#4/2, C5/4., r, ties with ~, bars with |). Each voice
becomes a part of its own (Soprano, Alto, Tenor, Bass); the last measure ends with a final
barline. Exit 0 on success, 2 with "FILE:LINE: message" on bad input.
"""
import re
import sys
from fractions import Fraction

FIFTHS = {"C": 0, "G": 1, "D": 2, "A": 3, "E": 4, "B": 5, "F#": 6, "C#": 7, "F": -1, "Bb": -2, "Eb": -3,
          "Ab": -4, "Db": -5, "Gb": -6, "Cb": -7}
TYPES = {Fraction(1): ("whole", 0), Fraction(3, 2): ("whole", 1), Fraction(1, 2): ("half", 0),
         Fraction(3, 4): ("half", 1), Fraction(1, 4): ("quarter", 0), Fraction(3, 8): ("quarter", 1),
         Fraction(1, 8): ("eighth", 0), Fraction(3, 16): ("eighth", 1), Fraction(1, 16): ("16th", 0)}
ALTERS = {"": 0, "n": 0, "#": 1, "##": 2, "x": 2, "b": -1, "bb": -2}
PARTS = [("S", "Soprano", "G", 2), ("A", "Alto", "G", 2), ("T", "Tenor", "F", 4), ("B", "Bass", "F", 4)]
DIVISIONS = 4  # per quarter


def fail(name, line, message):
    sys.stderr.write(f"{name}:{line}: {message}\n")
    sys.exit(2)


def parse(name, text):
    fields, voices = {}, {}
    for number, raw in enumerate(text.splitlines(), 1):
        line = re.sub(r"(^|\s)#.*$", "", raw).strip()
        if not line:
            continue
        key, _, value = line.partition(":")
        key = key.strip()
        if key in ("key", "meter", "pickup", "title"):
            fields[key] = value.strip()
        elif key in ("S", "A", "T", "B"):
            voices[key] = (number, value)
        elif key == "R":
            continue
        else:
            fail(name, number, f"unknown line '{key}'")
    for v in "SATB":
        if v not in voices:
            fail(name, 1, f"no {v}: line")
    return fields, voices


def notes_of(name, number, text):
    measures, current, length = [], [], Fraction(1, 4)
    for token in text.split():
        if token == "|":
            measures.append(current)
            current = []
            continue
        m = re.fullmatch(r"(r|[A-G](?:##|bb|#|b|x|n)?\d)(?:/(\d+)(\.*)|:(\d+/\d+|\d+))?(~?)", token)
        if not m:
            fail(name, number, f"bad note '{token}'")
        pitch, value, dots, explicit, tie = m.groups()
        if value:
            d = Fraction(1, int(value))
            length = d * (Fraction(3, 2) if dots else 1)
        elif explicit:
            length = Fraction(explicit)
        current.append((pitch, length, bool(tie)))
    if current:
        measures.append(current)
    return measures


def note_xml(pitch, length, tie_start, tie_stop):
    if length not in TYPES:
        raise ValueError(f"length {length} has no note type")
    kind, dots = TYPES[length]
    out = ["<note>"]
    if pitch == "r":
        out.append("<rest/>")
    else:
        m = re.fullmatch(r"([A-G])(##|bb|#|b|x|n)?(\d)", pitch)
        step, acc, octave = m.group(1), m.group(2) or "", m.group(3)
        out.append(f"<pitch><step>{step}</step>")
        if ALTERS[acc]:
            out.append(f"<alter>{ALTERS[acc]}</alter>")
        out.append(f"<octave>{octave}</octave></pitch>")
    out.append(f"<duration>{int(length * 4 * DIVISIONS)}</duration>")
    if tie_stop:
        out.append('<tie type="stop"/>')
    if tie_start:
        out.append('<tie type="start"/>')
    out.append("<voice>1</voice>")
    out.append(f"<type>{kind}</type>" + "<dot/>" * dots)
    if tie_start or tie_stop:
        out.append("<notations>" + ('<tied type="stop"/>' if tie_stop else "") +
                   ('<tied type="start"/>' if tie_start else "") + "</notations>")
    out.append("</note>")
    return "".join(out)


def main(argv):
    args, options = [], {"title": "", "composer": "", "rights": ""}
    i = 1
    while i < len(argv):
        if argv[i] in ("--help", "-h"):
            print(__doc__.strip())
            return 0
        if argv[i] in ("--title", "--composer", "--rights") and i + 1 < len(argv):
            options[argv[i][2:]] = argv[i + 1]
            i += 2
            continue
        args.append(argv[i])
        i += 1
    if len(args) != 2:
        sys.stderr.write("usage: progression-to-musicxml.py [--title T] [--composer C] [--rights R] IN.txt OUT.xml\n")
        return 2
    name = args[0]
    fields, voices = parse(name, open(name, encoding="utf-8").read())
    tonic, _, mode = fields.get("key", "C major").partition(" ")
    tonic = tonic[0].upper() + tonic[1:]
    mode = mode or "major"
    fifths = FIFTHS.get(tonic, None) if mode == "major" else None
    if mode == "minor":
        relative = {"A": "C", "E": "G", "B": "D", "F#": "A", "C#": "E", "G#": "B", "D#": "F#", "A#": "C#",
                    "D": "F", "G": "Bb", "C": "Eb", "F": "Ab", "Bb": "Db", "Eb": "Gb", "Ab": "Cb"}.get(tonic)
        fifths = FIFTHS.get(relative) if relative else None
    if fifths is None:
        fail(name, 1, f"unknown key '{fields.get('key')}'")
    beats, beat_type = fields.get("meter", "4/4").split("/")
    title = options["title"] or fields.get("title", "")

    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.0 Partwise//EN" '
           '"http://www.musicxml.org/dtds/partwise.dtd">',
           '<score-partwise version="3.0">',
           f"  <work><work-title>{title}</work-title></work>",
           "  <identification>"]
    if options["composer"]:
        out.append(f'    <creator type="composer">{options["composer"]}</creator>')
    if options["rights"]:
        out.append(f"    <rights>{options['rights']}</rights>")
    out.append("  </identification>")
    out.append("  <part-list>")
    for n, (_, part_name, _, _) in enumerate(PARTS, 1):
        out.append(f'    <score-part id="P{n}"><part-name>{part_name}</part-name></score-part>')
    out.append("  </part-list>")
    for n, (letter, _, sign, clef_line) in enumerate(PARTS, 1):
        number, text = voices[letter]
        measures = notes_of(name, number, text)
        out.append(f'  <part id="P{n}">')
        tied = False
        for m, measure in enumerate(measures, 1):
            out.append(f'    <measure number="{m - 1 if "pickup" in fields else m}">')
            if m == 1:
                out.append(f"      <attributes><divisions>{DIVISIONS}</divisions><key><fifths>{fifths}</fifths>"
                           f"<mode>{mode}</mode></key><time><beats>{beats}</beats><beat-type>{beat_type}</beat-type>"
                           f"</time><clef><sign>{sign}</sign><line>{clef_line}</line></clef></attributes>")
            for pitch, length, tie in measure:
                try:
                    out.append("      " + note_xml(pitch, length, tie, tied))
                except ValueError as e:
                    fail(name, number, str(e))
                tied = tie
            if m == len(measures):
                out.append('      <barline location="right"><bar-style>light-heavy</bar-style></barline>')
            out.append("    </measure>")
        out.append("  </part>")
    out.append("</score-partwise>")
    open(args[1], "w", encoding="utf-8").write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
