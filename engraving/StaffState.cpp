/*
 * Decides note by note which accidentals a staff row shows, and derives the key's accidentals from
 * a signature index. A new key reaches the notes only through resetMeasure, so setKeySignature has
 * to come before it. Within an island, accidentalToShow compares with inForce but writes to
 * current, and commitIsland then makes the result hold for the next island; altered and
 * positionMemory change at once.
 */
#include "engraving/StaffState.h"

#include "music/MusicCode.h"

#include <cstdlib>
#include <iostream>

namespace modern
{
ClefCode clefForStaffGeometry (ClefCode clef) noexcept
{
    return clef >= Clef::treble && clef <= Clef::frenchViolin ? clef : Clef::treble;
}

int StaffState::letterAt (int position) const noexcept
{
    return letterAtStaffPosition (clefForStaffGeometry (clef), position);
}

int StaffState::accidentalToShow (const ChordState::NoteRecord& record)
{
    if (record.rest)
        return -1;

    const std::size_t letter = std::size_t (letterAt (record.position));
    const std::int16_t accidental = record.accidental;

    const auto remembered = positionMemory.find (record.position);
    const bool positionShowedIt = remembered != positionMemory.end() && remembered->second == accidental;

    // In a key with F sharp, a first F sharp shows nothing. After an F natural has been shown and
    // committed, a further natural at the same position shows nothing, but one in another octave
    // shows its sign again, because altered stays set until the reset.
    if (accidental == inForce[letter] && (! altered[letter] || positionShowedIt))
        return -1;

    altered[letter] = true;
    current[letter] = accidental;
    positionMemory[record.position] = accidental;
    return accidental;
}

bool StaffState::setKeySignature (int signatureIndex)
{
    if (signatureIndex < 1 || signatureIndex > 15)
    {
        std::cout << "Error: StaffState::setKeySignature: key signature index " << signatureIndex
                  << " is outside 1 to 15; the key is left as it was." << std::endl;
        return false;
    }

    key.fill (Accidental::natural);
    const int count = signatureIndex - 8;
    const std::int16_t code = std::int16_t (keySignatureKind (signatureIndex));
    const ClefCode geometry = clefForStaffGeometry (clef);

    for (int i = 0; i < std::abs (count); ++i)
    {
        const int position = keySignatureAccidentalPosition (geometry, signatureIndex, i);
        key[std::size_t (letterAtStaffPosition (geometry, position))] = code;
    }
    return true;
}

void StaffState::resetMeasure()
{
    current = key;
    inForce = key;
    altered.fill (false);
    positionMemory.clear();
}

void StaffState::commitIsland()
{
    inForce = current;
}
} // namespace modern
