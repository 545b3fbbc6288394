// Reading an event's attribute map: a value present and convertible is read, a
// missing key or a value that does not convert reads as the caller's default.
#include <gtest/gtest.h>

#include "UI/Views/EventArgs.h"

using namespace kor;

namespace {

// Seven keys cover int, numeric string, double, bool, plain string, non-numeric string and a null
// pointer, so each reader meets a value it converts and one it does not.
CMap<CString, CAttribute> eventArgs() {
    CMap<CString, CAttribute> args;
    args.insertNode("count")->value.setInt(7);
    args.insertNode("count-text")->value.setString("12");
    args.insertNode("ratio")->value.setDouble(0.25);
    args.insertNode("is-shift")->value.setBool(true);
    args.insertNode("name")->value.setString("knob");
    args.insertNode("word")->value.setString("maybe");
    args.insertNode("handle")->value.setPointer(nullptr);
    return args;
}

TEST(EventArgs, ReadsThePresentValues) {
    const auto args = eventArgs();
    EXPECT_EQ(argInt(args, "count", -1), 7);
    // A string that holds digits converts, so "12" reads as the int 12.
    EXPECT_EQ(argInt(args, "count-text", -1), 12);
    EXPECT_DOUBLE_EQ(argDouble(args, "ratio", -1.0), 0.25);
    // An int value also reads as a double, so 7 comes back as 7.0.
    EXPECT_DOUBLE_EQ(argDouble(args, "count", -1.0), 7.0);
    EXPECT_TRUE(argBool(args, "is-shift", false));
    EXPECT_EQ(argString(args, "name"), CString("knob"));
}

TEST(EventArgs, MissingOrUnconvertibleValuesReadAsTheDefault) {
    const auto args = eventArgs();
    // Three ways to fail: a key not in the map, a string that is not a number, and a pointer
    // value.
    for (const char* key : {"absent", "word", "handle"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(argInt(args, key, -1), -1);
        // Without a default argument the readers fall back to 0, 0.0 and false.
        EXPECT_EQ(argInt(args, key), 0);
        EXPECT_DOUBLE_EQ(argDouble(args, key, 2.5), 2.5);
        EXPECT_DOUBLE_EQ(argDouble(args, key), 0.0);
        EXPECT_TRUE(argBool(args, key, true));
        EXPECT_FALSE(argBool(args, key));
    }
    // "word" is not checked here because its value is a string and would read as "maybe".
    EXPECT_EQ(argString(args, "absent"), CString());
    EXPECT_EQ(argString(args, "handle"), CString());
}

} // namespace
