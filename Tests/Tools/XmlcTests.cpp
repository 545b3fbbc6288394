// The description compiler, run as the build runs it: exact bytes of the format,
// round trips through the dumper, the string pool, warnings and refusals.
#include "Core/Objects/CObject.h"
#include "Core/Objects/DescriptionLimits.h"
#include "Support/BuildPaths.h"
#include "Support/ClassRegistration.h"
#include "Support/ErrorChain.h"
#include "Support/ToolProcess.h"
#include "Tools/ToolPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace kortest;

namespace {

struct Compiled {
    ToolResult run;
    std::vector<uint8_t> bytes;
    bool written = false;
};

Compiled compileText(const TempFolder& folder, const std::string& xml, const std::string& name = "in.xml") {
    writeFile(folder.path(name), xml);
    Compiled c;
    c.run = runTool(xmlcPath(), {folder.path(name), folder.path("out.bin")});
    c.written = exists(folder.path("out.bin"));
    if (c.written)
        c.bytes = readBytes(folder.path("out.bin"));
    return c;
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The pool of a well-formed payload, in index order.
std::vector<std::string> poolOf(const std::vector<uint8_t>& b) {
    std::vector<std::string> strings;
    const uint32_t count = u32(b, 0);
    for (uint32_t i = 0; i < count; ++i)
        strings.emplace_back(reinterpret_cast<const char*>(b.data() + 8 + u32(b, 8 + 4 * i)));
    return strings;
}


// The binary form of a root with `levels` "core:object" elements nested below it,
// written by hand: pool "", "core:object"; each element without attributes.
std::vector<uint8_t> nestedPayload(int levels) {
    std::vector<uint8_t> b = {2, 0, 0, 0, 21, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 0};
    const std::string tag = "core:object";
    b.insert(b.end(), tag.begin(), tag.end());
    b.insert(b.end(), {0, 0, 0, 0, 0}); // the tag's NUL, the root record prefix
    for (int i = 0; i < levels; ++i)
        b.insert(b.end(), {0, 0, 0, 1, 0, 1, 0, 0, 0}); // element: no attributes, one child "core:object"
    b.insert(b.end(), {0, 0, 0, 0, 0});                 // the deepest element
    return b;
}

std::string nestedText(int levels) {
    std::string xml = "<d>";
    for (int i = 0; i < levels; ++i)
        xml += "<core:object>";
    for (int i = 0; i < levels; ++i)
        xml += "</core:object>";
    return xml + "</d>";
}

// What the loader says to a payload: the lines of its error, none when it loads.
std::vector<std::string> loaderLines(const std::vector<uint8_t>& payload) {
    kortest::registerClass<kor::CObject>("core:object");
    kor::CObject* root = new kor::CObject;
    root->initRoot();
    const unsigned long error =
        root->loadXMLPayload(payload.data(), static_cast<long long>(payload.size()), true, true);
    root->release();
    return kortest::takeChain(error);
}
} // namespace

TEST(Xmlc, WritesTheFormatByteForByte) {
    TempFolder folder;
    const Compiled c = compileText(folder, R"(<d a="x"><k name="n" a="x"/><template name="t"><k/></template></d>)");
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    EXPECT_EQ(c.run.err, "");
    const std::vector<uint8_t> expected = {
        7, 0, 0, 0,                          // C: "", a, x, k, n, template, t
        48, 0, 0, 0,                         // L: 7 offsets and 20 bytes of strings
        28, 0, 0, 0, 29, 0, 0, 0, 31, 0, 0, 0, 33, 0, 0, 0, 35, 0, 0, 0, 37, 0, 0, 0, 46, 0, 0, 0,
        0, 'a', 0, 'x', 0, 'k', 0, 'n', 0, 't', 'e', 'm', 'p', 'l', 'a', 't', 'e', 0, 't', 0,
        0, 0, 0, 0,                          // root record prefix
        0, 1, 0, 1, 0, 2, 0,                 // root element: a="x"
        2, 0,                                // two children
        3, 0, 4, 0,                          //   <k name="n">
        0, 1, 0, 1, 0, 2, 0, 0, 0,           //   element: a="x", no children
        5, 0, 6, 0,                          //   holder "template" named "t"
        1, 3, 0, 9, 0, 0, 0,                 //   template record of class k, body of 9 bytes
        3, 0, 0, 0,                          //   body: class tag k, name 0
        0, 0, 0, 0, 0,                       //   element without attributes or children
    };
    EXPECT_EQ(c.bytes, expected);
}

TEST(Xmlc, EmptyRootIsTheSmallestDescription) {
    TempFolder folder;
    const Compiled c = compileText(folder, "<description/>");
    ASSERT_EQ(c.run.exitCode, 0);
    EXPECT_EQ(c.bytes, (std::vector<uint8_t>{1, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Xmlc, FixturesComeBackThroughTheDumperUnchanged) {
    for (const char* name : {"Templates.xml", "Nested.xml"}) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const std::string source = fixturePath(std::string("Descriptions/") + name);
        const ToolResult compiled = runTool(xmlcPath(), {source, folder.path("a.bin")});
        ASSERT_EQ(compiled.exitCode, 0) << compiled.err;
        EXPECT_EQ(compiled.err, "");
        const ToolResult dumped = runTool(xmldumpPath(), {folder.path("a.bin")});
        ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
        EXPECT_EQ(dumped.out, readFile(source));
        // And the printed text compiles to the very same bytes.
        writeFile(folder.path("b.xml"), dumped.out);
        ASSERT_EQ(runTool(xmlcPath(), {folder.path("b.xml"), folder.path("b.bin")}).exitCode, 0);
        EXPECT_EQ(readBytes(folder.path("b.bin")), readBytes(folder.path("a.bin")));
    }
}

TEST(Xmlc, SameDocumentWrittenDifferentlyGivesTheSameBytes) {
    TempFolder folder;
    ASSERT_EQ(runTool(xmlcPath(), {fixturePath("Descriptions/Templates.xml"), folder.path("a.bin")}).exitCode,
              0);
    ASSERT_EQ(
        runTool(xmlcPath(), {fixturePath("Descriptions/TemplatesReformatted.xml"), folder.path("b.bin")})
            .exitCode,
        0);
    EXPECT_EQ(readBytes(folder.path("a.bin")), readBytes(folder.path("b.bin")));
}

TEST(Xmlc, PoolHoldsEveryStringOnceEmptyFirstAndEndsAtTheRootRecord) {
    TempFolder folder;
    ASSERT_EQ(runTool(xmlcPath(), {fixturePath("Descriptions/Templates.xml"), folder.path("a.bin")}).exitCode,
              0);
    const std::vector<uint8_t> b = readBytes(folder.path("a.bin"));
    const std::vector<std::string> pool = poolOf(b);
    ASSERT_FALSE(pool.empty());
    EXPECT_EQ(pool[0], "");
    EXPECT_EQ(std::set<std::string>(pool.begin(), pool.end()).size(), pool.size());
    for (const char* s : {"Deep Thump", "core:object", "template", "title", "Größe & Maß", "日本 {*/^ title}",
                          "line1\nline2\ttab <x> \"q\" '", "knob#5", "/^false"})
        EXPECT_EQ(std::count(pool.begin(), pool.end(), s), 1) << s;
    // The last string's NUL is the last byte before the root record's prefix.
    const uint32_t poolBytes = u32(b, 4);
    const uint32_t lastOffset = u32(b, 8 + 4 * (pool.size() - 1));
    EXPECT_EQ(lastOffset + pool.back().size() + 1, poolBytes);
    EXPECT_EQ(b[8 + poolBytes - 1], 0);
}

TEST(Xmlc, WarnsAndStillWrites) {
    TempFolder folder;
    const ToolResult r =
        runTool(xmlcPath(), {fixturePath("Descriptions/Warnings.xml"), folder.path("a.bin")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(exists(folder.path("a.bin")));
    const std::string f = fixturePath("Descriptions/Warnings.xml");
    EXPECT_NE(r.err.find(f + ":2:1: warning: \"name\" written as an attribute of the root element"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(f + ":3:3: warning: \"full-name\" written as an attribute"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(f + ":5:5: warning: \"name\" written as an attribute of the top element of template \"twice\""),
              std::string::npos)
        << r.err;
    // Only the second "twice" under the root repeats a sibling; the one under "b" does not.
    EXPECT_NE(r.err.find(f + ":12:3: warning: template \"twice\" is defined more than once"), std::string::npos)
        << r.err;
    size_t warnings = 0;
    for (size_t at = r.err.find("warning:"); at != std::string::npos; at = r.err.find("warning:", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 4u) << r.err;
    EXPECT_EQ(r.err.find("error:"), std::string::npos);
}

TEST(Xmlc, RefusesWhatTheFormatCannotHold) {
    struct Case {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {"<d><template><x/></template></d>", ":1:4: error: a template needs a non-empty \"name\""},
        {"<d><template name=\"\"><x/></template></d>", "a template needs a non-empty \"name\""},
        {"<d><template name=\"t\"/></d>", "template \"t\" holds 0 elements: a template holds exactly one"},
        {"<d><template name=\"t\"><x/><y/></template></d>", "template \"t\" holds 2 elements"},
        {"<d><template name=\"t\" class=\"x\"><x/></template></d>", "template \"t\" has the attribute \"class\""},
        {"<d><template name=\"t\"><template name=\"u\"><x/></template></template></d>",
         "template \"t\" holds a template directly"},
        {"<template name=\"t\"><x/></template>", "the root element cannot be a template"},
        {"<d>text</d>", ":1:4: error: text content is not allowed"},
        {"<d><x/>tail</d>", "text content is not allowed"},
        {"<d><![CDATA[x]]></d>", "text content is not allowed"},
        {"<d a=\"1\" a=\"2\"/>", "duplicate attribute"},
        {"<d><x></d>", "mismatched tag"},
        {"", "no element found"},
        {"<d/><e/>", "junk after document element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        TempFolder folder;
        writeBytes(folder.path("out.bin"), {42}); // a refused run leaves the output as it was
        const Compiled r = compileText(folder, c.xml);
        EXPECT_EQ(r.run.exitCode, 1);
        EXPECT_NE(r.run.err.find(c.message), std::string::npos) << r.run.err;
        EXPECT_EQ(r.bytes, std::vector<uint8_t>{42});
        EXPECT_FALSE(exists(folder.path("out.bin.tmp")));
    }
}

TEST(Xmlc, AttributeAndChildCountsUpToTheSixteenBitLimit) {
    auto element = [](size_t attributes, size_t children) {
        std::string xml = "<d";
        for (size_t i = 0; i < attributes; ++i)
            xml += " a" + std::to_string(i) + "=\"\"";
        xml += ">";
        for (size_t i = 0; i < children; ++i)
            xml += "<c/>";
        return xml + "</d>";
    };
    TempFolder folder;
    Compiled c = compileText(folder, element(65535, 0));
    EXPECT_EQ(c.run.exitCode, 0) << c.run.err;
    EXPECT_EQ(poolOf(c.bytes).size(), 65536u); // "" and 65535 names: exactly as many as indices reach
    c = compileText(folder, element(65536, 0));
    EXPECT_EQ(c.run.exitCode, 1);
    EXPECT_NE(c.run.err.find("has 65536 attributes, more than the 65535 that the format can hold"),
              std::string::npos);

    c = compileText(folder, element(0, 65535));
    EXPECT_EQ(c.run.exitCode, 0) << c.run.err;
    const ToolResult dumped = runTool(xmldumpPath(), {folder.path("out.bin")});
    EXPECT_EQ(dumped.exitCode, 0);
    c = compileText(folder, element(0, 65536));
    EXPECT_EQ(c.run.exitCode, 1);
    EXPECT_NE(c.run.err.find("has more than 65535 children"), std::string::npos) << c.run.err;
}

TEST(Xmlc, RefusesMoreStringsThanIndicesReach) {
    // 65535 distinct names plus "" fill the pool; one more tag overflows it.
    std::string xml = "<d>";
    for (int part = 0; part < 2; ++part) {
        xml += "<g>";
        for (int i = 0; i < 40000 && part * 40000 + i < 65535; ++i)
            xml += "<c name=\"n" + std::to_string(part * 40000 + i) + "\"/>";
        xml += "</g>";
    }
    TempFolder folder;
    Compiled c = compileText(folder, xml + "</d>");
    // "g", "c" and 65535 names: 65538 strings.
    EXPECT_EQ(c.run.exitCode, 1);
    EXPECT_NE(c.run.err.find("error: more than 65536 distinct strings"), std::string::npos) << c.run.err;
    EXPECT_FALSE(c.written);

    std::string fits = "<d>";
    for (int i = 0; i < 65533; ++i) // "", "d" is not stored, "c", 65533 names
        fits += "<c name=\"n" + std::to_string(i) + "\"/>";
    c = compileText(folder, fits + "<c name=\"last\"/></d>");
    EXPECT_EQ(c.run.exitCode, 0) << c.run.err;
    EXPECT_EQ(poolOf(c.bytes).size(), 65536u);
}

TEST(Xmlc, NestingIsRefusedWhereTheLoaderRefusesIt) {
    const int deepest = kor::description::kMaxNestingDepth; // levels below the root
    TempFolder folder;
    Compiled c = compileText(folder, nestedText(deepest));
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    EXPECT_EQ(c.bytes, nestedPayload(deepest));
    EXPECT_EQ(runTool(xmldumpPath(), {folder.path("out.bin")}).exitCode, 0);
    EXPECT_EQ(loaderLines(c.bytes), std::vector<std::string>{});

    // One level more: the compiler refuses it, as the loader refuses its bytes.
    c = compileText(folder, nestedText(deepest + 1), "deeper.xml");
    EXPECT_EQ(c.run.exitCode, 1);
    EXPECT_NE(c.run.err.find("nested more than " + std::to_string(deepest) + " levels below the root"),
              std::string::npos)
        << c.run.err;
    const std::vector<std::string> refused = loaderLines(nestedPayload(deepest + 1));
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused[0], "Malformed description: elements nested too deeply.");
}

TEST(Xmlc, RefusesMoreBytesThanTheLoaderAccepts) {
    // One value as long as the whole limit: with the pool around it, the payload
    // is larger than the loader reads.
    const std::string value(static_cast<size_t>(kor::description::kMaxDescriptionSize), 'v');
    TempFolder folder;
    const Compiled c = compileText(folder, "<d a=\"" + value + "\"/>");
    EXPECT_EQ(c.run.exitCode, 1);
    EXPECT_NE(c.run.err.find("more than the " + std::to_string(kor::description::kMaxDescriptionSize) +
                             " that the loader accepts"),
              std::string::npos)
        << c.run.err;
    EXPECT_FALSE(c.written);
}

TEST(Xmlc, BadUsageAndMissingInput) {
    TempFolder folder;
    EXPECT_EQ(runTool(xmlcPath(), {}).exitCode, 2);
    const ToolResult r = runTool(xmlcPath(), {folder.path("missing.xml"), folder.path("out.bin")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos);
}
