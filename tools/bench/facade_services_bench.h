#pragma once
// The facade services' benchmarks of ovalune-bench: each prints its timings and ratio.

namespace bench {

// True when every goal is met.
bool FacadeServicesBenchmarks();

}  // namespace bench
