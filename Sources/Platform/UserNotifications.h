#pragma once
// Notice and alert boxes in the form the system's code calls them. There is no
// screen: a provider answers. The installed provider is a scripted one unless
// something installs another; it records every box shown and answers alerts from
// its script, and with an empty script as the user who closes the box
// (kCFUserNotificationCancelResponse), so an unattended run never confirms.
#include "Platform/MacTypes.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

typedef double CFTimeInterval;
typedef UInt32 CFOptionFlags;

enum : CFOptionFlags {
    kCFUserNotificationStopAlertLevel = 0,
    kCFUserNotificationNoteAlertLevel = 1,
    kCFUserNotificationCautionAlertLevel = 2,
    kCFUserNotificationPlainAlertLevel = 3,
};

enum : CFOptionFlags {
    kCFUserNotificationDefaultResponse = 0,
    kCFUserNotificationAlternateResponse = 1,
    kCFUserNotificationOtherResponse = 2,
    kCFUserNotificationCancelResponse = 3,
};

// One box. Texts are UTF-16 units; a button without a title is absent, except
// the default button, which then carries the system's title.
struct UserNotification {
    bool isAlert = false;
    CFTimeInterval timeout = 0;
    CFOptionFlags flags = 0; // the alert level
    std::u16string header;
    std::u16string message;
    std::u16string defaultButtonTitle;
    std::u16string alternateButtonTitle;
    std::u16string otherButtonTitle;
};

class UserNotificationProvider {
public:
    virtual ~UserNotificationProvider() = default;
    // Shows the box until the user answers; the response (one of the responses
    // above) or a non-zero error.
    virtual SInt32 display(const UserNotification& box, CFOptionFlags* response) = 0;
};

// Records boxes and answers from a queue of responses (thread-safe).
class ScriptedUserNotificationProvider : public UserNotificationProvider {
public:
    SInt32 display(const UserNotification& box, CFOptionFlags* response) override;
    void pushResponse(CFOptionFlags response);
    std::vector<UserNotification> shown() const;
    void reset();

private:
    mutable std::mutex lock_;
    std::deque<CFOptionFlags> responses_;
    std::vector<UserNotification> shown_;
};

// The installed provider (never null); installing null restores the built-in
// scripted one. Returns the previous provider.
UserNotificationProvider* GetUserNotificationProvider();
UserNotificationProvider* SetUserNotificationProvider(UserNotificationProvider* provider);
ScriptedUserNotificationProvider& GetBuiltInUserNotificationProvider();

// Icon, sound and localisation URLs are never given by this system: pass null.
SInt32 CFUserNotificationDisplayNotice(CFTimeInterval timeout, CFOptionFlags flags, const void* iconURL,
                                       const void* soundURL, const void* localizationURL,
                                       const std::u16string& alertHeader, const std::u16string& alertMessage,
                                       const std::u16string* defaultButtonTitle);
SInt32 CFUserNotificationDisplayAlert(CFTimeInterval timeout, CFOptionFlags flags, const void* iconURL,
                                      const void* soundURL, const void* localizationURL,
                                      const std::u16string& alertHeader, const std::u16string& alertMessage,
                                      const std::u16string* defaultButtonTitle,
                                      const std::u16string* alternateButtonTitle,
                                      const std::u16string* otherButtonTitle, CFOptionFlags* responseFlags);
