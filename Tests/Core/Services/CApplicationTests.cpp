// The application object: its creator and resource tables, the shared tree and
// the roots with their notify servers. Each test runs on a clean set of the
// process-wide tables and puts the previous ones back afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Services/CApplication.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/Objects/CNotifyServer.h"
#include "Core/Objects/CObject.h"
#include "Core/Streams/CResourceReader.h"
#include "Platform/EventLoop.h"
#include "Support/ChildProcess.h"
#include "Support/RecordingConsole.h"
#include "Support/ErrorChain.h"

using namespace kor;

namespace {

// Takes a location line as the source path, then "( ", at least one more character, then " )" at
// the end. The size check makes sure something lies between the opening head and the closing " )".
bool isLocationLine(const std::string& line, const std::string& file) {
    const std::string head = file + "( ";
    return line.rfind(head, 0) == 0 && line.size() > head.size() + 2 && line.compare(line.size() - 2, 2, " )") == 0;
}

// A class whose registration adds one event of its own, so its table can be told apart.
void registerMarked(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regEvent(CString("marked"), static_cast<CEventHandlerProc>([](CObject*) -> unsigned long { return 0; }));
}

// The creator and resource tables each end with a row of nulls.
const CApplication::CCreatorEntry TwoClasses[] = {
    {"test:plain", &CObject::create, &CObject::registerHandlers},
    {"test:marked", &CObject::create, &registerMarked},
    {nullptr, nullptr, nullptr},
};

// The third row repeats the first tag. The fourth row shows whether rows after the duplicate are
// still registered.
const CApplication::CCreatorEntry DuplicateClass[] = {
    {"test:plain", &CObject::create, &CObject::registerHandlers},
    {"test:marked", &CObject::create, &registerMarked},
    {"test:plain", &CObject::create, &CObject::registerHandlers},
    {"test:after", &CObject::create, &CObject::registerHandlers},
    {nullptr, nullptr, nullptr},
};

// Each block starts with a 4-byte little-endian size. TenBytes holds two more bytes after its
// 10-byte payload, which the registered size must leave out.
const unsigned char TenBytes[] = {10, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'x', 'y'};
const unsigned char TwoBytes[] = {2, 0, 0, 0, 'k', 'l'};

// "test/ten" appears twice, and the later row points it at TwoBytes.
const CApplication::CResourceEntry TwoResources[] = {
    {TenBytes, "test/ten"},
    {TwoBytes, "test/two"},
    {TwoBytes, "test/ten"}, // the later row of a name wins
    {nullptr, nullptr},
};

class ApplicationTest : public ::testing::Test {
protected:
    // The process-wide creator map, shared object and default handlers are saved and cleared, so
    // init starts from an empty state.
    ApplicationTest()
        : m_creators(CObject::Creators), m_sharedObject(CObject::SharedObject), m_defHandlers(CObject::DefHandlers) {
        CObject::Creators.clear();
        CObject::SharedObject = nullptr;
        CObject::DefHandlers = nullptr;
    }
    // Releases any shared tree the test made and puts the saved tables back. It then frees the
    // handler tables that init built and removes the two test resources. The application is
    // deleted last.
    ~ApplicationTest() override {
        if (CObject::SharedObject != nullptr)
            CObject::SharedObject->release();
        CObject::SharedObject = m_sharedObject;
        CObject::Creators = m_creators;
        CApplication::releaseObjectHandlers();
        CApplication::destroyDefHandlers();
        CObject::DefHandlers = m_defHandlers;
        CApplication::Creators = m_tables;
        CApplication::Resources = m_resources;
        CResourceReader::MemoryResList.remove(CString("test/ten"));
        CResourceReader::MemoryResList.remove(CString("test/two"));
        delete m_application;
    }

    // Made lazily, so tests that never use it do not create one. The fixture deletes it in its
    // destructor.
    CApplication* application() {
        if (m_application == nullptr)
            m_application = new CApplication;
        return m_application;
    }

    kortest::RecordingConsole m_console;

private:
    CMap<CString, CObject::CObjectCreator> m_creators;
    CObject* m_sharedObject;
    const CObjectHandlers* m_defHandlers;
    // Default member initializers save the application's creator and resource tables when the
    // fixture is built, before a test replaces them.
    const CApplication::CCreatorEntry* m_tables = CApplication::Creators;
    const CApplication::CResourceEntry* m_resources = CApplication::Resources;
    CApplication* m_application = nullptr;
};

// Each class gets its own handler table in row order. Only the second class's table has the
// "marked" event, so each class ran its own registration.
TEST_F(ApplicationTest, InitRegistersEveryClassWithAHandlerTableOfItsOwn) {
    CApplication::Creators = TwoClasses;
    CApplication::Resources = TwoResources;
    ASSERT_EQ(application()->init(), 0u);

    ASSERT_EQ(CApplication::ObjectHandlers.getCount(), 2);
    const auto* plain = CObject::Creators.findNode(CString("test:plain"));
    const auto* marked = CObject::Creators.findNode(CString("test:marked"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(plain->value.handlers, &CApplication::ObjectHandlers[0]);
    EXPECT_EQ(marked->value.handlers, &CApplication::ObjectHandlers[1]);
    EXPECT_EQ(plain->value.create, &CObject::create);
    EXPECT_EQ(CApplication::ObjectHandlers[0].m_eventHandlers.findNode(CString("marked")), nullptr);
    EXPECT_NE(CApplication::ObjectHandlers[1].m_eventHandlers.findNode(CString("marked")), nullptr);

    // The default handler table answers "release-child-bridged".
    ASSERT_NE(CObject::DefHandlers, nullptr);
    const auto* release = CObject::DefHandlers->m_eventHandlers.findNode(CString("release-child-bridged"));
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->value.procArgs, &CObject::_onReleaseChildBridged);

    ASSERT_FALSE(m_console.lines().empty());
    EXPECT_EQ(m_console.lines().front(), "Initializing application...");
}

TEST_F(ApplicationTest, ResourcesAreRegisteredAfterTheirSizePrefixAndTheLaterRowWins) {
    CApplication::Resources = TwoResources;
    ASSERT_EQ(application()->init(), 0u);

    // Each resource's data starts 4 bytes into its block, and its size comes from the prefix.
    const auto* two = CResourceReader::MemoryResList.findNode(CString("test/two"));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->value.data, TwoBytes + 4);
    EXPECT_EQ(two->value.size, 2);
    // "test/ten" resolves to the second row's block, so a later row of the same name replaces the
    // earlier one.
    const auto* ten = CResourceReader::MemoryResList.findNode(CString("test/ten"));
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->value.data, TwoBytes + 4);

}

// The registered size is 10, read from the prefix. The two trailing bytes of TenBytes are not part
// of the resource.
TEST_F(ApplicationTest, ResourcePayloadStartsAfterItsSizePrefix) {
    const CApplication::CResourceEntry single[] = {{TenBytes, "test/ten"}, {nullptr, nullptr}};
    CApplication::Resources = single;
    ASSERT_EQ(application()->init(), 0u);
    const auto* ten = CResourceReader::MemoryResList.findNode(CString("test/ten"));
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->value.data, TenBytes + 4);
    EXPECT_EQ(ten->value.size, 10);
}

TEST_F(ApplicationTest, DuplicateClassTagStopsInitWithTheCreatorMessage) {
    CApplication::Creators = DuplicateClass;
    CApplication::Resources = TwoResources;
    // The error chain lists the message first, then the location where the creator was refused,
    // then the location in the application.
    const std::vector<std::string> lines = kortest::takeChain(application()->init());

    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Creator for 'test:plain' has already been registered.");
    EXPECT_TRUE(isLocationLine(lines[1], "Sources/Core/CObject")) << lines[1];
    EXPECT_TRUE(isLocationLine(lines[2], "Sources/Core/CApplication")) << lines[2];

    // Nothing after the duplicate: no later class, no resource, no shared tree.
    EXPECT_EQ(CObject::Creators.getCount(), 2);
    EXPECT_EQ(CObject::Creators.findNode(CString("test:after")), nullptr);
    EXPECT_EQ(CResourceReader::MemoryResList.findNode(CString("test/two")), nullptr);
    EXPECT_EQ(CObject::SharedObject, nullptr);
}

TEST_F(ApplicationTest, SharedTreeThatCannotLoadIsOnlyLogged) {
    // No "SharedData.xml" is registered (nor in the working folder).
    ASSERT_EQ(application()->init(), 0u);
    ASSERT_NE(CObject::SharedObject, nullptr);
    EXPECT_EQ(CObject::SharedObject->getNotifyServer(), nullptr);
    const std::vector<std::string> lines = m_console.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(isLocationLine(lines.back(), "Sources/Core/CApplication")) << lines.back();
}

TEST_F(ApplicationTest, SharedTreeIsMadeOnce) {
    // The empty name gives an empty shared root. It is its own root and has no notify server.
    ASSERT_EQ(application()->initSharedObject(CString::EmptyString), 0u);
    CObject* shared = CObject::SharedObject;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getRoot(), shared);
    EXPECT_EQ(shared->getNotifyServer(), nullptr);
    EXPECT_EQ(shared->getObjectId(), -1);
    // An empty shared root has gone through init, initAttrs and initChilds.
    EXPECT_EQ(shared->getState(), CObject::StateChildsDone);

    // A second call fails with a two-line error chain and leaves the first shared object in place.
    const std::vector<std::string> lines = kortest::takeChain(application()->initSharedObject(CString::EmptyString));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Shared object already exists.");
    EXPECT_TRUE(isLocationLine(lines[1], "Sources/Core/CApplication")) << lines[1];
    EXPECT_EQ(CObject::SharedObject, shared);
}

TEST_F(ApplicationTest, RootsNeedTheSharedTreeAndGetConsecutiveNotifyServers) {
    // A non-null dummy that is never dereferenced. It shows that the failing call leaves the
    // out-parameter untouched.
    CObject* root = reinterpret_cast<CObject*>(0x10);
    std::vector<std::string> lines = kortest::takeChain(application()->initRootObject(root, CString::EmptyString));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "No shared object created.");
    EXPECT_EQ(root, reinterpret_cast<CObject*>(0x10));

    ASSERT_EQ(application()->initSharedObject(CString::EmptyString), 0u);
    CObject* first = nullptr;
    CObject* second = nullptr;
    // Each root gets a notify server of its own, with ids handed out one after the other.
    ASSERT_EQ(application()->initRootObject(first, CString::EmptyString), 0u);
    ASSERT_EQ(application()->initRootObject(second, CString::EmptyString), 0u);
    ASSERT_NE(first->getNotifyServer(), nullptr);
    ASSERT_NE(second->getNotifyServer(), nullptr);
    const int id = first->getNotifyServer()->getId();
    EXPECT_EQ(second->getNotifyServer()->getId(), id + 1);
    EXPECT_EQ(first->getNotifyServerId(), id);
    EXPECT_EQ(first->getRoot(), first);
    EXPECT_EQ(first->getState(), CObject::StateChildsDone);
    EXPECT_EQ(first->getParent(), nullptr);

    // The registry is read only while holding IdSync, the lock the notify servers use for their
    // ids.
    MPEnterCriticalRegion(CNotifyServer::IdSync, kDurationForever);
    const auto* registered = CNotifyServer::NotifyServers.findNode(id + 1);
    const bool found = registered != nullptr && registered->value == second->getNotifyServer();
    MPExitCriticalRegion(CNotifyServer::IdSync);
    EXPECT_TRUE(found);

    // Releasing a root takes its server out of the registry.
    first->release();
    second->release();
    MPEnterCriticalRegion(CNotifyServer::IdSync, kDurationForever);
    const bool gone = CNotifyServer::NotifyServers.findNode(id) == nullptr;
    MPExitCriticalRegion(CNotifyServer::IdSync);
    EXPECT_TRUE(gone);
}

TEST_F(ApplicationTest, RootThatFailsToLoadIsReleasedAndNotHandedOut) {
    ASSERT_EQ(application()->initSharedObject(CString::EmptyString), 0u);
    CObject* root = nullptr;
    // A file that cannot be loaded leaves the out-parameter null, and the error chain ends with
    // the application's location line.
    const std::vector<std::string> lines = kortest::takeChain(application()->initRootObject(root, CString("test/missing.xml")));
    EXPECT_EQ(root, nullptr);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(isLocationLine(lines.back(), "Sources/Core/CApplication")) << lines.back();
}

TEST_F(ApplicationTest, ReleaseLogsAndFreesTheApplication) {
    // Made with new and not through application(), so the fixture never deletes it a second time
    // after release frees it.
    CApplication* app = new CApplication;
    app->release();
    EXPECT_EQ(m_console.lines(), std::vector<std::string>{"Finalizing application..."});
}

} // namespace

namespace {

// A timer callback that ends the running event loop.
void quitLoop(EventLoopTimerRef, void*) { QuitApplicationEventLoop(); }

// Counts its ticks and how many timers the loop had at the last one.
struct TickCount {
    int ticks = 0;
    size_t timers = 0;
};
// Runs at every tick and records how many timers the main loop holds at that moment.
void countTicks(EventLoopTimerRef, void* data) {
    auto* count = static_cast<TickCount*>(data);
    ++count->ticks;
    count->timers = EventLoop::main().timerCount();
}

// The run loop follows the wall clock from then on, so it runs in a process of its own.
TEST(ApplicationRun, RunsTheEventLoopWithAYieldTimerUntilItIsQuit) {
    // The counter fires at once and then every 1/30 s. The quit timer ends the loop after 0.2 s,
    // so run returns without any other signal.
    const kortest::ChildResult child = kortest::runInChild([](kortest::ChildReport& report) {
        EventLoop& loop = EventLoop::main();
        const size_t timersBefore = loop.timerCount();
        TickCount count;
        EventLoopTimerRef counter = nullptr;
        EventLoopTimerRef quit = nullptr;
        InstallEventLoopTimer(GetMainEventLoop(), 0.0, 1.0 / 30.0, &countTicks, &count, &counter);
        InstallEventLoopTimer(GetMainEventLoop(), 0.2, 0.0, &quitLoop, nullptr, &quit);
        CApplication* application = new CApplication;
        application->run();
        delete application;
        RemoveEventLoopTimer(counter);
        RemoveEventLoopTimer(quit);
        // More than one tick shows that the loop kept running until it was quit, and did not
        // return after one pass.
        report["ticks"] = count.ticks > 1 ? "several" : std::to_string(count.ticks);
        // While it ran, the loop had its yield timer beside the test's two.
        report["timers-while-running"] = std::to_string(count.timers - timersBefore);
        // Only the timers of this test were left, and they are removed: run took its own away.
        report["timers-left"] = std::to_string(loop.timerCount() - timersBefore);
    });
    ASSERT_EQ(child.status, 0) << child.describeStatus();
    EXPECT_EQ(child.report.at("ticks"), "several");
    EXPECT_EQ(child.report.at("timers-while-running"), "3");
    EXPECT_EQ(child.report.at("timers-left"), "0");
}

} // namespace
