// The expression system of a view tree's layout: variables, constants, postfix
// programs, propagation and the pending lists.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Support/RecordingConsole.h"
#include "UI/Views/CExpressionSystem.h"

using namespace kor;

namespace {

using E = CExpressionSystem;

// A program written token by token, operands as they are.
CExpression program(std::initializer_list<uint32_t> tokens) {
    // Tokens go in unchecked, one slot each, so an operand such as a constant or variable index
    // must follow its opcode as its own entry; count is never bounded here, so callers keep the
    // list within the program's slots.
    CExpression e;
    for (uint32_t t : tokens)
        e.tokens[e.count++] = t;
    return e;
}

// Counts whole console lines equal to text, so a test can tell one log line from several among any
// other output.
int countLines(const kortest::RecordingConsole& console, const std::string& text) {
    int n = 0;
    for (const std::string& line : console.lines())
        if (line == text)
            ++n;
    return n;
}

class ExpressionSystemTest : public ::testing::Test {
protected:
    // Registers a variable and checks that it received a value pointer; the owner, when given, is
    // the object queued for update whenever the variable's value changes.
    int variable(void* owner = nullptr) {
        const float* value = nullptr;
        const int id = system.registerVariable(owner, value);
        EXPECT_NE(value, nullptr);
        return id;
    }
    // x = a + c
    void plus(int x, int a, float c) {
        CExpression e;
        // Postfix order: push a, push c, add; assigning the program evaluates it at once, so x
        // holds a + c on return.
        CExpressionWriter(e, system).var(a).constant(c).op(E::OpAdd);
        system.assignExpression(x, e);
    }
    bool inUpdateList(void* object) const {
        // getList gives null when nothing is pending, for instance right after takeList.
        const CObjectList* list = system.getList(E::ListUpdate);
        if (list == nullptr)
            return false;
        for (int i = 0; i < list->getCount(); ++i)
            if ((*list)[i] == object)
                return true;
        return false;
    }

    CExpressionSystem system;
};

// Ids start at 0 and count up; freed ids are reused last freed first, so after freeing 5 then 9
// the next two registrations give 9 then 5 and only then 12.
TEST_F(ExpressionSystemTest, IdsComeInOrderAndFreedIdsReturnLastFreedFirst) {
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(variable(), i);
    // Records come in blocks of 512, so the first twelve ids fit one block, and a new variable
    // reads 0.
    EXPECT_EQ(system.getBlockCount(), 1);
    EXPECT_EQ(system.getRecordCount(), 512);
    EXPECT_EQ(system.getValue(3), 0.0f);
    system.unregisterVariable(5);
    system.unregisterVariable(9);
    EXPECT_FALSE(system.isLive(5));
    EXPECT_EQ(variable(), 9);
    EXPECT_EQ(variable(), 5);
    EXPECT_EQ(variable(), 12);
}

TEST_F(ExpressionSystemTest, The513thVariableOpensASecondBlockAndEarlierValuesStayPut) {
    std::vector<const float*> addresses;
    for (int i = 0; i < 512; ++i) {
        const float* value = nullptr;
        ASSERT_EQ(system.registerVariable(nullptr, value), i);
        addresses.push_back(value);
    }
    system.assignPermanentValue(7, 70.0);
    const float* value = nullptr;
    // Id 512 needs a second block of 512 records, doubling the count to 1024.
    EXPECT_EQ(system.registerVariable(nullptr, value), 512);
    EXPECT_EQ(system.getBlockCount(), 2);
    EXPECT_EQ(system.getRecordCount(), 1024);
    const float* again = nullptr;
    system.unregisterVariable(7);
    ASSERT_EQ(system.registerVariable(nullptr, again), 7);
    // A reused id gets the same value address back, and addresses handed out before the new block
    // still read and follow later writes.
    EXPECT_EQ(again, addresses[7]);
    EXPECT_EQ(*addresses[100], 0.0f);
    system.assignPermanentValue(100, 5.0);
    EXPECT_EQ(*addresses[100], 5.0f);
}

TEST_F(ExpressionSystemTest, ARegistrationPastTheBlockTableIsRefusedAndLogged) {
    kortest::RecordingConsole console;
    const float* value = nullptr;
    for (int i = 0; i < E::kMaxVariables; ++i)
        ASSERT_EQ(system.registerVariable(nullptr, value), i);
    // 64 blocks of 512 give the 32768 ids the log line names.
    EXPECT_EQ(system.getBlockCount(), 64);
    value = nullptr;
    // Once every id is taken, registration returns -1, leaves the pointer null, opens no block and
    // logs one line.
    EXPECT_EQ(system.registerVariable(nullptr, value), -1);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(system.getBlockCount(), 64);
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0], "Too many layout variables: all 32768 are in use");
    // A freed id is handed out again.
    system.unregisterVariable(20000);
    EXPECT_EQ(system.registerVariable(nullptr, value), 20000);
}

TEST_F(ExpressionSystemTest, ConstantsWithinATenThousandthShareAnIndex) {
    const int ten = system.registerConstant(10.0f);
    EXPECT_EQ(system.registerConstant(10.0f), ten);
    // 10.00005 lies within 0.0001 of 10 and gets its index; 10.001 is 0.001 away and is registered
    // as a second constant.
    EXPECT_EQ(system.registerConstant(10.00005f), ten);
    const int other = system.registerConstant(10.001f);
    EXPECT_NE(other, ten);
    EXPECT_EQ(system.getConstant(other), 10.001f);
    EXPECT_EQ(system.getConstantCount(), 2);
}

TEST_F(ExpressionSystemTest, AProgramFollowsItsInputAndQueuesItsOwner) {
    int owner = 0;
    const int a = variable();
    const int x = variable(&owner);
    plus(x, a, 3.0f);
    EXPECT_EQ(system.getValue(x), 3.0f);
    // takeList hands the pending list to the caller, who deletes it, so the next check sees only
    // what the next change queues.
    delete system.takeList(E::ListUpdate);
    // Changing a re-evaluates x through a's referrers, 4 + 3 = 7, and queues x's owner.
    system.assignPermanentValue(a, 4.0);
    EXPECT_EQ(system.getValue(x), 7.0f);
    EXPECT_TRUE(inUpdateList(&owner));

    // A change of 0.0001 or less changes nothing, not even the input.
    delete system.takeList(E::ListUpdate);
    // 4.00009 differs from 4 by 0.00009, within the 0.0001 tolerance, so a keeps 4, x is not
    // re-evaluated and nothing is queued.
    system.assignPermanentValue(a, 4.00009);
    EXPECT_EQ(system.getValue(a), 4.0f);
    EXPECT_EQ(system.getValue(x), 7.0f);
    EXPECT_FALSE(inUpdateList(&owner));
}

// Constants are pushed first, then every operator applies in order to the stack they leave.
struct OperatorCase {
    const char* name;
    std::vector<float> constants; // pushed in order
    std::vector<uint32_t> operators;
    float expected;
};

class ExpressionOperatorTest : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(ExpressionOperatorTest, EvaluatesAsTheTokenTableSays) {
    CExpressionSystem system;
    const float* value = nullptr;
    const int x = system.registerVariable(nullptr, value);
    // -99 is overwritten only if the evaluation stores a result.
    system.assignPermanentValue(x, -99.0);
    CExpression e;
    CExpressionWriter w(e, system);
    for (float c : GetParam().constants)
        w.constant(c);
    for (uint32_t op : GetParam().operators)
        w.op(static_cast<int>(op));
    system.assignExpression(x, e);
    EXPECT_FLOAT_EQ(*value, GetParam().expected);
}

// OpDivideOr takes a dividend, a divisor and a fallback: 6 / 0.0002 gives 30000, but a divisor of
// 0.00005 or 0 yields the fallback. OpMaxOfCount reads the count on top and the values below it,
// so 2 7 5 3 takes the largest of 2, 7 and 5. OpRound rounds halves away from zero, and codes 12
// and 40000 are skipped.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ExpressionOperatorTest,
    ::testing::Values(OperatorCase{"Divide", {7, 2}, {E::OpDivide}, 3.5f},
                      OperatorCase{"DivideOrSmallDivisor", {6, 0.00005f, 9}, {E::OpDivideOr}, 9.0f},
                      OperatorCase{"DivideOrDivisor", {6, 0.0002f, 9}, {E::OpDivideOr}, 30000.0f},
                      OperatorCase{"DivideOrZero", {6, 0, 5}, {E::OpDivideOr}, 5.0f},
                      OperatorCase{"Halve", {7}, {E::OpHalve}, 3.5f},
                      OperatorCase{"Floor", {-2.5f}, {E::OpFloor}, -3.0f},
                      OperatorCase{"Max", {2, 5}, {E::OpMax}, 5.0f},
                      OperatorCase{"MaxFirst", {5, 2}, {E::OpMax}, 5.0f},
                      OperatorCase{"MaxOfThree", {2, 7, 5, 3}, {E::OpMaxOfCount}, 7.0f},
                      OperatorCase{"MaxOfNegatives", {-3, -8, 2}, {E::OpMaxOfCount}, -3.0f},
                      // Count 0 replaces only the count by 0: 4 + 0.
                      OperatorCase{"MaxOfNone", {4, 0}, {E::OpMaxOfCount, E::OpAdd}, 4.0f},
                      OperatorCase{"Subtract", {7, 2}, {E::OpSubtract}, 5.0f},
                      OperatorCase{"Multiply", {7, 2}, {E::OpMultiply}, 14.0f},
                      OperatorCase{"Add", {7, 2}, {E::OpAdd}, 9.0f},
                      OperatorCase{"RoundHalfUp", {2.5f}, {E::OpRound}, 3.0f},
                      OperatorCase{"RoundHalfDown", {-2.5f}, {E::OpRound}, -3.0f},
                      OperatorCase{"UnknownCodeDoesNothing", {4}, {12, 40000}, 4.0f}),
    [](const ::testing::TestParamInfo<OperatorCase>& info) { return std::string(info.param.name); });

TEST_F(ExpressionSystemTest, AnEmptyProgramGivesZero) {
    const int x = variable();
    system.assignPermanentValue(x, 8.0);
    // A program with no tokens stores 0 and replaces x's old value of 8.
    system.assignExpression(x, CExpression());
    EXPECT_EQ(system.getValue(x), 0.0f);
}

TEST_F(ExpressionSystemTest, ACountSharedWithANearConstantStillCounts) {
    // A length of 3.00005 registered first becomes the constant that the count 3
    // shares; the count still reads as 3 values.
    system.registerConstant(3.00005f);
    const int x = variable();
    CExpression e;
    CExpressionWriter(e, system).constant(1).constant(9).constant(4).constant(3).op(E::OpMaxOfCount);
    system.assignExpression(x, e);
    // 9 is the largest of 1, 9 and 4, the three values beneath the count.
    EXPECT_EQ(system.getValue(x), 9.0f);
}

struct MalformedCase {
    const char* name;
    // Tokens; the constants 0 (2), 1 (7), 2 (-1), 3 (1.5), 4 (5) are registered in that order.
    std::vector<uint32_t> tokens;
};

class MalformedProgramTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedProgramTest, EndsTheEvaluationAndKeepsTheValue) {
    CExpressionSystem system;
    // The five constants get indices 0 to 4, so index 5 lies past the table.
    for (float c : {2.0f, 7.0f, -1.0f, 1.5f, 5.0f})
        system.registerConstant(c);
    const float* value = nullptr;
    // x takes id 0 and y id 1; id 2 is handed out and freed, and id 3 is never handed out, so the
    // variable cases can name each kind of bad id.
    const int x = system.registerVariable(nullptr, value);   // 0
    const float* other = nullptr;
    const int y = system.registerVariable(nullptr, other);   // 1
    const int freed = system.registerVariable(nullptr, other); // 2, freed again
    system.unregisterVariable(freed);
    // 42 must survive: each case ends the evaluation before a result is stored.
    system.assignPermanentValue(x, 42.0);
    std::vector<uint32_t> tokens = GetParam().tokens;
    CExpression e;
    for (uint32_t t : tokens)
        e.tokens[e.count++] = t;
    system.assignExpression(x, e);
    EXPECT_EQ(*value, 42.0f);
    EXPECT_EQ(system.getReferrerCount(y), 0);
}

// Each case is malformed one way: too many or too few values left, an operator short of operands,
// a count that is negative, fractional or larger than the values beneath it, or an operand index
// that is missing, freed, never issued or past its table. NoValueLeft holds only the unknown code
// 12, which is skipped, and unlike an empty program it leaves the value alone.
INSTANTIATE_TEST_SUITE_P(
    Programs, MalformedProgramTest,
    ::testing::Values(MalformedCase{"TwoValuesLeft", {E::OpPushConstant, 0, E::OpPushConstant, 1}},
                      MalformedCase{"NoValueLeft", {12}},
                      MalformedCase{"AddShortOfOperands", {E::OpPushConstant, 0, E::OpAdd}},
                      MalformedCase{"DivideOrShortOfOperands", {E::OpPushConstant, 0, E::OpPushConstant, 1, E::OpDivideOr}},
                      MalformedCase{"HalveOfNothing", {E::OpHalve, E::OpPushConstant, 0}},
                      MalformedCase{"MaxOfCountNegative", {E::OpPushConstant, 0, E::OpPushConstant, 2, E::OpMaxOfCount}},
                      MalformedCase{"MaxOfCountFractional",
                                    {E::OpPushConstant, 0, E::OpPushConstant, 1, E::OpPushConstant, 3, E::OpMaxOfCount}},
                      MalformedCase{"MaxOfCountAboveValuesHeld",
                                    {E::OpPushConstant, 0, E::OpPushConstant, 4, E::OpMaxOfCount}},
                      MalformedCase{"MaxOfCountWithoutCount", {E::OpMaxOfCount}},
                      MalformedCase{"ConstantIndexBeyondTable", {E::OpPushConstant, 5}},
                      MalformedCase{"ConstantWithoutOperand", {E::OpPushConstant}},
                      MalformedCase{"VariableFreed", {E::OpPushVariable, 2}},
                      MalformedCase{"VariableNeverHandedOut", {E::OpPushVariable, 3}},
                      MalformedCase{"VariableBeyondRecords", {E::OpPushVariable, 40000}},
                      MalformedCase{"VariableWithoutOperand", {E::OpPushConstant, 0, E::OpPushVariable}}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST_F(ExpressionSystemTest, AProgramCountOutsideTheSlotsIsRefused) {
    const int a = variable();
    const int x = variable();
    plus(x, a, 1.0f);
    CExpression e = program({E::OpPushConstant, 0});
    // The raw program is valid, but counts of 257 and -1 lie outside the slots, so both
    // assignments are refused and x keeps its a + 1 program.
    e.count = 257;
    system.assignExpression(x, e);
    e.count = -1;
    system.assignExpression(x, e);
    // 5 slots: a variable and its index, a constant and its index, then the add.
    EXPECT_EQ(system.getProgramLength(x), 5);
    system.assignPermanentValue(a, 5.0);
    // The old program still follows a: 5 + 1 = 6.
    EXPECT_EQ(system.getValue(x), 6.0f);
}

TEST_F(ExpressionSystemTest, AResultThatIsNotFiniteIsNeverStored) {
    const int a = variable();
    const int x = variable();
    system.assignPermanentValue(a, 2.0);
    CExpression e;
    CExpressionWriter(e, system).constant(6).var(a).op(E::OpDivide);
    system.assignExpression(x, e);
    // 6 / 2 = 3 is stored; each later result below is not finite and leaves 3 in place.
    EXPECT_EQ(system.getValue(x), 3.0f);
    system.assignPermanentValue(a, 0.0); // 6 / 0 is infinite
    EXPECT_EQ(system.getValue(x), 3.0f);
    // clear() empties the program before writing, so the same writer and e are reused.
    CExpressionWriter(e, system).clear().var(a).var(a).op(E::OpDivide); // 0 / 0 is no number
    system.assignExpression(x, e);
    EXPECT_EQ(system.getValue(x), 3.0f);
    // A permanent value that is not finite is refused the same way.
    system.assignPermanentValue(x, INFINITY);
    EXPECT_EQ(system.getValue(x), 3.0f);
}

TEST_F(ExpressionSystemTest, AWriterNeverWritesPastTheSlots) {
    CExpression e;
    CExpressionWriter w(e, system);
    // Each pass writes a constant, which takes an opcode and an index, plus an add, three slots in
    // all.
    for (int i = 0; i < 200; ++i)
        w.constant(1).op(E::OpAdd);
    EXPECT_TRUE(w.overflowed());
    EXPECT_EQ(e.count, 255); // 85 terms of 3 slots; a constant never splits from its index
    // Once room runs out, further writes are dropped and overflowed() reports it; with 255 slots
    // used, two more do not fit.
    EXPECT_FALSE(w.room(2));
}

TEST_F(ExpressionSystemTest, PropagationFollowsTwoHundredLevelsAndNoMore) {
    kortest::RecordingConsole console;
    std::vector<int> chain;
    for (int i = 0; i < 250; ++i)
        chain.push_back(variable());
    for (int i = 1; i < 250; ++i)
        plus(chain[i], chain[i - 1], 1.0f);
    EXPECT_EQ(system.getValue(chain[249]), 249.0f);
    EXPECT_TRUE(console.lines().empty());
    // Setting chain[0] to 1000 reaches 200 levels, so chain[200] becomes 1200; chain[201] and
    // later keep their old values, and the limit logs one line.
    system.assignPermanentValue(chain[0], 1000.0);
    EXPECT_EQ(system.getValue(chain[200]), 1200.0f);
    EXPECT_EQ(system.getValue(chain[201]), 201.0f);
    EXPECT_EQ(system.getValue(chain[249]), 249.0f);
    EXPECT_EQ(countLines(console, "Too many recursions"), 1);
}

TEST_F(ExpressionSystemTest, ADivergingPairEndsAtTheDepthLimitAConvergingOneSettles) {
    kortest::RecordingConsole console;
    const int x = variable();
    const int y = variable();
    // x = y + 1 and y = x + 1 never settle, so the second assignment keeps raising both until the
    // depth limit logs.
    plus(x, y, 1.0f);
    plus(y, x, 1.0f);
    EXPECT_EQ(countLines(console, "Too many recursions"), 1);

    console.clear();
    const int u = variable();
    const int v = variable();
    CExpression e;
    // u = v / 2 + 1 and v = u / 2 meet at u = 4/3 and v = 2/3; each round trip quarters the
    // change, which soon falls within 0.0001, so propagation stops before the limit.
    CExpressionWriter(e, system).var(v).op(E::OpHalve).constant(1).op(E::OpAdd);
    system.assignExpression(u, e);
    CExpressionWriter(e, system).clear().var(u).op(E::OpHalve);
    system.assignExpression(v, e);
    EXPECT_TRUE(console.lines().empty());
    EXPECT_NEAR(system.getValue(u), 4.0f / 3.0f, 0.0002f);
    EXPECT_NEAR(system.getValue(v), 2.0f / 3.0f, 0.0002f);
}

TEST_F(ExpressionSystemTest, UnregisteringANamedVariableZeroesItsReferrerForGood) {
    const int a = variable();
    const int b = variable();
    const int x = variable();
    system.assignPermanentValue(a, 2.0);
    system.assignPermanentValue(b, 3.0);
    CExpression e;
    CExpressionWriter(e, system).var(a).var(b).op(E::OpAdd);
    system.assignExpression(x, e);
    EXPECT_EQ(system.getValue(x), 5.0f);
    EXPECT_EQ(system.getReferrerCount(b), 1);
    // Freeing a clears x's program, sets x to 0 and takes x out of b's referrers, so later changes
    // of b no longer reach x.
    system.unregisterVariable(a);
    EXPECT_EQ(system.getValue(x), 0.0f);
    EXPECT_EQ(system.getProgramLength(x), 0);
    EXPECT_EQ(system.getReferrerCount(b), 0);
    system.assignPermanentValue(b, 10.0);
    EXPECT_EQ(system.getValue(x), 0.0f);
    // The freed id comes back as a new variable that nobody follows.
    EXPECT_EQ(variable(), a);
    EXPECT_EQ(system.getReferrerCount(a), 0);
}

TEST_F(ExpressionSystemTest, AVariableNamedTwiceHasTheReferrerOnce) {
    const int a = variable();
    const int x = variable();
    system.assignPermanentValue(a, 2.0);
    CExpression e;
    CExpressionWriter(e, system).var(a).var(a).op(E::OpMultiply);
    system.assignExpression(x, e);
    EXPECT_EQ(system.getValue(x), 4.0f);
    // x appears once in a's referrers though its program names a twice.
    ASSERT_EQ(system.getReferrerCount(a), 1);
    EXPECT_EQ(system.getReferrer(a, 0), x);
    // A new program leaves the old referrer lists.
    system.assignPermanentValue(x, 1.0);
    EXPECT_EQ(system.getReferrerCount(a), 0);
}

TEST_F(ExpressionSystemTest, ReferrerListsGrowPastTheirInlineRoom) {
    const int a = variable();
    std::vector<int> followers;
    for (int i = 0; i < 9; ++i) {
        followers.push_back(variable());
        plus(followers.back(), a, static_cast<float>(i));
    }
    // Nine followers of a, each a + i, all reached by one change of a.
    EXPECT_EQ(system.getReferrerCount(a), 9);
    system.assignPermanentValue(a, 100.0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(system.getValue(followers[i]), 100.0f + i);
    // Freeing a follower removes it from a's referrers; freeing a then zeroes every remaining
    // follower, follower 8 included.
    system.unregisterVariable(followers[4]);
    EXPECT_EQ(system.getReferrerCount(a), 8);
    system.unregisterVariable(a);
    EXPECT_EQ(system.getValue(followers[8]), 0.0f);
}

TEST_F(ExpressionSystemTest, AListHoldsAnObjectOnceInOrderOfFirstAddition) {
    int first = 0, second = 0;
    system.updateObject(&first);
    system.updateObject(&second);
    // A second add of first leaves it at its first position.
    system.updateObject(&first);
    const CObjectList* list = system.getList(E::ListUpdate);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 2);
    EXPECT_EQ((*list)[0], &first);
    EXPECT_EQ((*list)[1], &second);
    CObjectList* taken = system.takeList(E::ListUpdate);
    // After takeList no update list is pending until something is queued again.
    EXPECT_EQ(system.getList(E::ListUpdate), nullptr);
    system.rearrangeObject(&second);
    system.compactSizeObject(&second);
    system.redrawObject(&first);
    system.enterListInWork(taken);
    // A list registered as in work is not shrunk by removeObject: its entry for first becomes null
    // and second keeps index 1, while first simply leaves the pending redraw list.
    system.removeObject(&first);
    // Taken out of the pending lists, blanked in a list in work.
    EXPECT_EQ(system.getList(E::ListRedraw)->getCount(), 0);
    EXPECT_EQ((*taken)[0], nullptr);
    EXPECT_EQ((*taken)[1], &second);
    // The list leaves work before it is deleted.
    system.leaveListInWork(taken);
    delete taken;
}

} // namespace

namespace {

// A cycle that fans out would be evaluated once per path, 2^200 times before the
// depth limit: one assignment sets off a bounded number of evaluations.
TEST_F(ExpressionSystemTest, ACycleThatFansOutEndsAfterBoundedWork) {
    kortest::RecordingConsole console;
    const int x = variable();
    const int y = variable();
    const int z = variable();
    plus(y, x, 1.0f);
    plus(z, x, 1.0f);
    CExpression e;
    CExpressionWriter(e, system).var(y).var(z).op(E::OpAdd);
    // x = y + z with y and z both x + 1: every evaluation of x starts two paths back to x.
    system.assignExpression(x, e);
    // The limit logs once or twice, and x still holds a finite value.
    EXPECT_GE(countLines(console, "Too many recursions"), 1);
    EXPECT_LE(countLines(console, "Too many recursions"), 2);
    EXPECT_TRUE(std::isfinite(system.getValue(x)));
    // The next assignment has its own allowance.
    const int a = variable();
    const int b = variable();
    plus(b, a, 2.0f);
    // A fresh assignment is not cut short by the earlier one's limit: b = 5 + 2.
    system.assignPermanentValue(a, 5.0);
    EXPECT_EQ(system.getValue(b), 7.0f);
}

} // namespace
