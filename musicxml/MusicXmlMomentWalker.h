#pragma once

#include "music/ScoreWalker.h"

namespace menc
{
class MusicXmlDocument;

// Walks an imported score once and checks that the clefs, keys, meters and barlines of each
// moment line up across the voices; every disagreement, and a misaligned walk, becomes an
// error line of the document that read the score.
class MusicXmlMomentWalker : public ScoreWalker
{
public:
    explicit MusicXmlMomentWalker (MusicXmlDocument& documentToReport) noexcept : document (documentToReport) {}

    // "Error: Xml Score Walker: " + ("In measure N: " during a walk) + text.
    void reportError (const juce::String& text);

    // The barline moments passed so far; -1 outside a walk.
    int measureIndex = -1;

protected:
    void begin (const Score& score) override;
    void moment (const Score& score, Ratio step, const ScoreDataList& items) override;
    void scoreWalkerFinalize (const Score& score, bool failed) override;

private:
    MusicXmlDocument& document;
    int errorLogStart = 0;
};
} // namespace menc
