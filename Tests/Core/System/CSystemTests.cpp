/*
 * Exercises CSystem's path and text helpers and its ties to the platform layer. It covers
 * splitting, normalising and creating paths, converting CString to and from UTF-8 and UTF-16,
 * deriving the module folder, posting events to a window and showing notices. Tests that change
 * shared state, such as AppModuleName, AppModulePath, the current folder or the notification
 * provider, reset it before they end. The event tests drive the main EventLoop by hand with
 * advance(0), so a posted event is handled only after that call. The last test checks that
 * ErrorWindow_MainWndProc hands each event on to the handler below it.
 */
#include "Core/System/CSystem.h"
#include "Platform/FourCC.h"

#include "Core/System/CErrorCodeInfo.h"
#include "Platform/CarbonEvents.h"
#include "Platform/UserNotifications.h"
#include "Support/TempFolder.h"
#include "Support/ErrorChain.h"
#include "Support/WideText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using kor::CString;
using kor::CSystem;
using kortest::wide;

// The folder is everything before the last slash: "." when there is no slash, and "/" when the
// only slash is the first character. A trailing slash is dropped first, so "a/b/" splits like
// "a/b".
TEST(CSystem, ExpandPathSplitsAtTheLastSlash) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"name.bin", ".", "name.bin"},
        {"/name.bin", "/", "name.bin"},
        {"/a/b/c.txt", "/a/b", "c.txt"},
        {"a/b", "a", "b"},
        {"a/b/", "a", "b"},
        {"/a/b/", "/a", "b"},
        {"/a/b/c", "/a/b", "c"},
        {"file", ".", "file"},
        {"/file", "/", "file"},
        {"b/", ".", "b"},
        {"/b/", "/", "b"},
        {"", ".", ""},
        {"/", "/", ""},
    };
    for (const Case& c : cases) {
        // Both outputs start as "junk" to show they are replaced, not appended to.
        CString folder("junk"), name("junk");
        CSystem::expandPath(c.path, folder, name);
        EXPECT_STREQ(folder.c_str(), c.folder) << c.path;
        EXPECT_STREQ(name.c_str(), c.name) << c.path;
    }
    CString folder, name;
    CSystem::expandPath(wide(L"/d\u20ac/f\u20ac"), folder, name);
    // The name of a wide path stays wide.
    EXPECT_TRUE(name.isWide());
    EXPECT_EQ(name.compare(wide(L"f\u20ac")), 0);
    EXPECT_EQ(folder.compare(wide(L"/d\u20ac")), 0);
}

// The buffer is resized to the UTF-8 bytes plus a terminating zero; a surrogate, a value above
// 0x10FFFF and a zero character each become '_'.
TEST(CSystem, ConvertStringToUTF8GivesZeroTerminatedUTF8) {
    struct Case {
        CString text;
        std::string bytes; // without the terminator
    };
    const Case cases[] = {
        {CString(""), ""},
        {CString("/tmp/a b"), "/tmp/a b"},
        {CString("caf\xE9"), "caf\xC3\xA9"}, // an 8-bit character above 127 is a code point
        {wide(L"\u20ac\U0001F600"), "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {wide(L"a\xD800z"), "a_z"},     // a surrogate cannot be converted
        {wide(L"a\x110000z"), "a_z"},   // nor a value above U+10FFFF
        {[] { CString s; s.assign("a\0b", 3); return s; }(), "a_b"}, // a zero would cut the C path short
        {CString(std::string(100, 'x').c_str()), std::string(100, 'x')},
    };
    for (const Case& c : cases) {
        kor::CBuffer<unsigned char, 32, int, kor::CBufferDefaultAllocator> buffer;
        buffer.realloc(3); // earlier contents are replaced
        CSystem::convertStringToUTF8(c.text, buffer);
        // Capacity is exactly the byte count plus one, whatever it was before.
        ASSERT_EQ(buffer.getCapacity(), static_cast<int>(c.bytes.size()) + 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.getData()), c.bytes.size()), c.bytes);
        EXPECT_EQ(buffer[static_cast<int>(c.bytes.size())], 0);
    }
}

// init sets AppModulePath to AppModuleName up to and including the last slash, and to empty text
// when there is no slash.
TEST(CSystem, InitTakesTheModuleFolderFromTheModuleName) {
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"", ""},
        {"module.so", ""},
        {"/usr/lib/Deep Thump.so", "/usr/lib/"},
        {"/m.so", "/"},
    };
    for (const Case& c : cases) {
        CSystem::AppModuleName = c.name;
        // Cleared before each init so a result cannot carry over from the previous case.
        CSystem::AppModulePath = CString();
        CSystem::init();
        EXPECT_STREQ(CSystem::AppModulePath.c_str(), c.path) << c.name;
    }
    CSystem::AppModuleName = wide(L"/d\u20ac/m.so");
    CSystem::init();
    EXPECT_TRUE(CSystem::AppModulePath.isWide());
    EXPECT_EQ(CSystem::AppModulePath.compare(wide(L"/d\u20ac/")), 0);
    // Both statics are reset so later tests do not see this test's module name.
    CSystem::AppModuleName = CString();
    CSystem::AppModulePath = CString();
}

// Unlike readString on a stream, a zero byte here is an ordinary character. Malformed bytes are
// skipped or end the text, and the string is wide only when some character exceeds 255.
TEST(CSystem, PlatformUTF8IsDecodedLeniently) {
    struct Case {
        std::string bytes;
        std::vector<uint32_t> chars;
    };
    const Case cases[] = {
        {"abc", {'a', 'b', 'c'}},
        {"caf\xC3\xA9", {'c', 'a', 'f', 0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"a\x80" "b", {'a', 'b'}},         // a stray continuation byte is skipped
        {"a\xFF" "b", {'a', 'b'}},         // so is a byte that starts nothing
        {"a\xE2\x82", {'a'}},              // a cut-off sequence ends the text
        {"\xC3\x29", {0xE9}},              // following bytes give their low 6 bits
        {std::string("a\0b", 3), {'a', 0, 'b'}}, // a zero byte is a character
    };
    for (const Case& c : cases) {
        CString text("junk");
        CSystem::convertUTF8ToString(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                     static_cast<int>(c.bytes.size()), text);
        ASSERT_EQ(text.length(), static_cast<int>(c.chars.size())) << c.bytes;
        bool wideExpected = false;
        for (size_t i = 0; i < c.chars.size(); ++i) {
            EXPECT_EQ(static_cast<uint32_t>(text.charAt(static_cast<int>(i))), c.chars[i]) << c.bytes;
            wideExpected |= c.chars[i] > 255;
        }
        EXPECT_EQ(text.isWide(), wideExpected) << c.bytes;
    }
}

// Characters above 0xFFFF become a surrogate pair and are joined back, so the lengths match after
// the round trip.
TEST(CSystem, UTF16UnitsRoundTripWithSurrogatePairs) {
    const CString texts[] = {CString(""), CString("plain \xE9"), wide(L"\u20ac\U0001F600z")};
    for (const CString& text : texts) {
        std::u16string units;
        CSystem::convertStringToUTF16(text, units);
        CString back;
        CSystem::convertUTF16ToString(units.data(), static_cast<int>(units.size()), back);
        EXPECT_EQ(back.compare(text), 0);
        EXPECT_EQ(back.length(), text.length());
    }
    std::u16string units;
    CSystem::convertStringToUTF16(wide(L"\U0001F600"), units);
    EXPECT_EQ(units, std::u16string(u"\xD83D\xDE00"));
    // A lone surrogate stays one character.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    CString text;
    CSystem::convertUTF16ToString(lone, 3, text);
    ASSERT_EQ(text.length(), 3);
    EXPECT_EQ(text.charAt(1), 0xD800);
}

// A path whose bytes are all ASCII gives an 8-bit string; one with a character above 255 gives a
// wide string.
TEST(CSystem, ConvertFSRefToPathKeepsEightBitForLatinPaths) {
    CString path("junk");
    EXPECT_TRUE(CSystem::convertFSRefToPath(FSRef{"/tmp/plain"}, path));
    EXPECT_STREQ(path.c_str(), "/tmp/plain");
    EXPECT_FALSE(path.isWide());

    EXPECT_TRUE(CSystem::convertFSRefToPath(FSRef{"/tmp/\xE2\x82\xAC"}, path));
    EXPECT_TRUE(path.isWide());
    EXPECT_EQ(path.compare(wide(L"/tmp/\u20ac")), 0);

    // A path that does not fit the platform's buffer fails and leaves the string alone.
    path = "kept";
    // The path here is 1101 bytes long.
    EXPECT_FALSE(CSystem::convertFSRefToPath(FSRef{"/" + std::string(1100, 'x')}, path));
    EXPECT_STREQ(path.c_str(), "kept");
}

TEST(CSystem, CreateFolderMakesEachMissingFolder) {
    kortest::TempFolder temp;
    // Backslashes and runs of slashes all act as separators, and each missing component is made in
    // turn.
    EXPECT_TRUE(CSystem::createFolder((temp.path() + "\\a\\b\\c").c_str()));
    EXPECT_TRUE(temp.isFolder("a/b/c"));
    EXPECT_TRUE(CSystem::createFolder((temp.path() + "//x///y/").c_str()));
    EXPECT_TRUE(temp.isFolder("x/y"));
    // An existing path is fine and changes nothing.
    EXPECT_TRUE(CSystem::createFolder((temp.path() + "/a/b/c").c_str()));
    EXPECT_FALSE(CSystem::createFolder(CString("")));

    // A component that is a file stops the walk; what was made stays.
    temp.makeFolder("f");
    temp.writeFile("f/file", "x");
    EXPECT_FALSE(CSystem::createFolder((temp.path() + "/f/file/sub").c_str()));
    EXPECT_FALSE(temp.exists("f/file/sub"));
    // Here "file" is only the name of a new folder, since g does not exist yet.
    EXPECT_TRUE(CSystem::createFolder((temp.path() + "/g/file").c_str()));
    EXPECT_TRUE(temp.isFolder("g/file"));

    EXPECT_TRUE(CSystem::isFolderExists(temp.path().c_str()));
    // isFolderExists is false for a file as well as for a missing path.
    EXPECT_FALSE(CSystem::isFolderExists((temp.path() + "/f/file").c_str()));
    EXPECT_FALSE(CSystem::isFolderExists((temp.path() + "/none").c_str()));
}

TEST(CSystem, CreateFolderTakesARelativePathFromTheCurrentFolder) {
    kortest::TempFolder temp;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    const bool made = CSystem::createFolder("r/s");
    // The previous folder is restored right after the call, before any check, so a failed check
    // cannot leave the process inside the temporary folder.
    std::filesystem::current_path(previous);
    EXPECT_TRUE(made);
    EXPECT_TRUE(temp.isFolder("r/s"));
}

TEST(CSystem, CreateFolderMakesNamesBeyondEightBits) {
    kortest::TempFolder temp;
    CString path(temp.path().c_str());
    path.append(wide(L"/\u20ac\U0001F600"));
    EXPECT_TRUE(CSystem::createFolder(path));
    // On disk, the folder name is the UTF-8 form of the two characters.
    EXPECT_TRUE(temp.isFolder("\xE2\x82\xAC\xF0\x9F\x98\x80"));
}

// Each "x/.." pair collapses and each "/./" is removed. A component that merely ends in "..", as
// in "/ab../c", is dropped too. A ".." at the root stays at the root, and a final "/.." or "/."
// with nothing after it is kept as it is.
TEST(CSystem, FullFileNamesAreNormalised) {
    struct Case {
        const char* name;
        const char* full;
    };
    const Case cases[] = {
        {"", ""},
        {"/x/./y/../z", "/x/z"},
        {"/a/b/../c", "/a/c"},
        {"/a/../b", "/b"},
        {"/ab../c", "/c"},
        {"/a/././b", "/a/b"},
        {"/a/b/c/../../d", "/a/d"},
        {"/../x", "/x"},
        {"/a/..", "/a/.."},
        {"/a/.", "/a/."},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CSystem::getFullFileName(c.name).c_str(), c.full) << c.name;

    const std::string current = std::filesystem::current_path().string();
    EXPECT_STREQ(CSystem::getCurrentFolder().c_str(), current.c_str());
    // A relative name is prefixed with the current folder before it is normalised.
    EXPECT_STREQ(CSystem::getFullFileName("p/./q/../r").c_str(), (current + "/p/r").c_str());
}

TEST(CSystem, CollectFilesGathersNothing) {
    kor::CStructArray<CSystem::CDirectoryElement, 32> elements;
    // Returns success with no elements, even for an existing folder with both flags set.
    EXPECT_EQ(CSystem::collectFiles("/tmp", true, true, elements), 0u);
    EXPECT_EQ(elements.getCount(), 0);
}

constexpr UInt32 kClass = fourCC("korx");
constexpr UInt32 kKind = fourCC("korf");
constexpr UInt32 kParam = fourCC("kori");

struct Received {
    std::vector<UInt32> values;
};

// Reads the UInt32 parameter; without it, the handler reports the event as not handled, and
// otherwise it records the value.
OSStatus recordValue(EventHandlerCallRef, EventRef event, void* userData) {
    UInt32 value = 0;
    if (GetEventParameter(event, kParam, typeUInt32, nullptr, sizeof value, nullptr, &value) != noErr)
        return eventNotHandledErr;
    static_cast<Received*>(userData)->values.push_back(value);
    return noErr;
}

TEST(CSystem, SendEventReachesTheWindowOnTheMainLoop) {
    EventLoop& loop = EventLoop::main();
    // Runs the loop once first, so anything queued earlier is handled before this test starts
    // counting.
    loop.advance(0);
    const Rect bounds{0, 0, 100, 100};
    WindowRef window = nullptr;
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &window), noErr);
    Received received;
    const EventTypeSpec type{kClass, kKind};
    ASSERT_EQ(InstallEventHandler(GetWindowEventTarget(window), recordValue, 1, &type, &received, nullptr), noErr);

    EXPECT_EQ(CSystem::sendEvent(window, kClass, kKind, kParam, 7), 0u);
    EXPECT_EQ(CSystem::sendEvent(window, kClass, kKind, kParam, 0x1FFFFFFFFul), 0u); // 32 bits travel
    EXPECT_TRUE(received.values.empty()); // posted, not sent
    loop.advance(0);
    // Handlers ran only when the loop advanced, in posting order, with the second value cut to its
    // low 32 bits.
    EXPECT_EQ(received.values, (std::vector<UInt32>{7, 0xFFFFFFFF}));

    // From another thread the event still reaches the window on the loop's thread.
    std::thread([window] { EXPECT_EQ(CSystem::sendEvent(window, kClass, kKind, kParam, 3), 0u); }).join();
    // Still 2: the post from the other thread waits in the queue until the main loop runs.
    EXPECT_EQ(received.values.size(), 2u);
    loop.advance(0);
    ASSERT_EQ(received.values.size(), 3u);
    EXPECT_EQ(received.values[2], 3u);
    // Dropped so that the count after disposal is compared against 2 again.
    received.values.pop_back();

    // Events still queued when the window goes are dropped with it.
    EXPECT_EQ(CSystem::sendEvent(window, kClass, kKind, kParam, 8), 0u);
    DisposeWindow(window);
    loop.advance(0);
    EXPECT_EQ(received.values.size(), 2u);

    // A window that is gone cannot be posted to.
    const unsigned long code = CSystem::sendEvent(window, kClass, kKind, kParam, 9);
    ASSERT_NE(code, 0u);
    // The chain holds the queue error message and one location line from the CSystem source.
    const std::vector<std::string> lines = kortest::takeChain(code);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Unable to post event to the queue (error -50).");
    // rfind from position 0 is a prefix test.
    EXPECT_EQ(lines[1].rfind("Sources/Core/CSystem( ", 0), 0u);
}

// showMessage gives a notice, at caution level when its flag is true and note level otherwise.
// showConfirmation gives a note-level alert that is true only for the default response; with no
// response scripted it is false.
TEST(CSystem, NoticesAndConfirmationsGoThroughTheProvider) {
    ScriptedUserNotificationProvider provider;
    SetUserNotificationProvider(&provider);
    CSystem::showMessage("Title", wide(L"Text \u20ac"), true);
    CSystem::showMessage("T2", "M2", false);
    provider.pushResponse(kCFUserNotificationDefaultResponse);
    provider.pushResponse(kCFUserNotificationAlternateResponse);
    EXPECT_TRUE(CSystem::showConfirmation("Q", "Replace?", "Replace", "Keep"));
    EXPECT_FALSE(CSystem::showConfirmation("Q", "Replace?", "Replace", "Keep"));
    EXPECT_FALSE(CSystem::showConfirmation("Q", "Unscripted", "Yes", "No")); // nobody there: not confirmed
    // Cleared before the checks so that no later test reaches this provider.
    SetUserNotificationProvider(nullptr);

    const std::vector<UserNotification> shown = provider.shown();
    // Two notices and three confirmations.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_FALSE(shown[0].isAlert);
    EXPECT_EQ(shown[0].flags, kCFUserNotificationCautionAlertLevel);
    EXPECT_EQ(shown[0].header, u"Title");
    EXPECT_EQ(shown[0].message, u"Text \u20ac");
    EXPECT_EQ(shown[1].flags, kCFUserNotificationNoteAlertLevel);
    EXPECT_TRUE(shown[2].isAlert);
    EXPECT_EQ(shown[2].flags, kCFUserNotificationNoteAlertLevel);
    EXPECT_EQ(shown[2].defaultButtonTitle, u"Replace");
    EXPECT_EQ(shown[2].alternateButtonTitle, u"Keep");
    EXPECT_TRUE(shown[2].otherButtonTitle.empty());
    EXPECT_EQ(shown[2].timeout, 0.0);
}

} // namespace

namespace {
// Counts each call and returns a distinctive result, so the test can see that the result was
// passed through.
OSStatus answerFromBelow(EventHandlerCallRef, EventRef, void* calls) {
    ++*static_cast<int*>(calls);
    return 1234;
}
} // namespace

TEST(ErrorWindowHandler, PassesEveryEventToTheNextHandler) {
    EventTargetRef target = NewEventTarget();
    int below = 0;
    const EventTypeSpec types[] = {{fourCC("test"), 1}, {fourCC("wind"), 7}};
    EventHandlerRef lower = nullptr, upper = nullptr;
    ASSERT_EQ(InstallEventHandler(target, answerFromBelow, 2, types, &below, &lower), noErr);
    // Installed after the counting handler. For both event types the send returns 1234 and the
    // count reaches 2, so each event went on to the counting handler and its result came back
    // unchanged.
    ASSERT_EQ(InstallEventHandler(target, kor::ErrorWindow_MainWndProc, 2, types, nullptr, &upper), noErr);
    for (const EventTypeSpec& type : types) {
        EventRef event = nullptr;
        ASSERT_EQ(CreateEvent(nullptr, type.eventClass, type.eventKind, 0, 0, &event), noErr);
        EXPECT_EQ(SendEventToEventTarget(event, target), 1234);
        ReleaseEvent(event);
    }
    EXPECT_EQ(below, 2);
    DisposeEventTarget(target);
}
