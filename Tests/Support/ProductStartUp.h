#pragma once
// The product's component started up for one test as its load starts it, and
// unloaded after. Start-up and unload build and tear down process-wide objects
// (unload even returns the allocator's pools to the system), so each run gets a
// child process of its own (Support/ChildProcess.h), with its Preferences folders
// in a temporary folder of its own; in the sanitizer build the leak checker runs
// when the child exits, after the unload.
//
//     const kortest::ChildResult child = kortest::withProduct([&](kortest::ChildReport& report) {
//         report["application"] = kor::Application != nullptr ? "set" : "null";
//     });
//     ASSERT_EQ(child.status, 0) << child.describeStatus();
//
// The body runs after the start-up and returns before the unload: whatever it
// opens (an effect instance, an object tree) it closes or lets go out of scope.
// The report notes under "start" whether the start-up made the application object
// ("ok" or "failed").
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Core/Foundation/KorTag.h"
#include "Core/Services/CApplication.h"
#include "Core/Streams/CMemoryWriteBuffer.h"
#include "Plugins/DeepThump/Application.h"
#include "Plugins/DeepThump/ApplicationTables.h"
#include "Support/ChildProcess.h"
#include "Support/RecordingConsole.h"
#include "Support/TempFolder.h"

namespace kortest {

// Points the process's Preferences folders into the folder for the rest of the
// process: "user" for the user's, "machine" for the machine's (neither need exist
// yet). For a child process, or a run that starts the product once.
inline void usePreferencesIn(const TempFolder& folder) {
    ::setenv("XDG_CONFIG_HOME", folder.path("user").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", folder.path("machine").c_str(), 1);
}

// Stores the user-interface scale in the folder's user Preferences (see
// usePreferencesIn) as an earlier session of the product would have left it: the
// text, compressed under "dstr", in the product's "ui-scale" item.
inline void storeUIScale(const TempFolder& folder, const std::string& text) {
    using Bytes = kor::CBuffer<unsigned char, 32, int, kor::CBufferDefaultAllocator>;
    folder.makeFolder("user/Korvalo/Audio Plug-Ins/Deep Thump");
    kor::CMemoryWriteBuffer item;
    item.writeString(kor::CString(text.c_str()));
    Bytes itemBytes;
    item.exportToBuffer(itemBytes);
    kor::CMemoryWriteBuffer out;
    out.writeCompressedData(itemBytes, kor::tag("dstr"));
    Bytes file;
    out.exportToBuffer(file);
    folder.writeFile("user/Korvalo/Audio Plug-Ins/Deep Thump/ui-scale",
                     std::string(reinterpret_cast<const char*>(file.getData()), file.getCapacity()));
}

// The body runs in a child between the component's start-up, with the product's
// creator rows and the embedded resources given (the product's own, or a fixture
// description embedded under the product's resource names), and its unload.
inline ChildResult withProduct(const kor::CApplication::CResourceEntry* resources,
                               const std::function<void(ChildReport&)>& body) {
    TempFolder folder;
    return runInChild([&](ChildReport& report) {
        usePreferencesIn(folder);
        kor::startUpApplicationWithTables(kor::ProductCreators, resources);
        report["start"] = kor::Application != nullptr ? "ok" : "failed";
        body(report);
        kor::unloadApplication();
    });
}

// The same with the product's own resources: its shared description, presets and
// the rest, as the component's load starts it.
inline ChildResult withProduct(const std::function<void(ChildReport&)>& body) {
    return withProduct(kor::ProductResources, body);
}

// withProduct with a console installed before the start-up, which the body reads:
// every line logged from the start-up on. Error chains then go to the console, not
// to standard error.
inline ChildResult withProductLog(const std::function<void(ChildReport&, RecordingConsole&)>& body) {
    TempFolder folder;
    return runInChild([&](ChildReport& report) {
        usePreferencesIn(folder);
        RecordingConsole console;
        kor::startUpApplication();
        report["start"] = kor::Application != nullptr ? "ok" : "failed";
        body(report, console);
        kor::unloadApplication();
    });
}

// Expects no problem noted in each "<factor>x preset <p>" entry of a child's
// report (the tests that walk every factory preset at every factor); returns
// how many entries there were, so that a walk that reported none cannot pass.
inline int expectEveryPresetCaseClean(const ChildReport& report) {
    int compared = 0;
    for (const auto& [key, problem] : report)
        if (key.find(" preset ") != std::string::npos) {
            ++compared;
            EXPECT_EQ(problem, "") << key;
        }
    return compared;
}

} // namespace kortest
