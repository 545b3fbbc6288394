// The description dumper on malformed input: every cut and every damaged byte ends in
// a clean refusal (or, where the damage leaves a valid description, a print), never a
// crash; the specific faults are named with their offsets. The exhaustive sweeps run
// the dumper's reader and printer in process, and the tool itself on a sample of the
// same inputs, which must answer exactly as the reader did.
#include "Core/Objects/DescriptionLimits.h"
#include "Support/BuildPaths.h"
#include "Support/ToolProcess.h"
#include "Tools/ToolPaths.h"
#include "xmldump/DescriptionReader.h"
#include "xmldump/XmlPrinter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace kortest;

namespace {

std::vector<uint8_t> compiledFixture(const TempFolder& folder, const std::string& name) {
    const ToolResult r =
        runTool(xmlcPath(), {fixturePath("Descriptions/" + name), folder.path("fixture.bin")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readBytes(folder.path("fixture.bin"));
}

ToolResult dumpBytes(const TempFolder& folder, const std::vector<uint8_t>& bytes) {
    writeBytes(folder.path("in.bin"), bytes);
    return runTool(xmldumpPath(), {folder.path("in.bin")});
}

// What the tool does with a payload, done in process: the text it prints, or the
// message it refuses it with (the part after "<file>: error: ").
struct Reading {
    bool printed = false;
    std::string text;
    std::string error;
};

Reading readInProcess(const std::vector<uint8_t>& bytes) {
    Reading reading;
    xmldump::Element root;
    reading.printed = xmldump::readDescription(bytes.data(), bytes.size(), root, reading.error);
    if (reading.printed)
        reading.text = xmldump::printXml(root);
    return reading;
}

// The tool run on a payload answers exactly as the reader did in process.
void expectToolAnswersAsInProcess(const TempFolder& folder, const std::vector<uint8_t>& bytes,
                                  const Reading& reading) {
    const ToolResult r = dumpBytes(folder, bytes);
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    if (reading.printed) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, reading.text);
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, folder.path("in.bin") + ": error: " + reading.error + "\n");
    }
}

// Every this many inputs of a sweep also go through the tool.
constexpr size_t kToolSample = 16;

// The payload of <d a="x"><k name="n" a="x"/><template name="t"><k/></template></d>,
// whose layout the compiler's tests pin down; offsets below refer to it.
const std::vector<uint8_t> kSmall = {
    7, 0, 0, 0, 48, 0, 0, 0,
    28, 0, 0, 0, 29, 0, 0, 0, 31, 0, 0, 0, 33, 0, 0, 0, 35, 0, 0, 0, 37, 0, 0, 0, 46, 0, 0, 0,
    0, 'a', 0, 'x', 0, 'k', 0, 'n', 0, 't', 'e', 'm', 'p', 'l', 'a', 't', 'e', 0, 't', 0,
    0, 0, 0, 0,
    0, 1, 0, 1, 0, 2, 0, 2, 0,
    3, 0, 4, 0, 0, 1, 0, 1, 0, 2, 0, 0, 0,
    5, 0, 6, 0, 1, 3, 0, 9, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0,
};
constexpr size_t kRoot = 60;          // the root node's kind byte
constexpr size_t kChildValue = 78;    // the value index of the child's attribute
constexpr size_t kHolderTag = 82;     // the holder entry's class tag index
constexpr size_t kBodyLength = 89;    // the template record's body length

} // namespace

TEST(Xmldump, SmallPayloadPrints) {
    TempFolder folder;
    const ToolResult r = dumpBytes(folder, kSmall);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<description a=\"x\">\n"
                     "  <k name=\"n\" a=\"x\"/>\n"
                     "  <template name=\"t\">\n"
                     "    <k/>\n"
                     "  </template>\n"
                     "</description>\n");
}

TEST(Xmldump, EveryCutIsRefused) {
    TempFolder folder;
    const std::vector<uint8_t> full = compiledFixture(folder, "Nested.xml");
    ASSERT_GT(full.size(), 100u);
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        const std::vector<uint8_t> cut(full.begin(), full.begin() + length);
        const Reading reading = readInProcess(cut);
        EXPECT_FALSE(reading.printed);
        EXPECT_EQ(reading.error.rfind("offset ", 0), 0u) << reading.error;
        if (length % kToolSample == 0 || length + 1 == full.size())
            expectToolAnswersAsInProcess(folder, cut, reading);
    }
}

TEST(Xmldump, EveryDamagedByteIsRefusedOrPrintedNeverCrashes) {
    TempFolder folder;
    const std::vector<uint8_t> full = compiledFixture(folder, "Nested.xml");
    size_t refused = 0;
    for (size_t at = 0; at < full.size(); ++at) {
        for (uint8_t value : {uint8_t(0xFF), uint8_t(full[at] + 1)}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(value));
            std::vector<uint8_t> damaged = full;
            damaged[at] = value;
            const Reading reading = readInProcess(damaged);
            if (reading.printed) {
                EXPECT_EQ(reading.text.rfind("<?xml ", 0), 0u);
            } else {
                ++refused;
                EXPECT_EQ(reading.error.rfind("offset ", 0), 0u) << reading.error;
            }
            if (at % kToolSample == 0)
                expectToolAnswersAsInProcess(folder, damaged, reading);
        }
    }
    // Most damage is caught: every count, offset, index and length is checked.
    EXPECT_GT(refused, full.size());
}

TEST(Xmldump, NamesEachFaultWithItsOffset) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::string message;
    };
    const Case cases[] = {
        {"string count beyond 16-bit indices", [](auto& b) { b[0] = 1, b[1] = 0, b[2] = 1; },
         "offset 0: 65537 strings, more than 16-bit indices reach"},
        {"pool shorter than its table", [](auto& b) { b[4] = 20; },
         "offset 4: the pool length 20 is shorter than its offset table"},
        {"pool past the end", [](auto& b) { b[4] = 0, b[5] = 1; }, "offset 8: truncated: the string pool runs past"},
        {"offset inside the table", [](auto& b) { b[12] = 4; }, "offset 12: string 1 begins outside the string area"},
        {"offset past the pool", [](auto& b) { b[12] = 48; }, "offset 12: string 1 begins outside the string area"},
        {"last string without its NUL", [](auto& b) { b[55] = 'z'; }, "offset 32: string 6 has no end within the pool"},
        {"index outside the pool", [](auto& b) { b[kChildValue] = 7; },
         "offset 78: string index 7 is outside the pool of 7 strings"},
        {"root is a template record", [](auto& b) { b[kRoot] = 1; }, "offset 60: the root node is not an element"},
        {"child count past the end", [](auto& b) { b[67] = 200; }, "truncated: the child list runs past the end"},
        {"body length past the end", [](auto& b) { b[kBodyLength] = 10; },
         "offset 93: truncated: the template body runs past the end"},
        {"body length short of its content", [](auto& b) { b[kBodyLength] = 8; },
         "truncated: the child count runs past the end"},
        {"body length beyond its content", [](auto& b) { b[kBodyLength] = 10, b.push_back(0); },
         "template \"t\" is 10 bytes long but its content ends 1 bytes earlier"},
        {"bytes after the root node", [](auto& b) { b.push_back(0); }, "offset 102: 1 bytes after the root node"},
        {"string that is not UTF-8", [](auto& b) { b[39] = 0xC3; },
         "offset 65: string 2 is not UTF-8 text that XML can carry"},
        {"string with a control character", [](auto& b) { b[39] = 0x01; },
         "offset 65: string 2 is not UTF-8 text that XML can carry"},
        {"empty class tag", [](auto& b) { b[69] = 0; }, "offset 69: class tag \"\" is not an XML name"},
        {"element tagged template", [](auto& b) { b[69] = 5; },
         "offset 69: an element tagged \"template\" that is not a template record"},
        {"template record under another tag", [](auto& b) { b[kHolderTag] = 3; },
         "offset 86: a template record under the tag \"k\" instead of \"template\""},
        {"template without a name", [](auto& b) { b[kHolderTag + 2] = 0; }, "offset 82: a template without a name"},
        {"template holding a template", [](auto& b) { b[87] = 5; },
         "offset 87: template \"t\" holds a template directly"},
        {"child with a name attribute",
         [](auto& b) {
             // String 5 becomes "name" and the child's attribute takes it as its name.
             const char name[] = "name";
             std::copy(name, name + 5, b.begin() + 45);
             b[76] = 5;
         },
         "offset 69: <k name=\"n\"> also has an attribute \"name\""},
        {"attribute twice", [](auto& b) { b[kRoot + 1] = 2, b.insert(b.begin() + kRoot + 3, {1, 0, 2, 0}); },
         "offset 67: attribute \"a\" appears twice on the root element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = kSmall;
        c.damage(bytes);
        TempFolder folder;
        const ToolResult r = dumpBytes(folder, bytes);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(Xmldump, UnusedPrefixesAreIgnoredAsTheLoaderIgnoresThem) {
    std::vector<uint8_t> bytes = kSmall;
    bytes[56] = 3; // root record prefix: class tag "k"
    bytes[93] = 1; // template body prefix: another class tag
    TempFolder folder;
    EXPECT_EQ(dumpBytes(folder, bytes).out, dumpBytes(folder, kSmall).out);
}

TEST(Xmldump, NestingIsLimitedAsTheLoaderLimitsIt) {
    // "" and "e"; a root element, then `levels` nested children tagged "e".
    auto nested = [](int levels) {
        std::vector<uint8_t> b = {2, 0, 0, 0, 11, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 0, 'e', 0, 0, 0, 0, 0};
        for (int i = 0; i < levels; ++i)
            b.insert(b.end(), {0, 0, 0, 1, 0, 1, 0, 0, 0});
        b.insert(b.end(), {0, 0, 0, 0, 0});
        return b;
    };
    const int deepest = kor::description::kMaxNestingDepth;
    TempFolder folder;
    EXPECT_EQ(dumpBytes(folder, nested(deepest)).exitCode, 0);
    const ToolResult r = dumpBytes(folder, nested(deepest + 1));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("elements nested more than " + std::to_string(deepest) + " levels below the root"),
              std::string::npos)
        << r.err;
}
