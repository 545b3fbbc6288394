/*
 * Drives a repeating main-loop timer from the "fps" and "interval" attributes. Each attribute
 * handler computes a period and, if it differs, reinstalls the timer through initTimer. initTimer
 * always removes the current timer first, so at most one is installed. init clears the period, and
 * initAttrs then removes any timer when no handler set one. releaseBridges removes the timer
 * before the base releases. Each tick runs Timer_MainWndProc, which sends "tick" and only logs a
 * failure.
 */
#include "Core/Services/CTimer.h"

#include <cfloat>
#include <cmath>

#include "Core/System/CErrorCodeInfo.h"
#include "Platform/Multiprocessing.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CTimer")

CObject* CTimer::create(const CObjectHandlers* handlers) {
    CTimer* timer = new CTimer;
    timer->setHandlers(handlers);
    return timer;
}

void CTimer::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regAttr("fps", &CTimer::_attrFPS);
    table.regAttr("interval", &CTimer::_attrInterval);
}

unsigned long CTimer::_attrFPS(CObject* object) {
    const unsigned long error = static_cast<CTimer*>(object)->attrFPS();
    return error ? thisSource.passOn(error) : 0;
}

unsigned long CTimer::_attrInterval(CObject* object) {
    const unsigned long error = static_cast<CTimer*>(object)->attrInterval();
    return error ? thisSource.passOn(error) : 0;
}

unsigned long CTimer::init() {
    const unsigned long error = CObject::init();
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    // Zeroing the period lets initAttrs tell whether any attribute handler set one.
    m_interval = 0.0;
    return 0;
}

unsigned long CTimer::initAttrs() {
    unsigned long error = CObject::initAttrs();
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    // No handler gave a period: make sure no timer runs.
    if (std::fabs(m_interval) <= DBL_EPSILON) {
        // With the period at zero, initTimer only removes a timer and installs none.
        error = initTimer();
        if (error)
            return thisSource.at(getFullName()).passOn(error);
    }
    return 0;
}

void CTimer::releaseBridges() {
    // The timer is removed before the base releases, so no tick reaches an object being taken
    // apart.
    deinitTimer();
    CObject::releaseBridges();
}

unsigned long CTimer::attrFPS() {
    const double value = getDoubleAttribute("fps", 0.0);
    // For example, fps 60 gives 1/60, about 0.0167 s. An fps of 0, a negative value or one at or
    // below kMinimumValue gives kDefaultInterval, 1/30 s.
    return setIntervalFrom(value > kMinimumValue ? 1.0 / std::fabs(value) : kDefaultInterval);
}

unsigned long CTimer::attrInterval() {
    const double value = getDoubleAttribute("interval", 0.0);
    // For example, interval 0.5 gives 0.5 s, and 0.00005 gives the default of 1/30 s.
    return setIntervalFrom(value > kMinimumValue ? value : kDefaultInterval);
}

unsigned long CTimer::setIntervalFrom(double interval) {
    // The same rate again leaves the running timer alone (the ticks keep their phase).
    if (std::fabs(interval - m_interval) <= DBL_EPSILON)
        return 0;
    m_interval = interval;
    const unsigned long error = initTimer();
    if (error)
        return thisSource.at(getFullName()).passOn(error);
    return 0;
}

unsigned long CTimer::initTimer() {
    // Removing first ensures a period change never leaves two timers installed.
    deinitTimer();
    // This test also rejects a NaN period, which compares false with 0.0.
    if (!(m_interval > 0.0))
        return 0;
    m_timerProc = &Timer_MainWndProc;
    const OSStatus status =
        InstallEventLoopTimer(GetMainEventLoop(), m_interval, m_interval, m_timerProc, this, &m_timerRef);
    if (status != noErr)
        return thisSource.at(getFullName())
            .raise("@korstr_CTimer_initTimer_createTimer Timer creation error %1.",
                   itos(static_cast<int16_t>(status)));
    m_installed = 1;
    return 0;
}

void CTimer::deinitTimer() {
    if (m_installed) {
        RemoveEventLoopTimer(m_timerRef);
        m_timerRef = nullptr;
        m_installed = 0;
    }
}

void Timer_MainWndProc(EventLoopTimerRef, void* userData) {
    CTimer* timer = static_cast<CTimer*>(userData);
    // A failing listener is logged and released here, and the timer keeps running.
    unsigned long error = timer->sendEvent("tick", false);
    if (error) {
        // A failing listener never stops the timer.
        error = thisSource.at(timer->getFullName()).passOn(error);
        CErrorCodeInfo::fromCode(error)->echoLines();
        CErrorCodeInfo::release(error);
    }
}

void EventTimerCallback(EventLoopTimerRef, void*) {
    // Each firing only yields to other cooperative threads and touches no object.
    MPYield();
}

} // namespace kor
