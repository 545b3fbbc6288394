#pragma once
// kor::CTimer, class tag "core:timer": sends the event "tick" at a fixed period
// from a repeating timer of the main event loop. The period comes from "fps"
// (ticks per second) or "interval" (seconds); a timer given neither never ticks.
// Everything runs on the main loop's thread.
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Platform/EventLoop.h"

namespace kor {

class CTimer : public CObject {
public:
    // The period used for a rate or interval that is not above this.
    static constexpr double kMinimumValue = 0.0001;
    static constexpr double kDefaultInterval = 1.0 / 30.0;

    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);

    unsigned long init() override;
    unsigned long initAttrs() override;
    void releaseBridges() override;

    virtual unsigned long attrFPS();
    virtual unsigned long attrInterval();
    static unsigned long _attrFPS(CObject* object);
    static unsigned long _attrInterval(CObject* object);

    // (Re)installs the platform timer for the current interval; none for 0.
    unsigned long initTimer();
    // Removes the platform timer, if one is installed.
    void deinitTimer();

    double getInterval() const { return m_interval; }
    bool isInstalled() const { return m_installed != 0; }

protected:
    CTimer() = default;

private:
    unsigned long setIntervalFrom(double interval);

    EventLoopTimerUPP m_timerProc = nullptr;
    EventLoopTimerRef m_timerRef = nullptr;
    double m_interval = 0.0;
    int m_installed = 0;
};

// The timer procedure: sends "tick" from the timer given as user data.
void Timer_MainWndProc(EventLoopTimerRef timer, void* userData);
// A timer procedure that only lets cooperative threads run.
void EventTimerCallback(EventLoopTimerRef timer, void* userData);

} // namespace kor
