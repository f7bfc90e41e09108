/*
 * Turns path text into outline instructions in one pass, one character at a time. SvgReader::read
 * compares the class of a character with that of the one before it to tell where a number starts
 * or ends and when a letter is a command. A finished number goes through finishNumber into a small
 * pending array, and executeSvgCommand is then tried; once the command has enough numbers it
 * consumes them and the array is emptied. The command stays set, so further numbers repeat it.
 * Command, pen and counts live in the reader for one call of parseSvgPathData.
 */
#include "primitives/SvgPath.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
enum CharClass
{
    letterClass = 0,
    digitClass = 1,
    signClass = 2,
    exponentClass = 3,
    pointClass = 4,
    otherClass = 5
};

CharClass classify (char c)
{
    // The exponent letter is tested before the letter range, which contains it; in the other order
    // the e of 1e3 would end the number.
    if (c == 'e' || c == 'E')
        return exponentClass;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return letterClass;
    if (c >= '0' && c <= '9')
        return digitClass;
    if (c == '+' || c == '-')
        return signClass;
    if (c == '.')
        return pointClass;
    return otherClass;
}

// Narrows to float; finite values beyond the float range become infinities.
float toFloat (double v)
{
    if (v > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (v < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float> (v);
}

Vec2 pairAt (const double* pending, int i)
{
    return Vec2 (toFloat (pending[2 * i]), toFloat (pending[2 * i + 1]));
}

// The number being read.
struct NumberReader
{
    double sign = 1.0;
    double integerPart = 0.0;
    double fractionDigits = 0.0;
    double fractionDivisor = 1.0;
    bool inFraction = false;
    bool inExponent = false;
    double exponentDigits = 0.0;
    double exponentSign = 1.0;

    void addDigit (int digit)
    {
        if (inExponent)
        {
            exponentDigits = exponentDigits * 10.0 + digit;
        }
        else if (inFraction)
        {
            fractionDigits = fractionDigits * 10.0 + digit;
            fractionDivisor *= 10.0;
        }
        else
        {
            integerPart = integerPart * 10.0 + digit;
        }
    }

    void startFraction()
    {
        inFraction = true;
        fractionDigits = 0.0;
        fractionDivisor = 1.0;
    }

    void startExponent()
    {
        inExponent = true;
        exponentDigits = 0.0;
        exponentSign = 1.0;
    }

    // Digits beyond the double range can make 0 times infinity: such a number reads as 0.
    double value() const
    {
        // For -12.5e2 the parts are 12, 5 over 10, and exponent 2: (0.5 + 12) * -1 * 100 = -1250.
        // A reader that has seen no digit gives 0, which the close command relies on.
        const double v = (fractionDigits / fractionDivisor + integerPart) * sign
                         * std::pow (10.0, exponentSign * exponentDigits);
        return std::isnan (v) ? 0.0 : v;
    }
};

constexpr int maxPending = 7;

struct SvgReader
{
    explicit SvgReader (VectorPath& target) : path (target) {}

    VectorPath& path;
    char command = ' ';
    double pending[maxPending] = {};
    int pendingCount = 0;
    // Unlike pendingCount, this is not cleared when a command consumes its numbers, which lets M
    // tell its first pair from later ones.
    int total = 0;
    Vec2 current { 0.0f, 0.0f };
    NumberReader number;

    void finishNumber()
    {
        const double v = number.value();
        // Cleared before the test for a full array, so that a dropped number leaves no digits or
        // sign behind for the next one.
        number = NumberReader();
        if (pendingCount == maxPending)
            return;   // no command waits for more: the number is dropped
        pending[pendingCount++] = v;
        ++total;
        if (executeSvgCommand (path, pending, pendingCount, total, command, current))
            pendingCount = 0;
    }

    void read (const char* text)
    {
        // Starting as if after a separator lets the first letter of the text be a command.
        int previous = otherClass;
        for (const char* p = text;; ++p)
        {
            const char ch = *p;
            const CharClass c = classify (ch);
            switch (c)
            {
                case letterClass:
                    if (previous == letterClass || previous == digitClass || previous == pointClass)
                        finishNumber();
                    else if (previous == otherClass)
                    {
                        // Numbers still waiting for the former command are discarded, and total
                        // restarts so that the next pair of M counts as its first.
                        command = ch;
                        pendingCount = 0;
                        total = 0;
                    }
                    break;

                case digitClass:
                    number.addDigit (ch - '0');
                    break;

                case signClass:
                    if (previous == letterClass || previous == otherClass)
                        number.sign = ch == '-' ? -1.0 : 1.0;
                    else if (previous == digitClass || previous == pointClass)
                        finishNumber();   // the sign only separates: the next number is positive
                    else if (previous == exponentClass)
                        number.exponentSign = ch == '-' ? -1.0 : 1.0;
                    break;

                case exponentClass:
                    if (previous == digitClass || previous == pointClass)
                        number.startExponent();
                    break;

                case pointClass:
                    if (previous != exponentClass && previous != pointClass)
                        number.startFraction();
                    break;

                case otherClass:
                    // Z takes no number, yet executeSvgCommand waits for one; the separator or end
                    // of text after it supplies the empty number, 0, that makes it run.
                    if ((previous == letterClass && (command == 'Z' || command == 'z'))
                        || previous == digitClass || previous == pointClass)
                        finishNumber();
                    break;
            }
            if (ch == '\0' || ch == '"' || ch == '\'')
                return;
            previous = c;
        }
    }
};

bool isAfterClose (const VectorPath& path)
{
    return path.instructionCount() > 0 && path.instructionFromEnd (0).kind == PathInstruction::Close;
}

// Lines and curves that follow a close start a new subpath at the pen.
void moveIfAfterClose (VectorPath& path, Vec2 current)
{
    if (isAfterClose (path))
        path.append (PathInstruction (current, true));
}
} // namespace

void parseSvgPathData (VectorPath& path, const char* text)
{
    if (text == nullptr)
        return;
    // The pen starts at (0, 0) whatever path already holds. If path ends in a close, the text L 5
    // 5 first appends a move to (0, 0), then the line.
    SvgReader reader (path);
    reader.read (text);
}

bool executeSvgCommand (VectorPath& path, const double* pending, int pendingCount, int total, char command,
                        Vec2& current)
{
    if (command < 'A' || command > 'z')
        return false;

    switch (command)
    {
        case 'A':
        case 'a':
            return pendingCount >= 7;

        case 'C':
        case 'c':
        {
            if (pendingCount < 6)
                return false;
            moveIfAfterClose (path, current);
            Vec2 points[3];
            // current stays fixed until the loop ends, so the three relative points share one
            // origin: from (10, 10), c 1 2 3 4 5 6 gives (11, 12), (13, 14) and (15, 16).
            for (int i = 0; i < 3; ++i)
            {
                points[i] = pairAt (pending, i);
                if (command == 'c')
                    points[i] = current + points[i];
            }
            path.append (PathInstruction (points[0], points[1], points[2]));
            current = points[2];
            return true;
        }

        case 'H':
        case 'h':
        case 'V':
        case 'v':
        {
            if (pendingCount < 1)
                return false;
            // Has to come before the pen changes, as the new subpath starts at the old pen.
            moveIfAfterClose (path, current);
            const float v = toFloat (pending[0]);
            if (command == 'H')
                current.x = v;
            else if (command == 'h')
                current.x += v;
            else if (command == 'V')
                current.y = v;
            else
                current.y += v;
            path.append (PathInstruction (current, false));
            return true;
        }

        case 'M':
        case 'm':
        {
            if (pendingCount < 2)
                return false;
            const Vec2 pair = pairAt (pending, 0);
            current = command == 'M' ? pair : current + pair;
            // In M 0 0 10 0 the first pair runs with total 2 and is a move; the second runs with
            // total 4 and is a line.
            path.append (PathInstruction (current, total <= 2));
            return true;
        }

        case 'L':
        case 'l':
        {
            if (pendingCount < 2)
                return false;
            moveIfAfterClose (path, current);
            const Vec2 pair = pairAt (pending, 0);
            current = command == 'L' ? pair : current + pair;
            path.append (PathInstruction (current, false));
            return true;
        }

        case 'T':
        case 't':
            return pendingCount >= 2;

        case 'Q':
        case 'q':
        case 'S':
        case 's':
            return pendingCount >= 4;

        case 'Z':
        case 'z':
            if (pendingCount < 1)
                return false;
            path.append (PathInstruction());
            // The pen returns to the start of the subpath just closed, found as the nearest move
            // going backwards, so that relative commands count from there. Without a move in the
            // path it stays where it is.
            for (int i = path.instructionCount() - 1; i >= 0; --i)
            {
                if (path.instructionAt (i).kind == PathInstruction::Move)
                {
                    current = path.instructionAt (i).end;
                    break;
                }
            }
            return true;

        default:
            return false;
    }
}
