#pragma once

#include <juce_core/juce_core.h>

// The framework finds the system's fonts by opening every font file under its font folders
// once, before its first typeface is made (the folders named by fontconfig's fonts.conf, or
// by JUCE_FONT_PATH when that is set). The application's window waits for that scan. A
// Type 1 font (.pfb) takes several times as long to open as an OpenType or TrueType one,
// and font packages often install the same faces in both forms (one folder of .pfb files,
// another of .otf files of the same names). These functions find the folders to scan so
// that every face is still found, leaving out only such duplicate Type 1 folders.

// The files the framework opens when it scans the folders: those named .ttf, .pfb, .pcf or
// .otf under each (recursively; a relative folder from the working folder), in the order the
// scan meets them.
juce::Array<juce::File> findScannedFontFiles (const juce::StringArray& folders);

// The folders the framework scans when JUCE_FONT_PATH is not set, as it finds them: the
// "dir" entries of the first fonts.conf it can read (an entry with prefix "xdg" under
// XDG_DATA_HOME, by default ~/.local/share), else the old X11 font folder.
juce::StringArray findDefaultFontFolders();

// The folders the framework scans: those JUCE_FONT_PATH names (separated by ";" or ","),
// else the default ones.
juce::StringArray frameworkFontFolders();

// A folder whose font files (ttf, pfb, pcf, otf, as the framework counts them) are all
// Type 1 (.pfb), each with the same file name as an .otf or .ttf file elsewhere under the
// folders, is a duplicate. Answers folders whose recursive scan finds every font file under
// the given folders except those of duplicate folders, each file once; the given folders
// themselves when there is no duplicate (then nothing is left out). A folder holding font
// files of its own is never split, so a duplicate folder under it is still scanned.
juce::StringArray withoutDuplicateType1Folders (const juce::StringArray& folders);

// Sets JUCE_FONT_PATH to the default font folders without their duplicate Type 1 folders,
// unless it is set already (a person's own choice stays) or there is nothing to leave out.
// Answers whether it set it. Called in main before any typeface is made.
bool leaveDuplicateType1FontsOutOfTheScan();
