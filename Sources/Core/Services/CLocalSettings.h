#pragma once
// The product's local settings: the user-interface scale, read once at start-up
// from the product's store (item "ui-scale", a text item). The views read it.
namespace kor {

class CLocalSettings {
public:
    // The scale a stored value falls back to.
    static constexpr double kDefaultScale = 1.0;
    // The range of scales the user interface is drawn at.
    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 4.0;

    // Reads "ui-scale" from LocalData: its text as a decimal number ("." or ","
    // as the separator). No store, no item, a text that is not a number, or a
    // number that is not finite or lies outside kMinScale .. kMaxScale gives 1.0.
    void init();

    double getScale() const { return m_scale; }

private:
    double m_scale = kDefaultScale;
};

// The process-wide settings; init runs during start-up.
extern CLocalSettings LocalSettings;

} // namespace kor
