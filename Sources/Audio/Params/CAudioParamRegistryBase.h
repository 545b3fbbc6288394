#pragma once
// What the parameter collector and the parameters call of a preset registry. The
// presets side implements it (the registry is also an object of the instance tree,
// which is how a parameter's description finds it by path).
namespace kor {

class CString;
class CAudioParam;
struct CAudioParamChangeData;
struct CAudioParamDist;

class CAudioParamRegistryBase {
public:
    virtual ~CAudioParamRegistryBase() = default;
    // Takes the parameter when name lies below the registry's hierarchy prefix:
    // returns 1, else 0 without any effect. The name lives as long as the collector.
    virtual int addParam(const CString* name, CAudioParam* parameter) = 0;
    // A master registry activates its pending preset data; others do nothing.
    virtual void enable() = 0;
    // An enumerated registry follows a change of the parameter it enumerates.
    virtual void updateEnumPresets(const CAudioParamChangeData& change, const CAudioParamDist& dist) = 0;
    // Length in characters of the hierarchy prefix ("hierarchy" plus ".").
    virtual int getHierarchyPrefixLength() const = 0;
    // Whether the registry enumerates presets ("is-enumerated").
    virtual bool isEnumerated() const = 0;
    // The registry's object path in the instance tree.
    virtual const CString& getRegistryPath() const = 0;
};

} // namespace kor
