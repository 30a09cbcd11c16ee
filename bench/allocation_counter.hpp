#pragma once
// Counts the calls of the global operator new in a benchmark program (link allocation_counter.cpp
// into it).

#include <cstddef>

namespace zarn::bench {

[[nodiscard]] std::size_t allocation_count() noexcept;

}  // namespace zarn::bench
