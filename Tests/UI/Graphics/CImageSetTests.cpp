// Image sets and image-set objects: slots and ranges through the stream form,
// damaged streams, the shipped button and scroller sets' numbers and ranges in a
// shared tree, and findImage.
#include "UI/Graphics/CImageSet.h"
#include "UI/Graphics/CImageSetObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/EditorTree.h"
#include "Support/ErrorChain.h"
#include "Support/GraphicsFixtures.h"
#include "Support/RecordingConsole.h"
#include "Support/TempFolder.h"
#include "Support/TestStreams.h"
#include "Support/WideText.h"

namespace {

using namespace kor;
using kortest::takeChain;
using Bytes = std::vector<uint8_t>;

// Loads image sets from hand-built or fixture-built byte streams and checks their slots, ranges,
// damage handling and the lookups done through named image-set objects. Streams are little-endian
// int32s and length-prefixed strings: a version, a range count, then each range as a name with its
// first and last numbers, a record count, and records that each carry an image number ahead of the
// image bytes. loadFromBytes returns an error chain that takeChain flattens into lines; an empty
// list means success. The fixture class registers embedded files once per process, places every
// object under a shared "is" object, and releases that object on teardown.
void putI32(Bytes& out, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
void putString(Bytes& out, const std::string& text) {
    // There is no terminator: "Pushed" takes 4 + 6 = 10 bytes.
    putI32(out, static_cast<int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}
// One image record of one layer, from the fixture writer.
Bytes imageRecord(int seed) {
    CImage* image = kortest::buildImage(1, 6, 5, seed);
    kortest::CollectingOutput out;
    // A return of 0 from writeToStream is treated as success. The image is deleted, and only its
    // bytes are kept.
    EXPECT_EQ(image->writeToStream(&out), 0u);
    delete image;
    return out.bytes;
}

TEST(ImageSet, VersionTwoAndAnEmptyVersionOneGiveAnEmptySet) {
    Bytes two;
    putI32(two, 2);
    Bytes empty;
    putI32(empty, 1);
    putI32(empty, 0);
    putI32(empty, 0);
    // Both streams replace whatever the set held: the slot 3 image and the "Old" range added
    // before loading are gone afterwards.
    for (const Bytes& stream : {two, empty}) {
        CImageSet set;
        set.setImage(3, new CImage);
        set.setRange("Old", 1, 2);
        EXPECT_EQ(takeChain(kortest::loadFromBytes(set, stream)), std::vector<std::string>{});
        EXPECT_EQ(set.getImageCount(), 0);
        EXPECT_EQ(set.getRanges().getCount(), 0);
    }
}

TEST(ImageSet, SlotsRangesAndTheLaterOfTwoEntriesWin) {
    Bytes stream;
    putI32(stream, 1);
    putI32(stream, 2);
    putString(stream, "Pushed");
    putI32(stream, 11);
    putI32(stream, 18);
    // A second "Pushed" entry, 3 to 4, follows the 11 to 18 one; the later entry is kept and the
    // range count stays 1.
    putString(stream, "Pushed");
    putI32(stream, 3);
    putI32(stream, 4);
    putI32(stream, 3);
    const Bytes one = imageRecord(1), two = imageRecord(2), three = imageRecord(3);
    // Image number 2 appears twice, with seeds 1 and 3. The image count becomes the highest number
    // plus one, which is 3.
    for (const auto& [number, record] : std::vector<std::pair<int, const Bytes*>>{{2, &one}, {1, &two}, {2, &three}}) {
        putI32(stream, number);
        stream.insert(stream.end(), record->begin(), record->end());
    }
    CImageSet set;
    ASSERT_EQ(takeChain(kortest::loadFromBytes(set, stream)), std::vector<std::string>{});
    EXPECT_EQ(set.getRange("Pushed").first, 3);
    EXPECT_EQ(set.getRange("Pushed").last, 4);
    EXPECT_EQ(set.getRanges().getCount(), 1);
    ASSERT_EQ(set.getImageCount(), 3);
    // Slot 0 has no record, and indices -1 and 3 are out of range; all three give null.
    EXPECT_EQ(set.getImage(0), nullptr);
    EXPECT_EQ(set.getImage(-1), nullptr);
    EXPECT_EQ(set.getImage(3), nullptr);
    ASSERT_NE(set.getImage(2), nullptr);
    // The second record of number 2 (seed 3) stays: its pixels tell.
    const auto pixelsOf = [](const Bytes& record) {
        // The record is read back on its own so that its pixels can be compared with the set's
        // image.
        CMemoryReader reader(record.data(), static_cast<int>(record.size()));
        CImage image;
        EXPECT_EQ(image.readFromStream(&reader), 0u);
        return kortest::walkLayer(*image.getLayer(0));
    };
    ASSERT_NE(pixelsOf(three), pixelsOf(one));
    EXPECT_EQ(kortest::walkLayer(*set.getImage(2)->getLayer(0)), pixelsOf(three));
    // Storing writes the two images with their numbers, the range once.
    const Bytes stored = kortest::storeToBytes(set);
    CImageSet again;
    ASSERT_EQ(kortest::loadFromBytes(again, stored), 0u);
    EXPECT_EQ(again.getImageCount(), 3);
    EXPECT_EQ(again.getImage(0), nullptr);
    // Version 4 + range count 4 + one range (4 + 6 + 8) = 26. The record count there is 2, because
    // empty slot 0 is not written. The first number written is 1, although the input stream listed
    // 2 first.
    const size_t imageCountAt = 4 + 4 + (4 + 6 + 8);
    EXPECT_EQ(stored[imageCountAt], 2);
    EXPECT_EQ(stored[imageCountAt + 4], 1);
}

TEST(ImageSet, AStreamEndingInsideTheThirdImageKeepsWhatCameBefore) {
    const Bytes whole = kortest::buildImageSetBytes({0, 1, 2, 3}, {{"", 0, 3}, {"Two", 2, 2}});
    // The set of the first two images ends where the third image's record starts.
    const size_t thirdStarts = kortest::buildImageSetBytes({0, 1}, {{"", 0, 3}, {"Two", 2, 2}}).size();
    // The cut falls 30 bytes into the third record.
    const Bytes cut(whole.begin(), whole.begin() + thirdStarts + 30);
    CImageSet set;
    const std::vector<std::string> lines = takeChain(kortest::loadFromBytes(set, cut));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Unable to read image 2."), lines.end());
    // Ranges and the images read before the break stay loaded.
    EXPECT_EQ(set.getRanges().getCount(), 2);
    EXPECT_NE(set.getImage(0), nullptr);
    EXPECT_NE(set.getImage(1), nullptr);
    EXPECT_EQ(set.getImage(2), nullptr);
}

TEST(ImageSet, DamagedCountsAndNumbersAreRefused) {
    struct Case {
        const char* name;
        Bytes stream;
        const char* message;
    };
    Bytes ranges, images, negative, large;
    for (Bytes* b : {&ranges, &images, &negative, &large})
        putI32(*b, 1);
    // A count of 5 is followed by one name and nothing more.
    putI32(ranges, 5);
    putString(ranges, "A");
    putI32(images, 0);
    // A count of 3 is followed by a single int32.
    putI32(images, 3);
    putI32(images, 0);
    putI32(negative, 0);
    putI32(negative, 1);
    putI32(negative, -1);
    putI32(negative, 0);
    putI32(large, 0);
    putI32(large, 1);
    // 65536 is one past the top of the range the message names.
    putI32(large, 65536);
    putI32(large, 0);
    const Case cases[] = {{"ranges", ranges, "Invalid range count 5."},
                          {"images", images, "Invalid image count 3."},
                          {"negative", negative, "Invalid image number -1 (0 to 65535)."},
                          {"large", large, "Invalid image number 65536 (0 to 65535)."}};
    for (const Case& c : cases) {
        CImageSet set;
        EXPECT_EQ(kortest::takeFirstErrorLine(kortest::loadFromBytes(set, c.stream)), c.message) << c.name;
    }
}

TEST(ImageSet, EveryTruncationFailsAndNoByteChangeCrashes) {
    const Bytes whole = kortest::buildImageSetBytes({1, 2}, {{"", 1, 2}}, 2, 6, 5);
    // Every strict prefix, the empty one included, must produce at least one error line.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        CImageSet set;
        ASSERT_FALSE(takeChain(kortest::loadFromBytes(set, Bytes(whole.begin(), whole.begin() + cut))).empty()) << cut;
    }
    for (size_t at = 0; at < whole.size(); ++at)
        for (uint8_t value : {0x00, 0x7F, 0xFF}) {
            Bytes changed = whole;
            changed[at] = value;
            CImageSet set;
            takeChain(kortest::loadFromBytes(set, changed));
            // Whatever loaded is walked: a layer that was accepted is sound.
            for (int n = 0; n < set.getImageCount(); ++n)
                if (const CImage* image = set.getImage(n))
                    for (int k = 0; k < image->getLayerCount(); ++k)
                        kortest::walkLayer(*image->getLayer(k));
        }
}

TEST(ImageSet, RangeStartsAndTheirLogLines) {
    CImageSet set;
    ASSERT_EQ(kortest::loadFromBytes(set, kortest::buildImageSetBytes(kortest::buttonNumbers(), kortest::buttonRanges())),
              0u);
    kortest::RecordingConsole console;
    // The start index is the range's first number; the unnamed range of the button set starts at
    // 1.
    EXPECT_EQ(set.getRangeStartIndex(""), 1);
    EXPECT_EQ(set.getRangeStartIndex("Pushed"), 11);
    EXPECT_EQ(set.getRangeStartIndex(kortest::wide({'P', 'u', 's', 'h', 'e', 'd'})), 11);
    // Lookup is case-sensitive. A miss returns 0 and logs one line, while the empty set's miss
    // returns 0 without logging, since only one line is recorded.
    EXPECT_EQ(set.getRangeStartIndex("pushed"), 0);
    CImageSet none;
    EXPECT_EQ(none.getRangeStartIndex(""), 0);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Range not found <pushed>"});
    EXPECT_EQ(set.getImageCount(), 81);
    EXPECT_EQ(set.getDataSetId(), 0x73676D69);
}

// The shared tree: "is" with the button and scroller sets and a plain object.
class ImageSetObjectTest : public kortest::EditorTreeTest {
protected:
    void SetUp() override {
        EditorTreeTest::SetUp();
        kortest::registerClass<CImageSetObject>("imageset");
        kortest::registerClass<CObject>("core:object");
        // The static initialiser runs the lambda once per process, so the embedded files are
        // registered only once however many tests call SetUp.
        static const bool registered = [] {
            kortest::registerEmbedded("../../../Gfx/Imagesets/button.is",
                                      kortest::buildImageSetBytes(kortest::buttonNumbers(), kortest::buttonRanges()));
            kortest::registerEmbedded("../../../Gfx/Imagesets/scroller.is",
                                      kortest::buildImageSetBytes(kortest::scrollerNumbers(), kortest::scrollerRanges()));
            kortest::registerEmbedded("Fixture/odd.is",
                                      kortest::buildImageSetBytes({3}, {{"Far", 9, 9}, {"Neg", -2, 0}, {"Gap", 1, 1}}));
            return true;
        }();
        (void)registered;
        is = make<CObject>(CObject::SharedObject, "core:object", "is");
        button = makeSet("button", "../../../Gfx/Imagesets/button.is");
        scroller = makeSet("scroller", "../../../Gfx/Imagesets/scroller.is");
        odd = makeSet("odd", "Fixture/odd.is");
        // An ordinary object under the same parent, used to show that findImage ignores paths that
        // are not image sets.
        make<CObject>(is, "core:object", "plain");
    }
    void TearDown() override {
        is->release();
        EditorTreeTest::TearDown();
    }
    CImageSetObject* makeSet(const char* name, const char* file) {
        CImageSetObject* object = make<CImageSetObject>(is, "imageset", name);
        // Setting "file" loads the set, and an empty error chain is expected.
        EXPECT_EQ(takeChain(object->setAttribute("file", file, true)), std::vector<std::string>{});
        return object;
    }

    CObject* is = nullptr;
    CImageSetObject* button = nullptr;
    CImageSetObject* scroller = nullptr;
    CImageSetObject* odd = nullptr;
};

TEST_F(ImageSetObjectTest, FindImageFollowsTheRangeFirstNumber) {
    kortest::RecordingConsole console;
    const CImageSet* buttons = button->getImageSet();
    ASSERT_NE(buttons, nullptr);
    // findImage returns the image whose slot is the named range's first number: "IconLMB" maps to
    // 40 and "Pushed" to 11.
    EXPECT_EQ(CImageSetObject::findImage("is.button", "IconLMB", false), buttons->getImage(40));
    EXPECT_EQ(CImageSetObject::findImage("is.button", "Pushed", false), buttons->getImage(11));
    EXPECT_EQ(CImageSetObject::findImage("is.scroller", "", false), scroller->getImageSet()->getImage(0));
    EXPECT_TRUE(console.lines().empty());

    // A range the button set lacks reads as number 0, an empty slot: null either way.
    EXPECT_EQ(CImageSetObject::findImage("is.button", "VButtonPrevActive", false), nullptr);
    EXPECT_EQ(CImageSetObject::findImage("is.button", "VButtonPrevActive", true), nullptr);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"Range not found <VButtonPrevActive>",
                                                         "Range not found <VButtonPrevActive>"}));
    console.clear();
    // Paths that name no loaded image-set object.
    EXPECT_EQ(CImageSetObject::findImage("is.plain", "", true), nullptr);
    EXPECT_EQ(CImageSetObject::findImage("is.nothing", "", true), nullptr);
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(ImageSetObjectTest, TheFallbackIsSlotZero) {
    kortest::RecordingConsole console;
    const CImageSet* scrollers = scroller->getImageSet();
    // Odd: only image 3; "Far" beyond the count, "Neg" negative, "Gap" an empty slot.
    for (const char* range : {"Far", "Neg", "Gap"}) {
        EXPECT_EQ(CImageSetObject::findImage("is.odd", range, false), nullptr) << range;
        // The fallback flag asks for slot 0, which the odd set lacks.
        EXPECT_EQ(CImageSetObject::findImage("is.odd", range, true), nullptr) << range; // slot 0 is empty
    }
    // The scroller set has an image 0 to fall back to.
    scroller->getImageSet()->setRange("Far", 99, 99);
    EXPECT_EQ(CImageSetObject::findImage("is.scroller", "Far", false), nullptr);
    EXPECT_EQ(CImageSetObject::findImage("is.scroller", "Far", true), scrollers->getImage(0));
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(ImageSetObjectTest, AFailedLoadKeepsTheSetAndAnEmptyNameChangesNothing) {
    CImageSet* before = button->getImageSet();
    const std::vector<std::string> lines = takeChain(button->setAttribute("file", "no/such/file.is", true));
    ASSERT_FALSE(lines.empty());
    // One error line names the object's path after ") // ", which ties the failed load to
    // is.button.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find(") // is.button") != std::string::npos; }),
              lines.end());
    EXPECT_EQ(button->getImageSet(), before);
    // An empty file name gives no error and leaves the set in place.
    EXPECT_EQ(takeChain(button->setAttribute("file", "", true)), std::vector<std::string>{});
    EXPECT_EQ(button->getImageSet(), before);
    // A set read from an embedded resource shares its layers' bytes.
    EXPECT_NE(before->getImage(1)->getLayer(0)->sharedData, nullptr);
}

} // namespace
