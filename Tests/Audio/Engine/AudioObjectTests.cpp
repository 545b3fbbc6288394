// The engine and audio environment objects and the generator base, made as the
// object tree makes them: by class tag, with their creators.
#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Engine/CNUVAKContextObject.h"
#include "Audio/Filters/CAudioFilterBypassGen.h"
#include "Core/Objects/CObject.h"
#include "Support/ErrorChain.h"
#include "Support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kor;
using kortest::RecordingConsole;
using kortest::takeChain;

// Registers the three creators once per process. The static initialiser runs the lambda only on
// the first call, so later fixtures never register a tag a second time. Any returned error chain
// is taken and dropped.
void registerAudioObjects() {
    static const bool done = [] {
        // The application's creator table registers these at start-up.
        takeChain(CObject::registerCreator("audio:audio-env", &CAudioEnv::create, nullptr));
        takeChain(CObject::registerCreator("audio:nuvak-context", &CNUVAKContextObject::create, nullptr));
        takeChain(CObject::registerCreator("audio:fltgen-bypass", &CAudioFilterBypassGen::create, nullptr));
        return true;
    }();
    (void)done;
}

class AudioObjects : public ::testing::Test {
protected:
    void SetUp() override {
        registerAudioObjects();
        // A shared root is created only if none exists yet. ownsShared records this, so that
        // TearDown releases only a shared object this fixture made.
        if (CObject::SharedObject == nullptr) {
            CObject::SharedObject = new CObject;
            CObject::SharedObject->initRoot();
            ownsShared = true;
        }
        // Each test gets its own root, released in TearDown, so children made in one test cannot
        // be found in another.
        root = new CObject;
        root->initRoot();
    }
    void TearDown() override {
        root->release();
        if (ownsShared) {
            CObject* shared = CObject::SharedObject;
            // The global pointer is cleared before the release call.
            CObject::SharedObject = nullptr;
            shared->release();
        }
    }

    // Creates a child of the test root by class tag and expects an empty error chain from the
    // creation. The returned pointer stays null if nothing was created.
    template <class T>
    T* make(const char* tag, const char* name, const CMap<CString, CAttribute>* attributes = nullptr) {
        T* object = nullptr;
        EXPECT_EQ(takeChain(root->createChild(object, tag, name, false, nullptr, attributes)),
                  std::vector<std::string>{});
        return object;
    }

    bool ownsShared = false;
    CObject* root = nullptr;
};

TEST_F(AudioObjects, EnvironmentDefaultsAndVisualisationRate) {
    CMap<CString, CAttribute> attributes;
    // viz-fps is given as text, and the environment reads it as a double when it is created.
    attributes.insertNode("viz-fps")->value = CAttribute("30.0");
    CAudioEnv* env = make<CAudioEnv>("audio:audio-env", "audio-env", &attributes);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->vizFPS, 30.0);
    EXPECT_EQ(env->spinLock, 0);
    EXPECT_EQ(env->isProcessing, 0);
    EXPECT_EQ(env->sampleRate, 44100.0);
    EXPECT_EQ(env->maxFrames, 512);
    EXPECT_EQ(env->latency, 0);
    EXPECT_EQ(env->getTime(), 0.0);
    // Taking and dropping the lock around the flag write must leave the lock word back at 0.
    OSSpinLockLock(&env->spinLock);
    env->isProcessing = 1;
    OSSpinLockUnlock(&env->spinLock);
    EXPECT_EQ(env->spinLock, 0);
}

TEST_F(AudioObjects, EnvironmentWithoutRateLogsOneLine) {
    RecordingConsole log;
    CAudioEnv* env = make<CAudioEnv>("audio:audio-env", "audio-env");
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->vizFPS, 0.0);
    // A missing viz-fps leaves the rate at 0 and writes exactly one line naming the attribute, its
    // type and the object.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "attr not found: viz-fps (double) // audio-env");
    CMap<CString, CAttribute> attributes;
    // Text that is not a number also leaves the rate at 0.
    attributes.insertNode("viz-fps")->value = CAttribute("fast");
    EXPECT_EQ(make<CAudioEnv>("audio:audio-env", "audio-env", &attributes)->vizFPS, 0.0);
}

TEST_F(AudioObjects, SecondEnvironmentStartsAlikeAndSharesTheSeed) {
    CAudioEnv* a = make<CAudioEnv>("audio:audio-env", "a");
    CAudioEnv* b = make<CAudioEnv>("audio:audio-env", "b");
    EXPECT_EQ(a->sampleRate, b->sampleRate);
    // The seed counter is process-wide, not per environment: two takes in a row differ by exactly
    // one.
    const uint32_t s1 = CAudioEnv::takeNoiseSeed();
    const uint32_t s2 = CAudioEnv::takeNoiseSeed();
    EXPECT_EQ(s2, s1 + 1);
}

TEST_F(AudioObjects, ContextObjectOwnsTheEngine) {
    CNUVAKContextObject* object = make<CNUVAKContextObject>("audio:nuvak-context", "nuvak-context");
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->getContext(), nullptr);
    // The function count and the index of one named function pin the engine's function table as it
    // is built.
    EXPECT_EQ(object->getContext()->getFunctionCount(), 102);
    EXPECT_EQ(object->getContext()->findFunction("kor.nuvak.xfade"), 32);
    // The object is found by its name in a search from the root.
    CObject* found = root->findObjectInternal("nuvak-context");
    EXPECT_EQ(found, object);
    object->release(); // performRelease destroys the engine (the sanitizer build checks it is freed)
}

TEST_F(AudioObjects, BypassGeneratorYieldsAnEmptyStack) {
    CAudioFilterBypassGen* gen = make<CAudioFilterBypassGen>("audio:fltgen-bypass", "bypass");
    ASSERT_NE(gen, nullptr);
    // generate is called through the base-class pointer.
    const CAudioFilterGen* base = gen;
    CAudioFilterStack stack;
    // The stack is first given non-zero settings and two items, so the call must clear every one
    // of them.
    stack.parallel = 1;
    stack.chainDelay = 5;
    stack.addItem(3, 1.0).a.add(0.5);
    stack.addItem(5, 1.0);
    const double params[3] = {100.0, 1.0, 0.7};
    base->generate(stack, 48000.0, params, 3);
    EXPECT_EQ(stack.getCount(), 0);
    EXPECT_EQ(stack.parallel, 0);
    EXPECT_EQ(stack.chainDelay, 0);
    // A null parameter array with count 0 gives the same empty stack.
    base->generate(stack, 48000.0, nullptr, 0);
    EXPECT_EQ(stack.getCount(), 0);
}

} // namespace
