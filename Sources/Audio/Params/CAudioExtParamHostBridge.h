#pragma once
// The plug-in core's host-automation interface: a lock scope hands it the
// automation values that host parameters deferred while the scope's lock was held.
namespace kor {

class CAudioExtParamHostBridge {
public:
    virtual ~CAudioExtParamHostBridge() = default;
    // Tells the host that the value of its parameter index changed.
    virtual void setAutomationValue(int index, double value) = 0;
};

} // namespace kor
