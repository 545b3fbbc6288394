/*
 * Tests CProfilerList, which maps names to numeric ids and back using a text file of "id;name"
 * lines. load() reads the file named by the static ListFileName, creating an empty file if none
 * exists. getId() returns an existing id or assigns the next one after the largest. store() writes
 * the entries in id order through a ".tmp" file. The fixture points ListFileName at a temporary
 * folder for each test and restores it afterwards.
 */
#include "Core/Services/CProfilerList.h"

#include "Core/System/CErrorCodeInfo.h"
#include "Support/TempFolder.h"
#include "Support/ErrorChain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kor::CProfilerList;
using kor::CString;

class ProfilerListTest : public ::testing::Test {
protected:
    // ListFileName is static and shared, so it is saved here and restored in TearDown; otherwise
    // later tests would read this temporary path.
    void SetUp() override {
        saved = CProfilerList::ListFileName;
        CProfilerList::ListFileName = temp.path("profiler.lst").c_str();
    }
    void TearDown() override { CProfilerList::ListFileName = saved; }

    std::string fileText() const {
        std::ifstream in(temp.path("profiler.lst"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    kortest::TempFolder temp;
    CString saved;
    CProfilerList list;
};

TEST_F(ProfilerListTest, EachLineGivesAnEntry) {
    struct Case {
        const char* line;
        int id; // -1: no entry
        const char* name;
    };
    // The id field reads hex with a 0x prefix (26), skips leading blanks and tabs, and gives 0
    // when it has trailing junk or is empty. The name runs from the first ';' up to any next ';'
    // and keeps its spaces and tabs. Empty or blank lines give no entry.
    const Case cases[] = {
        {"1;alpha", 1, "alpha"}, {"5", 5, ""},      {"5;", 5, ""},          {"0x1A;x", 26, "x"},
        {"12abc;x", 0, "x"},     {"1; x", 1, " x"}, {"3;x;y", 3, "x"},      {"", -1, ""},
        {"  \t7;t", 7, "t"},     {";x", 0, "x"},    {"4;a b\tc", 4, "a b\tc"}, {"   ", -1, ""},
    };
    for (const Case& c : cases) {
        temp.writeFile("profiler.lst", std::string(c.line) + "\n");
        // Each load replaces the previous entries, which is why a blank line leaves getLastId at
        // -1.
        ASSERT_EQ(list.load(), 0u) << c.line;
        if (c.id < 0) {
            EXPECT_EQ(list.getLastId(), -1) << c.line;
            continue;
        }
        EXPECT_EQ(list.getLastId(), c.id) << c.line;
        EXPECT_STREQ(list.getString(c.id).c_str(), c.name) << c.line;
        EXPECT_EQ(list.getId(c.name), c.id) << c.line;
    }
}

TEST_F(ProfilerListTest, NewNamesGetTheNextId) {
    temp.writeFile("profiler.lst", "1;alpha\n2;beta\n7;gamma");
    ASSERT_EQ(list.load(), 0u);
    EXPECT_STREQ(list.getString(2).c_str(), "beta");
    // An id with no entry gives an empty string.
    EXPECT_STREQ(list.getString(3).c_str(), "");
    // New ids continue after the largest loaded id (7 → 8) instead of filling the gap at 3; asking
    // again returns the same id.
    EXPECT_EQ(list.getId("delta"), 8);
    EXPECT_EQ(list.getId("delta"), 8);
    EXPECT_STREQ(list.getString(8).c_str(), "delta");
    EXPECT_EQ(list.getId("alpha"), 1);
}

TEST_F(ProfilerListTest, CarriageReturnsAreDropped) {
    temp.writeFile("profiler.lst", "1;a\r\n2;b\r\n");
    ASSERT_EQ(list.load(), 0u);
    EXPECT_STREQ(list.getString(1).c_str(), "a");
    EXPECT_STREQ(list.getString(2).c_str(), "b");
    // A "\r" before the "\n" is not kept in the name.
    EXPECT_EQ(list.getLastId(), 2);
}

TEST_F(ProfilerListTest, ANameOnTwoLinesKeepsBothIdsAndStoreWritesInIdOrder) {
    temp.writeFile("profiler.lst", "4;same\n2;b\n1;same\n");
    ASSERT_EQ(list.load(), 0u);
    // Both lines keep their entry for getString, but looking up the name answers 1, not 4.
    EXPECT_EQ(list.getId("same"), 1);
    EXPECT_STREQ(list.getString(4).c_str(), "same");
    EXPECT_STREQ(list.getString(1).c_str(), "same");
    ASSERT_EQ(list.store(), 0u);
    // Written sorted by id regardless of the order read, and the temporary file is gone
    // afterwards.
    EXPECT_EQ(fileText(), "1;same\n2;b\n4;same\n");
    EXPECT_FALSE(temp.exists("profiler.lst.tmp"));
}

TEST_F(ProfilerListTest, StoreThenLoadGivesTheSameList) {
    // A missing file is not an error: load creates an empty one, so the first new name gets id 0.
    ASSERT_EQ(list.load(), 0u); // no file: made empty
    EXPECT_TRUE(temp.exists("profiler.lst"));
    EXPECT_EQ(list.getLastId(), -1);
    EXPECT_EQ(list.getId("first"), 0);
    EXPECT_EQ(list.getId("second"), 1);
    ASSERT_EQ(list.store(), 0u);
    EXPECT_EQ(fileText(), "0;first\n1;second\n");
    CProfilerList again;
    ASSERT_EQ(again.load(), 0u);
    EXPECT_EQ(again.getId("second"), 1);
    EXPECT_EQ(again.getId("third"), 2);
}

TEST_F(ProfilerListTest, AFailedStoreLeavesTheOldFile) {
    temp.writeFile("profiler.lst", "1;old\n");
    ASSERT_EQ(list.load(), 0u);
    list.getId("new");
    // A folder at the temporary path makes the new file impossible to create.
    temp.makeFolder("profiler.lst.tmp"); // the new file cannot be made
    const unsigned long code = list.store();
    ASSERT_NE(code, 0u);
    const std::vector<std::string> lines = kortest::takeChain(code);
    ASSERT_GE(lines.size(), 3u);
    // The text writer's error, passed on by the list.
    EXPECT_EQ(lines[lines.size() - 2].rfind("Sources/Core/CTextWriter( ", 0), 0u);
    EXPECT_EQ(lines.back().rfind("Sources/Core/CProfilerList( ", 0), 0u);
    EXPECT_EQ(fileText(), "1;old\n");
}

TEST_F(ProfilerListTest, AListThatCannotBeMadeFailsTheLoad) {
    // The parent folder does not exist, so the empty file cannot be created; load fails and the
    // list stays empty.
    CProfilerList::ListFileName = temp.path("missing/profiler.lst").c_str();
    const unsigned long code = list.load();
    ASSERT_NE(code, 0u);
    EXPECT_EQ(kortest::takeChain(code).back().rfind("Sources/Core/CProfilerList( ", 0), 0u);
    EXPECT_EQ(list.getLastId(), -1);
}

} // namespace
