/*
 * Keeps grading scales and grade reports as properties and children of JUCE value trees, builds
 * assessment trees from XML records, and turns scores into the texts a report shows. The typed
 * handles hold a reference to a shared tree, so a value set through one copy is seen by every
 * other copy. Single values pass mostly through a few small read and write helpers, whose defaults
 * make a missing property read as 0, false or empty. Parsing works from the top down: a tree gets
 * its properties, is offered to an optional charge, and joins its parent only once accepted.
 * Totals, percentages and letter grades are stored as given and not recomputed when points change.
 */
#include "analysis/GradeData.h"

#include "primitives/OpenCosts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace GradeKeys
{
// These texts are what the trees are stored under, so data saved under an old text is no longer
// found once it is changed. The identifiers are built during static initialisation, whose order
// between source files is not fixed, so a static initialiser elsewhere must not rely on them.
const juce::Identifier gradeDistributionType ("GradeDistribution");
const juce::Identifier gradeReportItemDeductionType ("GradeReportItemDeduction");
const juce::Identifier gradeReportItemType ("GradeReportItem");
const juce::Identifier gradeReportAssessmentType ("GradeReportAssessment");
const juce::Identifier gradeReportType ("GradeReport");

const juce::Identifier gradingSystem ("gradingSystem");
const juce::Identifier gradeValues ("gradeValues");
const juce::Identifier gradeNames ("gradeNames");
const juce::Identifier gradeWeight ("gradeWeight");

const juce::Identifier format ("format");
const juce::Identifier title ("title");
const juce::Identifier date ("date");
// Holds a date as ready-made text; getDateText turns to it only when "date" gives no positive
// number.
const juce::Identifier vl2date ("vl2date");
const juce::Identifier email ("email");
const juce::Identifier studentName ("studentName");
const juce::Identifier studentID ("studentID");
const juce::Identifier assignmentInstanceID ("assignmentInstanceID");
const juce::Identifier pointsPossible ("pointsPossible");
const juce::Identifier pointsAchieved ("pointsAchieved");
const juce::Identifier percentCorrect ("percentCorrect");
const juce::Identifier letterGrade ("letterGrade");

const juce::Identifier assessmentType ("assessmentType");
const juce::Identifier assessmentName ("assessmentName");

const juce::Identifier itemType ("itemType");
const juce::Identifier selected ("selected");
const juce::Identifier correct ("correct");

const juce::Identifier name ("name");
const juce::Identifier text ("text");
const juce::Identifier type ("type");

const juce::Identifier gradingScaleDialog ("GradingScaleDialog");

const juce::Identifier scoreAchieved ("scoreAchieved");
} // namespace GradeKeys

namespace UserDataKeys
{
const juce::Identifier firstName ("firstName");
const juce::Identifier lastName ("lastName");
const juce::Identifier email ("email");
const juce::Identifier uuid ("uuid");
} // namespace UserDataKeys

namespace
{
// Passes through double because a juce::var holds its decimal numbers as double. A number stored
// as text is converted too, so "12.5" reads as 12.5, and an invalid tree gives the default 0.
float readFloat (const juce::ValueTree& tree, const juce::Identifier& key)
{
    return static_cast<float> (static_cast<double> (tree.getProperty (key, 0.0)));
}

// Widening a float to double is exact, so readFloat returns the very value written. The null undo
// manager keeps the change out of any undo history.
void writeFloat (juce::ValueTree& tree, const juce::Identifier& key, float value)
{
    tree.setProperty (key, static_cast<double> (value), nullptr);
}

// A property that holds a number comes back as its text; a missing one comes back empty.
juce::String readText (const juce::ValueTree& tree, const juce::Identifier& key)
{
    return tree.getProperty (key, juce::String()).toString();
}

void writeText (juce::ValueTree& tree, const juce::Identifier& key, const juce::String& value)
{
    tree.setProperty (key, value, nullptr);
}

bool readBool (const juce::ValueTree& tree, const juce::Identifier& key)
{
    return static_cast<bool> (tree.getProperty (key, false));
}
} // namespace

//==============================================================================
float GradePointsHandle::getPointsPossible() const       { return readFloat (tree, GradeKeys::pointsPossible); }
void GradePointsHandle::setPointsPossible (float points) { writeFloat (tree, GradeKeys::pointsPossible, points); }
float GradePointsHandle::getPointsAchieved() const       { return readFloat (tree, GradeKeys::pointsAchieved); }
void GradePointsHandle::setPointsAchieved (float points) { writeFloat (tree, GradeKeys::pointsAchieved, points); }
float GradeTotalsHandle::getPercentCorrect() const       { return readFloat (tree, GradeKeys::percentCorrect); }
// The percentage is a property of its own: setting the points leaves it unchanged, so a caller
// that changes the points must set it as well.
void GradeTotalsHandle::setPercentCorrect (float percent) { writeFloat (tree, GradeKeys::percentCorrect, percent); }

//==============================================================================
GradeDistribution::GradeDistribution() : GradeTreeHandle (juce::ValueTree (GradeKeys::gradeDistributionType)) {}

// Shares the tree of t rather than copying it, and does not check its type; a tree of another type
// simply reads as whatever properties it has.
GradeDistribution::GradeDistribution (const juce::ValueTree& t) : GradeTreeHandle (t) {}

// getArray gives null when the property is missing or is not an array, so an unset scale yields an
// empty list.
std::vector<double> GradeDistribution::getGradeValues() const
{
    std::vector<double> values;

    if (const auto* array = tree.getProperty (GradeKeys::gradeValues).getArray())
        for (const auto& v : *array)
            values.push_back (static_cast<double> (v));

    return values;
}

// Replaces the whole list in one property change, so one undo restores the former scale. The
// values are neither sorted nor checked here, yet getLetterGrade relies on them running from
// highest to lowest.
void GradeDistribution::setGradeValues (const std::vector<double>& values, juce::UndoManager* undoManager)
{
    juce::Array<juce::var> array;

    for (double v : values)
        array.add (v);

    tree.setProperty (GradeKeys::gradeValues, array, undoManager);
}

std::vector<juce::String> GradeDistribution::getGradeNames() const
{
    std::vector<juce::String> names;

    if (const auto* array = tree.getProperty (GradeKeys::gradeNames).getArray())
        for (const auto& v : *array)
            names.push_back (v.toString());

    return names;
}

// Written without an undo manager, so undoing a setGradeValues leaves the names as they are.
void GradeDistribution::setGradeNames (const std::vector<juce::String>& names)
{
    juce::Array<juce::var> array;

    for (const auto& n : names)
        array.add (n);

    tree.setProperty (GradeKeys::gradeNames, array, nullptr);
}

juce::String GradeDistribution::getGradingSystem() const
{
    return readText (tree, GradeKeys::gradingSystem);
}

void GradeDistribution::setGradingSystem (const juce::Identifier& system)
{
    tree.setProperty (GradeKeys::gradingSystem, system.toString(), nullptr);
}

// With thresholds 90, 80, 70 and names A, B, C, D, 85 misses 90 and reaches 80, giving B, while 50
// reaches none and gives the last name, D. With as many names as thresholds, a percentage below
// them all still gets the lowest grade.
juce::String GradeDistribution::getLetterGrade (double percentage) const
{
    const auto values = getGradeValues();
    const auto names = getGradeNames();

    // Guarantees that names[i] exists for each threshold index in the loop and that names.back()
    // has something to return.
    if (names.empty() || names.size() < values.size())
        return {};

    // Limited to 0-100; a percentage that is not a number reaches no threshold.
    double p = percentage;

    // A score of 104 is treated as 100 and one of -5 as 0, so a threshold of 0 catches every
    // number, and one above 100 is never reached.
    if (p < 0.0)
        p = 0.0;
    else if (p > 100.0)
        p = 100.0;

    // The first threshold reached wins, which is why the order matters: with 60 listed before 90,
    // a 95 would stop at 60.
    for (size_t i = 0; i < values.size(); ++i)
        if (p >= values[i])
            return names[i];

    return names.back();
}

//==============================================================================
GradeReportItemDeduction::GradeReportItemDeduction() : GradeTreeHandle (juce::ValueTree (GradeKeys::gradeReportItemDeductionType)) {}

GradeReportItemDeduction::GradeReportItemDeduction (const juce::ValueTree& t) : GradeTreeHandle (t) {}

void GradeReportItemDeduction::setName (const juce::String& name) { writeText (tree, GradeKeys::name, name); }
juce::String GradeReportItemDeduction::getText() const            { return readText (tree, GradeKeys::text); }
void GradeReportItemDeduction::setText (const juce::String& text) { writeText (tree, GradeKeys::text, text); }

//==============================================================================
GradeReportItem::GradeReportItem() : GradePointsHandle (juce::ValueTree (GradeKeys::gradeReportItemType)) {}

GradeReportItem::GradeReportItem (const juce::ValueTree& t) : GradePointsHandle (t) {}

juce::Identifier GradeReportItem::getItemType() const
{
    // The stored text is compared with the kinds there are, so that no text a file stores
    // becomes a name in the framework's pool (each new one moves every name after it there).
    static const juce::Identifier kinds[] { "analysisItem", "compositionItem", "multipleChoiceItem" };
    const auto text = readText (tree, GradeKeys::itemType);
    for (const auto& kind : kinds)
        if (kind.toString() == text)
            return kind;
    return {};
}

// The comparison is exact, including case. A null identifier matches an item without a type, since
// both texts are empty.
bool GradeReportItem::hasItemType (const juce::Identifier& itemType) const
{
    return readText (tree, GradeKeys::itemType) == itemType.toString();
}

void GradeReportItem::setItemType (const juce::Identifier& itemType)
{
    writeText (tree, GradeKeys::itemType, itemType.toString());
}

bool GradeReportItem::getSelected() const              { return readBool (tree, GradeKeys::selected); }
void GradeReportItem::setSelected (bool selected)      { tree.setProperty (GradeKeys::selected, selected, nullptr); }
bool GradeReportItem::getCorrect() const               { return readBool (tree, GradeKeys::correct); }
void GradeReportItem::setCorrect (bool correct)        { tree.setProperty (GradeKeys::correct, correct, nullptr); }

// The handle shares the child's tree, so a change made through it changes the report itself.
GradeReportItemDeduction GradeReportItem::getDeduction (int index) const
{
    return GradeReportItemDeduction (tree.getChild (index));
}

//==============================================================================
GradeReportAssessment::GradeReportAssessment() : GradeTotalsHandle (juce::ValueTree (GradeKeys::gradeReportAssessmentType)) {}

GradeReportAssessment::GradeReportAssessment (const juce::ValueTree& t) : GradeTotalsHandle (t) {}

// Stores only the number; the name is a separate property that setAssessmentName must keep in
// step.
void GradeReportAssessment::setAssessmentType (AssessmentType type)
{
    tree.setProperty (GradeKeys::assessmentType, static_cast<int> (type), nullptr);
}

juce::String GradeReportAssessment::getAssessmentName() const       { return readText (tree, GradeKeys::assessmentName); }
void GradeReportAssessment::setAssessmentName (const juce::String& n) { writeText (tree, GradeKeys::assessmentName, n); }

//==============================================================================
GradeReport::GradeReport() : GradeTotalsHandle (juce::ValueTree (GradeKeys::gradeReportType)) {}

GradeReport::GradeReport (const juce::ValueTree& t) : GradeTotalsHandle (t) {}

// Empties the existing tree instead of replacing it, so other handles on the report see it emptied
// too. No undo manager is given, so the content cannot be brought back by undo.
void GradeReport::clear()
{
    tree.removeAllProperties (nullptr);
    tree.removeAllChildren (nullptr);
}

void GradeReport::setFormat (const juce::Identifier& format)
{
    writeText (tree, GradeKeys::format, format.toString());
}

juce::String GradeReport::getTitle() const                       { return readText (tree, GradeKeys::title); }
void GradeReport::setTitle (const juce::String& title)           { writeText (tree, GradeKeys::title, title); }
void GradeReport::setEmail (const juce::String& email)           { writeText (tree, GradeKeys::email, email); }
void GradeReport::setStudentName (const juce::String& n)         { writeText (tree, GradeKeys::studentName, n); }
void GradeReport::setStudentID (const juce::String& id)          { writeText (tree, GradeKeys::studentID, id); }
void GradeReport::setAssignmentInstanceID (const juce::String& id) { writeText (tree, GradeKeys::assignmentInstanceID, id); }
juce::String GradeReport::getLetterGrade() const                 { return readText (tree, GradeKeys::letterGrade); }
void GradeReport::setLetterGrade (const juce::String& grade)     { writeText (tree, GradeKeys::letterGrade, grade); }

// Kept as milliseconds since the start of 1970 UTC. getDateText takes 0 or less as no grading
// time, so only a later moment is shown.
void GradeReport::setDate (juce::Time time)
{
    tree.setProperty (GradeKeys::date, static_cast<juce::int64> (time.toMilliseconds()), nullptr);
}

juce::String GradeReport::getDateText() const
{
    // A document may carry any value here; a number that is not finite or does not fit in
    // 64 bits counts as no grading time rather than being converted.
    const juce::var stored = tree.getProperty (GradeKeys::date, 0);
    // Stays 0 when the stored number is rejected below, which leads to the imported date text at
    // the end.
    juce::int64 milliseconds = 0;
    if (stored.isDouble())
    {
        const double value = stored;
        // The limit lies just under the largest 64-bit integer, about 9.22e18; converting a double
        // beyond that range is undefined behaviour in C++, so the check must come before the cast.
        if (std::isfinite (value) && std::abs (value) < 9.0e18)
            milliseconds = static_cast<juce::int64> (value);
    }
    else
    {
        // Integers pass unchanged, and text is converted by juce::var, so text that does not start
        // with a number becomes 0 and counts as no grading time.
        milliseconds = static_cast<juce::int64> (stored);
    }

    if (milliseconds > 0)
        return juce::Time (milliseconds).toString (true, true, false, false);

    return readText (tree, GradeKeys::vl2date);
}

//==============================================================================
namespace
{
// These texts must agree with the kinds listed in GradeReportItem::getItemType, or a parsed item
// would read back with a null type.
const juce::Identifier compositionItem ("compositionItem");
const juce::Identifier analysisItem ("analysisItem");
const juce::Identifier multipleChoiceItem ("multipleChoiceItem");

// The whole number at the start of text (an optional sign, then digits; a fraction is
// dropped), kept within the range of an int instead of overflowing; 0 when there is none.
double readWholeNumber (const juce::String& text)
{
    auto t = text.trimStart().getCharPointer();
    bool negative = false;
    if (*t == '-' || *t == '+')
        negative = (t.getAndAdvance() == '-');

    double value = 0.0;
    while (t.isDigit())
    {
        // Limiting at each step keeps a long run of digits from growing without bound: once the
        // value reaches 2147483647 it stays there. For "15.9" the loop takes 1 and 5, then stops
        // at the point with 15.
        value = std::min (value * 10.0 + static_cast<double> (t.getAndAdvance() - '0'), 2147483647.0);
    }
    return negative ? -value : value;
}

// A decimal number; one that is not finite (a damaged file) reads as 0.
double readDecimal (const juce::XmlElement& element, const char* name)
{
    const double value = element.getDoubleAttribute (name, 0.0);
    return std::isfinite (value) ? value : 0.0;
}

// A record's sum of points: a decimal number (twelve and a half stays 12.5), kept within the
// range of an int as the whole numbers are; one that is not finite reads as 0.
double readPoints (const juce::XmlElement& record, const char* name)
{
    // readDecimal runs first, so an infinite value becomes 0 and not the end of the range, and
    // clamp never meets a value that is not a number.
    return std::clamp (readDecimal (record, name), -2147483647.0, 2147483647.0);
}

// Writes the type's number through tree and its name through assessment, so both must refer to the
// same tree. Text made only of digits is taken as a number, anything else as a name. A missing
// attribute arrives as empty text, which passes the digit test and reads as number 0.
void readType (const juce::String& text, GradeReportAssessment& assessment, juce::ValueTree& tree)
{
    AssessmentType type = AssessmentTypes::none;
    juce::String name;
    if (text.containsOnly ("0123456789"))
    {
        // A number too long for the 16-bit code names no type.
        const auto digits = text.trimCharactersAtStart ("0");
        // Leading zeros are already gone, so "00042" counts as two digits and gives 42. Five
        // digits at most keep the conversion far from the limit of an int.
        const int number = digits.length() <= 5 ? digits.getIntValue() : -1;
        // Five digits can still exceed 16 bits: 70000 is above 65535, so the type stays none and
        // the name empty instead of the cast wrapping to another type.
        if (number >= 0 && number <= 0xFFFF)
        {
            type = static_cast<AssessmentType> (number);
            name = getAssessmentTypeName (type);
        }
    }
    else
    {
        // The name is kept as the record writes it, whatever type the lookup gives.
        name = text;
        type = getAssessmentTypeFromName (text);
    }
    tree.setProperty (GradeKeys::assessmentType, static_cast<int> (type), nullptr);
    assessment.setAssessmentName (name);
}
} // namespace

namespace
{
// Whether the tree just made may be kept: asks the charge when there is one.
bool mayKeep (const GradeReport::TreeCharge* charge, const juce::ValueTree& made)
{
    return charge == nullptr || (*charge) (made);
}

// The parse of one record; with a charge, each tree is offered to it as it is made and a
// refusal gives a handle on no tree.
GradeReportAssessment parseRecord (const juce::XmlElement& record, const GradeReport::TreeCharge* charge)
{
    const GradeReportAssessment refused { juce::ValueTree() };
    GradeReportAssessment assessment;
    // Refers to the same tree as assessment, so what is set here is in the handle returned at the
    // end.
    auto tree = assessment.getTree();

    readType (record.getStringAttribute ("type"), assessment, tree);
    // Read back from the tree, so readType must have run before; the number decides which children
    // of the record are read.
    const auto type = static_cast<int> (tree.getProperty (GradeKeys::assessmentType));

    // The sums keep their fractions: the items they add up may hold halves and quarters.
    tree.setProperty (GradeKeys::pointsPossible, readPoints (record, "points-possible"), nullptr);
    tree.setProperty (GradeKeys::pointsAchieved, readPoints (record, "points-achieved"), nullptr);
    // Taken from the record as it stands, not worked out from the two sums above.
    tree.setProperty (GradeKeys::percentCorrect, readWholeNumber (record.getStringAttribute ("percent-correct")), nullptr);

    // Asked before any item is built, so a refused record costs no more than this one tree.
    if (! mayKeep (charge, tree))
        return refused;

    // Multiple choice returns from inside this block, so an "items" element in such a record is
    // not read.
    if (type == AssessmentTypes::multipleChoice)
    {
        if (const auto* choices = record.getChildByName ("choices"))
            for (const auto* choice : choices->getChildIterator())
            {
                // The items keep the order of the choices. They get two flags and no points of
                // their own; the points stay with the assessment.
                GradeReportItem item;
                item.setItemType (multipleChoiceItem);
                item.setSelected (choice->getBoolAttribute ("selected"));
                item.setCorrect (choice->getBoolAttribute ("correct"));

                if (! mayKeep (charge, item.getTree()))
                    return refused;

                tree.appendChild (item.getTree(), nullptr);
            }
        return assessment;
    }

    const auto* items = record.getChildByName ("items");
    if (items == nullptr)
        return assessment;

    // Carries the category from one heading to the elements after it, so it must live outside the
    // loop. A heading "Analysis", two answers, another heading and one answer give two analysis
    // items and one composition item; answers before any heading get an empty type.
    juce::Identifier itemType;
    for (const auto* child : items->getChildIterator())
    {
        // A heading is recognised by its attribute, not its tag name, and makes no item itself.
        // Only the exact text "Analysis" selects analysis; any other category counts as
        // composition.
        if (child->hasAttribute ("category-name"))
        {
            itemType = child->getStringAttribute ("category-name") == "Analysis" ? analysisItem : compositionItem;
            continue;
        }
        // Text between the elements is a child node in JUCE's XML tree and would otherwise become
        // an item without points.
        if (child->isTextElement())
            continue;

        GradeReportItem item;
        auto itemTree = item.getTree();
        itemTree.setProperty (GradeKeys::itemType, itemType.toString(), nullptr);
        // Fractions are kept, and unlike the record's sums these values are not limited to the
        // range of an int.
        itemTree.setProperty (GradeKeys::pointsPossible, readDecimal (*child, "points-possible"), nullptr);
        itemTree.setProperty (GradeKeys::pointsAchieved, readDecimal (*child, "points-achieved"), nullptr);

        // The item is charged before its deductions are read, so a refusal here saves building
        // them.
        if (! mayKeep (charge, itemTree))
            return refused;

        for (const auto* deductionElement : child->getChildIterator())
        {
            if (deductionElement->isTextElement())
                continue;
            GradeReportItemDeduction deduction;
            deduction.setName (deductionElement->getStringAttribute ("type"));
            // Gathers the text of nested elements as well, so a message with inner markup is kept
            // whole.
            deduction.setText (deductionElement->getAllSubText());

            // A refusal this deep gives up the whole record: the assessment and the items already
            // attached are held only by local handles here, and the caller gets the invalid one.
            if (! mayKeep (charge, deduction.getTree()))
                return refused;

            itemTree.appendChild (deduction.getTree(), nullptr);
        }
        // Joins the assessment only when all its deductions are in place, so the assessment never
        // holds a half-built item.
        tree.appendChild (itemTree, nullptr);
    }
    return assessment;
}
} // namespace

GradeReportAssessment GradeReport::parse (const juce::XmlElement& record)
{
    return parseRecord (record, nullptr);
}

// The charge must hold a callable: an empty std::function is not taken as "no charge", and calling
// it throws std::bad_function_call. The address is used only during this call.
GradeReportAssessment GradeReport::parse (const juce::XmlElement& record, const TreeCharge& charge)
{
    return parseRecord (record, &charge);
}

// Adds the fixed cost of a tree, the cost of a table for its number of properties, and a cost for
// each text. Children are left out, so the total for a whole report needs one call per tree; this
// fits a charge that is asked about each tree separately.
std::uint64_t gradeTreeBytes (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return 0;

    const auto properties = static_cast<std::uint64_t> (tree.getNumProperties());
    std::uint64_t bytes = prim::costs::gradeTreeMemory + prim::costs::gradePropertiesMemory (properties);

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto& value = tree.getProperty (tree.getPropertyName (i));
        // The length is counted in UTF-8 bytes without the final zero, so an accented letter such
        // as "é" in a name counts as two.
        if (value.isString())
            bytes += prim::costs::keptTextBytes (value.toString().getNumBytesAsUTF8());
    }

    return bytes;
}

//==============================================================================
juce::String gradeNumberText (float value, int decimals)
{
    if (decimals > 0)
        return juce::String (value, decimals);

    // The framework's conversion reads 0 decimal places as "as many as the value needs",
    // so the whole number is formatted here.
    char text[64];
    // The largest float has 39 digits before the point, so 64 characters hold any value with its
    // sign. Exact halves follow the C library's rounding, usually to the even number (2.5 gives
    // "2"), not the upward rule of gradeWholePercent.
    std::snprintf (text, sizeof (text), "%.0f", static_cast<double> (value));
    return text;
}

// Rounding comes before the limits because gradeWholePercent turns a value that is not a number
// into 0, which clamp would not do. 89.5 shows as "90", and an infinite value ends at the limit,
// which fits in 64 bits.
juce::String gradePercentText (float value)
{
    // Kept inside the range of the conversion below.
    const double rounded = std::clamp (gradeWholePercent (static_cast<double> (value)), -1.0e18, 1.0e18);
    return juce::String (static_cast<juce::int64> (rounded));
}

double gradeWholePercent (double percentage) noexcept
{
    // Adding a half and taking the floor rounds halves upward, also below zero: -2.5 gives -2. The
    // tiny extra lifts 57.49999999999999 just past 58 before the floor, while 57.4 becomes about
    // 57.9 and still gives 57.
    const double rounded = std::floor (percentage + 1.5e-8 + 0.5);
    // Tested after the floor because floor passes such a value through; an infinite percentage is
    // returned unchanged.
    return std::isnan (rounded) ? 0.0 : rounded;
}

double gradePercentage (double achieved, double possible) noexcept
{
    // The comparison also fails for a negative or not-a-number possible, so those give 0 too. The
    // result is not capped: 12 of 10 points gives 120, and getLetterGrade applies its own limit.
    return possible > 0.0 ? achieved / possible * 100.0 : 0.0;
}

juce::String getUserFirstName (const juce::ValueTree& userData)
{
    return readText (userData, UserDataKeys::firstName);
}

juce::String getUserLastName (const juce::ValueTree& userData)
{
    return readText (userData, UserDataKeys::lastName);
}

// Comes from the element's own tree, not from a report, and is returned without a limit.
double getMultipleChoiceScoreAchieved (const juce::ValueTree& element)
{
    return static_cast<double> (element.getProperty (GradeKeys::scoreAchieved, 0.0));
}

// The ids are joined as they are, without escaping. An empty one leaves two slashes together, as
// in "/c//d/u", so the positions of the others hold; an id that contains a slash would shift them.
juce::String instanceIdsToPath (const InstanceIds& ids)
{
    return "/" + ids.course + "/" + ids.assignmentSet + "/" + ids.document + "/" + ids.unique;
}
