/*
 * Builds a box from the call's arguments and hands it to the installed provider. The installed
 * pointer is atomic, and null means the built-in scripted provider. That provider records each box
 * and pops its response queue under one mutex.
 */
#include "Platform/UserNotifications.h"

#include <atomic>

namespace {

// This title is used for the default button when the caller passes none.
const std::u16string kSystemDefaultButtonTitle = u"OK";

std::atomic<UserNotificationProvider*> Installed{nullptr};

} // namespace

SInt32 ScriptedUserNotificationProvider::display(const UserNotification& box, CFOptionFlags* response) {
    std::lock_guard<std::mutex> hold(lock_);
    shown_.push_back(box);
    // An alert with an empty queue answers cancel. A notice never takes from the queue, so queued
    // answers are kept for alerts.
    CFOptionFlags answer = kCFUserNotificationCancelResponse;
    if (box.isAlert && !responses_.empty()) {
        answer = responses_.front();
        responses_.pop_front();
    } else if (!box.isAlert) {
        answer = kCFUserNotificationDefaultResponse; // a notice has one button
    }
    if (response)
        *response = answer;
    // The call always reports success, and the answer travels only through response.
    return 0;
}

void ScriptedUserNotificationProvider::pushResponse(CFOptionFlags response) {
    std::lock_guard<std::mutex> hold(lock_);
    responses_.push_back(response);
}

std::vector<UserNotification> ScriptedUserNotificationProvider::shown() const {
    std::lock_guard<std::mutex> hold(lock_);
    return shown_;
}

void ScriptedUserNotificationProvider::reset() {
    std::lock_guard<std::mutex> hold(lock_);
    responses_.clear();
    shown_.clear();
}

ScriptedUserNotificationProvider& GetBuiltInUserNotificationProvider() {
    // The provider is allocated once and never deleted, so the returned reference stays valid even
    // during static destruction.
    static ScriptedUserNotificationProvider* builtIn = new ScriptedUserNotificationProvider;
    return *builtIn;
}

UserNotificationProvider* GetUserNotificationProvider() {
    UserNotificationProvider* p = Installed.load();
    return p ? p : &GetBuiltInUserNotificationProvider();
}

UserNotificationProvider* SetUserNotificationProvider(UserNotificationProvider* provider) {
    UserNotificationProvider* previous = Installed.exchange(provider);
    // A null previous pointer means the built-in provider was in effect, so it is returned, the
    // same way GetUserNotificationProvider resolves null.
    return previous ? previous : &GetBuiltInUserNotificationProvider();
}

SInt32 CFUserNotificationDisplayNotice(CFTimeInterval timeout, CFOptionFlags flags, const void*, const void*,
                                       const void*, const std::u16string& alertHeader,
                                       const std::u16string& alertMessage,
                                       const std::u16string* defaultButtonTitle) {
    UserNotification box;
    box.timeout = timeout;
    box.flags = flags;
    box.header = alertHeader;
    box.message = alertMessage;
    box.defaultButtonTitle = defaultButtonTitle ? *defaultButtonTitle : kSystemDefaultButtonTitle;
    // A notice passes no response pointer, so the provider's answer is dropped.
    return GetUserNotificationProvider()->display(box, nullptr);
}

SInt32 CFUserNotificationDisplayAlert(CFTimeInterval timeout, CFOptionFlags flags, const void*, const void*,
                                      const void*, const std::u16string& alertHeader,
                                      const std::u16string& alertMessage, const std::u16string* defaultButtonTitle,
                                      const std::u16string* alternateButtonTitle,
                                      const std::u16string* otherButtonTitle, CFOptionFlags* responseFlags) {
    UserNotification box;
    box.isAlert = true;
    box.timeout = timeout;
    box.flags = flags;
    box.header = alertHeader;
    box.message = alertMessage;
    box.defaultButtonTitle = defaultButtonTitle ? *defaultButtonTitle : kSystemDefaultButtonTitle;
    // A title that is not given stays an empty string, which the header treats as an absent
    // button.
    if (alternateButtonTitle)
        box.alternateButtonTitle = *alternateButtonTitle;
    if (otherButtonTitle)
        box.otherButtonTitle = *otherButtonTitle;
    return GetUserNotificationProvider()->display(box, responseFlags);
}
