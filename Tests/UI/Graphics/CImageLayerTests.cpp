// Image layers: the row-run coding, the scaler variant's sizes, reading with the
// scale choice and the block check, writing, the representative intensity, and
// the walker that every reader of a block uses.
#include "UI/Graphics/CImageLayer.h"
#include "UI/Graphics/CImageScaler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Support/ErrorChain.h"
#include "Support/GraphicsFixtures.h"
#include "Support/ScopedUIScale.h"
#include "Support/TempFolder.h"
#include "Support/TestStreams.h"

namespace {

using namespace kor;
using kortest::takeChain;
using Bytes = std::vector<uint8_t>;

// One decoded pixel: its class and the payload bytes it carries.
struct Pixel {
    // Run class 0, 1 or 2, chosen from alpha as expected() below does; the defaulted == compares
    // the class and the payload.
    int runClass;
    std::vector<uint8_t> payload;
    bool operator==(const Pixel&) const = default;
};

// Walks a layer's drawing data into codedHeight rows of codedWidth pixels.
std::vector<std::vector<Pixel>> decode(const CImageLayer& layer) {
    // A row whose walk cannot begin (offset 0) becomes codedWidth class-0 pixels with no payload.
    // Other rows take runs until codedWidth pixels are filled, and a count-0 run adds nothing.
    std::vector<std::vector<Pixel>> rows(layer.codedHeight);
    CImageLayerWalker walker(layer.getBlock(), layer.bytesPerPixel);
    for (int y = 0; y < layer.codedHeight; ++y) {
        if (!walker.beginRow(y)) {
            rows[y].assign(layer.codedWidth, Pixel{0, {}});
            continue;
        }
        while (static_cast<int>(rows[y].size()) < layer.codedWidth) {
            int runClass, count, bytes;
            const unsigned char* payload;
            // nextRun gives the run's class, its pixel count, a pointer to its payload and the
            // payload bytes per pixel, which differ by class.
            walker.nextRun(runClass, count, payload, bytes);
            for (int i = 0; i < count; ++i)
                rows[y].push_back(Pixel{runClass, Bytes(payload + i * bytes, payload + (i + 1) * bytes)});
        }
    }
    return rows;
}

// What a source pixel of 32 bits codes to at bytesPerPixel.
Pixel expected(const uint8_t* p, int bytesPerPixel) {
    // Alpha up to 3 gives class 0 with no payload, up to 248 gives class 1, and anything higher
    // gives class 2. At 2 bytes per pixel the payload is byte 0, at 4 bytes the first three bytes,
    // and at 1 byte nothing; class 1 then appends the alpha. For example, alpha 100 at 2 bytes
    // gives {p[0], 100}.
    const int alpha = p[3];
    const int runClass = alpha <= 3 ? 0 : (alpha <= 248 ? 1 : 2);
    Pixel pixel{runClass, {}};
    if (runClass == 0)
        return pixel;
    if (bytesPerPixel == 2)
        pixel.payload = {p[0]};
    if (bytesPerPixel == 4)
        pixel.payload = {p[0], p[1], p[2]};
    if (runClass == 1)
        pixel.payload.push_back(p[3]);
    return pixel;
}

// Copies the layer's block so a test can compare it whole.
Bytes blockOf(const CImageLayer& layer) { return Bytes(layer.getBlock(), layer.getBlock() + layer.getBlockSize()); }

// 32-bit pixels with the intensity in byte 0, the alpha in byte 3 and zero in the other bytes.
Bytes uniformRow(int width, uint8_t intensity, uint8_t alpha) {
    Bytes pixels(static_cast<size_t>(width) * 4);
    for (int x = 0; x < width; ++x) {
        pixels[x * 4] = intensity;
        pixels[x * 4 + 3] = alpha;
    }
    return pixels;
}

TEST(ImageLayer, OpaqueRunsCodeTheirHeaderAndIntensities) {
    Bytes pixels = uniformRow(40, 0, 255);
    for (int x = 0; x < 40; ++x)
        pixels[x * 4] = static_cast<uint8_t>(x * 3);
    CImageLayer layer;
    ASSERT_TRUE(layer.compile(1.0, 0, pixels.data(), 40, 1, 32, 0, 0, 0, 0, 0.0, 2, false));
    // Row count 1 in two bytes, then row 0's offset 6 in four bytes, then the runs. Forty opaque
    // pixels need the two-byte header with bit 2 set: 40 << 3 | 4 | 2 = 326, stored low byte first
    // as 0x46, 0x01. One intensity byte per pixel follows.
    Bytes expectedBlock = {1, 0, 6, 0, 0, 0, 0x46, 0x01};
    for (int x = 0; x < 40; ++x)
        expectedBlock.push_back(static_cast<uint8_t>(x * 3));
    EXPECT_EQ(blockOf(layer), expectedBlock);

    ASSERT_TRUE(layer.compile(1.0, 0, pixels.data(), 31, 1, 32, 0, 0, 0, 0, 0.0, 2, false));
    // 31 pixels fit the one-byte header: 31 << 3 | 2 = 250 = 0xFA, for 6 + 1 + 31 = 38 bytes.
    EXPECT_EQ(blockOf(layer)[6], 0xFA);
    EXPECT_EQ(layer.getBlockSize(), 7 + 31);
}

// 8191 is the largest count that the two-byte header's 13 count bits hold, so 10000 pixels become
// runs of 8191 and 1809.
TEST(ImageLayer, LongRunsSplitAt8191Pixels) {
    const Bytes pixels = uniformRow(10000, 9, 255);
    CImageLayer layer;
    ASSERT_TRUE(layer.compile(1.0, 0, pixels.data(), 10000, 1, 32, 0, 0, 0, 0, 0.0, 1, false));
    // 8191 << 3 | 4 | 2 and 1809 << 3 | 4 | 2, no payload at one byte per pixel.
    EXPECT_EQ(blockOf(layer), (Bytes{1, 0, 6, 0, 0, 0, 0xFE, 0xFF, 0x8E, 0x38}));
}

TEST(ImageLayer, AlphaDecidesTheClass) {
    // The alphas sit on both sides of each border (3/4 and 248/249). Class 1 keeps its alpha after
    // the colour bytes, and class 2 drops it.
    const uint8_t alphas[] = {0, 3, 4, 248, 249, 255};
    Bytes pixels;
    for (uint8_t a : alphas)
        pixels.insert(pixels.end(), {50, 60, 70, a});
    CImageLayer layer;
    ASSERT_TRUE(layer.compile(1.0, 0, pixels.data(), 6, 1, 32, 0, 0, 0, 0, 0.0, 4, false));
    const auto rows = decode(layer);
    const int classes[] = {0, 0, 1, 1, 2, 2};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(rows[0][x].runClass, classes[x]) << "alpha " << int(alphas[x]);
    EXPECT_EQ(rows[0][2].payload, (Bytes{50, 60, 70, 4}));
    EXPECT_EQ(rows[0][4].payload, (Bytes{50, 60, 70}));

    // Without an alpha byte every pixel is opaque.
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(layer.compile(1.0, 0, rgb.data(), 3, 1, 24, 0, 0, 0, 0, 0.0, 4, false));
    EXPECT_EQ(decode(layer)[0], (std::vector<Pixel>{{2, {1, 2, 3}}, {2, {4, 5, 6}}, {2, {7, 8, 9}}}));
}

TEST(ImageLayer, TransparentRowsHaveOffsetZeroAndKeepTheirHeader) {
    // A row all at alpha 0 gets offset 0 in the table, yet its class-0 headers are still written:
    // 31 pixels as the single byte 31 << 3 = 0xF8, 32 as 32 << 3 | 4 = 0x104, and 8191 as 0xFFFC.
    // The block is the count 3, twelve zero offset bytes, then each row's header.
    for (const auto& [width, header] : std::vector<std::pair<int, Bytes>>{{31, {0xF8}}, {32, {0x04, 0x01}},
                                                                         {8191, {0xFC, 0xFF}}}) {
        const Bytes row = uniformRow(width, 7, 0);
        Bytes pixels;
        for (int y = 0; y < 3; ++y)
            pixels.insert(pixels.end(), row.begin(), row.end());
        CImageLayer layer;
        ASSERT_TRUE(layer.compile(1.0, 0, pixels.data(), width, 3, 32, 0, 0, 0, 0, 0.0, 2, false));
        Bytes expectedBlock = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (int y = 0; y < 3; ++y)
            expectedBlock.insert(expectedBlock.end(), header.begin(), header.end());
        EXPECT_EQ(blockOf(layer), expectedBlock) << width;
    }
}

TEST(ImageLayer, CompileSetsTheFrameAndRoundsTheAdvance) {
    const Bytes pixels = uniformRow(5, 1, 255);
    CImageLayer layer;
    // Width and height add the two extra sizes: 5 + 4 = 9 and 1 + 2 = 3. The advance 6.5 becomes
    // 7, the coded size stays the picture's, and with the last argument false no scaled entry is
    // kept.
    ASSERT_TRUE(layer.compile(1.0, 3, pixels.data(), 5, 1, 32, -2, -7, 4, 2, 6.5, 1, false));
    EXPECT_EQ(layer.colorIndex, 3);
    EXPECT_EQ(layer.bytesPerPixel, 1);
    EXPECT_EQ(layer.width, 9);
    EXPECT_EQ(layer.height, 3);
    EXPECT_EQ(layer.advance, 7.0);
    EXPECT_EQ(layer.left, -2);
    EXPECT_EQ(layer.top, -7);
    EXPECT_EQ(layer.codedWidth, 5);
    EXPECT_EQ(layer.codedHeight, 1);
    EXPECT_EQ(layer.scaledData.getCount(), 0);
}

TEST(ImageLayer, CompileRefusesWhatIsOutsideItsContract) {
    const Bytes pixels = uniformRow(4, 1, 255);
    struct Case {
        const char* name;
        int width, height, bits, bytes;
        double advance;
        int extraWidth;
    };
    // The cases, in turn: 3 bytes per pixel, 12 bits per pixel, 4 bytes per pixel from a 16-bit
    // source, no width, a negative width, height 65536, a NaN advance, and a negative extra width
    // larger than the picture.
    const Case cases[] = {{"bytes3", 4, 1, 32, 3, 0, 0},     {"bits12", 4, 1, 12, 2, 0, 0},
                          {"colourFrom16", 2, 1, 16, 4, 0, 0}, {"noPixels", 0, 1, 32, 2, 0, 0},
                          {"negative", -4, 1, 32, 2, 0, 0},   {"tall", 1, 65536, 32, 2, 0, 0},
                          {"advance", 4, 1, 32, 2, NAN, 0},   {"frame", 4, 1, 32, 2, 0, -5}};
    for (const Case& c : cases) {
        CImageLayer layer;
        ASSERT_TRUE(layer.compile(1.0, 2, pixels.data(), 4, 1, 32, 0, 0, 0, 0, 0.0, 2, false));
        const Bytes before = blockOf(layer);
        EXPECT_FALSE(layer.compile(1.0, 0, pixels.data(), c.width, c.height, c.bits, 0, 0, c.extraWidth, 0,
                                   c.advance, c.bytes, false))
            << c.name;
        // A refused compile leaves the earlier block and colour index 2 as they were.
        EXPECT_EQ(blockOf(layer), before) << c.name;
        EXPECT_EQ(layer.colorIndex, 2) << c.name;
    }
    CImageScaler scaler;
    CImageLayer layer;
    // The scaler variant refuses scale 1.2 and stores no entry.
    EXPECT_FALSE(layer.compile(&scaler, 1.2, 0, pixels.data(), 4, 1, 32, 0, 0, 0, 0, 0.0, 2));
    EXPECT_EQ(layer.scaledData.getCount(), 0);
}

TEST(ImageLayer, TheScalerVariantPlacesANegativeLeftOnTheReducedGrid) {
    // Drawn at 2.5: r = 0.32, 0.4, 0.5 for the stored scales.
    const Bytes picture = kortest::discPicture(100, 50, 1);
    CImageScaler scaler;
    CImageLayer layer;
    ASSERT_TRUE(layer.compile(&scaler, 2.5, 1, picture.data(), 100, 50, 32, -3, -5, 10, 0, 20.0, 2));
    // Trace for 1.0: r = 1.0 / 2.5 = 0.4, left = floor(-1.2) = -2, offset = -2 / 0.4 + 3 = -2,
    // coded width = floor(102 × 0.4 + 0.9999) = 41, width = 41 + 10 × 0.4 = 45, and advance = 20 ×
    // 0.4 = 8.
    struct Expected {
        double scale;
        int left, top, codedWidth, codedHeight, width;
        double advance;
    };
    // left: floor(-3 r); offset = left / r + 3; coded width floor((100 - offset) r + 0.9999).
    for (const Expected& e : {Expected{0.8, -1, -2, 33, 17, 36, 6.0}, // offsets -0.125, -1.25
                              Expected{1.0, -2, -2, 41, 20, 45, 8.0},      // offsets -2, 0
                              Expected{1.25, -2, -3, 51, 26, 56, 10.0}}) { // offsets -1, -1
        const auto* node = layer.scaledData.findNode(e.scale);
        ASSERT_NE(node, nullptr) << e.scale;
        EXPECT_EQ(node->value.left, e.left) << e.scale;
        EXPECT_EQ(node->value.top, e.top) << e.scale;
        EXPECT_EQ(node->value.codedWidth, e.codedWidth) << e.scale;
        EXPECT_EQ(node->value.codedHeight, e.codedHeight) << e.scale;
        EXPECT_EQ(node->value.width, e.width) << e.scale;
        EXPECT_EQ(node->value.advance, e.advance) << e.scale;
    }
    EXPECT_EQ(layer.codedWidth, 0); // the drawing data stays empty
}

// A layer of three entries whose sizes tell the scales apart: 8 + scale × 10 pixels wide.
Bytes threeScaleLayer() {
    // Compiled once per stored scale with the last argument true, so each result is kept as a
    // scaled entry. The widths 16, 18 and 20, for 0.8, 1.0 and 1.25, show after reading which
    // entry became the drawing data.
    CImageLayer layer;
    for (double s : CImageLayer::kStoredScales) {
        const int w = static_cast<int>(8 + s * 10);
        const Bytes picture = kortest::discPicture(w, 6, w);
        layer.compile(s, 1, picture.data(), w, 6, 32, 0, 0, 0, 0, 0.0, 2, true);
    }
    kortest::CollectingOutput out;
    EXPECT_EQ(layer.writeToStream(&out), 0u);
    return out.bytes;
}

TEST(ImageLayer, ReadingKeepsTheNearestScale) {
    const Bytes stream = threeScaleLayer();
    // The read keeps the stored scale nearest the UI scale: 0.5 and 0.9 give 0.8's width 16, 1.0
    // and 1.125 give 18, and 1.2 and 4.0 give 20. At the midpoints 0.9 and 1.125 these cases keep
    // the lower scale.
    for (const auto& [ui, width] : std::vector<std::pair<double, int>>{{1.0, 18}, {1.125, 18}, {0.9, 16}, {0.5, 16},
                                                                        {1.2, 20}, {4.0, 20}}) {
        kortest::ScopedUIScale scale(ui);
        CMemoryReader reader(stream.data(), static_cast<int>(stream.size()));
        CImageLayer layer;
        ASSERT_EQ(takeChain(layer.readFromStream(&reader)), std::vector<std::string>{});
        EXPECT_EQ(layer.codedWidth, width) << "ui-scale " << ui;
        // The whole stream is consumed, the entries not kept included, so a following read starts
        // after this record.
        long long position = 0;
        reader.getPosition(position);
        EXPECT_EQ(position, static_cast<long long>(stream.size()));
    }
}

TEST(ImageLayer, AReadLayerWritesNoScales) {
    const Bytes stream = threeScaleLayer();
    CMemoryReader reader(stream.data(), static_cast<int>(stream.size()));
    CImageLayer layer;
    ASSERT_EQ(layer.readFromStream(&reader), 0u);
    kortest::CollectingOutput out;
    ASSERT_EQ(layer.writeToStream(&out), 0u);
    // Four-byte fields: colour index 1, bytes per pixel 2, scale count 0. A read layer keeps only
    // its drawing data and writes no entries.
    EXPECT_EQ(out.bytes, (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ImageLayer, MemoryFileAndEmbeddedStreamsDecodeAlike) {
    const Bytes stream = threeScaleLayer();
    kortest::registerEmbedded("Fixture/layer", stream);
    kortest::TempFolder folder;
    folder.writeFile("layer", std::string(stream.begin(), stream.end()));

    CImageLayer memory, file, embedded;
    CMemoryReader reader(stream.data(), static_cast<int>(stream.size()));
    ASSERT_EQ(memory.readFromStream(&reader), 0u);
    // The memory and file readers copy the block into codedData, whose capacity then equals the
    // block size. The embedded reader leaves codedData empty and sets sharedData instead. All
    // three decode alike.
    EXPECT_EQ(memory.sharedData, nullptr);
    EXPECT_EQ(memory.codedData.getCapacity(), memory.getBlockSize());
    CResourceReader fileReader;
    ASSERT_EQ(fileReader.open(folder.path("layer").c_str()), 0u);
    ASSERT_EQ(file.readFromStream(&fileReader), 0u);
    EXPECT_EQ(file.sharedData, nullptr);
    CResourceReader embeddedReader;
    ASSERT_EQ(embeddedReader.open("Fixture/layer"), 0u);
    ASSERT_EQ(embedded.readFromStream(&embeddedReader), 0u);
    EXPECT_NE(embedded.sharedData, nullptr);
    EXPECT_EQ(embedded.codedData.getCapacity(), 0);
    EXPECT_EQ(decode(memory), decode(file));
    EXPECT_EQ(decode(memory), decode(embedded));
}

TEST(ImageLayer, CountZeroHeadersAndTrailingBytesChangeNothing) {
    const Bytes picture = kortest::discPicture(12, 5, 3);
    CImageLayer plain;
    ASSERT_TRUE(plain.compile(1.0, 0, picture.data(), 12, 5, 32, 0, 0, 0, 0, 0.0, 2, true));
    CImageLayer::CScaledData& entry = plain.scaledData.findNode(1.0)->value;
    // Insert a count-0 header (one byte, class 2) at the start of every non-empty
    // row, shifting the offsets of the rows after it, and append trailing bytes.
    Bytes block(entry.data.getData(), entry.data.getData() + entry.data.getCapacity());
    // The new block starts with the old row count and offset table. Each row with runs gets a 0x02
    // byte (count 0, class 2, one-byte form) before them, and its offset grows by the bytes
    // inserted before it. A row's runs end at the next non-zero offset or at the block's end.
    Bytes padded(block.begin(), block.begin() + 2 + 4 * 5);
    int inserted = 0;
    for (int y = 0; y < 5; ++y) {
        uint32_t offset;
        std::memcpy(&offset, &block[2 + 4 * y], 4);
        const uint32_t end = y + 1 < 5 ? [&] {
            uint32_t next = 0;
            for (int z = y + 1; z < 5 && next == 0; ++z)
                std::memcpy(&next, &block[2 + 4 * z], 4);
            return next ? next : static_cast<uint32_t>(block.size());
        }()
                                       : static_cast<uint32_t>(block.size());
        // A row at offset 0 keeps offset 0 and gets no extra byte.
        if (offset == 0)
            continue;
        const uint32_t moved = offset + inserted;
        std::memcpy(&padded[2 + 4 * y], &moved, 4);
        padded.push_back(0x02);
        ++inserted;
        padded.insert(padded.end(), block.begin() + offset, block.begin() + end);
    }
    padded.insert(padded.end(), {0xAA, 0xBB, 0xCC});
    // The patched bytes replace the stored entry, so writeToStream writes them with the three
    // trailing bytes.
    entry.data.realloc(static_cast<int>(padded.size()));
    std::memcpy(entry.data.getData(), padded.data(), padded.size());
    kortest::CollectingOutput out;
    ASSERT_EQ(plain.writeToStream(&out), 0u);
    CMemoryReader reader(out.bytes.data(), static_cast<int>(out.bytes.size()));
    CImageLayer read;
    ASSERT_EQ(takeChain(read.readFromStream(&reader)), std::vector<std::string>{});
    CImageLayer reference;
    ASSERT_TRUE(reference.compile(1.0, 0, picture.data(), 12, 5, 32, 0, 0, 0, 0, 0.0, 2, false));
    // The read must accept both additions and decode like a layer compiled directly from the
    // picture.
    EXPECT_EQ(decode(read), decode(reference));
}

TEST(ImageLayer, RandomPicturesComeBackThroughStreamAndWalker) {
    std::mt19937 random(120);
    // Alphas on both sides of each class border, plus one inside class 1.
    const uint8_t borderAlphas[] = {0, 3, 4, 100, 248, 249, 255};
    for (int bytesPerPixel : {1, 2, 4})
        for (int width : {1, 2, 31, 32, 33, 257, 8191, 8192, 9000}) {
            const int height = width > 1000 ? 2 : 5;
            Bytes pixels(static_cast<size_t>(width) * height * 4);
            // Index i - 1 is the previous pixel's alpha, so most pixels repeat it and form runs.
            // Pixel 0 always draws a border alpha, so no byte is read before it is set.
            for (size_t i = 0; i < pixels.size(); i += 4) {
                pixels[i] = static_cast<uint8_t>(random());
                pixels[i + 1] = static_cast<uint8_t>(random());
                pixels[i + 2] = static_cast<uint8_t>(random());
                // Runs of equal class, some long, alphas on the class borders.
                pixels[i + 3] = (random() % 16 == 0 || i == 0) ? borderAlphas[random() % 7] : pixels[i > 0 ? i - 1 : 3];
            }
            CImageLayer source;
            ASSERT_TRUE(source.compile(1.0, 0, pixels.data(), width, height, 32, 0, 0, 0, 0, 0.0, bytesPerPixel, true));
            kortest::CollectingOutput out;
            ASSERT_EQ(source.writeToStream(&out), 0u);
            CMemoryReader reader(out.bytes.data(), static_cast<int>(out.bytes.size()));
            CImageLayer read;
            ASSERT_EQ(takeChain(read.readFromStream(&reader)), std::vector<std::string>{});
            // Every pixel must come back with the class and payload that expected() derives from
            // its source bytes.
            const auto rows = decode(read);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(rows[y][x], expected(&pixels[(static_cast<size_t>(y) * width + x) * 4], bytesPerPixel))
                        << bytesPerPixel << " bytes, width " << width << " at " << x << "," << y;
        }
}

// The block of a layer with row 0 starting as given (2 bytes per pixel, width 4).
std::unique_ptr<CImageLayer> withRowZero(const Bytes& runs, int rows = 1) {
    // A hand-built layer: the row count in the low byte, and an offset table where only row 0
    // points at the runs (2 + 4 × rows); all offsets are 0 when runs is empty. The runs follow,
    // with 2 bytes per pixel and coded width 4. blockSize is set directly.
    auto made = std::make_unique<CImageLayer>();
    CImageLayer& layer = *made;
    layer.bytesPerPixel = 2;
    Bytes block = {static_cast<uint8_t>(rows), 0};
    for (int y = 0; y < rows; ++y)
        block.insert(block.end(), {static_cast<uint8_t>(y == 0 && !runs.empty() ? 2 + 4 * rows : 0), 0, 0, 0});
    block.insert(block.end(), runs.begin(), runs.end());
    layer.codedData.realloc(static_cast<int>(block.size()));
    std::memcpy(layer.codedData.getData(), block.data(), block.size());
    layer.blockSize = static_cast<int>(block.size());
    layer.codedWidth = 4;
    layer.codedHeight = rows;
    return made;
}

// getPixelIntensity reads one byte from row 0's runs; these cases give 255 for a layer with no
// rows and 128 when the walk finds nothing.
TEST(ImageLayer, PixelIntensityFollowsTheTwoByteWalk) {
    // Opaque run behind a one-byte header: the second pixel's intensity.
    EXPECT_EQ(withRowZero({4 << 3 | 2, 10, 20, 30, 40})->getPixelIntensity(), 20);
    // Behind a two-byte header (count 0 in the high part is still a two-byte form): the first pixel's.
    EXPECT_EQ(withRowZero({4 << 3 | 4 | 2, 0, 10, 20, 30, 40})->getPixelIntensity(), 10);
    // Translucent run behind a one-byte header: the first pixel's alpha.
    EXPECT_EQ(withRowZero({4 << 3 | 1, 10, 77, 20, 88, 30, 99, 40, 111})->getPixelIntensity(), 77);
    // A transparent run first: the walk steps two bytes, whatever the runs, and
    // tests the first payload byte (5, class bits 1) as a header.
    EXPECT_EQ(withRowZero({1 << 3, 3 << 3 | 2, 5, 6, 7})->getPixelIntensity(), 7);
    // No rows, an empty row 0, nothing found in ten steps, a walk leaving the block.
    EXPECT_EQ(CImageLayer().getPixelIntensity(), 255);
    EXPECT_EQ(withRowZero({}, 0)->getPixelIntensity(), 255);
    // Two rows with row 0 at offset 0 give 128, unlike the zero-row layer's 255.
    EXPECT_EQ(withRowZero({}, 2)->getPixelIntensity(), 128);
    EXPECT_EQ(withRowZero(Bytes(20, 0))->getPixelIntensity(), 128);
    EXPECT_EQ(withRowZero({0, 0, 0, 2})->getPixelIntensity(), 128);
}

TEST(ImageLayer, DamagedLayersAreRefusedWithAMessageAndDrawNothing) {
    // Each case overwrites bytes of a good three-scale stream at the listed offset and must fail
    // with the given message prefix, leaving no coded width and no block.
    const Bytes good = threeScaleLayer();
    struct Case {
        const char* name;
        size_t at;
        std::vector<uint8_t> bytes;
        const char* prefix;
    };
    // Offsets in the stream: colour 0, bytes per pixel 4, count 8, scales 12..35,
    // first entry 36: width 36, height 40, advance 44, left 52, top 56, coded
    // width 60, coded height 64, size 68, block 72.
    const Case cases[] = {
        {"bytesPerPixel", 4, {3}, "Invalid bytes per pixel 3."},
        {"scaleCount", 8, {17}, "Invalid scale count 17 (at most 16)."},
        {"scale", 12, {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}, "Scale 0 is not a finite number."},
        {"codedWidth", 60, {0, 0, 1, 0}, "Invalid frame of scale 0 (size 16 x 6, coded 65536 x 6)."},
        {"left", 52, {0xFF, 0xFF, 0xFE, 0xFF}, "Invalid frame of scale 0"},
        {"blockSize", 68, {0xFF, 0xFF, 0, 0}, "Block of 65535 bytes reaches past the stream."},
    };
    for (const Case& c : cases) {
        Bytes stream = good;
        std::copy(c.bytes.begin(), c.bytes.end(), stream.begin() + c.at);
        CMemoryReader reader(stream.data(), static_cast<int>(stream.size()));
        CImageLayer layer;
        const std::vector<std::string> lines = takeChain(layer.readFromStream(&reader));
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines[0].rfind(c.prefix, 0), 0u) << c.name << ": " << lines[0];
        EXPECT_EQ(layer.codedWidth, 0) << c.name;
        EXPECT_EQ(layer.getBlockSize(), 0) << c.name;
    }
}

// checkBlock(block, size, bytes per pixel, width, rows) checks a block on its own. The cases: a
// block too short for its table, a wrong row count, an offset inside the table (2) or at the end
// (7), too few or too many pixels, class 3, a payload past the end, and a two-byte header cut
// after its first byte.
TEST(ImageLayer, TheBlockCheckNamesWhatIsWrong) {
    const int w = 4;
    struct Case {
        const char* name;
        Bytes block;
        int rows;
        const char* message;
    };
    const Case cases[] = {
        {"short", {1, 0, 6}, 1, "Block of 3 bytes too short for 1 rows."},
        {"rowCount", {2, 0, 6, 0, 0, 0, w << 3}, 1, "Row count 2 differs from the coded height 1."},
        {"offsetInTable", {1, 0, 2, 0, 0, 0, w << 3}, 1, "Offset 2 of row 0 lies outside the runs."},
        {"offsetPastEnd", {1, 0, 7, 0, 0, 0, w << 3}, 1, "Offset 7 of row 0 lies outside the runs."},
        {"tooFew", {1, 0, 6, 0, 0, 0, 3 << 3}, 1, "Row 0 ends after 3 of 4 pixels."},
        {"tooMany", {1, 0, 6, 0, 0, 0, 5 << 3}, 1, "The runs of row 0 hold 5 pixels, not 4."},
        {"class3", {1, 0, 6, 0, 0, 0, w << 3 | 3}, 1, "Row 0 holds a run of class 3."},
        {"payload", {1, 0, 6, 0, 0, 0, w << 3 | 2, 1, 2, 3}, 1, "A run of row 0 reaches past the block."},
        {"halfHeader", {1, 0, 6, 0, 0, 0, 0x04}, 1, "Row 0 ends after 0 of 4 pixels."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kortest::takeFirstErrorLine(CImageLayer::checkBlock(c.block.data(), static_cast<long long>(c.block.size()), 2, w, c.rows)),
                  c.message)
            << c.name;
    // Count-0 headers before the pixels and a transparent row are fine.
    const Bytes fine = {2, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, w << 3 | 2, 1, 2, 3, 4};
    // Row 0, at offset 10, starts with a count-0 header and then holds 4 opaque pixels of one byte
    // each; row 1 has offset 0.
    EXPECT_EQ(CImageLayer::checkBlock(fine.data(), static_cast<long long>(fine.size()), 2, w, 2), 0u);
}

} // namespace
