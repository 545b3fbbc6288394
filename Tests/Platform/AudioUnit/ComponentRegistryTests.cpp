// Registered components: how a host that knows only a description (as an effect
// names its view component) finds a component and opens it.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/AudioUnit/AudioUnit.h"

namespace {

// A component that counts its open instances and answers the version selector.
int OpenInstances = 0;

// Entry routine shared by the registered test components. Open stores the counter's address as
// instance storage. Close decrements the counter and returns paramErr unless the storage handed
// back is that same address, so a noErr close also shows that the storage set at open reached the
// close call. Later tests assert exact counts, so each test closes every instance it opens.
ComponentResult countingEntry(ComponentParameters* params, void* storage) {
    switch (params->what) {
    case kComponentOpenSelect:
        ++OpenInstances;
        SetComponentInstanceStorage(params->instance, &OpenInstances);
        return noErr;
    case kComponentCloseSelect:
        --OpenInstances;
        return storage == &OpenInstances ? ComponentResult(noErr) : ComponentResult(paramErr);
    case kComponentVersionSelect:
        // Fixed version that GetComponentVersion is checked against below.
        return 0x00010203;
    default:
        return badComponentSelector;
    }
}

// Fails only the open selector, with its own code, so a test can see that code come back unchanged
// from OpenAComponent.
ComponentResult refusingEntry(ComponentParameters* params, void*) {
    if (params->what == kComponentOpenSelect)
        return kAudioUnitErr_FailedInitialization;
    return noErr;
}

// Starts the search from nullptr and resumes after each component found until FindNextComponent
// returns nullptr, so the result keeps the order in which matches are yielded.
std::vector<Component> everyMatch(const ComponentDescription& looking) {
    std::vector<Component> found;
    for (Component c = FindNextComponent(nullptr, &looking); c != nullptr; c = FindNextComponent(c, &looking))
        found.push_back(c);
    return found;
}

TEST(ComponentRegistry, FindsInRegistrationOrderWithZeroFieldsMatchingAnyAndFlagsUnderTheMask) {
    const ComponentDescription a{OSTypeCode("tsta"), OSTypeCode("aaaa"), OSTypeCode("Mfr1"), 0, 0};
    const ComponentDescription b{OSTypeCode("tsta"), OSTypeCode("bbbb"), OSTypeCode("Mfr2"), 4, 0};
    const ComponentDescription c{OSTypeCode("tstb"), OSTypeCode("aaaa"), OSTypeCode("Mfr1"), 0, 0};
    Component ca = RegisterComponent(&a, &countingEntry);
    Component cb = RegisterComponent(&b, &countingEntry);
    Component cc = RegisterComponent(&c, &countingEntry);
    ASSERT_TRUE(ca != nullptr && cb != nullptr && cc != nullptr);

    struct Case {
        ComponentDescription looking;
        std::vector<Component> found;
    };
    // Each row is a search and its expected matches, in registration order. A zero type, subtype
    // or manufacturer matches anything. Flags count only under the mask: flags 4 with mask 4
    // leaves only b, flags 0 with mask 4 leaves only a, and mask 0 ignores the flags asked for, so
    // flags 4 still finds a and b. c never matches a "tsta" search.
    const Case cases[] = {
        {{OSTypeCode("tsta"), 0, 0, 0, 0}, {ca, cb}},
        {{OSTypeCode("tsta"), OSTypeCode("bbbb"), 0, 0, 0}, {cb}},
        {{0, OSTypeCode("aaaa"), OSTypeCode("Mfr1"), 0, 0}, {ca, cc}},
        {{OSTypeCode("tsta"), 0, 0, 4, 4}, {cb}},
        {{OSTypeCode("tsta"), 0, 0, 0, 4}, {ca}},
        {{OSTypeCode("tsta"), 0, 0, 4, 0}, {ca, cb}}, // flags outside the mask do not count
        {{OSTypeCode("tstc"), 0, 0, 0, 0}, {}},
    };
    // Type and subtype are streamed on failure to name the failing row.
    for (const Case& k : cases)
        EXPECT_EQ(everyMatch(k.looking), k.found) << k.looking.componentType << " " << k.looking.componentSubType;

    // GetComponentInfo hands back the registered description, flags included.
    ComponentDescription info{};
    EXPECT_EQ(GetComponentInfo(cb, &info), noErr);
    EXPECT_EQ(info.componentSubType, OSTypeCode("bbbb"));
    EXPECT_EQ(info.componentFlags, 4u);

    // Gone from the list, and no longer a place to go on from.
    EXPECT_EQ(UnregisterComponent(ca), noErr);
    EXPECT_EQ(everyMatch({OSTypeCode("tsta"), 0, 0, 0, 0}), std::vector<Component>{cb});
    // An unregistered component is not a place to resume from, even with no description to match.
    // Its info is refused and a second unregister is refused too.
    EXPECT_EQ(FindNextComponent(ca, nullptr), nullptr);
    EXPECT_EQ(GetComponentInfo(ca, &info), paramErr);
    EXPECT_EQ(UnregisterComponent(ca), paramErr);
    EXPECT_EQ(UnregisterComponent(cb), noErr);
    EXPECT_EQ(UnregisterComponent(cc), noErr);
    // Registration needs both a description and an entry; without either it yields nullptr.
    EXPECT_EQ(RegisterComponent(nullptr, &countingEntry), nullptr);
    EXPECT_EQ(RegisterComponent(&a, nullptr), nullptr);
}

TEST(ComponentRegistry, OpensAnInstanceWithTheRegisteredDescriptionThatOutlivesTheRegistration) {
    const ComponentDescription view{kAudioUnitCarbonViewComponentType, OSTypeCode("tstv"), OSTypeCode("Mfr1"), 0, 0};
    Component component = RegisterComponent(&view, &countingEntry);
    ComponentInstance instance = nullptr;
    // Opening runs the entry's open selector, which raises the counter to 1, and the instance
    // reports the description it was registered with.
    ASSERT_EQ(OpenAComponent(component, &instance), noErr);
    EXPECT_EQ(OpenInstances, 1);
    ComponentDescription described{};
    GetComponentInstanceDescription(instance, &described);
    EXPECT_EQ(described.componentType, kAudioUnitCarbonViewComponentType);
    EXPECT_EQ(described.componentSubType, OSTypeCode("tstv"));
    EXPECT_EQ(GetComponentVersion(instance), 0x00010203);

    EXPECT_EQ(UnregisterComponent(component), noErr);
    // Preset to a non-null pointer so the test can see that a failed open writes nullptr into it.
    ComponentInstance another = reinterpret_cast<ComponentInstance>(&described);
    // The unregistered component cannot be opened, yet the instance opened before still closes
    // with noErr at 103, through the entry's close selector.
    EXPECT_EQ(OpenAComponent(component, &another), paramErr);
    EXPECT_EQ(another, nullptr);
    EXPECT_EQ(OpenAComponent(nullptr, &another), paramErr);
    EXPECT_EQ(CloseComponent(instance), noErr);
    EXPECT_EQ(OpenInstances, 0);

    // A component that refuses to open gives its result and no instance.
    Component refusing = RegisterComponent(&view, &refusingEntry);
    EXPECT_EQ(OpenAComponent(refusing, &another), kAudioUnitErr_FailedInitialization);
    EXPECT_EQ(another, nullptr);
    EXPECT_EQ(UnregisterComponent(refusing), noErr);
}

// A host or an editor that still holds a closed instance's handle gets
// badComponentInstance from every call; the component is not reached again.
TEST(ComponentRegistry, AClosedInstanceAnswersEveryCallAsAStaleHandle) {
    ComponentInstance instance = nullptr;
    // Opened straight from the entry, with no registration and a nullptr description.
    ASSERT_EQ(OpenComponentFromEntry(&countingEntry, nullptr, &instance), noErr);
    ASSERT_EQ(OpenInstances, 1);
    // A listener is added so the instance holds listener state when it is closed.
    ASSERT_EQ(AudioUnitAddPropertyListener(instance, kAudioUnitProperty_Latency,
                                           [](void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                                              AudioUnitElement) {},
                                           nullptr),
              noErr);
    ASSERT_EQ(CloseComponent(instance), noErr);
    ASSERT_EQ(OpenInstances, 0);

    // value starts at 7; the refused get must leave it untouched, which 142 checks.
    UInt32 value = 7;
    UInt32 size = sizeof value;
    EXPECT_EQ(CloseComponent(instance), badComponentInstance);
    EXPECT_EQ(OpenInstances, 0); // the second close did not reach the component
    EXPECT_EQ(GetComponentVersion(instance), badComponentInstance);
    EXPECT_EQ(AudioUnitGetProperty(instance, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &value, &size),
              badComponentInstance);
    // Set, initialise and listener calls are refused the same way as get.
    EXPECT_EQ(AudioUnitSetProperty(instance, 64001, kAudioUnitScope_Global, 0, &value, sizeof value),
              badComponentInstance);
    EXPECT_EQ(AudioUnitInitialize(instance), badComponentInstance);
    EXPECT_EQ(AudioUnitAddPropertyListener(instance, kAudioUnitProperty_Latency,
                                           [](void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                                              AudioUnitElement) {},
                                           nullptr),
              badComponentInstance);
    EXPECT_EQ(value, 7u);
    // Storage of a closed instance reads as nullptr.
    EXPECT_EQ(GetComponentInstanceStorage(instance), nullptr);
    // A null handle gets the same code as a stale one.
    EXPECT_EQ(CloseComponent(nullptr), badComponentInstance);
}

} // namespace
