#pragma once

// The readers of outside bytes that have a fuzz target of their own, one function each,
// shared by the libFuzzer targets (ReaderFuzzer.cpp), the seed writer and the seed replay of
// the normal tests. Each reads one input and says whether the reader accepted it; an
// accepted input that breaks the reader's promise (below) aborts, so that the fuzzer
// reports it.
//
//   graphArchive     readMusicGraphArchive (".mgf"); the input is read as archive_fuzzer reads
//                    its inputs (ArchiveFuzzInput.h: a selector byte, then a whole archive, a
//                    compressed stream or an inflated body). An accepted graph saves, loads
//                    and saves again to the same bytes.
//   notationPayload  the notation element's payload inside a document (readNotationPayload),
//                    read the same way; an accepted element saves, loads and saves again to
//                    the same bytes.
//   glyphFont        NotationTypeface::read on the bytes; every glyph of an accepted font is
//                    found again by its character code.
//   progressionText  progression::readBytes; the first byte's bit 0 sets barlinesByMeter, the
//                    rest is the file.
//   templateGroup    a four-part template group file (UTF-8 JSON); every score a template of
//                    an accepted group gives in every key it offers holds only spelt notes
//                    and rests. A template that fits no key offers none and gives no score
//                    (the generator skips it); the group generates every item asked for when
//                    one of its templates fits, else none with the reason.
//   picture          a picture from outside (PNG, JPEG or GIF) as documents and drops decode
//                    it (decodePicture); an accepted picture is within the size limits and
//                    the file's allowance of decoded pixels, all of which it was charged (what
//                    its headers promised and what its decoder did beyond, no more than its
//                    bytes may take), and made into a dropped picture's JPEG it decodes again
//                    at its fitted size.
//   droppedSound     a dropped sound's bytes (encodeDroppedSound); the FLAC stream of an
//                    accepted sound decodes again to as many frames and channels.
//   cloudReply       a request reply's body with status 200 (evaluateReply); an accepted
//                    reply fills the holder's "response".
//   openedDocument   a document file opened as the application opens it: read with the
//                    scores' factory, laid out completely and its first page drawn, which
//                    decodes the pictures shown. Accepted when it reads; the layout must end.
//   internetShortcut a dropped internet shortcut (".url", ".webloc") read from a file
//                    (readInternetShortcut); accepted when it gives a link, which holds no line
//                    break, and whose video player address, if any, is on the service's own
//                    host over http or https with the video's id as one path segment.
//   settingsFile     the settings file read at start-up (set aside when it is not readable
//                    settings XML, then Globals::loadSettings); accepted when it holds keys.
//                    Values out of range read as the defaults, and a stored password text
//                    longer than maxStoredPasswordChars gives no password.
//   gradeReport      a grade report given as the framework's value-tree XML, read as the
//                    grade-report tools read their REPORT.xml (parseOutsideXml, then a
//                    "GradeReport" root) and made into its HTML page; accepted when the root
//                    is a report. The page escapes every text of the report (no element of
//                    the report's texts reaches it), ends with its closing tag, and its CR LF
//                    form has a CR before every line feed and one more byte per line.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace reader_fuzz
{
enum class Outcome
{
    refused,
    accepted
};

Outcome graphArchive (const std::uint8_t* data, size_t size);
Outcome notationPayload (const std::uint8_t* data, size_t size);
Outcome glyphFont (const std::uint8_t* data, size_t size);
Outcome progressionText (const std::uint8_t* data, size_t size);
Outcome templateGroup (const std::uint8_t* data, size_t size);
Outcome picture (const std::uint8_t* data, size_t size);
Outcome droppedSound (const std::uint8_t* data, size_t size);
Outcome cloudReply (const std::uint8_t* data, size_t size);
Outcome openedDocument (const std::uint8_t* data, size_t size);
Outcome internetShortcut (const std::uint8_t* data, size_t size);
Outcome settingsFile (const std::uint8_t* data, size_t size);
Outcome gradeReport (const std::uint8_t* data, size_t size);

struct Target
{
    const char* name;
    Outcome (*run) (const std::uint8_t* data, size_t size);
};

inline constexpr Target targets[] = {
    { "graph", graphArchive },
    { "notation", notationPayload },
    { "glyphfont", glyphFont },
    { "progression", progressionText },
    { "templates", templateGroup },
    { "picture", picture },
    { "sound", droppedSound },
    { "cloudreply", cloudReply },
    { "opendocument", openedDocument },
    { "shortcut", internetShortcut },
    { "settings", settingsFile },
    { "gradereport", gradeReport },
};

// The target of that name, or null.
inline const Target* findTarget (std::string_view name) noexcept
{
    for (const Target& t : targets)
        if (name == t.name)
            return &t;
    return nullptr;
}
} // namespace reader_fuzz
