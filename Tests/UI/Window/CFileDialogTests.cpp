/*
 * Tests how a file dialog request is handled from start to finish. A request made through
 * CFileDialog::createDialog returns at once, puts up an invisible floating anchor window over the
 * host, and leaves the request pending. The next pass of the run loop shows the dialog through a
 * scripted provider. The answer (path, filename, extension) then reaches the requester as the
 * event it asked for, and the request and its anchor window go away. The fixture installs the
 * provider before creating the global FileDialog and undoes both in TearDown, so the tests can
 * check logged errors, the pending count and the live window count.
 */
#include "UI/Window/CFileDialog.h"

#include "Support/RecordingConsole.h"
#include "Support/TempFolder.h"
#include "Support/EditorTree.h"

#include <map>
#include <string>
#include <vector>

namespace {

using kor::CFileDialog;
using kortest::CAnswerListener;
using Answer = std::map<std::string, std::string>;
using Step = ScriptedFileDialogProvider::Step;

// Builds the map an answer is compared with; a cancel or a failed fetch is expected as answer("",
// "", "").
Answer answer(const std::string& path, const std::string& filename, const std::string& extension) {
    return {{"path", path}, {"filename", filename}, {"extension", extension}};
}

// Only the three attributes of the answer.
Answer answerPart(const Answer& all) {
    // Copies only the keys that are present, so a missing attribute stays absent and fails the
    // comparison with the expected map instead of passing as an empty string.
    Answer part;
    for (const char* key : {"path", "filename", "extension"})
        if (all.count(key))
            part[key] = all.at(key);
    return part;
}

class FileDialogTest : public kortest::EditorTreeTest {
protected:
    void SetUp() override {
        EditorTreeTest::SetUp();
        // The scripted provider must be in place before any request runs, and the previous
        // provider is restored in TearDown so later tests are unaffected.
        previousProvider = SetFileDialogProvider(&provider);
        kor::FileDialog = new CFileDialog;
        EXPECT_EQ(kor::FileDialog->init("KorvaloDeep Thump"), 0u);
        const Rect bounds{100, 200, 400, 600};
        // Rect is top, left, bottom, right, so the host spans y 100..400 and x 200..600; the
        // anchor checks below depend on these numbers.
        ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &host), noErr);
        ShowWindow(host);
        requester = make<CAnswerListener>(ui, "test:answer-listener", "presets");
        // Counted after the host exists, so each pending request shows up as windowsBefore + 1.
        windowsBefore = GetLiveWindowCount();
    }
    void TearDown() override {
        // Runs any request still pending before FileDialog is deleted, so no dialog runs against a
        // deleted object.
        runLoop();
        delete kor::FileDialog;
        kor::FileDialog = nullptr;
        DisposeWindow(host);
        SetFileDialogProvider(previousProvider);
        EditorTreeTest::TearDown();
    }

    unsigned long request(const char* event, int mode, const char* fileName, const char* extension,
                          const char* description) {
        // Subscribes the requester to its own event, so delivered answers land in
        // requester->answers through on-answer.
        requester->listenObject(requester->getFullName(), event, "on-answer");
        return CFileDialog::createDialog(host, requester, event, mode, ".", fileName, extension, description);
    }
    // The answers that reached the requester, their three attributes only.
    std::vector<Answer> answers() const {
        std::vector<Answer> out;
        for (const Answer& a : requester->answers)
            out.push_back(answerPart(a));
        return out;
    }

    ScriptedFileDialogProvider provider;
    FileDialogProvider* previousProvider = nullptr;
    WindowRef host = nullptr;
    CAnswerListener* requester = nullptr;
    int windowsBefore = 0;
    kortest::TempFolder temp;
};

TEST_F(FileDialogTest, AnOpenRequestReturnsAtOnceAndTheAnswerComesAsTheEvent) {
    temp.writeFile("a.cpf", "x");
    provider.pushChoice(temp.path("a.cpf"));
    // A return of 0 is success; at this point no dialog has been shown, only the request has been
    // queued.
    ASSERT_EQ(request("on-preset-load", CFileDialog::kModeOpen, "", "cpf", "Compressed preset files"), 0u);
    EXPECT_TRUE(provider.dialogs().empty()); // not shown yet
    EXPECT_EQ(kor::FileDialog->getPendingCount(), 1);

    // The anchor window: invisible, floating, over the host window below its top 10 pixels.
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore + 1);
    // Floating windows sort in front of document windows, so the front window is the anchor and
    // not the host.
    WindowRef anchor = FrontWindow(); // floating windows lie in front of documents
    ASSERT_NE(anchor, host);
    Rect bounds{};
    ASSERT_EQ(GetWindowBounds(anchor, kWindowContentRgn, &bounds), noErr);
    // The host's top of 100 plus the 10 pixels the anchor leaves uncovered gives 110; left and
    // bottom match the host.
    EXPECT_EQ(bounds.top, 110);
    EXPECT_EQ(bounds.left, 200);
    EXPECT_EQ(bounds.bottom, 400);
    Float32 alpha = 1;
    GetWindowAlpha(anchor, &alpha);
    EXPECT_EQ(alpha, 0.0f);
    EXPECT_EQ(GetWindowClass(anchor), kFloatingWindowClass);

    // The dialog runs only here. The answer's path keeps a trailing slash and is split from the
    // filename and the extension.
    runLoop();
    EXPECT_EQ(answers(), std::vector<Answer>{answer(temp.path() + "/", "a.cpf", "cpf")});
    const std::vector<ScriptedFileDialogProvider::Record> dialogs = provider.dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, FileDialogKind::open);
    EXPECT_EQ(dialogs[0].options.optionFlags, kNavDontAddTranslateItems);
    EXPECT_EQ(dialogs[0].options.modality, kWindowModalityAppModal);
    EXPECT_EQ(dialogs[0].options.parentWindow, anchor);
    // Then the request is forgotten and its window closed.
    EXPECT_EQ(kor::FileDialog->getPendingCount(), 0);
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore);
    // The sender is the requester's full name, and event-name repeats the event given with the
    // request.
    EXPECT_EQ(requester->answers[0].at("sender"), "ui.presets");
    EXPECT_EQ(requester->answers[0].at("event-name"), "on-preset-load");
}

TEST_F(FileDialogTest, TheAnswerTravelsThroughTheRequestersEventBridge) {
    provider.pushCancel();
    ASSERT_EQ(request("on-preset-load", CFileDialog::kModeOpen, "", "cpf", "Compressed preset files"), 0u);
    // The answer is handed to the bridge, not delivered while the answer is given.
    kor::FileDialog->handleResult(1, "/x/a.cpf");
    EXPECT_TRUE(requester->answers.empty());
    runLoop();
    ASSERT_FALSE(answers().empty());
    EXPECT_EQ(answers()[0], answer("/x/", "a.cpf", "cpf"));
}

TEST_F(FileDialogTest, AnOpenDialogListsFoldersAndFilesOfTheExtensionOnly) {
    // The expected listing excludes A.CPF, so the extension match is case-sensitive. It also
    // excludes d.cpf.bak, .cpf, noext and b.cbf, while folders are listed whatever their names end
    // with.
    for (const char* name : {"a.cpf", "A.CPF", "b.cbf", "noext", "c.cpf", "d.cpf.bak", ".cpf"})
        temp.writeFile(name, "x");
    temp.makeFolder("sub");
    temp.makeFolder("folder.cbf");
    provider.pushChoice(temp.path("c.cpf"), temp.path());
    ASSERT_EQ(request("on-preset-load", CFileDialog::kModeOpen, "", "cpf", "Compressed preset files"), 0u);
    runLoop();
    const std::vector<ScriptedFileDialogProvider::Record> dialogs = provider.dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].listed, (std::vector<std::string>{"a.cpf", "c.cpf", "folder.cbf", "sub"}));

    AEDesc nothing;
    // Without an item, or with no info for it, the filter shows nothing.
    EXPECT_FALSE(kor::FileDialog_FilterProc(nullptr, nullptr, nullptr, kNavFilteringBrowserList));
    EXPECT_FALSE(kor::FileDialog_FilterProc(&nothing, nullptr, nullptr, kNavFilteringBrowserList));
}

TEST_F(FileDialogTest, ASavedNameGetsTheDefaultExtensionWhenItHasNone) {
    struct Case {
        const char16_t* typed;
        const char* filename;
        const char* extension;
    };
    const Case cases[] = {
        {u"mine", "mine.cbf", "cbf"},
        {u"mine.", "mine..cbf", "cbf"},
        {u"mine.txt", "mine.txt", "txt"},
        {u"m\u00e9", "m\xE9.cbf", "cbf"},
    };
    for (const Case& c : cases) {
        requester->answers.clear();
        provider.reset();
        provider.pushSave(temp.path(), c.typed);
        ASSERT_EQ(request("on-bank-save", CFileDialog::kModeSave, "prefix-Bank 1", "cbf", "Compressed bank files"), 0u);
        runLoop();
        EXPECT_EQ(answers(), std::vector<Answer>{answer(temp.path() + "/", c.filename, c.extension)});
        const std::vector<ScriptedFileDialogProvider::Record> dialogs = provider.dialogs();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].kind, FileDialogKind::save);
        EXPECT_EQ(dialogs[0].options.saveFileName, "prefix-Bank 1");
        // The popup entry is the description followed by the extension in the form "(*.cbf)".
        EXPECT_EQ(dialogs[0].options.popupExtension, std::vector<std::string>{"Compressed bank files (*.cbf)"});
    }
}

TEST_F(FileDialogTest, ACancelSendsEmptyAttributesAndClosesTheWindow) {
    provider.pushCancel();
    ASSERT_EQ(request("on-bank-load", CFileDialog::kModeOpen, "", "cbf", "Compressed bank files"), 0u);
    runLoop();
    // A cancel still sends an event, with all three attributes empty, and closes the anchor
    // window.
    EXPECT_EQ(answers(), std::vector<Answer>{answer("", "", "")});
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore);
    // An empty script answers as a cancel too.
    ASSERT_EQ(request("on-bank-load", CFileDialog::kModeOpen, "", "cbf", "Compressed bank files"), 0u);
    runLoop();
    EXPECT_EQ(answers().size(), 2u);
    EXPECT_EQ(answers()[1], answer("", "", ""));
}

TEST_F(FileDialogTest, AnAnswerThatCannotBeFetchedArrivesEmpty) {
    // A chosen file that does not exist and a failed reply step (status -43) each arrive as an
    // empty answer rather than an error.
    provider.pushChoice(temp.path("missing.cpf")); // the reply names nothing that exists
    ASSERT_EQ(request("on-preset-load", CFileDialog::kModeOpen, "", "cpf", "Compressed preset files"), 0u);
    runLoop();
    provider.failNext(Step::reply, -43);
    temp.writeFile("there.cpf", "x");
    provider.pushChoice(temp.path("there.cpf"));
    ASSERT_EQ(request("on-preset-load", CFileDialog::kModeOpen, "", "cpf", "Compressed preset files"), 0u);
    runLoop();
    EXPECT_EQ(answers(), (std::vector<Answer>{answer("", "", ""), answer("", "", "")}));
}

TEST_F(FileDialogTest, DialogFailuresAreLoggedAndTheRequesterGetsNoEvent) {
    struct Case {
        int mode;
        Step step;
        OSStatus status;
        const char* message;
    };
    // A failure in any dialog step, the unimplemented choose mode and the invalid mode 7 each log
    // a message followed by a source location line. The requester gets no event, and the request
    // and its window are removed.
    const Case cases[] = {
        {CFileDialog::kModeOpen, Step::options, -50, "Unable to get file dialog creation options (error -50)."},
        {CFileDialog::kModeOpen, Step::create, -108, "Unable to create file opening dialog (error -108)."},
        {CFileDialog::kModeSave, Step::create, -108, "Unable to create file saving dialog (error -108)."},
        {CFileDialog::kModeSave, Step::run, -128, "Unable to run file dialog (error -128)."},
        {CFileDialog::kModeChoose, Step::reply, 0, "Choose file dialog not implemented."},
        {7, Step::reply, 0, "Invalid file dialog mode."},
    };
    for (const Case& c : cases) {
        // A new console for each case, so each case sees exactly its own two lines.
        kortest::RecordingConsole console;
        provider.reset();
        if (c.status)
            provider.failNext(c.step, c.status);
        provider.pushChoice(temp.path());
        ASSERT_EQ(request("on-preset-load", c.mode, "", "cpf", "Compressed preset files"), 0u);
        runLoop();
        const std::vector<std::string> lines = console.lines();
        ASSERT_EQ(lines.size(), 2u) << c.message;
        EXPECT_EQ(lines[0], c.message);
        // rfind with position 0 tests only whether the line starts with the source prefix.
        EXPECT_EQ(lines[1].rfind("Sources/UI/Window/CFileDialog( ", 0), 0u);
        EXPECT_TRUE(requester->answers.empty());
        // The request does not linger with an invisible window.
        EXPECT_EQ(kor::FileDialog->getPendingCount(), 0);
        EXPECT_EQ(GetLiveWindowCount(), windowsBefore);
    }
}

TEST_F(FileDialogTest, AWindowThatCannotBeMadeFailsTheRequest) {
    // When the anchor window cannot be made, the request fails at once with a logged chain,
    // nothing is left pending, and no dialog is ever shown.
    SetNextWindowCreationResult(-108);
    const std::vector<std::string> lines =
        kortest::takeChain(request("on-preset-load", CFileDialog::kModeOpen, "", "cpf", "Compressed preset files"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Unable to create new window (error -108).");
    EXPECT_EQ(lines[1].rfind("Sources/UI/Window/CFileDialog( ", 0), 0u);
    EXPECT_EQ(kor::FileDialog->getPendingCount(), 0);
    runLoop();
    EXPECT_TRUE(provider.dialogs().empty());
}

TEST_F(FileDialogTest, EventsForUnknownRequestsDoNothing) {
    // Ids that match no pending request are ignored by all three handlers, and no window or dialog
    // appears.
    EXPECT_EQ(kor::FileDialog->handleEvent(999), 0u);
    kor::FileDialog->handleResult(999, "/x/y.cpf");
    kor::FileDialog->handleClose(999);
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore);
    EXPECT_TRUE(provider.dialogs().empty());
}

TEST_F(FileDialogTest, ARequesterWhoseTreeIsGoneGetsNoEventAndTheWindowCloses) {
    kortest::RecordingConsole console;
    // A separate tree with its own notify server. Releasing it before the run loop lets the dialog
    // still run, but no event is sent and nothing is logged.
    kor::CObject* other = new kor::CObject;
    other->initRoot();
    other->setNotifyServer(new kor::CNotifyServer);
    auto* gone = make<CAnswerListener>(other, "test:answer-listener", "presets");
    gone->listenObject(gone->getFullName(), "on-preset-load", "on-answer");
    temp.writeFile("a.cpf", "x");
    provider.pushChoice(temp.path("a.cpf"));
    ASSERT_EQ(CFileDialog::createDialog(host, gone, "on-preset-load", CFileDialog::kModeOpen, ".", "", "cpf",
                                        "Compressed preset files"),
              0u);
    other->release(); // the editor closes before the dialog runs
    runLoop();
    EXPECT_EQ(provider.dialogs().size(), 1u);
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore);
    EXPECT_EQ(kor::FileDialog->getPendingCount(), 0);
    EXPECT_TRUE(console.lines().empty());
}

} // namespace
