// A description compiled by the build (kor_compile_description in Tests/CMakeLists.txt)
// is embedded under its resource name and holds exactly what xmlc writes.
#include "Core/Streams/CResourceReader.h"
#include "Description_Templates_xml.h"
#include "Support/BuildPaths.h"
#include "Support/ToolProcess.h"

#include <gtest/gtest.h>

using namespace kortest;

TEST(DescriptionEmbedding, CompiledAtBuildTimeAndFoundByItsResourceName) {
    kor::CResourceReader::registerResources(kor::embedded::Description_Templates_xml::Table);
    kor::CResourceReader reader;
    ASSERT_EQ(reader.open(kor::CString("Templates.xml")), 0u);
    long long size = 0;
    ASSERT_EQ(reader.getSize(size), 0u);
    const unsigned char* data = reader.getDataPtr();
    ASSERT_NE(data, nullptr);

    TempFolder folder;
    ASSERT_EQ(runTool(kortest::buildPath("KOR_XMLC_PATH"), {fixturePath("Descriptions/Templates.xml"), folder.path("a.bin")}).exitCode, 0);
    const std::vector<uint8_t> expected = readBytes(folder.path("a.bin"));
    ASSERT_EQ(size, static_cast<long long>(expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), expected);
}
