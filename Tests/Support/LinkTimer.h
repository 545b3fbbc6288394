#pragma once
// The test clock's step that fires the connector's and the viz exchange's timers
// once: they run 30 times a second, and a little more makes sure of the tick.

namespace kortest {

inline constexpr double kOneTick = 1.0 / 30.0 + 0.001;

} // namespace kortest
